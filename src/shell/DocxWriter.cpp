/*
 * Builds a Word document in memory as a list of paragraph and table blocks, then writes it as a
 * zip package with libzip. Typing and settings act on the last block, which current() makes sure
 * is a paragraph. Tables are found again by number through tables_, which holds block indexes, so
 * blocks may only be added at the end or replaced in place. save() turns the blocks into XML with
 * documentXml(), adds the fixed package parts and renames the finished temporary file over the
 * target.
 */
#include "DocxWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QXmlStreamWriter>
#include <zip.h>

#include <cstdio>

namespace {

const char* const kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Each part in the package needs its type declared here, by extension or by name; a new kind of
// part in save() needs an entry too.
const char* const kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/><Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/></Types>)";

// The target must match the name under which save() stores the document part.
const char* const kRootRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)";

// The target is relative to the word folder, so it means word/styles.xml.
const char* const kDocumentRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)";

// Sizes are in half-points: 21 is 10.5 points, the same as the default of Font::size.
const char* const kStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="21"/><w:szCs w:val="21"/><w:lang w:val="en-US" w:eastAsia="zh-CN"/></w:rPr></w:rPrDefault><w:pPrDefault/></w:docDefaults><w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style><w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/></w:style></w:styles>)";

// Text width of an A4 page with 2.5 cm margins, in twentieths of a point.
constexpr int kTextWidth = 9638;

// The children of w:rPr go out in the order the WordprocessingML schema lays down (fonts, bold,
// colour, sizes); a new property has to be put in its place in that order.
void writeRunProperties(QXmlStreamWriter& x, const DocxWriter::Font& f)
{
    x.writeStartElement(QStringLiteral("w:rPr"));
    if (!f.name.isEmpty()) {
        x.writeEmptyElement(QStringLiteral("w:rFonts"));
        // The name is set for each script class, so Chinese text uses the chosen font as Latin
        // text does.
        for (const char* a : {"w:ascii", "w:hAnsi", "w:eastAsia", "w:cs"})
            x.writeAttribute(QString::fromLatin1(a), f.name);
    }
    if (f.bold)
        x.writeEmptyElement(QStringLiteral("w:b"));
    if (f.colour >= 0) {
        x.writeEmptyElement(QStringLiteral("w:color"));
        // Padded to six digits: 0x0000FF is written as 0000FF, not FF. A negative colour writes no
        // element, which leaves the colour automatic.
        x.writeAttribute(QStringLiteral("w:val"), QStringLiteral("%1").arg(f.colour & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper());
    }
    // The format counts half-points, so 10.5 becomes 21; anything finer than half a point is
    // rounded.
    const QString half = QString::number(qRound(f.size * 2));
    x.writeEmptyElement(QStringLiteral("w:sz"));
    x.writeAttribute(QStringLiteral("w:val"), half);
    x.writeEmptyElement(QStringLiteral("w:szCs"));
    x.writeAttribute(QStringLiteral("w:val"), half);
    x.writeEndElement();
}

void writeText(QXmlStreamWriter& x, const QString& text, const DocxWriter::Font& font)
{
    // Line breaks inside a cell text become breaks of the run.
    const QStringList lines = text.split(QLatin1Char('\n'));
    // All lines share one run: "a" and "b" parted by a line feed give a text, a break and a text.
    // An empty text still splits into one empty line.
    x.writeStartElement(QStringLiteral("w:r"));
    writeRunProperties(x, font);
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            x.writeEmptyElement(QStringLiteral("w:br"));
        x.writeStartElement(QStringLiteral("w:t"));
        // Without this, blanks at the start and end of the text could be dropped when the document
        // is read.
        x.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        x.writeCharacters(lines[i]);
        x.writeEndElement();
    }
    x.writeEndElement();
}

