/*
 * Fills cells into a spreadsheet template and stores the result as a new workbook.
 * WriteStatementWorkbook reads the template in memory, lets SheetOrder find the parts of the first
 * two sheets, sends these through SheetRewriter and the workbook part through WorkbookRewriter,
 * and puts the new parts into a temporary copy that is renamed to the target. Both rewriters build
 * on XmlRewriter, which copies the elements they do not replace. Because SheetRewriter drops
 * stored formula results, WorkbookRewriter has to ask for a recalculation on load.
 */
#include "StatementWorkbook.h"

#include "Figure.h"
#include "TZarnException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expat.h>
#include <map>
#include <memory>
#include <type_traits>
#include <zip.h>

namespace {

// Parts of a template are small; anything larger is not a statement template.
constexpr zip_uint64_t kMaxPartSize = 32u << 20;

// Closes an archive without writing, so leaving a scope early abandons its changes; keeping them
// takes an explicit zip_close.
struct ArchiveDiscarder {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDiscarder>;

// Carries no message: WriteStatementWorkbook catches it and picks one, since a helper's failure
// means a bad template while reading but an unwritable file while saving.
struct Damaged {};

// Reads a whole part into memory. A part that is missing, of unknown size, above kMaxPartSize or
// shorter than stated throws Damaged. The limit also keeps the int() casts of sizes handed to
// expat in range.
QByteArray ReadPart(zip_t* archive, const QString& name)
{
    const QByteArray wanted = name.toUtf8();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, wanted.constData(), 0, &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE) ||
        stat.size > kMaxPartSize)
        throw Damaged{};
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen(archive, wanted.constData(), 0));
    if (!entry)
        throw Damaged{};
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    zip_int64_t done = 0;
    while (done < zip_int64_t(stat.size)) {
        const zip_int64_t read = zip_fread(entry.get(), bytes.data() + done, stat.size - zip_uint64_t(done));
        if (read <= 0)
            throw Damaged{};
        done += read;
    }
    return bytes;
}

QString Escape(const QString& text, bool attribute)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += attribute ? QLatin1String("&quot;") : QLatin1String("\""); break;
        // A parser turns a raw carriage return into a line feed, so one that came in as a
        // character reference has to go out as one.
        case '\r': out += QLatin1String("&#13;"); break;
        default: out += c;
        }
    }
    return out;
}

// Parses an XML part with expat and writes it out again, letting a subclass
// replace or drop elements. Names keep their prefixes (no namespace
// processing), so the namespace declarations pass through as attributes.
class XmlRewriter {
public:
    virtual ~XmlRewriter() = default;

    // Parses the complete input while the callbacks append to out_, which is never cleared, so an
    // object serves for one call. Comments have no handler and are dropped. The parse result is
    // checked after XML_Parse has returned, so Damaged does not unwind through the C library.
    QByteArray Rewrite(const QByteArray& input)
    {
        std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
            XML_ParserCreate("UTF-8"), &XML_ParserFree);
        XML_SetUserData(parser.get(), this);
        XML_SetXmlDeclHandler(parser.get(), [](void* self, const XML_Char* version, const XML_Char* encoding,
                                               int standalone) {
            auto* me = static_cast<XmlRewriter*>(self);
            me->out_ += QStringLiteral("<?xml version=\"%1\"").arg(QString::fromUtf8(version ? version : "1.0"));
            if (encoding)
                me->out_ += QStringLiteral(" encoding=\"%1\"").arg(QString::fromUtf8(encoding));
            if (standalone >= 0)
                me->out_ += standalone ? QLatin1String(" standalone=\"yes\"") : QLatin1String(" standalone=\"no\"");
            me->out_ += QLatin1String("?>\n");
        });
        XML_SetElementHandler(
            parser.get(),
            [](void* self, const XML_Char* name, const XML_Char** attributes) {
                auto* me = static_cast<XmlRewriter*>(self);
                std::vector<std::pair<QString, QString>> list;
                for (int i = 0; attributes[i]; i += 2)
                    list.emplace_back(QString::fromUtf8(attributes[i]), QString::fromUtf8(attributes[i + 1]));
                me->Begin(QString::fromUtf8(name), list);
            },
            [](void* self, const XML_Char* name) { static_cast<XmlRewriter*>(self)->End(QString::fromUtf8(name)); });
        XML_SetCharacterDataHandler(parser.get(), [](void* self, const XML_Char* text, int length) {
            auto* me = static_cast<XmlRewriter*>(self);
            // expat has already resolved the entities, so the text must be escaped again; text
            // within a dropped element goes with it.
            if (me->skip_ == 0)
                me->Text(Escape(QString::fromUtf8(text, length), false));
        });
        XML_SetProcessingInstructionHandler(parser.get(), [](void* self, const XML_Char* target, const XML_Char* data) {
            auto* me = static_cast<XmlRewriter*>(self);
            if (me->skip_ == 0)
                me->Text(QStringLiteral("<?%1 %2?>").arg(QString::fromUtf8(target), QString::fromUtf8(data)));
        });
        if (XML_Parse(parser.get(), input.constData(), int(input.size()), XML_TRUE) != XML_STATUS_OK)
            throw Damaged{};
        return out_.toUtf8();
    }

