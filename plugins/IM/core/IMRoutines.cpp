#include "IMRoutines.h"

#include "IMConstants.h"
#include "TJabberMessage.h"
#include "TJabberPres.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"

#include <QRegularExpression>

void SendSubscribe(const QString& jid, TJabberSession& session)
{
    auto pres = std::make_unique<TJabberPres>();
    pres->SetToJID(TJabberID(jid));
    pres->SetPresType(QStringLiteral("subscribe"));
    session.SendTag(std::move(pres));
}

void DoNotify(TJabberSession& session, QObject* window, const QString& prefName, const QString& text, int image)
{
    TMessagingWindows::Current().DoNotify(window, session.Prefs().GetInt(prefName), text, prefName, image);
}

void LogMessage(const TJabberMessage& message)
{
    TMessagingWindows::Current().LogMessage(message);
}

void RemoveReservedGroups(QStringList& groups, const TJabberSession& session)
{
    const QString transport = session.Prefs().GetString(IMConst::PrefRosterTransportGroup);
    groups.removeIf([&](const QString& name) {
        return name == u"地址簿" || name == IMConst::OtherContactsGroup || name == u"脱机" ||
               (!transport.isEmpty() && name == transport);
    });
}

namespace {

QString FormatDurationPart(qint64 n, const QString& unit)
{
    if (n == 0)
        return {};
    if (n == 1)
        return QStringLiteral(" 1 ") + unit;
    return QStringLiteral(" %1 %2s").arg(n).arg(unit);
}

} // namespace

QString SecsToDurationText(const QString& seconds)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = number.match(seconds).hasMatch();
    const qint64 total = ok ? seconds.toLongLong(&ok) : -1;
    if (!ok || total < 0)
        return QStringLiteral(" unknown last result: ") + seconds;
    if (total == 0)
        return QStringLiteral(" 0 seconds");
    return FormatDurationPart(total / 86400, QStringLiteral("day")) + FormatDurationPart(total % 86400 / 3600, QStringLiteral("hour")) +
           FormatDurationPart(total % 3600 / 60, QStringLiteral("minute")) + FormatDurationPart(total % 60, QStringLiteral("second"));
}