void writeParagraph(QXmlStreamWriter& x, const DocxWriter::Paragraph& p)
{
    // Indexed by Alignment, so the order must follow that enum; the format's word for justified is
    // "both". Values outside 0 to 3 are clamped below.
    static const char* const jc[] = {"left", "center", "right", "both"};
    x.writeStartElement(QStringLiteral("w:p"));
    x.writeStartElement(QStringLiteral("w:pPr"));
    x.writeEmptyElement(QStringLiteral("w:spacing"));
    // With the "auto" rule the value counts 240ths of a line: rules 0, 1 and 2 give 240, 360 and
    // 480, which is single, one and a half and double.
    x.writeAttribute(QStringLiteral("w:line"), QString::number(240 + 120 * std::clamp(p.lineSpacing, 0, 2)));
    x.writeAttribute(QStringLiteral("w:lineRule"), QStringLiteral("auto"));
    x.writeEmptyElement(QStringLiteral("w:jc"));
    x.writeAttribute(QStringLiteral("w:val"), QString::fromLatin1(jc[std::clamp(p.alignment, 0, 3)]));
    x.writeEndElement();
    for (const DocxWriter::Run& run : p.runs)
        writeText(x, run.text, run.font);
    x.writeEndElement();
}

void writeTable(QXmlStreamWriter& x, const DocxWriter::Table& t)
{
    // At least one column, which keeps the division below from dividing by zero.
    const int columns = std::max(t.columns, 1);
    // The division drops the remainder and the table width is multiplied back from it, so that it
    // agrees with the grid: 4 columns are 2409 wide each and the table 9636, not 9638.
    const int width = kTextWidth / columns;
    x.writeStartElement(QStringLiteral("w:tbl"));
    x.writeStartElement(QStringLiteral("w:tblPr"));
    x.writeEmptyElement(QStringLiteral("w:tblW"));
    x.writeAttribute(QStringLiteral("w:w"), QString::number(width * columns));
    x.writeAttribute(QStringLiteral("w:type"), QStringLiteral("dxa"));
    x.writeStartElement(QStringLiteral("w:tblBorders"));
    for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
        x.writeEmptyElement(QString::fromLatin1(side));
        x.writeAttribute(QStringLiteral("w:val"), QStringLiteral("single"));
        // Border sizes are in eighths of a point, so 4 is a line of half a point.
        x.writeAttribute(QStringLiteral("w:sz"), QStringLiteral("4"));
        x.writeAttribute(QStringLiteral("w:space"), QStringLiteral("0"));
        x.writeAttribute(QStringLiteral("w:color"), QStringLiteral("auto"));
    }
    x.writeEndElement();
    x.writeEndElement();
    x.writeStartElement(QStringLiteral("w:tblGrid"));
    for (int c = 0; c < columns; ++c) {
        x.writeEmptyElement(QStringLiteral("w:gridCol"));
        x.writeAttribute(QStringLiteral("w:w"), QString::number(width));
    }
    x.writeEndElement();
    for (int r = 0; r < t.rows; ++r) {
        x.writeStartElement(QStringLiteral("w:tr"));
        // Word repeats a row marked this way at the top of each page the table runs on to.
        if (r == 0 && t.headingRow) {
            x.writeStartElement(QStringLiteral("w:trPr"));
            x.writeEmptyElement(QStringLiteral("w:tblHeader"));
            x.writeEndElement();
        }
        for (int c = 0; c < columns; ++c) {
            x.writeStartElement(QStringLiteral("w:tc"));
            x.writeStartElement(QStringLiteral("w:tcPr"));
            x.writeEmptyElement(QStringLiteral("w:tcW"));
            x.writeAttribute(QStringLiteral("w:w"), QString::number(width));
            x.writeAttribute(QStringLiteral("w:type"), QStringLiteral("dxa"));
            if (r == 0 && t.shadeFirstRow) {
                x.writeEmptyElement(QStringLiteral("w:shd"));
                x.writeAttribute(QStringLiteral("w:val"), QStringLiteral("pct10"));
                x.writeAttribute(QStringLiteral("w:color"), QStringLiteral("auto"));
                x.writeAttribute(QStringLiteral("w:fill"), QStringLiteral("auto"));
            }
            x.writeEndElement();
            // A cell must hold at least one paragraph, so an empty cell still gets one and only
            // the run is left out.
            x.writeStartElement(QStringLiteral("w:p"));
            // A table made with no columns has empty rows here while one column is written; the
            // size check keeps the index inside the row.
            const QString text = c < t.cells[std::size_t(r)].size() ? t.cells[std::size_t(r)][c] : QString();
            if (!text.isEmpty())
                writeText(x, text, t.font);
            x.writeEndElement();
            x.writeEndElement();
        }
        x.writeEndElement();
    }
    x.writeEndElement();
}

} // namespace

