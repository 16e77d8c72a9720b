#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// File and folder routines of the shell. Folders are given with or without a
// trailing "/". Walks handle a symbolic link as an entry of its own (a link is
// deleted, never followed), so nothing outside the given folder is touched.
// Entries whose names begin with "." are skipped by every walk.

// A new, empty file in the temporary folder named from the first three
// characters of `prefix`, a hexadecimal number and ".tmp"; its full path.
QString MakeTempFileName(const QString& prefix);

bool IsFolder(const QString& path);
// Creates the folder and its missing parents; the empty path and the root
// are left alone, failures are not reported.
void ForceFolder(const QString& path);
// Last-modified local time; 30 December 1899, 00:00 for a missing file.
QDateTime GetFileDateTime(const QString& fileName);

// Deletes the files matching the mask of "folder/mask" (wildcards "*" and
// "?", compared without regard to case); stops at the first failure. True when
// at least one file matched and every one was deleted.
bool DeleteFilesByMask(const QString& pathWithMask);
// Deletes every file below the folder and, when `removeFolders` is set and
// everything succeeded, the emptied folders. False at once for a missing
// folder; read-only files are made writable first.
bool DeleteFolderTree(const QString& folder, bool removeFolders);
// The same walk, deleting only files whose last three characters are exactly
// (case matters) one of `extensions`.
bool DeleteFilesByExtension(const QString& folder, bool removeFolders, const QStringList& extensions);

// Names of the folder's own entries (files and folders) matching the mask.
// Sub-folders are never listed, whatever `recurse` says: callers load every
// name from the folder they passed.
QStringList ListFiles(const QString& folder, const QString& mask, bool recurse);
// Adds the files whose last three characters equal one of `extensions`
// (without regard to case): top-level files by name, or by full path when
// `fullPath` is set; files of sub-folders (walked when `recurse` is set)
// always by full path.
void ListFilesByExtension(const QString& folder, const QStringList& extensions, bool recurse, QStringList& target,
                          bool fullPath);
// True when the folder holds any entry.
bool FolderHasEntries(const QString& folder);
// Copies the plain files of the source folder whose extension with its dot
// (".dat") occurs in `extensionList`, replacing files of the same name.
// Returns the number of failed copies; throws TZarnException "Cannot create "
// and the folder when the target folder cannot be created.
int CopyFilesByExtension(const QString& sourceFolder, const QString& targetFolder, const QString& extensionList);

// The temporary copies that saves of returns (".zfd" files in the account
// folders under `dataFolder`) left when the program was killed halfway:
// removed as SafeFileWriter::RemoveLeftoverCopies says, for those last
// changed before `writtenBefore`. Run at start-up once the single-instance
// lock is held, so no other instance of the program can be writing one.
// The paths removed.
QStringList RemoveStaleFormCopies(const QString& dataFolder, const QDateTime& writtenBefore);