protected:
    using Attributes = std::vector<std::pair<QString, QString>>;

    // Default: copy the element; subclasses call these to write.
    virtual void StartElement(const QString& name, const Attributes& attributes) { Open(name, attributes); }
    virtual void EndElement(const QString& name) { Close(name); }

    // Leaves the start tag without its ">", because it is not yet known whether content follows.
    // FinishStart adds it before any content, and Close ends an element that stayed empty with
    // "/>".
    void Open(const QString& name, const Attributes& attributes)
    {
        FinishStart();
        out_ += QLatin1Char('<') + name;
        for (const auto& [key, value] : attributes)
            out_ += QLatin1Char(' ') + key + QLatin1String("=\"") + Escape(value, true) + QLatin1Char('"');
        pendingStart_ = true;
    }
    void Close(const QString& name)
    {
        if (pendingStart_) {
            out_ += QLatin1String("/>");
            pendingStart_ = false;
        } else {
            out_ += QLatin1String("</") + name + QLatin1Char('>');
        }
    }
    // Takes markup as well as text, so the caller must have escaped any values in it.
    void Text(const QString& escaped)
    {
        FinishStart();
        out_ += escaped;
    }
    // Drops the element being started with everything inside it.
    void SkipElement() { skip_ = 1; }

private:
    // skip_ counts the open elements of a dropped subtree: a dropped cell sets 1, its "v" child
    // raises it to 2, and the two end tags bring it back to 0. The subclass sees none of this, so
    // EndElement is not called for a dropped element.
    void Begin(const QString& name, const Attributes& attributes)
    {
        if (skip_ > 0) {
            ++skip_;
            return;
        }
        StartElement(name, attributes);
    }
    void End(const QString& name)
    {
        if (skip_ > 0) {
            --skip_;
            return;
        }
        EndElement(name);
    }
    void FinishStart()
    {
        if (pendingStart_) {
            out_ += QLatin1Char('>');
            pendingStart_ = false;
        }
    }

    QString out_;
    bool pendingStart_ = false;
    int skip_ = 0;
};

QString Attribute(const std::vector<std::pair<QString, QString>>& attributes, const QString& name)
{
    for (const auto& [key, value] : attributes) {
        if (key == name)
            return value;
    }
    return {};
}

// Base 26 without a zero digit, hence the subtraction before each division: 28 gives "B" (27 % 26
// = 1), then 27 / 26 = 1 gives "A", so "AB". Columns count from 1; 0 gives an empty name.
QString ColumnName(int column)
{
    QString name;
    for (int c = column; c > 0; c = (c - 1) / 26)
        name.prepend(QChar('A' + (c - 1) % 26));
    return name;
}

// The inverse of ColumnName, stopping at the first character that is not a capital letter: "AB12"
// gives 1 * 26 + 2 = 28. A reference without leading letters gives 0.
int ColumnOf(const QString& reference)
{
    int column = 0;
    for (QChar c : reference) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            break;
        column = column * 26 + (c.unicode() - 'A' + 1);
    }
    return column;
}

