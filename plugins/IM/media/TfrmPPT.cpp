// The presentation console: its window, the entry points that open it, its
// commands and its end.
#include "TfrmPPT.h"

#include "IMConstants.h"
#include "PresentationTexts.h"
#include "SafeFileWriter.h"
#include "TBlockDeflater.h"
#include "TFrmPPTExt.h"
#include "TIBBChunkStream.h"
#include "TJabberID.h"
#include "TJabberPPDB.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMessagingWindows.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPTransferTask.h"
#include "TOfferRefusal.h"
#include "TSlideShowWindow.h"
#include "TUDPTransferTask.h"
#include "TfrmChat.h"
#include "TfrmMivo.h"
#include "TMivoSkin.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfrmPPT::TfrmPPT(TMediaContext& context, TJabberIBBController& ibb)
    : TfrmDockable(nullptr), m_context(context), m_session(context.Session()), m_ibb(ibb)
{
    setObjectName(QStringLiteral("frmPPT"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(PptText::Caption);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    BuildWindow();
    m_context.AddWindow(this);
    // The console goes with the session's media.
    connect(&m_context, &QObject::destroyed, this, [this] { delete this; });
    // A contact whose presence went away takes the show with it, running
    // or not: nothing else would tell this side before the next command.
    connect(&m_context, &TMediaContext::PeerWentOffline, this, [this](const QString& jid) {
        if (ContactLeft(jid))
            PeerEnded(PptText::PeerOffline);
    });
}

bool TfrmPPT::ContactLeft(const QString& jid) const
{
    const TJabberID gone(jid);
    const TJabberID contact(m_contact);
    if (m_contact.isEmpty() || gone.Jid().compare(contact.Jid(), Qt::CaseInsensitive) != 0)
        return false;
    // The resource the show runs with, or the contact's last one.
    if (!contact.Resource().isEmpty())
        return gone.Resource() == contact.Resource();
    return !m_session.PPDB().FindPres(contact.Jid(), QString());
}

TfrmPPT::~TfrmPPT()
{
    m_closing = true;
    ClosePowerPoint();
    CloseIBB();
    DropTask();
    if (m_target)
        m_target->cancelWriting();
    delete m_bar.data();
}

void TfrmPPT::BuildWindow()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(3, 3, 3, 3);
    auto* tools = new QWidget(this);
    tools->setObjectName(QStringLiteral("ToolBar1"));
    auto* row = new QHBoxLayout(tools);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // The spacer button: a handle to drag the console by.
    auto* spacer = new QPushButton(QStringLiteral("⋮"), tools);
    spacer->setObjectName(QStringLiteral("btnSpacer"));
    spacer->setFlat(true);
    spacer->setFixedWidth(14);
    spacer->installEventFilter(this);
    row->addWidget(spacer);
    const struct
    {
        const char* name;
        const QString& text;
        void (TfrmPPT::*click)();
    } buttons[] = {
        {"btnFirst", PptText::BtnFirst, &TfrmPPT::FirstClick}, {"btnPrev", PptText::BtnPrev, &TfrmPPT::PrevClick},
        {"btnNext", PptText::BtnNext, &TfrmPPT::NextClick},    {"btnLast", PptText::BtnLast, &TfrmPPT::LastClick},
        {"btnSync", PptText::BtnSync, &TfrmPPT::SyncClick},    {"btnWindow", PptText::BtnWindow, &TfrmPPT::WindowClick},
        {"btnEnd", PptText::BtnEnd, &TfrmPPT::EndClick},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(b.text, tools);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setFocusPolicy(Qt::NoFocus);
        row->addWidget(button);
        connect(button, &QPushButton::clicked, this, b.click);
    }
    m_animate = new QProgressBar(tools);
    m_animate->setObjectName(QStringLiteral("Animate1"));
    m_animate->setFixedSize(36, 12);
    m_animate->setTextVisible(false);
    m_animate->setRange(0, 0);
    m_animate->installEventFilter(this);
    row->addWidget(m_animate);
    tools->installEventFilter(this);
    column->addWidget(tools);
    adjustSize();
}

TFrmPPTExt* TfrmPPT::NavigationBar() const
{
    return m_bar;
}

TSlideShowWindow* TfrmPPT::SlideShow() const
{
    return m_show;
}

QPushButton* TfrmPPT::Button(const QString& name) const
{
    return findChild<QPushButton*>(name);
}

void TfrmPPT::Toast(const QString& text)
{
    TMessagingWindows::Current().ShowToast(text, IMConst::ToastImage);
}

void TfrmPPT::CloseLater()
{
    // An ending of the console's own: the peer has been told what it needs.
    m_ending = true;
    // Failures come from inside a task's, a stream's or a request's report.
    QMetaObject::invokeMethod(this, &TfrmPPT::close, Qt::QueuedConnection);
}

void TfrmPPT::AttachBar(TfrmChat* chat)
{
    m_chat = chat;
    if (!chat)
        return;
    chat->PresentationConsole = this;
    m_bar = new TFrmPPTExt(this, chat->pnlchat());
    chat->pnlchat()->layout()->addWidget(m_bar);
    m_bar->show();
    if (TfrmMivo* main = TfrmMivo::Instance(); main && main->Skin().Active())
        main->Skin().Apply(m_bar);
}

TfrmPPT* TfrmPPT::FindByGuid(const TMediaContext& context, const QUuid& guid)
{
    if (guid.isNull())
        return nullptr;
    for (QWidget* window : context.Windows())
        if (auto* console = qobject_cast<TfrmPPT*>(window); console && console->m_guid == guid && !console->m_closing)
            return console;
    return nullptr;
}

TfrmPPT* TfrmPPT::OpenPresentationConsole(TMediaContext& context, TJabberIBBController& ibb, const QString& file,
                                          TfrmChat* chat, const QString& jid)
{
    auto* console = new TfrmPPT(context, ibb);
    console->m_chat = chat;
    console->m_presenter = true;
    console->m_filePath = file;
    console->m_contact = jid;
    console->PrepareDeck();
    console->show();
    console->AttachBar(chat);
    return console;
}

TfrmPPT* TfrmPPT::AcceptPresentationUDP(TMediaContext& context, TJabberIBBController& ibb, TMivoBaseUDPTask* task,
                                        const QString& jid, TfrmChat* chat, const QStringList& hosts,
                                        const QString& fileName, qint64 fileSize)
{
    auto* console = new TfrmPPT(context, ibb);
    console->m_chat = chat;
    console->m_guid = task ? task->Guid() : QUuid();
    console->m_offeredName = fileName;
    console->m_size = fileSize;
    console->m_contact = jid;
    console->m_hosts = hosts;
    if (task) {
        // Between two blocks nothing may come for a while: a presenter whose
        // side went quiet is asked, and one that leaves the question
        // unanswered ends the receive (the task's error).
        task->SetKeepAlive(true);
        console->m_task = std::make_unique<TMivoUDPTransferTask>(task, &context);
        // The presenter may leave or end the show while the dialog is open.
        console->WatchPeer();
        // The target is settled before the presenter may send a byte, so no
        // question is open while data arrives. A viewer who gives up ends
        // the show on both sides at once.
        QPointer<TfrmPPT> alive(console);
        const bool ready = console->PrepareReceive();
        if (!alive)
            return nullptr;
        if (!ready) {
            if (!console->m_peerEnded)
                console->SendSync(PptText::CommandClose);
            console->CloseLater();
            return nullptr;
        }
        connect(console->m_task.get(), &TUDPTransferTask::OnReceived, console, &TfrmPPT::TaskReceived);
        connect(console->m_task.get(), &TUDPTransferTask::OnStatus, console, &TfrmPPT::TaskStatus);
        connect(console->m_task.get(), &TUDPTransferTask::OnError, console, &TfrmPPT::TaskError);
        console->m_task->ConnectTo(hosts);
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        console->move(screen->geometry().topLeft());
    console->show();
    console->AttachBar(chat);
    return console;
}

// ---- Commands ----

void TfrmPPT::FirstClick()
{
    if (m_opened)
        SyncToPage(1);
}

void TfrmPPT::PrevClick()
{
    if (m_opened && m_show && m_show->CurrentShowPosition() > 1)
        SyncToPage(m_show->CurrentShowPosition() - 1);
}

void TfrmPPT::NextClick()
{
    if (m_opened && m_show && m_show->CurrentShowPosition() < m_show->SlidesCount())
        SyncToPage(m_show->CurrentShowPosition() + 1);
}

void TfrmPPT::LastClick()
{
    if (m_opened && m_show)
        SyncToPage(m_show->SlidesCount());
}

void TfrmPPT::SyncClick()
{
    if (m_opened && m_show)
        SyncToPage(m_show->CurrentShowPosition());
}

void TfrmPPT::EndWithSession()
{
    // Only a contact still online is told: a box about a gone one would
    // hold up the logout for nothing.
    if (!m_peerEnded && !m_closing && m_session.Active() && m_session.PPDB().FindPres(TJabberID(m_contact).Jid(), QString()))
        SendEnd();
    m_ending = true;
    close();
}

void TfrmPPT::EndClick()
{
    SendEnd();
    close();
}

void TfrmPPT::SendEnd()
{
    if (m_endSent)
        return;
    m_endSent = true;
    SendSync(PptText::CommandClose);
}

void TfrmPPT::WindowClick()
{
    if (!m_show)
        return;
    const QRect desktop = m_show->screen() ? m_show->screen()->geometry() : QRect(0, 0, 1024, 768);
    m_halfSize = !m_halfSize;
    if (m_halfSize) {
        m_show->setGeometry(QRect(desktop.topLeft(), desktop.size() / 2));
        hide();
        if (m_bar)
            m_bar->EnableFullScreen(true);
    } else {
        m_show->setGeometry(desktop);
        show();
        if (m_bar)
            m_bar->EnableFullScreen(false);
    }
}

void TfrmPPT::ShowFullScreen()
{
    if (!m_show)
        return;
    m_show->setGeometry(m_show->screen() ? m_show->screen()->geometry() : m_show->geometry());
    m_halfSize = false;
    show();
    if (m_bar)
        m_bar->EnableFullScreen(false);
}

// ---- Moving by dragging ----

void TfrmPPT::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragFrom = event->globalPosition().toPoint() - frameGeometry().topLeft();
    TfrmDockable::mousePressEvent(event);
}

void TfrmPPT::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - m_dragFrom);
    TfrmDockable::mouseMoveEvent(event);
}

bool TfrmPPT::eventFilter(QObject* watched, QEvent* event)
{
    // The tool bar, the animation and the spacer button move the console too.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress)
            mousePressEvent(mouse);
        else
            mouseMoveEvent(mouse);
        return true;
    }
    return TfrmDockable::eventFilter(watched, event);
}

// ---- End ----

void TfrmPPT::closeEvent(QCloseEvent* event)
{
    // The window manager's close and a docked tab's end the show as 结束
    // does: the peer hears that it was ended, not that the transfer broke.
    if (!m_ending && !m_peerEnded && !m_closing)
        SendEnd();
    m_closing = true;
    ClosePowerPoint();
    CloseIBB();
    DropTask();
    if (m_target) {
        m_target->cancelWriting();
        m_target.reset();
    }
    m_blocks.reset();
    m_decoder.reset();
    delete m_bar.data();
    TfrmDockable::closeEvent(event);
}
