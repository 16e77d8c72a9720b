#include "XlsxPackageScan.h"

#include "ParallelFor.h"

#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstring>
#include <expat.h>
#include <functional>
#include <memory>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

namespace workbook {

namespace {

QByteArray readPart(const orcus::zip_archive& zip, const QString& name)
{
    std::vector<unsigned char> buf;
    try {
        const std::string n = name.toStdString();
        if (!zip.read_file_entry(n, buf) || buf.size() > XlsxPackageScan::kMaxPartSize)
            return {};
    } catch (const std::exception&) {
        return {};
    }
    // liborcus ends the buffer with a NUL for its own parsers; XML must not see
    // it. A part that unpacks to less than its declared size is padded with
    // more: one search, not a pop per byte, cuts them all.
    buf.erase(std::find_if(buf.rbegin(), buf.rend(), [](unsigned char c) { return c != 0; }).base(), buf.end());
    return QByteArray(reinterpret_cast<const char*>(buf.data()), qsizetype(buf.size()));
}

bool isTrue(QStringView v)
{
    return v == u"1" || v == u"true";
}

// Relationship targets are relative to the folder of the part that holds them.
QString resolve(const QString& target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    return QStringLiteral("xl/") + target;
}


std::uint32_t le(const QByteArray& b, qsizetype at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | std::uint8_t(b[at + i]);
    return v;
}

QString megabytes(std::uint64_t bytes)
{
    return QStringLiteral("%1 MB").arg(double(bytes) / (1 << 20), 0, 'f', 1);
}

// The parts a sheet's cells are in are the largest of a package: they are
// read with expat, several times faster than QXmlStreamReader, element names
// without their namespace prefix as QXmlStreamReader gives them.
using StartElement = std::function<void(std::string_view name, const XML_Char** attributes)>;
using EndElement = std::function<void(std::string_view name)>;

// Zip compression methods and the most a deflated byte unpacks to.
constexpr std::uint32_t kStored = 0;
constexpr std::uint64_t kMaxDeflateRatio = 1032;

constexpr char kNamespaceSeparator = '\x01';

std::string_view localName(const XML_Char* name)
{
    const char* local = std::strrchr(name, kNamespaceSeparator);
    return local ? local + 1 : name;
}

// The value of an attribute without a namespace, or null.
const XML_Char* attribute(const XML_Char** attributes, std::string_view name)
{
    for (const XML_Char** a = attributes; *a; a += 2)
        if (name == *a)
            return a[1];
    return nullptr;
}

bool isTrue(const XML_Char* v)
{
    return v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0);
}

// False when bytes is no well-formed XML.
bool parseXml(const QByteArray& bytes, const StartElement& start, const EndElement& end = {})
{
    const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(
        XML_ParserCreateNS(nullptr, kNamespaceSeparator), XML_ParserFree);
    struct Handlers {
        const StartElement& start;
        const EndElement& end;
    } handlers{start, end};
    XML_SetUserData(parser.get(), &handlers);
    if (start)
        XML_SetStartElementHandler(parser.get(), [](void* data, const XML_Char* name, const XML_Char** attributes) {
            static_cast<Handlers*>(data)->start(localName(name), attributes);
        });
    if (end)
        XML_SetEndElementHandler(parser.get(), [](void* data, const XML_Char* name) {
            static_cast<Handlers*>(data)->end(localName(name));
        });
    return XML_Parse(parser.get(), bytes.constData(), int(bytes.size()), XML_TRUE) == XML_STATUS_OK;
}

} // namespace

bool XlsxPackageScan::wellFormed(const QByteArray& bytes)
{
    return bytes.isEmpty() || parseXml(bytes, {});
}

QString XlsxPackageScan::malformed(const QString& part)
{
    return QStringLiteral("The .xlsx workbook is damaged: its part %1 is no well-formed XML.").arg(part);
}

bool XlsxPackageScan::refuse(const QString& why)
{
    error_ = why;
    return false;
}