// Sets cells in a worksheet's sheetData, keeping each replaced cell's style,
// and drops the stored results of formulas.
class SheetRewriter : public XmlRewriter {
public:
    // Keeps pointers into `cells`, so the vector must outlive the rewriter. The maps sort by row
    // and column, which allows merging in one pass; of two entries for the same cell the later one
    // wins.
    explicit SheetRewriter(const std::vector<StatementCell>& cells)
    {
        for (const StatementCell& cell : cells)
            pending_[cell.row][cell.column] = &cell;
    }

protected:
    // Merges two sorted sequences: before a template row or cell is copied, the pending ones that
    // come earlier are written, which keeps the ascending order a worksheet needs. This relies on
    // the template's own rows and cells being in order.
    void StartElement(const QString& name, const Attributes& attributes) override
    {
        if (name == QLatin1String("row") && inSheetData_) {
            const int row = Attribute(attributes, QStringLiteral("r")).toInt();
            FlushRowsBefore(row);
            Open(name, attributes);
            row_ = row;
            return;
        }
        if (name == QLatin1String("c") && row_ > 0) {
            const int column = ColumnOf(Attribute(attributes, QStringLiteral("r")));
            FlushCellsBefore(column);
            auto cells = pending_.find(row_);
            // The new cell takes over the old one's style index, and the old content is skipped, a
            // formula included. Erasing the entry keeps it from being written again when the row
            // ends.
            if (cells != pending_.end() && cells->second.count(column)) {
                WriteCell(*cells->second[column], Attribute(attributes, QStringLiteral("s")));
                cells->second.erase(column);
                SkipElement();
                return;
            }
            formulaCell_ = false;
            Open(name, attributes);
            return;
        }
        if (name == QLatin1String("f"))
            formulaCell_ = true;
        // Relies on "f" standing before "v" in a cell. The stored result may no longer fit the
        // changed inputs, so it is left out and computed anew on loading.
        if (name == QLatin1String("v") && formulaCell_) {
            SkipElement();
            return;
        }
        if (name == QLatin1String("sheetData"))
            inSheetData_ = true;
        Open(name, attributes);
    }

    void EndElement(const QString& name) override
    {
        // INT_MAX flushes what is left: cells right of the row's last one, and rows below the
        // sheet's last one. This must come before Close writes the end tag, or they would land
        // outside their parent.
        if (name == QLatin1String("row") && row_ > 0) {
            FlushCellsBefore(INT_MAX);
            row_ = 0;
        } else if (name == QLatin1String("sheetData")) {
            FlushRowsBefore(INT_MAX);
            inSheetData_ = false;
        } else if (name == QLatin1String("c")) {
            formulaCell_ = false;
        }
        Close(name);
    }

private:
    // Writes pending rows the template does not have. A row whose cells were all placed already is
    // an empty map by now and is erased without output; otherwise it would appear twice.
    void FlushRowsBefore(int row)
    {
        while (!pending_.empty() && pending_.begin()->first < row) {
            const auto first = pending_.begin();
            if (!first->second.empty()) {
                Text(QStringLiteral("<row r=\"%1\">").arg(first->first));
                for (const auto& [column, cell] : first->second)
                    WriteCell(*cell, QString());
                Text(QStringLiteral("</row>"));
            }
            pending_.erase(first);
        }
    }

    void FlushCellsBefore(int column)
    {
        auto cells = pending_.find(row_);
        if (cells == pending_.end())
            return;
        while (!cells->second.empty() && cells->second.begin()->first < column) {
            WriteCell(*cells->second.begin()->second, QString());
            cells->second.erase(cells->second.begin());
        }
    }

    // Text goes in as an inline string, so the shared string table needs no change, and xml:space
    // keeps the blanks at its ends. One arg() call fills all values in a single pass, so a "%2"
    // inside a text is not taken for a placeholder.
    void WriteCell(const StatementCell& cell, const QString& style)
    {
        const QString reference = ColumnName(cell.column) + QString::number(cell.row);
        const QString styleText = style.isEmpty() ? QString() : QStringLiteral(" s=\"%1\"").arg(Escape(style, true));
        if (cell.isText)
            Text(QStringLiteral("<c r=\"%1\"%2 t=\"inlineStr\"><is><t xml:space=\"preserve\">%3</t></is></c>")
                     .arg(reference, styleText, Escape(cell.text, false)));
        else
            Text(QStringLiteral("<c r=\"%1\"%2><v>%3</v></c>")
                     .arg(reference, styleText, Figure::Format(cell.number, 2)));
    }

    std::map<int, std::map<int, const StatementCell*>> pending_;
    bool inSheetData_ = false;
    // The row being copied, or 0 outside one.
    int row_ = 0;
    bool formulaCell_ = false;
};

