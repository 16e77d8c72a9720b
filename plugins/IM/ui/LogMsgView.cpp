#include "LogMsgView.h"

#include "TMsgLogBook.h"
#include "TXMLTag.h"

#include <QTextCursor>
#include <QTextEdit>

void ShowLogMsg(QTextEdit& view, const TXMLTag& message)
{
    const TLogMessage entry = LogMessageOf(message);
    QTextCursor cursor(view.document());
    cursor.movePosition(QTextCursor::End);
    if (!view.document()->isEmpty())
        cursor.insertBlock();
    QTextCharFormat stamp;
    stamp.setForeground(Qt::gray);
    cursor.insertText(QStringLiteral("[%1 %2]").arg(entry.Date, entry.Time), stamp);
    QTextCharFormat nick;
    nick.setForeground(Qt::red);
    cursor.insertText(QStringLiteral("<%1> ").arg(entry.FromNick), nick);
    cursor.insertText(entry.Body, QTextCharFormat());
}