QString DocxWriter::Paragraph::text() const
{
    QString out;
    for (const Run& run : runs)
        out += run.text;
    return out;
}

DocxWriter::DocxWriter()
{
    // One empty paragraph from the start, so blocks_ is never empty and back() can be used without
    // a check.
    blocks_.emplace_back(Paragraph{});
}

// Gives the paragraph at the insertion point, adding one if a table is last. The reference points
// into blocks_ and holds only until the next block is added.
DocxWriter::Paragraph& DocxWriter::current()
{
    if (!std::holds_alternative<Paragraph>(blocks_.back())) {
        Paragraph next;
        blocks_.emplace_back(next);
    }
    return std::get<Paragraph>(blocks_.back());
}

void DocxWriter::setAlignment(int alignment)
{
    current().alignment = alignment;
}

void DocxWriter::setLineSpacing(int rule)
{
    current().lineSpacing = rule;
}

void DocxWriter::typeText(const QString& text)
{
    // Empty text adds no run, so the paragraph still counts as empty and addTable can put a table
    // in its place.
    if (text.isEmpty())
        return;
    Paragraph& p = current();
    // Text in an unchanged font joins the last run; a difference in name, size, bold or colour
    // starts a new one.
    if (!p.runs.empty() && p.runs.back().font == font_)
        p.runs.back().text += text;
    else
        p.runs.push_back({text, font_});
}

void DocxWriter::typeParagraph()
{
    // The settings are copied out before blocks_ grows, since growing may move the blocks and
    // leave this reference dangling.
    const Paragraph& before = current();
    Paragraph next;
    next.alignment = before.alignment;
    next.lineSpacing = before.lineSpacing;
    blocks_.emplace_back(next);
}

int DocxWriter::addTable(int rows, int columns, const Font& font)
{
    Table t;
    t.rows = std::max(rows, 0);
    t.columns = std::max(columns, 0);
    t.cells.assign(std::size_t(t.rows), QStringList(t.columns));
    t.font = font;
    // An empty last paragraph becomes the table, as at the end of a document.
    Paragraph& last = current();
    // Copied before the block is replaced or moved, so that the paragraph after the table can go
    // on with the same settings.
    const Paragraph format{last.alignment, last.lineSpacing, {}};
    if (last.runs.empty())
        blocks_.back() = t;
    else
        blocks_.emplace_back(t);
    // An index is kept, not a pointer, because blocks_ may be reallocated as it grows. On a new
    // document the first table takes block 0 and number 1, and the paragraph added after it is
    // block 1.
    tables_.push_back(blocks_.size() - 1);
    blocks_.emplace_back(format);
    return int(tables_.size());
}

// Finds a table by its number from 1, or gives nullptr for a number not handed out. The entries of
// tables_ refer to table blocks only, so std::get does not throw. The pointer holds until the next
// block is added.
DocxWriter::Table* DocxWriter::table(int number)
{
    if (number < 1 || number > int(tables_.size()))
        return nullptr;
    return &std::get<Table>(blocks_[tables_[std::size_t(number - 1)]]);
}

bool DocxWriter::setCell(int number, int row, int column, const QString& text)
{
    Table* t = table(number);
    // Rows and columns count from 1 here and from 0 in the cells: row 1, column 1 is cells[0][0].
    if (!t || row < 1 || row > t->rows || column < 1 || column > t->columns)
        return false;
    t->cells[std::size_t(row - 1)][column - 1] = text;
    return true;
}

