#pragma once

#include <QDir>
#include <QFile>
#include <QString>

// Makes below `root` the folders of an installation root, as scripts/make-root
// does, from the one list of them (resources/root-folders), so that no test
// leans on a folder a real installation lacks. False when the list cannot be
// read or a folder cannot be made.
inline bool MakeRootFolders(const QString& root)
{
    QFile layout(QStringLiteral(ZARN_SOURCE_DIR "/resources/root-folders"));
    if (!layout.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool made = true;
    while (!layout.atEnd()) {
        const QString line = QString::fromUtf8(layout.readLine()).trimmed();
        if (!line.isEmpty() && !line.startsWith(u'#'))
            made = QDir(root).mkpath(line) && made;
    }
    return made;
}
