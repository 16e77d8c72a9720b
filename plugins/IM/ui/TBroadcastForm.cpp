/*
 * Builds the window common to the broadcast forms and checks its input before a send. The
 * constructor lays out the tree, text box and buttons, then initialises the tree and loads the
 * roster. A click on the send button reaches the derived class through SendClick, which can call
 * CheckInput to test the text and collect the recipients. ShowBroadcastForm ticks the given
 * contacts and brings the window up.
 */
#include "TBroadcastForm.h"

#include "ButtonRow.h"
#include "IMConstants.h"
#include "MsgDisplay.h"
#include "TExRichEdit.h"
#include "TMessagingWindows.h"
#include "TMivoChat.h"
#include "TframeTreeRoster.h"
#include "TfrmMivo.h"
#include "EAutomationError.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
void Toast(const QString& text)
{
    TMessagingWindows::Current().ShowToast(text, IMConst::ToastImage);
}
} // namespace

TBroadcastForm::TBroadcastForm(TJabberSession& session, const QString& name, const QString& caption, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session), m_chat(std::make_unique<TMivoChat>())
{
    // Closing deletes the object, so it must be created with new, and pointers to it dangle after
    // a close.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(name);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    m_top = new QVBoxLayout;
    layout->addLayout(m_top);
    auto* group = new QGroupBox(QStringLiteral("请选择发送对象"), this);
    auto* groupLayout = new QVBoxLayout(group);
    m_tree = new TframeTreeRoster(session, group);
    groupLayout->addWidget(m_tree);
    layout->addWidget(group, 3);
    auto* label = new QLabel(QStringLiteral("内容:    "), this);
    layout->addWidget(label);
    m_boxColumn = new QVBoxLayout;
    layout->addLayout(m_boxColumn);
    m_txtMsg = new TExRichEdit(this);
    m_txtMsg->setObjectName(QStringLiteral("txtMsg"));
    label->setBuddy(m_txtMsg);
    layout->addWidget(m_txtMsg, 1);
    m_send = NamedButton(QStringLiteral("发送(S)"), QStringLiteral("btnSend"), this);
    m_cancel = NamedButton(QStringLiteral("取消(&C)"), QStringLiteral("btnCancel"), this);
    layout->addLayout(ButtonRow({m_send, m_cancel}));
    // The virtual call is made at click time, when the derived object is complete; calling
    // SendClick from this constructor would hit a pure virtual.
    connect(m_send, &QPushButton::clicked, this, [this] { SendClick(); });
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    m_tree->Initialize();
    m_tree->LoadRoster(false);
    resize(380, 520);
}

TBroadcastForm::~TBroadcastForm()
{
    m_chat->Close();
    // The tree is a child widget, deleted later by the QWidget destructor, so it can still be used
    // here.
    m_tree->Finalize();
}

bool TBroadcastForm::CheckInput(QList<TJabberRosterItem*>& recipients)
{
    // Pictures count as text here, so a box holding nothing but an emoticon passes the empty
    // check.
    QString text = PlainBody(m_txtMsg);
    if (text.isEmpty()) {
        Toast(QStringLiteral("请输入广播内容"));
        return false;
    }
    try {
        m_chat->FireBeforeMessage(text);
    } catch (const EAutomationError& e) {
        // A failing plug-in stops this send; the window stays.
        qWarning("chat plug-in failed: %s", qUtf8Printable(e.Text()));
        return false;
    }
    // Text emptied by a plug-in ends the send without a toast, unlike a box that was empty from
    // the start.
    if (text.isEmpty())
        return false;
    // Written only once the text has passed; after an earlier failure the caller's list is
    // unchanged.
    recipients = m_tree->GetCheckedItems();
    if (recipients.isEmpty()) {
        Toast(QStringLiteral("请选择广播对象"));
        return false;
    }
    return true;
}

void ShowBroadcastForm(TBroadcastForm* form, const QList<TJabberRosterItem*>& checked)
{
    // Relies on the roster the constructor has already loaded, since the contacts are ticked in
    // that tree.
    form->frameTreeRoster()->CheckItems(checked);
    const TfrmMivo* main = TfrmMivo::Instance();
    // Set ahead of both ways of showing the window. On the normal path activation is then asked
    // for explicitly; on the minimised path it is not.
    form->setAttribute(Qt::WA_ShowWithoutActivating);
    if (main && main->IsMinimized()) {
        form->showMinimized();
        return;
    }
    form->show();
    form->raise();
    form->activateWindow();
    form->txtMsg()->setFocus();
}
