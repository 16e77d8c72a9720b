#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// The check file of the messaging client's self-update ("Fileupdata.Dat"):
// GBK text, one line per file, a name relative to the program folder, a tab
// and a version mark. The names come from a server and become paths: a list
// with a name that could leave the program folder is refused whole.
namespace AutoUpdateList {

using Entries = QList<QPair<QString, QString>>;  // name, value; in file order

// The file name of the check file in the program folder and its "tmp" folder.
inline const QString CheckFileName = QStringLiteral("Fileupdata.Dat");

// A name that stays inside the program folder: not empty, relative (no
// leading separator, no drive), no "." or ".." part; "\" counts as "/".
bool IsSafeName(const QString& name);
// The entries of a check file; nullopt when a name is unsafe. Empty lines
// are skipped; a line without a tab has an empty value.
std::optional<Entries> Parse(const QByteArray& bytes);
// The names of `fresh` whose value differs from the value `installed` has
// for them (a missing name has the value empty), in `fresh`'s order.
QStringList ChangedNames(const Entries& fresh, const Entries& installed);

} // namespace AutoUpdateList
