/*
 * Turns a logged tag back into a message, takes nick and time from its attributes and has
 * DisplayLogMsg write the entry.
 */
#include "LogMsgView.h"

#include "MsgDisplay.h"
#include "TExRichEdit.h"
#include "TJabberMessage.h"
#include "TXMLTag.h"

void ShowLogMsg(TExRichEdit& view, TExRichEdit& scratch, const TXMLTag& message)
{
    const std::unique_ptr<TJabberMessage> msg = TJabberMessage::CreateFromTag(message);
    if (!msg)
        return;
    // An empty nick makes the body follow the stamp in green.
    msg->Nick = message.GetAttribute(QStringLiteral("fromnick"));
    msg->Time = QDateTime::fromString(message.GetAttribute(QStringLiteral("Date")) + u' ' + message.GetAttribute(QStringLiteral("Time")),
                                      QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    msg->Mine = false;
    DisplayLogMsg(*msg, &view, &scratch, false);
}
