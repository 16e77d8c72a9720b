// The single-file transfer window: its controls, the entry points that open
// it, and the receiving target.
#include "TfrmTransfer.h"

#include "FreeTargetQuestion.h"
#include "IMConstants.h"
#include "IMRoutines.h"
#include "MediaConstants.h"
#include "OpenLocalFile.h"
#include "PeerFileName.h"
#include "SafeFileWriter.h"
#include "ReceivedFileTarget.h"
#include "TIBBChunkStream.h"
#include "TJabberID.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMessagingWindows.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TMivoUDPTransferTask.h"
#include "TOfferRefusal.h"
#include "TransferTexts.h"
#include "TBlockDeflater.h"
#include "TModalGuard.h"
#include "ZarnFileDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Looks the contact up in the roster by id.Jid() and falls back to that same JID when there is no
// roster item or its nickname is empty, so the caller still gets something to show.
QString Nickname(const TJabberSession& session, const QString& jid)
{
    const TJabberID id(jid);
    const TJabberRosterItem* item = session.Roster().Find(id.Jid());
    return item && !item->Nickname().isEmpty() ? item->Nickname() : id.Jid();
}

QPushButton* Button(const char* name, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QPlainTextEdit* Note(const char* name, QWidget* parent)
{
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFixedHeight(60);
    return edit;
}

} // namespace

