/*
 * Opens the SMS form on the main session and, on sending, hands the message's plain text to the
 * main window once per recipient before closing the form.
 */
#include "TfrmBroadcastSMS.h"

#include "MsgDisplay.h"
#include "TExRichEdit.h"
#include "TJabberID.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TfrmMivo.h"

TfrmBroadcastSMS::TfrmBroadcastSMS(TJabberSession& session, QWidget* parent)
    : TBroadcastForm(session, QStringLiteral("frmBroadcastSMS"), QStringLiteral("群发短信"), parent)
{
}

void TfrmBroadcastSMS::SendClick()
{
    QList<TJabberRosterItem*> recipients;
    // A failed input check or an empty text returns before close(), so the form stays open with
    // what was typed.
    if (!CheckInput(recipients))
        return;
    const QString text = PlainBody(txtMsg());
    if (text.isEmpty())
        return;
    if (TfrmMivo* main = TfrmMivo::Instance())
        for (const TJabberRosterItem* item : recipients)
            main->SendSMS(item->JabberID.Jid(), text);
    close();
}

TfrmBroadcastSMS* ShowBroadcastSMS(const QList<TJabberRosterItem*>& checked)
{
    // The form takes the session by reference, so without one no form is made and the caller gets
    // null.
    if (!MainSession)
        return nullptr;
    auto* form = new TfrmBroadcastSMS(*MainSession);
    ShowBroadcastForm(form, checked);
    return form;
}