// The sizes the zip's central directory declares, checked before anything is
// read: the reader allocates the declared packed size and inflates up to the
// declared unpacked size.
bool XlsxPackageScan::checkDirectory(const QByteArray& bytes)
{
    const QString damaged = QStringLiteral("The .xlsx workbook is damaged: its zip directory cannot be read.");
    // The end record lies within the last 64 KB (its comment included). A
    // second one there could make this check and the reader see different
    // directories: such a package is refused.
    qsizetype end = -1;
    for (qsizetype at = bytes.size() - 22; at >= 0 && at >= bytes.size() - 22 - 0xFFFF; --at)
        if (le(bytes, at, 4) == 0x06054b50) {
            if (end >= 0)
                return refuse(damaged);
            end = at;
        }
    if (end < 0 || le(bytes, end + 8, 2) != le(bytes, end + 10, 2))
        return refuse(damaged);
    const std::uint32_t entries = le(bytes, end + 10, 2);
    const std::uint64_t offset = le(bytes, end + 16, 4);
    if (entries == 0xFFFF || offset == 0xFFFFFFFFu)
        return refuse(QStringLiteral("The .xlsx workbook is too large: it needs 64-bit zip sizes."));
    if (int(entries) > kMaxParts)
        return refuse(QStringLiteral("The .xlsx workbook has too many parts (%1; at most %2).").arg(entries).arg(kMaxParts));
    std::uint64_t total = 0;
    qsizetype at = qsizetype(offset);
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (at < 0 || at + 46 > end || le(bytes, at, 4) != 0x02014b50)
            return refuse(damaged);
        const std::uint64_t packed = le(bytes, at + 20, 4), size = le(bytes, at + 24, 4);
        const std::uint64_t local = le(bytes, at + 42, 4);
        const qsizetype nameLength = le(bytes, at + 28, 2);
        // The reader takes the packed bytes as declared: they must lie in the file.
        if (at + 46 + nameLength > end || local + 30 + packed > std::uint64_t(end))
            return refuse(damaged);
        const QString name = QString::fromUtf8(bytes.constData() + at + 46, nameLength);
        if (size == 0xFFFFFFFFu || size > kMaxPartSize)
            return refuse(QStringLiteral("The .xlsx workbook is too large: its part %1 unpacks to %2 (at most %3).")
                              .arg(name, megabytes(size), megabytes(kMaxPartSize)));
        // Deflate unpacks at most 1032 bytes from one; a size beyond that is
        // a lie the reader would still allocate and pad.
        const std::uint32_t method = le(bytes, at + 10, 2);
        if (size > (method == kStored ? packed : packed * kMaxDeflateRatio + kMaxDeflateRatio))
            return refuse(damaged);
        total += size;
        at += 46 + nameLength + qsizetype(le(bytes, at + 30, 2)) + qsizetype(le(bytes, at + 32, 2));
    }
    if (total > kMaxUnpackedSize)
        return refuse(QStringLiteral("The .xlsx workbook is too large: it unpacks to %1 (at most %2).")
                          .arg(megabytes(total), megabytes(kMaxUnpackedSize)));
    return true;
}

void XlsxPackageScan::add(const QString& what)
{
    if (!unsupported_.contains(what))
        unsupported_.push_back(what);
}

bool XlsxPackageScan::scan(const QByteArray& bytes)
{
    sheets_.clear();
    unsupported_.clear();
    wrapped_.clear();
    error_.clear();
    activeSheet_ = 0;
    if (bytes.size() > kMaxFileSize)
        return refuse(QStringLiteral("The .xlsx workbook is too large (%1; at most %2).")
                          .arg(megabytes(std::uint64_t(bytes.size())), megabytes(kMaxFileSize)));
    if (!checkDirectory(bytes))
        return false;
    orcus::zip_archive_stream_blob stream(reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    orcus::zip_archive zip(&stream);
    const QString notWorkbook = QStringLiteral("The data is not an .xlsx workbook.");
    try {
        zip.load();
    } catch (const std::exception&) {
        return refuse(notWorkbook);
    }
    const QByteArray book = readPart(zip, QStringLiteral("xl/workbook.xml"));
    if (book.isEmpty())
        return refuse(notWorkbook);

    QHash<QString, QString> targets;  // relationship id -> part name
    QStringList chartSheets;          // relationship ids of chart sheets, which liborcus skips
    QXmlStreamReader rels(readPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels")));
    while (!rels.atEnd()) {
        if (rels.readNext() != QXmlStreamReader::StartElement || rels.name() != u"Relationship")
            continue;
        const auto a = rels.attributes();
        targets.insert(a.value(QLatin1String("Id")).toString(), resolve(a.value(QLatin1String("Target")).toString()));
        if (a.value(QLatin1String("Type")).endsWith(u"/chartsheet"))
            chartSheets.push_back(a.value(QLatin1String("Id")).toString());
    }

    std::vector<QString> parts;
    QXmlStreamReader xml(book);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = xml.attributes();
        if (xml.name() == u"sheet") {
            SheetInfo info;
            info.name = a.value(QLatin1String("name")).toString();
            info.hidden = a.value(QLatin1String("state")) == u"hidden" || a.value(QLatin1String("state")) == u"veryHidden";
            QString id;
            for (const QXmlStreamAttribute& attr : a)
                if (attr.name() == u"id")
                    id = attr.value().toString();
            if (chartSheets.contains(id)) {
                add(QStringLiteral("chart sheets"));
                continue;
            }
            sheets_.push_back(info);
            parts.push_back(targets.value(id));
        } else if (xml.name() == u"workbookView") {
            activeSheet_ = a.value(QLatin1String("activeTab")).toInt();
        } else if (xml.name() == u"workbookPr" && isTrue(a.value(QLatin1String("date1904")))) {
            add(QStringLiteral("the 1904 date system (dates read as days from 1900)"));
        } else if (xml.name() == u"pivotCaches") {
            add(QStringLiteral("pivot tables"));
        } else if (xml.name() == u"externalReferences") {
            add(QStringLiteral("links to other workbooks"));
        }
    }
    if (xml.hasError() || sheets_.empty())
        return refuse(notWorkbook);
    for (std::size_t i = 0; i < zip.get_file_entry_count(); ++i)
        if (zip.get_file_entry_name(i).find("vbaProject") != std::string_view::npos)
            add(QStringLiteral("macros"));
    if (rels.hasError())
        return refuse(malformed(QStringLiteral("xl/_rels/workbook.xml.rels")));
    QSet<QString> checked = {QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/_rels/workbook.xml.rels")};
    // The sheets are read out of the zip one by one and scanned side by side.
    struct SheetScan {
        std::size_t sheet;
        QByteArray xml;
        QStringList found;
        bool wellFormed = false;
    };
    std::vector<SheetScan> sheetScans;
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        if (parts[i].isEmpty() || checked.contains(parts[i]))
            continue;
        checked.insert(parts[i]);
        sheetScans.push_back({i, readPart(zip, parts[i]), {}});
    }
    parallelFor(sheetScans.size(), [&](std::size_t i) {
        SheetScan& scan = sheetScans[i];
        scan.wellFormed = scanSheet(scan.xml, sheets_[scan.sheet], &scan.found);
    });
    for (const SheetScan& scan : sheetScans) {
        for (const QString& what : scan.found)
            add(what);
        if (!scan.wellFormed)
            return refuse(malformed(parts[scan.sheet]));
    }
    if (activeSheet_ < 0 || activeSheet_ >= int(sheets_.size()))
        activeSheet_ = 0;
    const QString styles = QStringLiteral("xl/styles.xml");
    checked.insert(styles);
    if (!scanStyles(readPart(zip, styles)))
        return refuse(malformed(styles));
    // The zip reader's XML parser trusts what it reads; every other part it
    // may read is checked here first.
    for (std::size_t i = 0; i < zip.get_file_entry_count(); ++i) {
        const std::string_view entry = zip.get_file_entry_name(i);
        const QString name = QString::fromUtf8(entry.data(), qsizetype(entry.size()));
        if (checked.contains(name)
            || !(name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)
                 || name.endsWith(QLatin1String(".rels"), Qt::CaseInsensitive)))
            continue;
        checked.insert(name);
        if (!wellFormed(readPart(zip, name)))
            return refuse(malformed(name));
    }
    return true;
}