// The window registers itself with the context, which is how FindByGuid can find it later.
// WA_DeleteOnClose makes a close delete the object, so code that runs a dialog must test for the
// window before it touches a member again.
TfrmTransfer::TfrmTransfer(TMediaContext& context, TJabberIBBController& ibb, QWidget* parent)
    : TfrmDockable(parent), m_context(context), m_session(context.Session()), m_ibb(ibb)
{
    setObjectName(QStringLiteral("frmTransfer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(TransferText::CaptionReceive);
    BuildWindow();
    m_context.AddWindow(this);
    // The session callback is a plain function, not a Qt connection that dies with its receiver,
    // so it checks a guarded pointer, and the destructor unregisters it.
    QPointer<TfrmTransfer> self(this);
    connect(&m_context, &TMediaContext::TransferClosed, this, [this](const QUuid& guid, const QString& from) {
        // Both the GUID and the sender must match: a close naming this GUID but coming from
        // another JID is ignored. A window that has no task yet has a null GUID and matches
        // nothing.
        if (!m_guid.isNull() && guid == m_guid && from == m_peer)
            PeerClosed();
    });
    m_sessionListener = m_session.RegisterCallback(IMConst::EvDisconnected, [self](const QString&, TXMLTag*) {
        if (self)
            self->SessionLost();
    });
    FinishCreate();
}

// Repeats the cleanup of closeEvent, because a window that is deleted directly, for instance by
// its parent, gets no close event.
TfrmTransfer::~TfrmTransfer()
{
    m_session.UnRegisterCallback(m_sessionListener);
    CloseIBB();
    DropUDP();
    if (m_target)
        m_target->cancelWriting();
}

void TfrmTransfer::BuildWindow()
{
    resize(380, 300);
    auto* outer = new QVBoxLayout(this);
    m_notebook = new QStackedWidget(this);
    m_notebook->setObjectName(QStringLiteral("Notebook1"));
    outer->addWidget(m_notebook);

    auto* receive = new QWidget(m_notebook);
    receive->setObjectName(QStringLiteral("Receive"));
    auto* rg = new QGridLayout(receive);
    rg->addWidget(new QLabel(QStringLiteral("来自:"), receive), 0, 0);
    m_txtFrom = new QLabel(receive);
    m_txtFrom->setObjectName(QStringLiteral("txtFrom"));
    rg->addWidget(m_txtFrom, 0, 1, 1, 2);
    rg->addWidget(new QLabel(QStringLiteral("保存为:"), receive), 1, 0);
    m_edtRCVFileName = new QLineEdit(receive);
    m_edtRCVFileName->setObjectName(QStringLiteral("edtRCVFileName"));
    rg->addWidget(m_edtRCVFileName, 1, 1);
    m_btnBrowsRCV = Button("btnBrowsRCV", TransferText::BtnSaveAs, receive);
    rg->addWidget(m_btnBrowsRCV, 1, 2);
    m_txtRCVMsg = Note("txtRCVMsg", receive);
    m_txtRCVMsg->setReadOnly(true);
    rg->addWidget(m_txtRCVMsg, 2, 0, 1, 3);
    // The order of the two addWidget calls fixes the page numbers: Receive is 0, as
    // ShowReceivePage expects, and Send is 1, as StartSendFile expects.
    m_notebook->addWidget(receive);

    auto* send = new QWidget(m_notebook);
    send->setObjectName(QStringLiteral("Send"));
    auto* sg = new QGridLayout(send);
    sg->addWidget(new QLabel(QStringLiteral("发给:"), send), 0, 0);
    m_txtTO = new QLabel(send);
    m_txtTO->setObjectName(QStringLiteral("txtTO"));
    sg->addWidget(m_txtTO, 0, 1, 1, 2);
    sg->addWidget(new QLabel(QStringLiteral("文件:"), send), 1, 0);
    m_edtSendFileName = new QLineEdit(send);
    m_edtSendFileName->setObjectName(QStringLiteral("edtSendFileName"));
    sg->addWidget(m_edtSendFileName, 1, 1);
    m_btnBrowsSend = Button("btnBrowsSend", TransferText::BtnBrowse, send);
    sg->addWidget(m_btnBrowsSend, 1, 2);
    m_txtSendMsg = Note("txtSendMsg", send);
    m_txtSendMsg->setPlainText(TransferText::DefaultNote);
    sg->addWidget(m_txtSendMsg, 2, 0, 1, 3);
    m_notebook->addWidget(send);

    m_lblStatus = new QLabel(this);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    outer->addWidget(m_lblStatus);
    m_bar1 = new QProgressBar(this);
    m_bar1->setObjectName(QStringLiteral("bar1"));
    m_bar1->setRange(0, 100);
    m_bar1->setValue(0);
    outer->addWidget(m_bar1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_btnOK = Button("btnOK", TransferText::BtnOK, this);
    m_btnCancel = Button("btnCancel", TransferText::BtnCancel, this);
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    outer->addLayout(buttons);

    connect(m_btnOK, &QPushButton::clicked, this, &TfrmTransfer::OKClick);
    connect(m_btnCancel, &QPushButton::clicked, this, &TfrmTransfer::CancelClick);
    connect(m_btnBrowsRCV, &QPushButton::clicked, this, [this] {
        // An existing name is asked about once, when the file is taken.
        const QString name = TModalGuard::Ask(this, [this] {
            return ZarnFileDialog::SaveFileNameUnconfirmed(this, TransferText::BtnSaveAs, m_edtRCVFileName->text());
        });
        // The window may have been told to close while the dialog was open; the chosen name is
        // then dropped.
        if (!name.isEmpty() && !TModalGuard::Closing(this))
            m_edtRCVFileName->setText(name);
    });
    connect(m_btnBrowsSend, &QPushButton::clicked, this, [this] {
        const QString name = TModalGuard::Ask(
            this, [this] { return ZarnFileDialog::OpenFileName(this, TransferText::CaptionSend, m_edtSendFileName->text()); });
        if (!name.isEmpty() && !TModalGuard::Closing(this))
            SetSendFile(name);
    });
    // textEdited fires for typing only, not for setText, so SetSendFile has to store the name
    // itself.
    connect(m_edtSendFileName, &QLineEdit::textEdited, this, [this](const QString& text) { m_fileName = text; });
    // Ctrl+Enter in either note acts as the OK button.
    m_txtRCVMsg->installEventFilter(this);
    m_txtSendMsg->installEventFilter(this);
}

bool TfrmTransfer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            if (m_btnOK->isEnabled())
                OKClick();
            // The key is swallowed even while the button is disabled; otherwise it would go on to
            // the note as ordinary input.
            return true;
        }
    }
    return TfrmDockable::eventFilter(watched, event);
}

QString TfrmTransfer::StatusText() const
{
    return m_lblStatus->text();
}

// Empty until ShowReceived has stored the path, so a non-empty result means that the file was
// received whole.
QString TfrmTransfer::TargetFile() const
{
    return m_written;
}

void TfrmTransfer::SetStatus(const QString& text)
{
    m_lblStatus->setText(text);
}

void TfrmTransfer::Toast(const QString& text)
{
    TMessagingWindows::Current().ShowToast(text, IMConst::ToastImage);
}

// Appends the text of the sender label, so ShowReceivePage must have filled that label first.
void TfrmTransfer::Notify(const QString& head)
{
    DoNotify(m_session, this, TransferText::NotifyOob, head + m_txtFrom->text(), TransferText::NotifyImage);
}

