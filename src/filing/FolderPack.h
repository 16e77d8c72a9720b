#pragma once

#include "TZarnException.h"

#include <QString>
#include <QStringList>

class QIODevice;

// The working-paper exchange's container: every file below a folder, each
// deflated on its own (zlib, level 9), behind a GBK list of "path|size" lines.
// Layout (integers little-endian):
//   03 'z' 's' 'f'   magic with its length byte
//   01               version
//   int32 L          byte length of the list
//   L bytes          list: "dir\file|<compressed size>" CR LF per file
//   data             one zlib stream per file, in list order
// The files carry ".zip" names but are not zip archives.
//
// File-system and zlib failures throw TZarnException.

// An unpack could not write below its folder (a full disk, a name the file
// system refuses): the fault lies with the folder, not with the pack.
class TFolderPackWriteError : public TZarnException {
public:
    // `error`: the system's error code, 0 when unknown; `path`: the file or
    // folder that could not be written, when known.
    TFolderPackWriteError(const QString& folder, int error, const QString& message, const QString& path = QString());
    const QString& Folder() const { return folder_; }
    const QString& Path() const { return path_; }
    int Error() const { return error_; }
    // What failed, in the words of the program's boxes ("磁盘已满"); for a
    // name the file system refuses, followed by that name.
    QString Reason() const;
    // No room left on the folder's disk (or in the user's quota).
    bool DiskFull() const;

private:
    QString folder_;
    QString path_;
    int error_ = 0;
};

// A pack that reads whole but is refused for what it holds (a name it may
// not use, more data than an unpack may write): the pack is not damaged.
// The message says what, in the program's words, so that it reads after
// the pack's name ("数据文件中的“x.zip”<message>，不能恢复").
class TFolderPackRefusal : public TZarnException {
public:
    using TZarnException::TZarnException;
};

// A name the pack format cannot hold: a pack's list naming it is refused, a
// file of that name is not packed. The message says which name and why, in
// the program's words.
class TFolderPackNameError : public TFolderPackRefusal {
public:
    TFolderPackNameError(const QString& name, const QString& message) : TFolderPackRefusal(message), name_(name) {}
    // The path as the pack or the folder holds it.
    const QString& Name() const { return name_; }

private:
    QString name_;
};

// The box text for an unpack into a temporary work folder that could not be
// written there: the folder and the reason, in the program's words.
QString UnpackWriteProblem(const TFolderPackWriteError& error);

// Upper bound on the bytes one UnpackFolder may write; a small pack must not
// fill the disk. The process setting defaults to kDefaultMaxInflatedBytes.
inline constexpr qint64 kDefaultMaxInflatedBytes = qint64(4) << 30;
qint64 FolderPackMaxInflatedBytes();
void SetFolderPackMaxInflatedBytes(qint64 bytes);

// Number of files packed; 0 and nothing written when the folder is missing.
// Symbolic links are skipped, and so are the hidden folders of unpacks into
// the folder (".zsf-" and six characters). A file or folder name that GBK
// cannot hold, that holds "|", "\", ":" or a line break, or is made of dots
// and blanks only cannot stand in the list: TFolderPackNameError, nothing
// written. The pack is written to a temporary file and renamed into place: a
// write that fails (a full disk) throws TFileWriteError and leaves a former
// pack as it was.
int PackFolder(const QString& folder, const QString& packFile);

// Number of list entries; 0 for a missing pack, one shorter than 5 bytes or an
// empty list; -1 for a bad magic with version 1; -2 for any other version.
// Empty and "." components of a listed path are dropped ("\a\\.\b" is
// "a\b"); a component of dots and blanks only (".." or ". "), one with a
// ":" (a drive "C:" or a stream "x.txt:s", anywhere in the path), a folder
// named as the hidden folders of unpacks, a path of nothing, or a size that
// is not plain decimal digits is refused (a refused name throws
// TFolderPackNameError; a file below a hidden folder's name, a path named
// as file and folder at once, and data inflating beyond the cap throw
// TFolderPackRefusal). Another unpack into the same folder still running,
// in this process or another, refuses this one: TFolderPackWriteError with
// EBUSY, the folder untouched. The whole
// pack is inflated into a hidden folder inside the folder, every file under
// its own name, before any file is moved in: a short, damaged or oversized
// pack, one naming a path outside the folder, a name the file system
// refuses or a full disk throws and leaves the folder as it was (a folder
// created for the unpack is removed again); a write that fails there throws
// TFolderPackWriteError. A replaced file is kept until its
// replacement is in place. The entries are written without a sync each; when
// they replace files, the folder's file system is synced once before they
// are moved in. Hidden
// folders that killed unpacks left in the folder are cleared first: the
// folder goes back to what it was before the killed unpack, but for the
// files the user changed since, which stay as they are and are named in
// `keptChanges` (relative paths, "a/b.txt"), when given.
int UnpackFolder(const QString& folder, const QString& packFile, QStringList* keptChanges = nullptr);

// Deletes the folder and everything below it (links are removed, never
// followed). True when nothing of it is left.
bool DeleteFolder(const QString& folder);

// Appends a zlib stream (level 9) of the file to the stream; the byte count
// appended, or -1 and nothing written without a stream or file.
qint64 PackFileToStream(const QString& file, QIODevice* stream);
// Inflates one zlib stream from the stream's position into the file (its
// folder created, an existing file replaced); the file's size, or -1 without
// a stream. Output beyond `maxBytes`, or a write that fails, throws and
// leaves a former file as it was.
qint64 UnpackStreamToFile(const QString& file, QIODevice* stream, qint64 maxBytes = FolderPackMaxInflatedBytes());

// The text before / after the first separator; empty when there is none.
QString TextBeforeSeparator(const QString& text, const QString& separator);
QString TextAfterSeparator(const QString& text, const QString& separator);
