/*
 * Turns a check file into name and value pairs and compares two such lists to find the names whose
 * value changed. Parse passes each name through IsSafeName before keeping it, and ChangedNames
 * matches the entries by exact name.
 */
#include "AutoUpdateList.h"

#include "GbkCodec.h"

#include <QHash>
#include <QSet>

namespace AutoUpdateList {

bool IsSafeName(const QString& name)
{
    QString path = name;
    path.replace(u'\\', u'/');
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(u':'))
        return false;
    for (const QString& part : path.split(u'/')) {
        // Doubled or trailing separators give an empty part, so "a//b" and "a/" are refused as
        // well.
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
        for (const QChar c : part)
            if (c.unicode() < 0x20)
                return false;
    }
    return true;
}

std::optional<Entries> Parse(const QByteArray& bytes)
{
    Entries entries;
    const QString text = gbk::Decode(bytes);
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        const QString name = tab < 0 ? line : line.left(tab);
        if (!IsSafeName(name))
            return std::nullopt;
        // Only the first tab splits the line; later ones stay in the value.
        entries.append({name, tab < 0 ? QString() : line.mid(tab + 1)});
    }
    return entries;
}

QStringList ChangedNames(const Entries& fresh, const Entries& installed)
{
    QHash<QString, QString> values;
    for (const auto& [name, value] : installed)
        if (!values.contains(name))
            values.insert(name, value);
    // A name listed twice counts with its first value on both sides, so a
    // list compared with itself never asks for a download.
    QSet<QString> seen;
    QStringList changed;
    for (const auto& [name, value] : fresh) {
        if (seen.contains(name))
            continue;
        seen.insert(name);
        // A name that is not installed reads as empty, so it is listed only when its fresh value
        // is not empty.
        if (values.value(name) != value)
            changed << name;
    }
    return changed;
}

} // namespace AutoUpdateList
