#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <memory>

class TXMLTag;

// What the share browser reads from a contact's share list and how it names
// what it downloads. A top-level folder's `name` is its full path on the
// contact's computer, written with that computer's separator.
namespace GetShare {

// The inflated list and the in-band Base64 text stop growing here: a list
// that inflates without end is a failed fetch, not a full memory.
inline constexpr qint64 MaxListBytes = 32 * 1024 * 1024;

// A folder's or file's caption: one trailing separator and then one
// trailing ":" dropped, the last path component ("D:\" shows as "D").
QString NodeCaption(const QString& name);
// "/" when the top-level name is written with it (a Unix peer), else "\".
QChar PathSeparator(const QString& topName);
// `left` and `right` joined by one separator (none added when `left` already ends in one).
QString JoinRemotePath(const QString& left, const QString& right, QChar separator);
// The size column: bytes as "#,##0 KB" of the size in KB rounded up; a
// text that is not a number shows empty.
QString SizeText(const QString& size);
QString SizeText(qint64 bytes);
// Where a download of the remote file lands inside `folder`: the remote
// name cut to a base name, and " (2)", " (3)" ... before the extension
// while that name is taken, on disk or in `taken` (downloads whose file
// does not exist yet). Empty when the name names no file of ours.
QString FreeTargetPath(const QString& folder, const QString& remotePath, const QStringList& taken = {});
// The first element of the UTF-8 text, nullptr for none; a text over
// MaxListBytes is not read.
std::unique_ptr<TXMLTag> ParseShareList(const QByteArray& utf8);

} // namespace GetShare
