/*
 * Converts between query results, DATAPACKET XML and a table held in memory as fields and rows of
 * optional text. FromQuery fills a packet from a cursor and ToXml writes it out as UTF-8; FromXml
 * decodes the bytes to text first and then walks the elements with a small state machine. Load and
 * Save put file access around those two. A cell without a value is null and stays distinct from
 * empty text through writing and reading. A packet that cannot be read ends in an exception, so
 * the caller gets no partly filled one.
 */
#include "TDataPacket.h"

#include "Figure.h"
#include "FileWriteError.h"
#include "GbkCodec.h"
#include "SafeFileWriter.h"
#include "TZarnException.h"
#include "TableQuery.h"
#include "XmlTextEncoding.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <limits>
#include <optional>

namespace {

// Never returns, so code after a call may rely on what was just checked, as decodeDocument does
// when it dereferences its text.
[[noreturn]] void bad(const QString& what)
{
    throw TZarnException(QStringLiteral("Not a data packet: %1").arg(what));
}

// Escapes text for use between double quotes. Control characters without a case of their own are
// dropped, so "a", U+0001, "b" is written as "ab".
void appendEscaped(QByteArray& out, const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': escaped += QLatin1String("&amp;"); break;
        case '<': escaped += QLatin1String("&lt;"); break;
        case '>': escaped += QLatin1String("&gt;"); break;
        case '"': escaped += QLatin1String("&quot;"); break;
        // An XML parser turns a raw line break or tab inside an attribute into a space; as
        // character references they survive the reading.
        case '\n': escaped += QLatin1String("&#10;"); break;
        case '\r': escaped += QLatin1String("&#13;"); break;
        case '\t': escaped += QLatin1String("&#9;"); break;
        default:
            // XML 1.0 cannot carry other control characters at all.
            if (c.unicode() >= 0x20 || c.unicode() == 0x09)
                escaped += c;
        }
    }
    out += escaped.toUtf8();
}

// "20091231T08:30:00000" (and the variants without milliseconds or time) as
// the local tables' text.
QString readDateText(const QString& value, bool dateOnly)
{
    // Seconds take two digits and the trailing \d* swallows the milliseconds: "08:30:00000" is
    // 08:30:00 and 000. Text of any other form is handed back unchanged, not refused.
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:T(\\d{2}):(\\d{2}):(\\d{2})\\d*)?$"));
    const QRegularExpressionMatch m = form.match(value);
    if (!m.hasMatch())
        return value;
    const QString date = m.captured(1) + QLatin1Char('-') + m.captured(2) + QLatin1Char('-') + m.captured(3);
    if (dateOnly)
        return date;
    const QString time = m.captured(4).isEmpty()
                             ? QStringLiteral("00:00:00")
                             : m.captured(4) + QLatin1Char(':') + m.captured(5) + QLatin1Char(':') + m.captured(6);
    return date + QLatin1Char(' ') + time;
}