// An unknown table number is passed over without a report, here and in shadeFirstRow.
void DocxWriter::setHeadingRow(int number)
{
    if (Table* t = table(number))
        t->headingRow = true;
}

void DocxWriter::shadeFirstRow(int number)
{
    if (Table* t = table(number))
        t->shadeFirstRow = true;
}

QByteArray DocxWriter::documentXml() const
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument(QStringLiteral("1.0"), true);
    // Declared before the root element so that it is written on it; the names spelled with "w:"
    // from here on depend on that prefix.
    x.writeNamespace(QString::fromLatin1(kW), QStringLiteral("w"));
    x.writeStartElement(QString::fromLatin1(kW), QStringLiteral("document"));
    x.writeStartElement(QStringLiteral("w:body"));
    for (const Block& block : blocks_) {
        if (const auto* p = std::get_if<Paragraph>(&block))
            writeParagraph(x, *p);
        else
            writeTable(x, std::get<Table>(block));
    }
    // The section properties must be the last child of the body. The A4 width 11906 less two side
    // margins of 1134 leaves 9638, which is kTextWidth; change them together.
    x.writeStartElement(QStringLiteral("w:sectPr"));
    x.writeEmptyElement(QStringLiteral("w:pgSz"));
    x.writeAttribute(QStringLiteral("w:w"), QStringLiteral("11906"));
    x.writeAttribute(QStringLiteral("w:h"), QStringLiteral("16838"));
    x.writeEmptyElement(QStringLiteral("w:pgMar"));
    for (const auto& [name, value] : {std::pair{"w:top", "1440"}, {"w:right", "1134"}, {"w:bottom", "1440"},
                                      {"w:left", "1134"}, {"w:header", "851"}, {"w:footer", "992"}, {"w:gutter", "0"}})
        x.writeAttribute(QString::fromLatin1(name), QString::fromLatin1(value));
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndDocument();
    return out;
}

QString DocxWriter::save(const QString& path) const
{
    const QFileInfo target(path);
    if (!target.absoluteDir().exists())
        return QStringLiteral("目录“%1”不存在").arg(QDir::toNativeSeparators(target.absolutePath()));
    // In the target's own folder, because a rename cannot cross file systems. The random part
    // keeps two saves apart: a.docx may become .a.docx.1b2c3d4e.tmp.
    const QString temp = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.')
        + QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".tmp");
    const QByteArray tempName = QFile::encodeName(temp);
    int error = 0;
    zip_t* zip = zip_open(tempName.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return QStringLiteral("无法创建文件“%1”").arg(QDir::toNativeSeparators(target.absoluteFilePath()));
    const QByteArray document = documentXml();
    const std::pair<const char*, QByteArray> parts[] = {
        {"[Content_Types].xml", QByteArray(kContentTypes)},
        {"_rels/.rels", QByteArray(kRootRels)},
        {"word/_rels/document.xml.rels", QByteArray(kDocumentRels)},
        {"word/styles.xml", QByteArray(kStyles)},
        {"word/document.xml", document},
    };
    bool ok = true;
    for (const auto& [name, bytes] : parts) {
        // libzip reads the buffers at zip_close; they live until then.
        zip_source_t* source = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        // Once added, a source belongs to the archive; it is freed here only when adding it
        // failed.
        if (!source || zip_file_add(zip, name, source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            if (source)
                zip_source_free(source);
            ok = false;
            break;
        }
    }
    // The package is written during zip_close, so a full disk shows up here and not while the
    // parts are added.
    if (!ok || zip_close(zip) != 0) {
        zip_discard(zip);  // a failed close leaves the archive open
        QFile::remove(temp);
        return QStringLiteral("无法写入文件“%1”").arg(QDir::toNativeSeparators(target.absoluteFilePath()));
    }
    // On POSIX systems the rename replaces an existing file in one step, so the old document stays
    // whole until the new one is complete.
    if (std::rename(tempName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        QFile::remove(temp);
        return QStringLiteral("无法写入文件“%1”").arg(QDir::toNativeSeparators(target.absoluteFilePath()));
    }
    return {};
}
