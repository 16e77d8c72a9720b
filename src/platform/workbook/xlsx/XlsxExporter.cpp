/*
 * Exports chosen sheets of a book to an xlsx file with libxlsxwriter. writeFile() checks the path
 * and the page numbers, derives valid sheet names, and has writePage() fill one worksheet per page
 * in a temporary file beside the target. Only after workbook_close() succeeds is that file renamed
 * to the target, so a failure before then leaves an existing file as it was. One FormatCache
 * serves all pages; its formats belong to the library's workbook and end with it. An empty result
 * means success, any other is a message for the user.
 */
#include "XlsxExporter.h"

#include "CellValue.h"
#include "Palette.h"
#include "Sheet.h"
#include "Workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>
#include <xlsxwriter.h>

#include <cstdio>
#include <unordered_map>

namespace workbook {

namespace {

// Excel's limit for the length of a sheet name.
constexpr int kMaxSheetName = 31;

lxw_color_t paletteColour(int index)
{
    std::uint32_t rgb = 0;
    if (!Palette::colour(index, &rgb))
        return LXW_COLOR_UNSET;
    // The library takes colours as 0xRRGGBB, so a top byte is cut off: 0xFF336699 becomes
    // 0x336699.
    return rgb & 0xFFFFFF;
}

// One libxlsxwriter format per distinct cell style; the workbook owns them.
class FormatCache {
public:
    FormatCache(lxw_workbook* target, const Workbook& source) : target_(target), source_(source) {}

    // Returns the format for a style, creating it on first use; the same style later gets the same
    // pointer, on any page. The pointer is good until workbook_close().
    lxw_format* get(const CellStyle& style)
    {
        // The library takes a null format as its default one.
        if (style == CellStyle())
            return nullptr;
        auto it = formats_.find(style);
        if (it != formats_.end())
            return it->second;
        lxw_format* f = workbook_add_format(target_);
        if (style.numberFormat != 0) {
            const QByteArray code = source_.numberFormatCode(style.numberFormat).toUtf8();
            if (!code.isEmpty())
                format_set_num_format(f, code.constData());
        }
        if (style.background >= 0) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, paletteColour(style.background));
        }
        if (style.fontColour >= 0)
            format_set_font_color(f, paletteColour(style.fontColour));
        switch (style.alignment) {
        case HorizontalAlignment::Left: format_set_align(f, LXW_ALIGN_LEFT); break;
        case HorizontalAlignment::Center: format_set_align(f, LXW_ALIGN_CENTER); break;
        case HorizontalAlignment::Right: format_set_align(f, LXW_ALIGN_RIGHT); break;
        case HorizontalAlignment::General: break;
        }
        // The grid centres cells vertically too, see SheetTableModel's alignment role.
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        // Cells in a workbook are locked unless told otherwise, so only the exception is written.
        if (!style.locked)
            format_set_unlocked(f);
        if (style.bold)
            format_set_bold(f);
        if (style.italic)
            format_set_italic(f);
        if (style.wrap)
            format_set_text_wrap(f);
        if (style.borders & BorderLeft)
            format_set_left(f, LXW_BORDER_THIN);
        if (style.borders & BorderTop)
            format_set_top(f, LXW_BORDER_THIN);
        if (style.borders & BorderRight)
            format_set_right(f, LXW_BORDER_THIN);
        if (style.borders & BorderBottom)
            format_set_bottom(f, LXW_BORDER_THIN);
        if (style.fontSize > 0)
            format_set_font_size(f, style.fontSize / 10.0);
        if (!style.fontName.isEmpty())
            format_set_font_name(f, style.fontName.toUtf8().constData());
        formats_.emplace(style, f);
        return f;
    }

private:
    lxw_workbook* target_;
    const Workbook& source_;
    std::unordered_map<CellStyle, lxw_format*> formats_;
};

// Writes the cell's value by type. Formulas are not written: a formula cell arrives as its present
// value, and an error as its text.
void writeCell(lxw_worksheet* ws, int col, int row, const Cell& cell, lxw_format* format)
{
    const auto r = lxw_row_t(row);
    const auto c = lxw_col_t(col);
    const CellValue& v = cell.value;
    switch (v.type()) {
    case CellValue::Type::Number: worksheet_write_number(ws, r, c, v.numberValue(), format); break;
    case CellValue::Type::Text:
        // A blank keeps the cell's style. With a null format the library writes nothing for it.
        if (v.textValue().isEmpty())
            worksheet_write_blank(ws, r, c, format);
        else
            worksheet_write_string(ws, r, c, v.textValue().toUtf8().constData(), format);
        break;
    case CellValue::Type::Boolean: worksheet_write_boolean(ws, r, c, v.booleanValue() ? 1 : 0, format); break;
    case CellValue::Type::Error:
        worksheet_write_string(ws, r, c, errorText(v.errorValue()).toUtf8().constData(), format);
        break;
    case CellValue::Type::Empty: worksheet_write_blank(ws, r, c, format); break;
    }
}