// Turns on full recalculation when the workbook is loaded.
class WorkbookRewriter : public XmlRewriter {
protected:
    void StartElement(const QString& name, const Attributes& attributes) override
    {
        // An old fullCalcOnLoad is left out first, since an attribute given twice would make the
        // XML ill-formed. This branch returns without raising depth_, matching the early return in
        // EndElement.
        if (name == QLatin1String("calcPr")) {
            Attributes changed;
            for (const auto& attribute : attributes) {
                if (attribute.first != QLatin1String("fullCalcOnLoad"))
                    changed.push_back(attribute);
            }
            changed.emplace_back(QStringLiteral("fullCalcOnLoad"), QStringLiteral("1"));
            Open(name, changed);
            calcPr_ = true;
            return;
        }
        // calcPr stands before these in a workbook part.
        static const QStringList kAfter = {QStringLiteral("oleSize"),        QStringLiteral("customWorkbookViews"),
                                           QStringLiteral("pivotCaches"),    QStringLiteral("smartTagPr"),
                                           QStringLiteral("smartTagTypes"),  QStringLiteral("webPublishing"),
                                           QStringLiteral("fileRecoveryPr"), QStringLiteral("webPublishObjects"),
                                           QStringLiteral("extLst")};
        // depth_ is 1 for direct children of the root, so the element is inserted only at that
        // level, before the first of the listed ones.
        if (!calcPr_ && depth_ == 1 && kAfter.contains(name))
            AddCalcPr();
        ++depth_;
        Open(name, attributes);
    }
    void EndElement(const QString& name) override
    {
        if (name == QLatin1String("calcPr")) {
            Close(name);
            return;
        }
        --depth_;
        // The root is ending and no calcPr was found or added, so it becomes the last child.
        if (depth_ == 0 && !calcPr_)
            AddCalcPr();
        Close(name);
    }

private:
    void AddCalcPr()
    {
        Text(QStringLiteral("<calcPr fullCalcOnLoad=\"1\"/>"));
        calcPr_ = true;
    }
    int depth_ = 0;
    bool calcPr_ = false;
};

// The relationship targets of a workbook's first two worksheets, in the
// order the workbook lists them.
class SheetOrder {
public:
    SheetOrder(const QByteArray& workbook, const QByteArray& relationships)
    {
        Parse(workbook, [this](const QString& name, const XML_Char** attributes) {
            if (name != QLatin1String("sheet"))
                return;
            for (int i = 0; attributes[i]; i += 2) {
                // The prefix of the relationship attribute may differ between workbooks, so only
                // ":id" is compared; "sheetId" has no colon and does not match.
                if (QString::fromUtf8(attributes[i]).endsWith(QLatin1String(":id")))
                    ids_ << QString::fromUtf8(attributes[i + 1]);
            }
        });
        Parse(relationships, [this](const QString& name, const XML_Char** attributes) {
            if (name != QLatin1String("Relationship"))
                return;
            QString id, target;
            for (int i = 0; attributes[i]; i += 2) {
                if (!std::strcmp(attributes[i], "Id"))
                    id = QString::fromUtf8(attributes[i + 1]);
                else if (!std::strcmp(attributes[i], "Target"))
                    target = QString::fromUtf8(attributes[i + 1]);
            }
            targets_[id] = target;
        });
    }

    // The archive path of worksheet `number` (from 1).
    QString Part(int number) const
    {
        if (number > ids_.size() || !targets_.count(ids_[number - 1]))
            throw Damaged{};
        // Relative targets start from xl/: "worksheets/sheet1.xml" gives
        // "xl/worksheets/sheet1.xml", while "/xl/worksheets/sheet1.xml" only loses its slash. A
        // relative target that climbs above the archive's root is rejected below.
        const QString target = targets_.at(ids_[number - 1]);
        const QString path =
            target.startsWith(QLatin1Char('/')) ? target.mid(1) : QDir::cleanPath(QStringLiteral("xl/") + target);
        if (path.startsWith(QLatin1String("..")) || path.isEmpty())
            throw Damaged{};
        return path;
    }

private:
    template <typename Handler>
    static void Parse(const QByteArray& xml, Handler handler)
    {
        std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
            XML_ParserCreate("UTF-8"), &XML_ParserFree);
        XML_SetUserData(parser.get(), &handler);
        XML_SetStartElementHandler(parser.get(), [](void* data, const XML_Char* name, const XML_Char** attributes) {
            QString local = QString::fromUtf8(name);
            local = local.mid(local.indexOf(QLatin1Char(':')) + 1);
            (*static_cast<Handler*>(data))(local, attributes);
        });
        if (XML_Parse(parser.get(), xml.constData(), int(xml.size()), XML_TRUE) != XML_STATUS_OK)
            throw Damaged{};
    }

    QStringList ids_;
    std::map<QString, QString> targets_;
};

