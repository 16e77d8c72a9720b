/*
 * Sends a chosen part of the roster to chosen contacts, using two roster trees side by side: one
 * for what is sent, one for who receives it. ShowSendContacts drives it: it builds the dialog,
 * checks the given recipients, runs it modally and calls SendChecked after an OK. The send button
 * only validates and closes, so the sending itself happens after the modal loop has ended.
 */
#include "TfrmSendContact.h"

#include "IMConstants.h"
#include "IMRoutines.h"
#include "ModalResult.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TframeTreeRoster.h"
#include "TfrmMivo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmSendContact::TfrmSendContact(TJabberSession& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("frmSendContact"));
    setWindowTitle(QStringLiteral("发送联系人名单"));
    resize(420, 460);
    auto* layout = new QVBoxLayout(this);
    auto* trees = new QHBoxLayout;
    // Builds one caption-over-tree column and returns its frame; both columns get the same
    // stretch, so they share the width equally.
    auto column = [this, trees](const QString& caption, const char* name) {
        auto* box = new QVBoxLayout;
        box->addWidget(new QLabel(caption, this));
        auto* frame = new TframeTreeRoster(m_session, this);
        frame->setObjectName(QString::fromLatin1(name));
        box->addWidget(frame, 1);
        trees->addLayout(box, 1);
        return frame;
    };
    m_select = column(QStringLiteral("请选择要发送的联系人名单"), "frameTreeRosterSelect");
    m_send = column(QStringLiteral("请选择名单要发给谁"), "frameTreeRosterSend");
    layout->addLayout(trees, 1);
    layout->addWidget(new QLabel(QStringLiteral("附加消息:"), this));
    m_txtMsg = new QPlainTextEdit(QStringLiteral("这是我的联系人名单，请接收。"), this);
    m_txtMsg->setObjectName(QStringLiteral("txtMsg"));
    m_txtMsg->setMaximumHeight(60);
    layout->addWidget(m_txtMsg);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* send = new QPushButton(QStringLiteral("发送(S)"), this);
    send->setObjectName(QStringLiteral("btnSend"));
    send->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(send);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(send, &QPushButton::clicked, this, &TfrmSendContact::btnSendClick);
    connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

    // Loading comes before CheckAll below and before CheckItems in ShowSendContacts, because both
    // work on entries that loading puts into the trees.
    for (TframeTreeRoster* frame : {m_select, m_send}) {
        frame->Initialize();
        frame->LoadRoster(false);
    }
    m_select->CheckAll();
}

TfrmSendContact::~TfrmSendContact()
{
    // Both frames are finalized here, while they still exist; the base destructor deletes them as
    // children.
    m_select->Finalize();
    m_send->Finalize();
}

void TfrmSendContact::btnSendClick()
{
    // Either test returns before done, so the dialog stays open with its checks kept. With both
    // sides empty, only this first toast appears.
    if (m_select->GetCheckedItems().isEmpty()) {
        TMessagingWindows::Current().ShowToast(QStringLiteral("请选择要发送的联系人名单"), IMConst::ToastImage);
        return;
    }
    if (m_send->GetCheckedItems().isEmpty()) {
        TMessagingWindows::Current().ShowToast(QStringLiteral("请选择要把联系人名单发给谁"), IMConst::ToastImage);
        return;
    }
    done(mrOk);
}

void TfrmSendContact::SendChecked()
{
    // The list is built once and goes whole to each recipient: 3 checked contacts and 2 checked
    // recipients give 2 calls, each carrying all 3.
    QList<const TJabberRosterItem*> contacts;
    for (const TJabberRosterItem* item : m_select->GetCheckedItems())
        contacts << item;
    for (const TJabberRosterItem* recipient : m_send->GetCheckedItems())
        SendRosterItemsWithBody(m_session, recipient->JabberID.Full(), contacts, m_txtMsg->toPlainText());
}

void ShowSendContacts(TJabberSession& session, const QList<TJabberRosterItem*>& recipients, QWidget* parent)
{
    TfrmSendContact dialog(session, parent);
    dialog.frameTreeRosterSend()->CheckItems(recipients);
    TfrmMivo* main = TfrmMivo::Instance();
    if (main)
        main->PreModal(&dialog);
    // The dialog lives on the stack, so its trees and message text can still be read after exec
    // returns. PostModal pairs with PreModal whatever the result, and runs before anything is
    // sent.
    const int result = dialog.exec();
    if (main)
        main->PostModal();
    if (result == mrOk)
        dialog.SendChecked();
}
