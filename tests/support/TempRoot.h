#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh installation root for one test, with the folders of
// resources/root-folders, under a temporary folder that is removed afterwards.
class TempRoot {
public:
    TempRoot();

    // The root path, ending in "/".
    QString path() const;
    QString folder(const QString& name) const { return path() + name + QLatin1Char('/'); }
    // Writes a file below the root, creating its folders.
    void writeFile(const QString& relativePath, const QByteArray& content) const;

private:
    QTemporaryDir dir_;
};