// Keeps m_fileName and the edit field in step. OKClick reads only m_fileName, so setting the field
// alone would send the earlier file.
void TfrmTransfer::SetSendFile(const QString& path)
{
    m_fileName = path;
    m_edtSendFileName->setText(path);
}

// Besides switching the page, this sets m_peer, against which an incoming close is compared. The
// label may show a nickname, so the tooltip carries the JID the offer came from.
void TfrmTransfer::ShowReceivePage(const QString& from)
{
    m_mode = ModeReceive;
    m_peer = from;
    m_notebook->setCurrentIndex(0);
    setWindowTitle(TransferText::CaptionReceive);
    m_txtFrom->setText(Nickname(m_session, from));
    m_txtFrom->setToolTip(from);
}

// Called before the overwrite question, so that the name cannot change under it and a second OK
// cannot accept the offer twice. Ctrl+Enter is covered too, as the event filter checks the same
// button.
void TfrmTransfer::LockReceiveControls()
{
    m_btnOK->setEnabled(false);
    m_edtRCVFileName->setEnabled(false);
    m_btnBrowsRCV->setEnabled(false);
}

TfrmTransfer* TfrmTransfer::FindByGuid(const TMediaContext& context, const QUuid& guid)
{
    // Windows without a task also hold a null GUID, so a null search would otherwise return some
    // unrelated window.
    if (guid.isNull())
        return nullptr;
    // Both ends of a transfer share the GUID: only this context's windows count.
    for (QWidget* window : context.Windows())
        if (auto* form = qobject_cast<TfrmTransfer*>(window); form && form->m_guid == guid)
            return form;
    return nullptr;
}

// Creates the window first, so that the file dialog has a parent, and shows it only once both the
// receiver and the file are settled. On each early exit the mode becomes ModeFailed and the caller
// gets nullptr.
TfrmTransfer* TfrmTransfer::StartSendFile(TMediaContext& context, TJabberIBBController& ibb, const QString& jid,
                                          const QString& fileName)
{
    TJabberSession& session = context.Session();
    auto* form = new TfrmTransfer(context, ibb);
    form->m_mode = ModeSend;
    form->setWindowTitle(TransferText::CaptionSend);
    form->m_notebook->setCurrentIndex(1);
    QString full = jid;
    const TJabberID id(jid);
    // A transfer needs one particular client of the contact. A JID with a resource is used as
    // given; a bare one, such as user@host, takes the full JID of a presence found for it, such as
    // user@host/desk. With no presence the contact counts as offline.
    if (id.Resource().isEmpty()) {
        const TJabberPres* pres = session.PPDB().FindPres(id.Jid(), QString());
        if (!pres) {
            form->Toast(TransferText::OnlyOnline);
            form->m_mode = ModeFailed;
            form->close();
            return nullptr;
        }
        full = pres->FromJID().Full();
    }
    form->m_peer = full;
    const TJabberRosterItem* item = session.Roster().Find(TJabberID(full).Jid());
    form->m_txtTO->setText(item && !item->Nickname().isEmpty() ? item->Nickname() : full);
    form->m_txtTO->setToolTip(full);
    form->m_btnOK->setText(TransferText::BtnSend);
    QString path = fileName;
    if (path.isEmpty())
        path = TModalGuard::Ask(form, [form] { return ZarnFileDialog::OpenFileName(form, TransferText::CaptionSend); });
    // A window closed or deleted meanwhile (the session went) goes once the
    // dialog has returned.
    if (TModalGuard::Closing(form)) {
        form->m_mode = ModeFailed;
        return nullptr;
    }
    // The user left the file dialog without choosing, so the window that was never shown is closed
    // again.
    if (path.isEmpty()) {
        form->m_mode = ModeFailed;
        form->close();
        return nullptr;
    }
    form->SetSendFile(path);
    form->m_txtSendMsg->setPlainText(TransferText::DefaultNote);
    ShowDockable(form);
    form->activateWindow();
    form->raise();
    return form;
}

