#pragma once
// Targets whose parser reads a file by name: the input written to one file
// of a folder kept for the whole process. An empty path when it cannot be
// written.
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>

inline QString FuzzInputFile(const uint8_t* data, size_t size, const QString& name)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        return {};
    return path;
}
