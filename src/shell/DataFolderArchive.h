#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// Zip archives of the data folder: the backup of everything below it, and
// the replacement of the folder by an archive's content (restore, system
// reset). Every error is a TZarnException whose message the user can read.
//
// A replacement never deletes before it has the new content: the archive is
// checked, extracted into a staging folder beside the data folder, and only
// then are the two swapped by renaming, so any failure leaves the data folder
// as it was. The database must be closed while the folder is replaced.
class DataFolderArchive {
public:
    // Writes every file and folder below `folder` (paths relative to it,
    // symbolic links left out) into the zip `archivePath`. The archive is
    // written under a temporary name beside it and renamed into place, so a
    // failed backup leaves an older archive of that name as it was.
    //
    // With the folder's database open in this process, `copyDatabase`
    // writes a copy of it into the file it is given, and the archive takes
    // that copy for the database file and leaves out the database's log
    // files: the database's files are never opened here, as closing any
    // handle of a file drops every lock the process holds on it.
    using DatabaseCopy = std::function<void(const QString& target)>;
    static void Backup(const QString& folder, const QString& archivePath, const DatabaseCopy& copyDatabase = {});

    // Checks an archive before anything is extracted: it must be readable,
    // every entry a relative path that stays inside the folder (no "..", no
    // absolute or drive paths), no symbolic links or encrypted entries, and
    // the database file must be among them. Returns the checked entry names.
    static QStringList Check(const QString& archivePath);
    // The same check on the bytes of an archive.
    static QStringList CheckBytes(const QByteArray& bytes);

    // Replaces `folder` by the content of the archive, as described above.
    // `afterExtraction` (tests) runs once the staging folder is filled, just
    // before the swap; an error it throws is handled like any other.
    using StagingHook = std::function<void(const QString& stagingFolder)>;
    static void Replace(const QString& folder, const QString& archivePath, const StagingHook& afterExtraction = {});

    // The entry name as a relative path inside the folder ("\" read as "/",
    // "." and empty pieces dropped; a trailing "/" marks a folder), or an
    // empty text when the name would leave the folder.
    static QString SafeEntryPath(const QString& name);
};
