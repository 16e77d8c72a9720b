/*
 * Parses a profile file into an ordered list of sections with ordered key and value pairs, answers
 * lookups, and writes the list back. Reading and writing share find(), which settles on the first
 * section of a name. Comment lines, lines before the first section and lines without a key are not
 * kept, so loading and saving a file drops them. Values are trimmed both when parsed and when set,
 * which lets a written value read back the same.
 */
#include "TProfileIni.h"

#include "FileWriteError.h"
#include "GbkCodec.h"
#include "SafeFileWriter.h"
#include "TZarnException.h"

#include <QFile>
#include <QRegularExpression>

TProfileIni TProfileIni::FromBytes(const QByteArray& bytes)
{
    TProfileIni ini;
    // Bytes that are not GBK read as "?": kept as they are, one at the end of
    // a name would join the "]" the writer adds into a character.
    QString text = gbk::Decode(bytes);
    for (QChar& c : text) {
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            c = QLatin1Char('?');
    }
    Section* current = nullptr;
    for (QString line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // Without a "]" the length is -1 and the rest of the line is the name. For "[a]b",
            // close is 2 and mid(1, 1) gives "a".
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            // A repeated section header continues the first section of that name.
            current = const_cast<Section*>(ini.find(name));
            if (!current) {
                // push_back may move the sections, so `current` is taken again after it.
                ini.sections_.push_back({name, {}});
                current = &ini.sections_.back();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!current || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // Only the first "=" separates: "a=b=c" is key "a" with value "b=c".
        const QString value = line.mid(eq + 1).trimmed();
        bool replaced = false;
        for (auto& [k, v] : current->keys) {
            if (k.compare(key, Qt::CaseInsensitive) == 0) {
                replaced = true;  // the first one counts, as Windows reads it
                break;
            }
        }
        if (!replaced)
            current->keys.emplace_back(key, value);
    }
    return ini;
}

TProfileIni TProfileIni::Load(const QString& fileName)
{
    QFile file(fileName);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw TZarnException(QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString()));
    if (file.size() > kMaxBytes)
        throw TZarnException(QStringLiteral("%1 is too large").arg(fileName));
    return FromBytes(file.readAll());
}

QByteArray TProfileIni::ToBytes() const
{
    QByteArray out;
    for (const Section& s : sections_) {
        if (!out.isEmpty())
            out += "\r\n";
        out += '[' + gbk::Encode(s.name) + "]\r\n";
        for (const auto& [k, v] : s.keys)
            out += gbk::Encode(k) + '=' + gbk::Encode(v) + "\r\n";
    }
    return out;
}

void TProfileIni::Save(const QString& fileName) const
{
    QString error;
    if (!SafeFileWriter::WriteAll(fileName, ToBytes(), &error))
        throw TFileWriteError(fileName, error);
}

const TProfileIni::Section* TProfileIni::find(const QString& section) const
{
    // The pointer handed back is good only until a section is added.
    for (const Section& s : sections_) {
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

QStringList TProfileIni::Sections() const
{
    QStringList names;
    for (const Section& s : sections_)
        names << s.name;
    return names;
}

bool TProfileIni::HasSection(const QString& section) const
{
    return find(section) != nullptr;
}

QString TProfileIni::Read(const QString& section, const QString& key, const QString& defaultValue) const
{
    if (const Section* s = find(section)) {
        for (const auto& [k, v] : s->keys) {
            // An existing key with an empty value returns that empty value, not the default.
            if (k.compare(key, Qt::CaseInsensitive) == 0)
                return v;
        }
    }
    return defaultValue;
}

int TProfileIni::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    bool ok = false;
    // A missing key reads as an empty string, which fails to parse like "12x" or a number beyond
    // int, so all of them give the default.
    const int value = Read(section, key).toInt(&ok);
    return ok ? value : defaultValue;
}

void TProfileIni::Write(const QString& section, const QString& key, const QString& value)
{
    QString clean = value;
    // The pair goes first so that CR LF becomes one space and not two.
    clean.replace(QLatin1String("\r\n"), QLatin1String(" "));
    clean.replace(QLatin1Char('\r'), QLatin1Char(' '));
    clean.replace(QLatin1Char('\n'), QLatin1Char(' '));
    Section* s = const_cast<Section*>(find(section));
    if (!s) {
        sections_.push_back({section, {}});
        s = &sections_.back();
    }
    for (auto& [k, v] : s->keys) {
        if (k.compare(key, Qt::CaseInsensitive) == 0) {
            v = clean.trimmed();
            return;
        }
    }
    s->keys.emplace_back(key, clean.trimmed());
}
