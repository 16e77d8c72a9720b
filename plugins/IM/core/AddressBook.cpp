/*
 * Looks up and changes a contact's e-mail address in a folder of text files, each read whole into
 * lines, searched for the JID and, for a change, written back whole. GetContactEmail and
 * UpdateAddressBook go through the files in name order and stop at the first that holds the
 * contact, so both work on the same record. Fields are split without unquoting; FirstAddress drops
 * the quotes for the lookup, and QuoteField adds them on writing.
 */
#include "AddressBook.h"

#include "GbkCodec.h"
#include "SafeFileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace AddressBook {

namespace {

// A book holds far fewer lines; a bigger file is not an address book.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

QStringList ReadLines(const QString& path, bool* ok = nullptr)
{
    QFile file(path);
    if (ok)
        *ok = false;
    // A file that cannot be opened or is too big gives no lines, the same as an empty one; only ok
    // tells them apart.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return {};
    if (ok)
        *ok = true;
    QString text = gbk::Decode(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    // The line break after the last line leaves an empty piece. If it stayed, WriteLines would add
    // one more empty line on every update.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool WriteLines(const QString& path, const QStringList& lines)
{
    SafeFileWriter file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += gbk::Encode(line);
        bytes += "\r\n";
    }
    file.write(bytes);
    return file.commit();
}

QStringList BookFiles(const QString& folder)
{
    QStringList paths;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.ssr")}, QDir::Files | QDir::NoSymLinks, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

// The record of the JID in the lines: its line number, -1 when none.
int FindRecord(const QStringList& lines, const QString& jid, QStringList& fields)
{
    for (int i = 1; i < lines.size(); ++i) {
        fields = SplitRecord(lines.at(i));
        if (fields.size() >= FieldCount && fields.at(31) == jid)
            return i;
    }
    return -1;
}

} // namespace

QString AddressFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("brelt/Setting/Address"));
}

QStringList SplitRecord(const QString& line)
{
    return line.split(Separator);
}

QString QuoteField(const QString& field)
{
    bool quote = false;
    for (const QChar c : field)
        if (c == u' ' || c.unicode() < 0x20 || c == u'"' || c == Separator)
            quote = true;
    if (!quote)
        return field;
    QString inner = field;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

QString FirstAddress(const QString& field)
{
    QString part;
    bool inQuotes = false;
    for (const QChar c : field) {
        if (c == u'"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes && (c == u',' || c == u' ')) {
            // Separators before the first part are passed over, so ", a,b" gives "a"; a blank
            // inside double quotes does not end the part.
            if (!part.isEmpty())
                return part;
        } else {
            part += c;
        }
    }
    return part.isEmpty() ? field : part;
}

QString GetContactEmail(const QString& folder, const QString& jid)
{
    for (const QString& path : BookFiles(folder)) {
        QStringList fields;
        if (FindRecord(ReadLines(path), jid, fields) >= 0)
            return FirstAddress(fields.at(1));
    }
    return jid;
}

bool UpdateAddressBook(const QString& folder, const QString& jid, const QString& name, const QString& email)
{
    if (!QDir().mkpath(folder))
        return false;
    for (const QString& path : BookFiles(folder)) {
        QStringList lines = ReadLines(path);
        QStringList fields;
        const int line = FindRecord(lines, jid, fields);
        if (line < 0)
            continue;
        // Only the fields written now are quoted: the others stay as read,
        // or each update would add another pair of quotes around them.
        fields[0] = QuoteField(name);
        fields[1] = QuoteField(email);
        lines[line] = fields.join(Separator);
        return WriteLines(path, lines);
    }
    const QString path = QDir(folder).filePath(QStringLiteral("ZarnIM.ssr"));
    bool exists = false;
    QStringList lines = ReadLines(path, &exists);
    if (!exists || lines.isEmpty())
        lines = QStringList{QString()};
    // 32 empty strings join with 31 separators, so the line splits back into the 32 fields
    // FindRecord asks for.
    QStringList fields(FieldCount);
    fields[0] = QuoteField(name);
    fields[1] = QuoteField(email);
    fields[31] = QuoteField(jid);
    lines << fields.join(Separator);
    return WriteLines(path, lines);
}

} // namespace AddressBook
