#include "PrivateSessionBus.h"

PrivateSessionBus::PrivateSessionBus()
{
    // --nofork keeps the daemon our child, so stopping the process ends it.
    address_ = process_.Start(QStringLiteral("/usr/bin/dbus-daemon"),
                              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                               QStringLiteral("--print-address=1")},
                              QStringLiteral("unix:"), 10000)
                   .trimmed();
}

void PrivateSessionBus::Export() const
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
}
