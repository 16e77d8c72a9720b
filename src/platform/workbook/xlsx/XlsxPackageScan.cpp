#include "XlsxPackageScan.h"

#include <QHash>
#include <QXmlStreamReader>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

namespace workbook {

namespace {

// Parts larger than this are not read: a template's sheet is far smaller,
// and a damaged size must not make the scan allocate without bound.
constexpr std::size_t kMaxPartSize = 256u << 20;

QByteArray readPart(const orcus::zip_archive& zip, const QString& name)
{
    std::vector<unsigned char> buf;
    try {
        const std::string n = name.toStdString();
        if (!zip.read_file_entry(n, buf) || buf.size() > kMaxPartSize)
            return {};
    } catch (const std::exception&) {
        return {};
    }
    // liborcus ends the buffer with a NUL for its own parsers; XML must not see it.
    while (!buf.empty() && buf.back() == 0)
        buf.pop_back();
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

} // namespace

void XlsxPackageScan::add(const QString& what)
{
    if (!unsupported_.contains(what))
        unsupported_.push_back(what);
}

bool XlsxPackageScan::scan(const QByteArray& bytes)
{
    sheets_.clear();
    unsupported_.clear();
    activeSheet_ = 0;
    orcus::zip_archive_stream_blob stream(reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    orcus::zip_archive zip(&stream);
    try {
        zip.load();
    } catch (const std::exception&) {
        return false;
    }
    const QByteArray book = readPart(zip, QStringLiteral("xl/workbook.xml"));
    if (book.isEmpty())
        return false;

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
        return false;
    for (std::size_t i = 0; i < zip.get_file_entry_count(); ++i)
        if (zip.get_file_entry_name(i).find("vbaProject") != std::string_view::npos)
            add(QStringLiteral("macros"));
    for (std::size_t i = 0; i < sheets_.size(); ++i)
        if (!parts[i].isEmpty())
            scanSheet(readPart(zip, parts[i]), sheets_[i]);
    if (activeSheet_ < 0 || activeSheet_ >= int(sheets_.size()))
        activeSheet_ = 0;
    return true;
}

void XlsxPackageScan::scanSheet(const QByteArray& bytes, SheetInfo& info)
{
    struct Feature {
        const char16_t* element;
        const char* label;
    };
    static const Feature features[] = {
        {u"conditionalFormatting", "conditional formatting"},
        {u"dataValidations", "data validation"},
        {u"autoFilter", "auto filter"},
        {u"tableParts", "tables"},
        {u"drawing", "drawings (charts, pictures, shapes)"},
        {u"legacyDrawing", "comments"},
        {u"hyperlinks", "hyperlinks"},
    };
    const QString where = QStringLiteral(" on sheet '%1'").arg(info.name);
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        const auto a = xml.attributes();
        if (name == u"f") {
            if (a.value(QLatin1String("t")) == u"array")
                add(QStringLiteral("array formulas") + where);
            else if (a.value(QLatin1String("t")) == u"dataTable")
                add(QStringLiteral("data tables") + where);
        } else if (name == u"sheetProtection") {
            info.isProtected = !a.hasAttribute(QLatin1String("sheet")) || isTrue(a.value(QLatin1String("sheet")));
        } else if (name == u"pane") {
            if (a.value(QLatin1String("state")) == u"frozen" || a.value(QLatin1String("state")) == u"frozenSplit")
                add(QStringLiteral("frozen panes") + where);
        } else {
            for (const Feature& f : features)
                if (name == QStringView(f.element))
                    add(QString::fromLatin1(f.label) + where);
        }
    }
}

} // namespace workbook
