/*
 * Keeps registry values in a text file that is parsed afresh on each call, so nothing but the path
 * is held between calls and changes by other processes are seen. Reads go through load,
 * findSection and findEntry without taking the lock. write and remove take the lock file first,
 * then load, change the Document in memory and save it whole. Keys pass through normalizedKey
 * before any lookup; a bad key or a failed save throws.
 */
#include "IniHive.h"


#include "SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <stdexcept>
#include <vector>

namespace registry {

namespace {

struct Entry {
    QString name;
    QString value;
};

struct Section {
    QString key;
    std::vector<Entry> entries;
};

using Document = std::vector<Section>;

// Values may hold line breaks and backslashes; both are escaped so that one
// value stays one line.
QString escape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

// Undoes escape pair by pair, left to right, so the text C:\\new gives C:\new and not a line
// break. A backslash before any other character is dropped; a lone one at the end stays.
QString unescape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar n = value[++i];
            out += n == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : n == QLatin1Char('r') ? QChar(QLatin1Char('\r')) : n;
        } else {
            out += c;
        }
    }
    return out;
}

// Names may not hold "=" or line breaks, and a key path no "]".
QString normalizedKey(QString key)
{
    // "\Software\Zarn\" and "Software\Zarn" become the same key; doubled backslashes inside the
    // path stay.
    while (key.startsWith(QLatin1Char('\\')))
        key.remove(0, 1);
    while (key.endsWith(QLatin1Char('\\')))
        key.chop(1);
    if (key.contains(QLatin1Char(']')) || key.contains(QLatin1Char('\n')))
        throw std::invalid_argument("registry key path holds ']' or a line break");
    return key;
}

// load cuts a line at its first "=" and takes a line in brackets for a section, so such names
// would not read back.
void checkName(const QString& name)
{
    if (name.contains(QLatin1Char('=')) || name.contains(QLatin1Char('\n')) || name.startsWith(QLatin1Char('[')))
        throw std::invalid_argument("registry value name holds '=', '[' or a line break");
}

Document load(const QString& path)
{
    Document doc;
    QFile file(path);
    // A file that cannot be opened reads as an empty hive, which is how the first write starts
    // one.
    if (!file.open(QIODevice::ReadOnly))
        return doc;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Takes off the end of a CRLF line; a carriage return belonging to a value is stored
        // escaped and is not touched here.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            doc.push_back({line.mid(1, line.size() - 2), {}});
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines without "=" or ahead of the first section are skipped. Like the ";" lines, they
        // are not in the Document, so the next save drops them.
        if (eq < 0 || doc.empty())
            continue;
        // Only the first "=" divides: "a=b=c" gives the name "a" and the value "b=c".
        doc.back().entries.push_back({line.left(eq), unescape(line.mid(eq + 1))});
    }
    return doc;
}

void save(const QString& path, const Document& doc)
{
    QByteArray text;
    for (const Section& section : doc) {
        // A key whose last value was removed leaves the file here, and keyExists is then false for
        // it.
        if (section.entries.empty())
            continue;
        text += '[' + section.key.toUtf8() + "]\n";
        for (const Entry& e : section.entries)
            text += e.name.toUtf8() + '=' + escape(e.value).toUtf8() + '\n';
        text += '\n';
    }
    QString error;
    // The machine hive keeps the installation's keys: the hives are their
    // owner's alone.
    if (!SafeFileWriter::WriteAll(path, text, QFileDevice::ReadOwner | QFileDevice::WriteOwner, &error))
        throw std::runtime_error(("cannot write " + path + ": " + error).toStdString());
}

// The first match wins when a key occurs twice. The pointer leads into doc and holds only until
// its sections are added to or moved.
Section* findSection(Document& doc, const QString& key)
{
    for (Section& s : doc)
        if (s.key.compare(key, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

Entry* findEntry(Section& section, const QString& name)
{
    for (Entry& e : section.entries)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

} // namespace

IniHive::IniHive(QString path) : path_(std::move(path)) {}

std::optional<QString> IniHive::read(const QString& key, const QString& name) const
{
    Document doc = load(path_);
    Section* section = findSection(doc, normalizedKey(key));
    if (!section)
        return std::nullopt;
    Entry* entry = findEntry(*section, name);
    if (!entry)
        return std::nullopt;
    return entry->value;
}

QString IniHive::readString(const QString& key, const QString& name, const QString& fallback) const
{
    // The fallback stands in for a missing value only; a stored empty string is returned as it is.
    return read(key, name).value_or(fallback);
}

bool IniHive::keyExists(const QString& key) const
{
    Document doc = load(path_);
    return findSection(doc, normalizedKey(key)) != nullptr;
}

QHash<QString, QString> IniHive::values(const QString& key) const
{
    QHash<QString, QString> result;
    Document doc = load(path_);
    if (Section* section = findSection(doc, normalizedKey(key)))
        for (const Entry& e : section->entries)
            if (!result.contains(e.name.toLower()))
                result.insert(e.name.toLower(), e.value);
    return result;
}

void IniHive::write(const QString& key, const QString& name, const QString& value)
{
    const QString section = normalizedKey(key);
    checkName(name);
    // The lock file lies beside the hive, so the folder must exist before locking.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QLockFile lock(path_ + QLatin1String(".lock"));
    lock.lock();
    // Loaded only under the lock: a Document read earlier could lack another process's value, and
    // save would erase it.
    Document doc = load(path_);
    Section* s = findSection(doc, section);
    if (!s) {
        doc.push_back({section, {}});
        // Taken after push_back, which may move the sections.
        s = &doc.back();
    }
    if (Entry* e = findEntry(*s, name))
        e->value = value;
    else
        s->entries.push_back({name, value});
    save(path_, doc);
}

bool IniHive::remove(const QString& key, const QString& name)
{
    if (!QFileInfo::exists(path_))
        return false;
    QLockFile lock(path_ + QLatin1String(".lock"));
    lock.lock();
    Document doc = load(path_);
    Section* s = findSection(doc, normalizedKey(key));
    if (!s)
        return false;
    for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
        if (it->name.compare(name, Qt::CaseInsensitive) == 0) {
            // erase invalidates the iterator, so the loop ends here.
            s->entries.erase(it);
            save(path_, doc);
            return true;
        }
    }
    return false;
}

} // namespace registry