// Settles who owns offer.Task: a refused offer deletes it here, and an accepted one hands it to
// the transfer task kept in m_udp. No data is asked for yet; that waits for the user's OK in
// AcceptOffer.
TfrmTransfer* TfrmTransfer::HandleUDPFileOffer(TMediaContext& context, TJabberIBBController& ibb, const TUDPOffer& offer)
{
    const QString name = PeerBaseName(offer.FileName);
    // Only the base name of what the peer sent goes into the path, and the path itself is built on
    // this side. It is a proposal that the user can still edit.
    const QString target = GetXferFilePath(context.Session(), name);
    // A name that names no file of ours, or a negative size, is no offer.
    if (name.isEmpty() || target.isEmpty() || offer.FileSize < 0 || context.Session().IsBlocked(offer.From)) {
        context.RefuseUDPRequest(offer.From, offer.Id);
        delete offer.Task;
        return nullptr;
    }
    auto* form = new TfrmTransfer(context, ibb);
    // From here on FindByGuid finds this window, and a TransferClosed for this task can reach it.
    form->m_guid = offer.Task->Guid();
    form->m_hosts = offer.Hosts;
    // Between two blocks, or after the last one before the closing datagram,
    // nothing may come for a while: a sender whose side went quiet is asked,
    // and one that leaves the question unanswered ends the receive.
    offer.Task->SetKeepAlive(true);
    form->m_udp = std::make_unique<TMivoUDPTransferTask>(offer.Task, &context);
    // The sender may go offline before the user accepts, or while asked
    // about the name: the offer ends then with its text.
    connect(form->m_udp.get(), &TUDPTransferTask::OnConnectionLost, form, &TfrmTransfer::ConnectionLost);
    form->ShowReceivePage(offer.From);
    QDir().mkpath(QFileInfo(target).absolutePath());
    form->m_edtRCVFileName->setText(target);
    form->m_txtRCVMsg->setPlainText(offer.Desc);
    // The announced size is what Complete later compares with the number of bytes written.
    form->m_size = offer.FileSize;
    ShowDockable(form);
    form->activateWindow();
    form->raise();
    form->Notify(TransferText::FileFrom);
    return form;
}

// Sets up neither a UDP task nor an in-band session, so pressing OK ends in the "cannot receive"
// branch of AcceptOffer.
TfrmTransfer* TfrmTransfer::ShowHttpFileOffer(TMediaContext& context, TJabberIBBController& ibb, const QString& from,
                                              const QString& url, const QString& note)
{
    auto* form = new TfrmTransfer(context, ibb);
    form->m_httpOffer = true;
    form->ShowReceivePage(from);
    // The name as the peer wrote it: a parser that drops control characters
    // would turn a refused name into an accepted one.
    const QString name = PeerBaseName(url.section(u'?', 0, 0));
    form->m_edtRCVFileName->setText(name.isEmpty() ? QString() : GetXferFilePath(context.Session(), name));
    form->m_txtRCVMsg->setPlainText(note);
    ShowDockable(form);
    form->activateWindow();
    form->raise();
    form->Notify(TransferText::HttpFileFrom);
    return form;
}

// One button serves the whole life of the window, and m_mode decides what it does. ModeSending and
// ModeFailed fall to the default, which closes.
void TfrmTransfer::OKClick()
{
    switch (m_mode) {
    case ModeSend:
        // The field can be edited by hand, so the path is checked again at the click. A missing
        // file or a folder leaves the window in ModeSend, where the user can correct the name.
        if (m_fileName.isEmpty() || !QFileInfo(m_fileName).isFile())
            return;
        // The mode changes before the send starts, so another click cannot start a second one, and
        // PeerClosed knows that it has to report a failed send.
        m_mode = ModeSending;
        m_btnOK->setEnabled(false);
        m_edtSendFileName->setReadOnly(true);
        m_btnBrowsSend->setEnabled(false);
        m_txtSendMsg->setReadOnly(true);
        StartUDPSend();
        return;
    case ModeReceive:
        // A receive that EndReceive has ended stays in ModeReceive with its window open; it must
        // not be accepted again.
        if (!m_finished)
            AcceptOffer();
        return;
    case ModeReceived:
        OpenLocalFile(this, m_written);
        return;
    default:
        close();
    }
}

void TfrmTransfer::CancelClick()
{
    SendCloseToPeer();
    close();
}

// Must run before DropUDP, because it needs m_udp. The task is looked up through the controller by
// its GUID, and one that is released or has no peer yet gets no message; m_peerTold then stays
// false, so a later call can still send it.
void TfrmTransfer::SendCloseToPeer()
{
    if (m_peerTold || !m_udp || m_guid.isNull())
        return;
    TMivoBaseUDPTask* task = m_context.Controller().FindTask(m_guid);
    if (task && !task->Released() && !task->PeerJID().isEmpty()) {
        m_peerTold = true;
        m_context.SendClose(*task);
    }
}

