#include "TJabberPres.h"

TJabberPres::TJabberPres(const QString& show, const QString& status, int priority) : TXMLTag(QStringLiteral("presence"))
{
    if (!show.isEmpty())
        AddBasicTag(QStringLiteral("show"), show);
    if (!status.isEmpty())
        AddBasicTag(QStringLiteral("status"), status);
    AddBasicTag(QStringLiteral("priority"), QString::number(priority));
}
