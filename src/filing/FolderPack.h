#pragma once

#include <QString>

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

// Upper bound on the bytes one UnpackFolder may write; a small pack must not
// fill the disk. The process setting defaults to kDefaultMaxInflatedBytes.
inline constexpr qint64 kDefaultMaxInflatedBytes = qint64(4) << 30;
qint64 FolderPackMaxInflatedBytes();
void SetFolderPackMaxInflatedBytes(qint64 bytes);

// Number of files packed; 0 and nothing written when the folder is missing.
// Symbolic links are skipped. A file or folder name that GBK cannot hold,
// that holds "|", "\" or a line break, is made of dots only or looks like a
// drive ("C:x") cannot stand in the list: TZarnException, nothing written.
// The pack is written to a temporary file and renamed into place: a write
// that fails (a full disk) throws and leaves a former pack as it was.
int PackFolder(const QString& folder, const QString& packFile);

// Number of list entries; 0 for a missing pack, one shorter than 5 bytes or an
// empty list; -1 for a bad magic with version 1; -2 for any other version.
// Empty and "." components of a listed path are dropped ("\a\\.\b" is
// "a\b"); a component of dots only (".." or "..."), a drive-like component
// ("C:" anywhere), a path of nothing, or a size that is not plain decimal
// digits is refused. The whole pack is inflated into a hidden folder inside
// the folder, and every name given there, before any file is moved in: a
// short, damaged or oversized pack, one naming a path outside the folder, a
// name the file system refuses or a full disk throws and leaves the folder
// as it was (a folder created for the unpack is removed again). A replaced
// file is kept until its replacement is in place.
int UnpackFolder(const QString& folder, const QString& packFile);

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