// The UDP side is dropped in every case, even for a finished transfer; only the message, the
// signal and the closing depend on m_finished.
void TfrmTransfer::PeerClosed()
{
    DropUDP();
    // A receiver that has the whole file may say goodbye before the sender's
    // closing datagram is in; that is not a refusal of a finished send.
    if (m_finished)
        return;
    // Asked about the name meanwhile, the user hears of it once answered.
    TModalGuard::End(this, [this, mode = m_mode] {
        // Uses the mode captured when the close arrived, not the one at the time this runs.
        Toast(mode == ModeReceive ? TransferText::PeerCancelled : TransferText::PeerRefused);
        if (mode == ModeReceive)
            emit ReceiveDone(false);
        else if (mode == ModeSending)
            emit SendDone(false);
        // The text has already been shown, so Fail gets an empty one and only closes the window.
        Fail(QString());
    });
}

void TfrmTransfer::closeEvent(QCloseEvent* event)
{
    // The window manager's close and a docked tab's take the road of the
    // cancel button: the peer hears that the user closed, not that the
    // transfer broke. An ending of the window's own has said what it had to.
    if (!m_ending)
        SendCloseToPeer();
    m_refusal.reset();
    CloseIBB();
    DropUDP();
    if (m_target) {
        // Discards the unfinished data and leaves an existing file of that name as it was. After a
        // complete receive m_target is already empty, so closing does not touch the received file.
        m_target->cancelWriting();
        m_target.reset();
    }
    m_blocks.reset();
    TfrmDockable::closeEvent(event);
}

// Runs in a fixed order: check that there is a road for the data, lock the controls, settle the
// name, open the target, and only then connect. Both the user and the peer can end the offer
// during the question, hence the checks after it.
void TfrmTransfer::AcceptOffer()
{
    // Either a UDP task or an in-band offer with a session id is needed. An offer that was only
    // shown, such as an HTTP one, has neither.
    if (!m_udp && !(m_inBand && !m_sid.isEmpty())) {
        Toast(TransferText::CannotReceive);
        close();
        return;
    }
    LockReceiveControls();
    // The question lets other events run, and one of them may delete this window; after that not
    // even m_finished may be read.
    QPointer<TfrmTransfer> self(this);
    const QString path = ChooseTarget();
    if (!self)
        return;
    // The sender cancelled or went offline while the user was asked: the
    // receive ends with that text once the question is over.
    if (m_finished || TModalGuard::Closing(this))
        return;
    if (path.isEmpty()) {
        EndReceive(TransferText::StCancelled);
        return;
    }
    // The in-band road does not open the target here. The settled name stays in the edit field,
    // where ChooseTarget has put it.
    if (m_inBand) {
        AcknowledgeIBB();
        return;
    }
    // An empty string means success. On failure the status shows the general text and its tooltip
    // the actual reason.
    if (const QString error = OpenTarget(path); !error.isEmpty()) {
        EndReceive(TransferText::ReceiveFailed);
        m_lblStatus->setToolTip(error);
        Toast(TransferText::ReceiveFailed);
        return;
    }
    SetStatus(TransferText::StReadyReceive);
    // The handlers are connected before ConnectTo, so that no status, error or data of the new
    // connection is missed.
    connect(m_udp.get(), &TUDPTransferTask::OnStatus, this, &TfrmTransfer::UDPStatus);
    connect(m_udp.get(), &TUDPTransferTask::OnError, this, &TfrmTransfer::UDPError);
    connect(m_udp.get(), &TUDPTransferTask::OnReceived, this, &TfrmTransfer::UDPReceived);
    m_udp->ConnectTo(m_hosts);
}

// An empty result can mean an empty field, a user who gave up or a window that is gone, so the
// caller has to test the window before it acts on the path.
QString TfrmTransfer::ChooseTarget()
{
    QString path = m_edtRCVFileName->text();
    if (path.isEmpty())
        return {};
    // A folder of that name cannot be overwritten: opening the target says so.
    QPointer<TfrmTransfer> self(this);
    // The last argument reports whether the question has become pointless. It tests self first, so
    // that no member of a deleted window is read.
    path = AskFreeTarget(this, path, TransferText::Overwrite, TransferText::ExistsCaption, TransferText::BtnSaveAs,
                         [&] { return !self || m_finished || TModalGuard::Closing(this); });
    if (!self)
        return {};
    // The answer may be another name than the one typed, so the field is brought up to date.
    if (!path.isEmpty())
        m_edtRCVFileName->setText(path);
    return path;
}