// Cell formats are listed in order inside cellXfs; wrapping is an attribute
// of a format's alignment.
bool XlsxPackageScan::scanStyles(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return true;  // no part: nothing for the reader to parse
    bool inCellFormats = false;
    return parseXml(
        bytes,
        [&](std::string_view name, const XML_Char** attributes) {
            if (name == "cellXfs")
                inCellFormats = true;
            else if (inCellFormats && name == "xf")
                wrapped_.push_back(false);
            else if (inCellFormats && name == "alignment" && !wrapped_.empty())
                wrapped_.back() = isTrue(attribute(attributes, "wrapText"));
        },
        [&](std::string_view name) {
            if (name == "cellXfs")
                inCellFormats = false;
        });
}

bool XlsxPackageScan::scanSheet(const QByteArray& bytes, SheetInfo& info, QStringList* found)
{
    if (bytes.isEmpty())
        return true;
    struct Feature {
        const char* element;
        const char* label;
    };
    static const Feature features[] = {
        {"conditionalFormatting", "conditional formatting"},
        {"dataValidations", "data validation"},
        {"autoFilter", "auto filter"},
        {"tableParts", "tables"},
        {"drawing", "drawings (charts, pictures, shapes)"},
        {"legacyDrawing", "comments"},
        {"hyperlinks", "hyperlinks"},
    };
    const QString where = QStringLiteral(" on sheet '%1'").arg(info.name);
    const auto is = [](const XML_Char* value, const char* text) { return value && std::strcmp(value, text) == 0; };
    const auto note = [found](const QString& what) {
        if (!found->contains(what))
            found->push_back(what);
    };
    return parseXml(bytes, [&](std::string_view name, const XML_Char** a) {
        // Cells and their values are most of a sheet: nothing to note there.
        if (name == "c" || name == "v" || name == "row")
            return;
        if (name == "f") {
            const XML_Char* type = attribute(a, "t");
            if (is(type, "array"))
                note(QStringLiteral("array formulas") + where);
            else if (is(type, "dataTable"))
                note(QStringLiteral("data tables") + where);
        } else if (name == "sheetProtection") {
            const XML_Char* sheet = attribute(a, "sheet");
            info.isProtected = !sheet || isTrue(sheet);
        } else if (name == "pane") {
            const XML_Char* state = attribute(a, "state");
            if (is(state, "frozen") || is(state, "frozenSplit"))
                note(QStringLiteral("frozen panes") + where);
        } else {
            for (const Feature& f : features)
                if (name == f.element)
                    note(QString::fromLatin1(f.label) + where);
        }
    });
}

} // namespace workbook
