/*
 * Places the two hives as files in the given folder and picks one by root name.
 */
#include "Registry.h"

#include <QDir>

namespace registry {

Registry::Registry(const QString& etcFolder)
    : machine_(QDir(etcFolder).filePath(QStringLiteral("machine.ini"))),
      user_(QDir(etcFolder).filePath(QStringLiteral("user.ini")))
{
}

Root Registry::rootByName(const QString& name)
{
    // Case and outer blanks are ignored; "HKLM" does not match and gives CurrentUser.
    const QString n = name.trimmed();
    if (n.compare(QLatin1String("HKEY_LOCAL_MACHINE"), Qt::CaseInsensitive) == 0)
        return Root::LocalMachine;
    return Root::CurrentUser;
}

} // namespace registry
