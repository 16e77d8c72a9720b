#include "ShellDisplayName.h"

#include <QFile>
#include <QFileInfo>

namespace {
// Desktop entries are small; a larger file is not read as one.
constexpr qint64 kMaxEntrySize = 256 * 1024;

// The unlocalised Name of the [Desktop Entry] group (Desktop Entry
// Specification, "Recognized desktop entry keys").
QString desktopEntryName(const QString& path)
{
    QFile file(path);
    if (file.size() > kMaxEntrySize || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && line.left(equals).trimmed() == QLatin1String("Name"))
            return line.mid(equals + 1).trimmed();
    }
    return {};
}
} // namespace

QString ShellDisplayName(const QString& path)
{
    const QFileInfo info(path);
    if (info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0) {
        const QString name = desktopEntryName(path);
        if (!name.isEmpty())
            return name;
    }
    return info.fileName();
}