void writePage(lxw_worksheet* ws, const Sheet& sheet, FormatCache& formats)
{
    for (const auto& [col, width] : sheet.columnWidths())
        if (col >= 0 && col < kMaxColumns && width != Sheet::kDefaultColumnWidth)
            worksheet_set_column_pixels(ws, lxw_col_t(col), lxw_col_t(col), width >= 0 ? width : 0, nullptr);
    const int rows = sheet.usedRowCount();
    // Takes the larger count so that sized or hidden rows below the last used cell are exported as
    // well.
    for (int row = 0; row < std::max(rows, sheet.storedRowCount()); ++row) {
        if (!sheet.hasRowHeader(row))
            continue;
        const int height = sheet.rowHeight(row);
        lxw_row_col_options options{};
        // The whole || expression is the condition of the ?: here. A row of height 0 counts as
        // hidden.
        options.hidden = sheet.isRowHidden(row) || height == 0 ? 1 : 0;
        if (options.hidden || height != Sheet::kDefaultRowHeight)
            worksheet_set_row_pixels_opt(ws, lxw_row_t(row), height > 0 ? height : Sheet::kDefaultRowHeight,
                                         nullptr, &options);
    }
    // Merged areas first: a merge writes blanks over its cells, which the
    // cells' own values and styles then replace.
    for (const CellRect& m : sheet.merges()) {
        // The library refuses to merge a single cell.
        if (m.width() * m.height() < 2)
            continue;
        worksheet_merge_range(ws, lxw_row_t(m.top), lxw_col_t(m.left), lxw_row_t(m.bottom), lxw_col_t(m.right), "",
                              nullptr);
    }
    sheet.forEachCell(CellRect{0, 0, kMaxColumns - 1, kMaxRows - 1},
                      [&](int col, int row, const Cell& cell) { writeCell(ws, col, row, cell, formats.get(cell.style)); });
}

} // namespace

// Turns captions into names Excel accepts, one per caption in the same order, so that names[i]
// belongs to pages[i] in writeFile(). For example, "Data", "data", "Data" become "Data",
// "data(2)", "Data(3)".
QStringList XlsxExporter::sheetNames(const QStringList& captions)
{
    QStringList names;
    QSet<QString> seen;
    for (int i = 0; i < captions.size(); ++i) {
        QString name = captions[i];
        for (QChar& ch : name)
            if (QStringLiteral("[]:*?/\\").contains(ch) || ch.unicode() < 0x20)
                ch = QLatin1Char('_');
        while (name.startsWith(QLatin1Char('\'')))
            name.remove(0, 1);
        name = name.left(kMaxSheetName);
        // Runs after the cut to 31 characters, because the cut can leave an apostrophe at the end
        // that stood inside the name before.
        while (name.endsWith(QLatin1Char('\'')))
            name.chop(1);
        // The number is the position in the export, counted from 1.
        if (name.trimmed().isEmpty())
            name = QStringLiteral("Sheet%1").arg(i + 1);
        QString unique = name;
        // Compared in lower case, since Excel treats names differing only in case as equal. The
        // tail replaces the end of a long name: 31 characters become the first 28 plus "(2)". Each
        // try starts from name, so tails do not pile up.
        for (int n = 2; seen.contains(unique.toLower()); ++n) {
            const QString tail = QStringLiteral("(%1)").arg(n);
            unique = name.left(kMaxSheetName - tail.size()) + tail;
        }
        seen.insert(unique.toLower());
        names << unique;
    }
    return names;
}

QString XlsxExporter::writeFile(const Workbook& book, const std::vector<int>& pages, const QString& path)
{
    const QFileInfo target(path);
    if (target.fileName().isEmpty())
        return QStringLiteral("没有指定文件名");
    if (!target.absoluteDir().exists())
        return QStringLiteral("目录“%1”不存在").arg(QDir::toNativeSeparators(target.absolutePath()));
    QStringList captions;
    // All pages are checked before any file is created, so a wrong number leaves nothing to clean
    // up.
    for (int page : pages) {
        if (page < 0 || page >= book.sheetCount())
            return QStringLiteral("没有第%1张表").arg(page + 1);
        captions << book.sheet(page).caption();
    }
    if (pages.empty())
        return QStringLiteral("没有要导出的表");
    const QStringList names = sheetNames(captions);

    // Kept in the target's directory because a rename works only within one file system. For
    // report.xlsx the name looks like .report.xlsx.1a2b3c4d.tmp; the random part keeps two exports
    // from sharing a file.
    const QString temp = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.')
        + QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".tmp");
    const QByteArray tempName = QFile::encodeName(temp);
    // Zeroed options leave the library's constant_memory mode off. writePage() relies on that: it
    // writes cells over merges already written, which needs earlier rows still in memory.
    lxw_workbook_options options{};
    lxw_workbook* out = workbook_new_opt(tempName.constData(), &options);
    if (!out)
        return QStringLiteral("无法创建文件");
    {
        FormatCache formats(out, book);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            lxw_worksheet* ws = workbook_add_worksheet(out, names[int(i)].toUtf8().constData());
            if (!ws) {
                // Closing is what frees the workbook, so it is needed on failure too; it may also
                // write the file, hence the removal afterwards.
                workbook_close(out);
                QFile::remove(temp);
                return QStringLiteral("无法建立工作表“%1”").arg(names[int(i)]);
            }
            writePage(ws, book.sheet(pages[i]), formats);
        }
    }
    // The file is written out here, so errors such as a full disk show up now. The cache's scope
    // has ended, and its pointers with it.
    const lxw_error closed = workbook_close(out);
    if (closed != LXW_NO_ERROR) {
        QFile::remove(temp);
        return QString::fromUtf8(lxw_strerror(closed));
    }
    // On POSIX systems this replaces an existing target in one step.
    if (std::rename(tempName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        QFile::remove(temp);
        return QStringLiteral("无法写入文件“%1”").arg(QDir::toNativeSeparators(target.absoluteFilePath()));
    }
    return {};
}

} // namespace workbook
