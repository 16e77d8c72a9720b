#include "RegistryRoutines.h"

#include "Registry.h"

#include <QStringList>

QString ReadRegistryValue(const registry::Registry& registry, const QString& reference)
{
    QStringList pieces;
    for (const QString& piece : reference.split(QLatin1Char(','))) {
        if (piece.isEmpty())
            break;
        pieces.append(piece);
    }
    if (pieces.size() == 3)
        return ReadRegistryString(registry, pieces[0], pieces[1], pieces[2]);
    if (pieces.size() == 2)
        return ReadRegistryString(registry, QString(), pieces[0], pieces[1]);
    return {};
}

QString ReadRegistryString(const registry::Registry& registry, const QString& rootText, const QString& key,
                           const QString& valueName)
{
    const registry::Root root =
        rootText == QLatin1String("HKEY_LOCAL_MACHINE") ? registry::Root::LocalMachine : registry::Root::CurrentUser;
    return registry.hive(root).readString(key, valueName);
}