// The bytes in a known encoding, refusing any byte sequence that encoding
// does not have: a packet is never read with replacement characters.
std::optional<QString> strictDecode(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes an error, since no later call
    // could complete it.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    // Declared as QString on purpose: decode() returns a lazy object that converts on assignment,
    // and hasError() means something only after that.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> strictGbk(const QByteArray& bytes)
{
    QString text = gbk::Decode(bytes);
    // Bytes that start no GBK character come back as U+DC80..U+DCFF.
    for (const QChar c : text) {
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            return std::nullopt;
    }
    return text;
}

// A packet declared GB18030 is read as GBK, its two-byte part: a four-byte
// sequence refuses the packet.
bool isGbkName(const QString& name)
{
    // An empty result equals neither value, so such a name is answered with false.
    const std::optional<xmltext::Encoding> known = xmltext::EncodingNamed(name.toLatin1());
    return known == xmltext::Encoding::Gbk || known == xmltext::Encoding::Gb18030;
}

// The packet as text: in its declared encoding; without a declaration UTF-8
// when the bytes are valid UTF-8, else GBK (what the platform's own writer
// leaves without a declaration). Bytes invalid in the encoding chosen, or an
// encoding this reader does not know, refuse the packet.
QString decodeDocument(const QByteArray& xml)
{
    static const QByteArray utf8Bom("\xEF\xBB\xBF");
    static const QRegularExpression encoding(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    const bool bom = xml.startsWith(utf8Bom);
    const QByteArray body = bom ? xml.mid(utf8Bom.size()) : xml;
    // Latin-1 maps each byte to one character, so the declaration can be searched before the
    // encoding is known. encoding="gb2312" gives "GB2312"; the upper case lets the comparisons
    // below ignore how it was written.
    const QRegularExpressionMatch m = encoding.match(QString::fromLatin1(body.left(200)));
    const QString declared = m.hasMatch() ? m.captured(1).trimmed().toUpper() : QString();
    std::optional<QString> text;
    if (bom) {
        if (!declared.isEmpty() && declared != QLatin1String("UTF-8") && declared != QLatin1String("UTF8"))
            bad(QStringLiteral("a UTF-8 byte order mark on a packet declared %1").arg(declared));
        text = strictDecode(QStringConverter::Utf8, body);
    } else if (declared.isEmpty()) {
        // UTF-8 goes first because its byte rules are the stricter ones: GBK text seldom passes
        // them, while UTF-8 bytes can often pass as GBK. The GBK bytes D6 D0 fail here, as D6
        // needs a second byte from 80 to BF, and are then read as GBK.
        text = strictDecode(QStringConverter::Utf8, body);
        if (!text)
            text = strictGbk(body);
    } else if (isGbkName(declared)) {
        text = strictGbk(body);
    } else if (const std::optional<QStringConverter::Encoding> known =
                   QStringConverter::encodingForName(declared.toLatin1().constData())) {
        text = strictDecode(*known, body);
    } else {
        bad(QStringLiteral("an encoding this reader does not know: %1").arg(declared));
    }
    if (!text)
        bad(declared.isEmpty() ? QStringLiteral("bytes that are neither UTF-8 nor GBK")
                               : QStringLiteral("bytes that are not %1").arg(declared));
    // The text is decoded now; a declaration would name an encoding again.
    if (m.hasMatch() && text->trimmed().startsWith(QLatin1String("<?xml"))) {
        // The position is sought in the untrimmed text, so white space ahead of the declaration is
        // removed along with it.
        const qsizetype close = text->indexOf(QLatin1String("?>"));
        if (close >= 0)
            text->remove(0, close + 2);
    }
    return *text;
}

} // namespace

// Ignores case, so a ROW attribute finds its field however it is written, and FromXml refuses
// "Code" beside "CODE" as the same field.
int TDataPacket::FieldIndex(const QString& name) const
{
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// Null stands for three things alike: an unknown field, a row out of range and a cell without a
// value. Ask FieldIndex first where the difference matters.
std::optional<QString> TDataPacket::Value(int row, const QString& field) const
{
    const int index = FieldIndex(field);
    if (index < 0 || row < 0 || row >= RowCount())
        return std::nullopt;
    return rows_[size_t(row)][size_t(index)];
}

void TDataPacket::AddRow(Row row)
{
    // A short row gains null cells and a long one loses its tail, which lets Value index any
    // present field of a row added here.
    row.resize(fields_.size());
    rows_.push_back(std::move(row));
}

// Works in two passes, because a column's type is known only once all its values are: the rows are
// first kept as variants, then turned into text.
TDataPacket TDataPacket::FromQuery(tabledb::Query& query)
{
    TDataPacket packet;
    std::vector<std::vector<QVariant>> values;
    while (query.next()) {
        if (packet.fields_.empty()) {
            for (int c = 0; c < query.columnCount(); ++c)
                packet.fields_.push_back({query.columnName(c), QString(), 0});
        }
        std::vector<QVariant> row;
        for (int c = 0; c < query.columnCount(); ++c)
            row.push_back(query.value(c));
        values.push_back(std::move(row));
    }
    // A query without rows never enters the loop, so its columns are taken here and an empty
    // result keeps its headings.
    if (packet.fields_.empty()) {
        for (int c = 0; c < query.columnCount(); ++c)
            packet.fields_.push_back({query.columnName(c), QString(), 0});
    }
    // A column's type follows its values: whole numbers, reals, else text.
    for (size_t c = 0; c < packet.fields_.size(); ++c) {
        // Both flags start true and are lowered by the first value that does not fit. 3 and 2.5
        // leave only real, giving r8; 3 and "x" leave neither, giving string. Nulls are skipped,
        // and a column of nothing but nulls stays string through any.
        bool integer = true;
        bool real = true;
        bool wide = false;
        bool any = false;
        int width = 1;
        for (const auto& row : values) {
            const QVariant& v = row[c];
            if (v.isNull())
                continue;
            any = true;
            const int type = v.typeId();
            const bool isInt = type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::ULongLong;
            const bool isReal = type == QMetaType::Double;
            integer = integer && isInt;
            real = real && (isInt || isReal);
            // One value outside 32 bits widens the whole column: 3000000000 is above 2147483647,
            // so the type becomes i8.
            if (isInt && (v.toLongLong() > std::numeric_limits<qint32>::max() ||
                          v.toLongLong() < std::numeric_limits<qint32>::min()))
                wide = true;
            width = std::max(width, int(v.toString().size()));
        }
        Field& f = packet.fields_[c];
        if (any && integer) {
            f.type = wide ? QStringLiteral("i8") : QStringLiteral("i4");
        } else if (any && real) {
            f.type = QStringLiteral("r8");
        } else {
            f.type = QStringLiteral("string");
            // Only text columns get a width; the others keep 0, for which ToXml writes no WIDTH.
            // 255 is the least, so a longest value of 12 characters gives 255 and one of 300 gives
            // 300.
            f.width = std::max(width, 255);
        }
    }
    for (const auto& row : values) {
        Row out;
        for (size_t c = 0; c < row.size(); ++c) {
            if (row[c].isNull())
                out.push_back(std::nullopt);
            else if (row[c].typeId() == QMetaType::Double) {
                // Every digit the double holds, and no more: read back, it
                // is the same double.
                const std::optional<Figure> figure = Figure::FromDouble(Figure::StoredNumber(row[c]));
                // A double that yields no figure becomes empty text, not null, so its attribute is
                // still written.
                out.push_back(figure ? figure->Text() : QString());
            }
            else
                out.push_back(row[c].toString());
        }
        packet.rows_.push_back(std::move(out));
    }
    return packet;
}

QByteArray TDataPacket::ToXml() const
{
    // The declared encoding must stay in step with appendEscaped, which emits UTF-8;
    // decodeDocument goes by this declaration when the packet is read back.
    QByteArray out("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n");
    out += "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (const Field& f : fields_) {
        out += "<FIELD attrname=\"";
        appendEscaped(out, f.name);
        out += "\" fieldtype=\"";
        appendEscaped(out, f.type);
        out += '"';
        if (f.width > 0)
            out += " WIDTH=\"" + QByteArray::number(f.width) + '"';
        out += "/>";
    }
    out += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    for (const Row& row : rows_) {
        out += "<ROW";
        for (size_t c = 0; c < row.size() && c < fields_.size(); ++c) {
            // A null is written by leaving its attribute out, while empty text gives NAME="". A
            // row with code 1001 and a null name becomes <ROW code="1001"/>, and FromXml reads the
            // missing attribute as null again.
            if (!row[c])
                continue;
            out += ' ';
            appendEscaped(out, fields_[c].name);
            out += "=\"";
            appendEscaped(out, *row[c]);
            out += '"';
        }
        out += "/>";
    }
    out += "</ROWDATA></DATAPACKET>";
    return out;
}

TDataPacket TDataPacket::FromXml(const QByteArray& xml)
{
    // Checked before decoding, which would make further copies of the data.
    if (xml.size() > kMaxBytes)
        bad(QStringLiteral("too large"));
    QXmlStreamReader reader(decodeDocument(xml));
    TDataPacket packet;
    // Start elements move the state inward and end elements move it back: Start, InPacket, InMeta,
    // InFields, InMeta, InPacket, InRows, InPacket, Done. In InPacket and InMeta unknown elements
    // such as PARAMS are passed over without a change of state.
    enum { Start, InPacket, InMeta, InFields, InRows, Done } state = Start;
    // Runs parallel to fields_: both grow together below, so one index serves for both.
    std::vector<int> dateKind;  // 0 other, 1 date-time, 2 date
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // Without a document type a packet can define no entities of its own. The built-in ones,
        // such as &amp;, arrive already resolved and do not come up as EntityReference.
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            bad(QStringLiteral("a document type"));
        if (token == QXmlStreamReader::EndElement) {
            const auto name = reader.name();
            if (name == u"FIELDS")
                state = InMeta;
            else if (name == u"ROWDATA" || name == u"METADATA")
                state = InPacket;
            else if (name == u"DATAPACKET")
                state = Done;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto name = reader.name();
        const QXmlStreamAttributes attributes = reader.attributes();
        switch (state) {
        case Start:
            if (name != u"DATAPACKET")
                bad(QStringLiteral("no DATAPACKET"));
            state = InPacket;
            break;
        case InPacket:
            if (name == u"METADATA")
                state = InMeta;
            else if (name == u"ROWDATA")
                state = InRows;
            break;
        case InMeta:
            if (name == u"FIELDS")
                state = InFields;
            break;
        case InFields:
            if (name == u"FIELD") {
                Field f;
                f.name = attributes.value(QLatin1String("attrname")).toString();
                f.type = attributes.value(QLatin1String("fieldtype")).toString();
                f.width = attributes.value(QLatin1String("WIDTH")).toInt();
                // Field names become attribute names of the rows.
                static const QRegularExpression xmlName(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_.-]*$"));
                // ToXml writes the name bare into the ROW tag, where a space or a leading digit
                // would break the XML.
                if (!xmlName.match(f.name).hasMatch())
                    bad(QStringLiteral("a field name that cannot be an attribute: %1").arg(f.name));
                if (packet.FieldIndex(f.name) >= 0)
                    bad(QStringLiteral("a field named twice: %1").arg(f.name));
                if (int(packet.fields_.size()) >= kMaxFields)
                    bad(QStringLiteral("too many fields"));
                packet.fields_.push_back(f);
                dateKind.push_back(f.type.compare(QLatin1String("dateTime"), Qt::CaseInsensitive) == 0 ? 1
                                   : f.type.compare(QLatin1String("date"), Qt::CaseInsensitive) == 0   ? 2
                                                                                                        : 0);
            }
            // Moves to the end tag of this element, so anything nested in a FIELD is ignored and
            // the end of an inner FIELDS cannot change the state.
            reader.skipCurrentElement();
            break;
        case InRows: {
            if (name != u"ROW") {
                reader.skipCurrentElement();
                break;
            }
            // Sized before the attributes are read, so a field the ROW does not mention stays
            // null.
            Row row(packet.fields_.size());
            for (const QXmlStreamAttribute& a : attributes) {
                const int index = packet.FieldIndex(a.name().toString());
                if (index < 0)
                    continue;  // RowState and the like
                const QString value = a.value().toString();
                // "20091231" becomes "2009-12-31" in a date field and "2009-12-31 00:00:00" in a
                // dateTime field; in a field of another type it stays as it is.
                row[size_t(index)] = dateKind[size_t(index)] ? readDateText(value, dateKind[size_t(index)] == 2) : value;
            }
            packet.rows_.push_back(std::move(row));
            reader.skipCurrentElement();
            break;
        }
        case Done:
            bad(QStringLiteral("content after the packet"));
        }
    }
    // The loop also ends on a parse error, so this comes before the state check: a file cut short
    // is reported with the parser's own reason.
    if (reader.hasError())
        bad(reader.errorString());
    if (state != Done)
        bad(QStringLiteral("no complete DATAPACKET"));
    return packet;
}

TDataPacket TDataPacket::Load(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw TZarnException(QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString()));
    // Refuses by size before the file is read into memory, and can name the file; FromXml checks
    // again for callers that bring bytes of their own.
    if (file.size() > kMaxBytes)
        bad(QStringLiteral("%1 is too large").arg(fileName));
    return FromXml(file.readAll());
}

void TDataPacket::Save(const QString& fileName) const
{
    QString error;
    // ToXml finishes the whole text before the writer is called. A failed write is thrown with the
    // file name and the writer's cause, so returning normally means WriteAll reported success.
    if (!SafeFileWriter::WriteAll(fileName, ToXml(), &error))
        throw TFileWriteError(fileName, error);
}
