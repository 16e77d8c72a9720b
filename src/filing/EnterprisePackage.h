#pragma once

#include <QString>
#include <QtGlobal>

// An enterprise data package: a zip archive, protected with the exchange
// password, whose root holds one year-folder database. Only that root member
// is read; members inside folders, and every other name, are ignored, so a
// package can write nothing but the one database file into the folder.
class EnterprisePackage {
public:
    // A database larger than this is refused before it fills the disk.
    static constexpr qint64 kMaxDatabaseSize = qint64(2) << 30;

    // Extracts the package's database into `folder` (created when missing;
    // its old database is removed first). Throws TZarnException for a
    // missing or damaged archive, a wrong password, a package without the
    // database or one past the size cap, TFileWriteError when the folder
    // cannot be written (a full disk); `folder` then holds no database.
    static void Extract(const QString& packagePath, const QString& password, const QString& folder,
                        qint64 maxSize = kMaxDatabaseSize);
};