// libzip reads the data when the archive is closed, so it gets its own copy and, by the last
// argument 1, frees it with the source. Until the source exists the copy must be freed here; a
// successful replace hands the source to the archive.
void ReplacePart(zip_t* archive, const QString& name, const QByteArray& bytes)
{
    // At least one byte is asked for, because malloc(0) may return null and look like a failure.
    void* copy = std::malloc(std::size_t(qMax<qsizetype>(bytes.size(), 1)));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, bytes.constData(), std::size_t(bytes.size()));
    zip_source_t* source = zip_source_buffer(archive, copy, zip_uint64_t(bytes.size()), 1);
    if (!source) {
        std::free(copy);
        throw Damaged{};
    }
    const zip_int64_t index = zip_name_locate(archive, name.toUtf8().constData(), 0);
    if (index < 0 || zip_file_replace(archive, zip_uint64_t(index), source, 0) < 0) {
        zip_source_free(source);
        throw Damaged{};
    }
}

} // namespace

void WriteStatementWorkbook(const QString& templatePath, const QString& target,
                            const std::vector<StatementCell>& cells)
{
    const QString templateName = QDir::toNativeSeparators(templatePath);
    QFile templateFile(templatePath);
    if (!QFileInfo(templatePath).isFile() || !templateFile.open(QIODevice::ReadOnly))
        throw TZarnException(QStringLiteral("财务报表模板文件不存在或无法读取：%1").arg(templateName));
    const QByteArray templateBytes = templateFile.readAll();
    templateFile.close();
    const TZarnException damaged(QStringLiteral("财务报表模板文件已损坏：%1").arg(templateName));

    // Read and patch in memory first: a damaged template leaves no file.
    std::map<QString, QByteArray> parts;
    try {
        zip_error_t error;
        zip_error_init(&error);
        // The source only borrows templateBytes (the 0 means do not free), so the array must
        // outlive the archive. Opening takes over the source on success alone; after a failure it
        // is freed here.
        zip_source_t* source = zip_source_buffer_create(templateBytes.constData(), zip_uint64_t(templateBytes.size()),
                                                        0, &error);
        zip_error_fini(&error);
        if (!source)
            throw Damaged{};
        Archive archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, nullptr));
        if (!archive) {
            zip_source_free(source);
            throw Damaged{};
        }
        const QByteArray workbook = ReadPart(archive.get(), QStringLiteral("xl/workbook.xml"));
        const SheetOrder order(workbook, ReadPart(archive.get(), QStringLiteral("xl/_rels/workbook.xml.rels")));
        // Cells for a sheet other than 1 or 2 are left out.
        for (int sheet = 1; sheet <= 2; ++sheet) {
            std::vector<StatementCell> sheetCells;
            for (const StatementCell& cell : cells) {
                if (cell.sheet == sheet)
                    sheetCells.push_back(cell);
            }
            const QString part = order.Part(sheet);
            SheetRewriter rewriter(sheetCells);
            parts[part] = rewriter.Rewrite(ReadPart(archive.get(), part));
        }
        WorkbookRewriter rewriter;
        parts[QStringLiteral("xl/workbook.xml")] = rewriter.Rewrite(workbook);
    } catch (const Damaged&) {
        throw damaged;
    }

    const QString folder = QFileInfo(target).absolutePath();
    const TZarnException unwritable(
        QStringLiteral("无法写入文件：%1").arg(QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath())));
    // The copy lies in the target's folder because a rename works only within one file system. It
    // removes itself when an exception leaves the function.
    QTemporaryFile copy(folder + QStringLiteral("/.kjzdb-XXXXXX.tmp"));
    if (!copy.open() || copy.write(templateBytes) != templateBytes.size() || !copy.flush())
        throw unwritable;
    // A temporary file is created for its owner alone and the renamed file would stay that way, so
    // others get read access here.
    copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    copy.close();
    {
        int code = 0;
        Archive archive(zip_open(QFile::encodeName(copy.fileName()).constData(), 0, &code));
        if (!archive)
            throw unwritable;
        try {
            for (const auto& [name, bytes] : parts)
                ReplacePart(archive.get(), name, bytes);
        } catch (const Damaged&) {
            throw unwritable;
        }
        // Only here are the changes written. A successful zip_close has freed the archive, hence
        // the release(); after a failure it is still open and the unique_ptr discards it.
        if (zip_close(archive.get()) < 0)
            throw unwritable;
        archive.release();
    }
    // Up to this point the target is untouched, so an earlier failure leaves a former file there
    // as it was.
    if (std::rename(QFile::encodeName(copy.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        throw unwritable;
    copy.setAutoRemove(false);
}