// Returns the reason for a failure, or an empty string once m_target is open and m_done is back at
// zero.
QString TfrmTransfer::OpenTarget(const QString& path)
{
    // Written beside the target and renamed over it only when complete, so
    // a broken transfer leaves no partial file that looks like the real one
    // and a refused overwrite leaves the old file as it was.
    if (QString error; !DropTargetLink(path, &error))
        return error;
    m_target = std::make_unique<SafeFileWriter>(path);
    if (!m_target->open(QIODevice::WriteOnly)) {
        // The text is copied before the reset destroys the writer that holds it. An empty text is
        // replaced below, because the caller would take it for success.
        const QString error = m_target->errorString();
        m_target.reset();
        return error.isEmpty() ? TransferText::ReceiveFailed : error;
    }
    m_done = 0;
    return {};
}

// Unlike Fail, this leaves the window open with the status readable and only the close button
// active. m_finished is set first, so that a close from the peer changes nothing shown, and the
// peer is told before DropUDP takes the task away.
void TfrmTransfer::EndReceive(const QString& status)
{
    m_finished = true;
    SendCloseToPeer();
    DropUDP();
    CloseIBB();
    if (m_target) {
        m_target->cancelWriting();
        m_target.reset();
    }
    SetStatus(status);
    m_btnOK->setEnabled(false);
    m_btnCancel->setText(TransferText::BtnClose);
    emit ReceiveDone(false);
}

// A short write counts as a failure just like an error, and m_done grows only by blocks written
// whole. That keeps it comparable with m_size in Complete.
bool TfrmTransfer::WriteInflated(const QByteArray& out)
{
    if (!m_target || m_target->write(out) != out.size())
        return false;
    m_done += out.size();
    return true;
}

// The stream must have ended and the byte count must match the offer. With m_size 5000 and m_done
// 4096 the result is false even if the decoder has finished. Without a decoder only an announced
// size of 0 passes: for a size of 10, m_done is 0 and the comparison fails.
bool TfrmTransfer::Complete() const
{
    if (!m_target)
        return false;
    // An empty file travels without any deflate stream.
    const bool ended = m_decoder ? m_decoder->Finished() : m_done == 0;
    return ended && m_done == m_size;
}

// Takes effect once; later calls return at m_finished. The caller must work out Complete()
// beforehand, since the decoder and the target it reads are released here.
void TfrmTransfer::FinishReceive(bool complete)
{
    if (m_finished)
        return;
    m_finished = true;
    m_decoder.reset();
    // The path is read now because m_target is reset before ShowReceived needs it.
    const QString path = m_target ? m_target->fileName() : QString();
    // The commit is tried only for a complete file, and its own failure counts as a failed
    // receive. The target gets its final name at this step.
    const bool written = complete && m_target && m_target->commit();
    if (!written && m_target)
        m_target->cancelWriting();
    m_target.reset();
    if (!written) {
        emit ReceiveDone(false);
        Fail(TransferText::ReceiveFailed);
        return;
    }
    ShowReceived(path);
}

// Turns the window into its "open" state: with ModeReceived, OKClick opens m_written. The signal
// goes out last, so that a listener already sees the mode and the target path.
void TfrmTransfer::ShowReceived(const QString& path)
{
    m_finished = true;
    m_written = path;
    m_bar1->setValue(m_bar1->maximum());
    m_mode = ModeReceived;
    SetStatus(TransferText::StReceived);
    m_btnOK->setText(TransferText::BtnOpen);
    m_btnOK->setEnabled(true);
    m_btnCancel->setText(TransferText::BtnClose);
    if (m_inBand)
        TMessagingWindows::Current().ShowToastHwnd(TransferText::ReceiveDone, TMessagingWindows::Current().WindowHandle(this),
                                                   IMConst::ToastImage);
    emit ReceiveDone(true);
}

// Shows the text, if there is one, and closes the window from the event loop rather than at once,
// so the caller's object is not destroyed while its handler is still running.
void TfrmTransfer::Fail(const QString& toast)
{
    TModalGuard::End(this, [this, toast] {
        if (!toast.isEmpty())
            Toast(toast);
        // Tells closeEvent that this is not the user closing, so no close message goes to the
        // peer.
        m_ending = true;
        // A failure may be reported from inside a task's or stream's handler.
        QMetaObject::invokeMethod(this, &TfrmTransfer::close, Qt::QueuedConnection);
    });
}
