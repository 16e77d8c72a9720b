// The form-data XML and the request texts. The engine serialises no cells
// itself: the rows of the XML template sheet compute one line of XML each
// with ordinary formulas, and the engine collects their display texts.

#include "TZarnTemplate.h"

#include "Base64.h"
#include "CellEditChecks.h"
#include "DataConversions.h"
#include "GbkCodec.h"
#include "TOTException.h"
#include "Workbook.h"

#include <cmath>

namespace {

const QString kTemplateBegin = QStringLiteral("XML_TEMPLATE");
const QString kTemplateEnd = QStringLiteral("XML_TEMPLATE_END");
const QString kSectionBegin = QStringLiteral("<!--SKIP_SECTION_BEGIN-->");
const QString kSectionEnd = QStringLiteral("<!--SKIP_SECTION_END-->");
const QString kSkipRowsPrefix = QStringLiteral("<!--SKIP_");
const QString kSkipRowsSuffix = QStringLiteral("_ROWS-->");
constexpr int kRegionTextColumns = 257;  // columns 0 to 256

// An amount cell, typed into, locked or computed, that holds what no
// filing may carry: text, or a figure of more digits than the cell keeps.
bool UnfileableAmount(const workbook::Cell& cell)
{
    if (!CellEditChecks::IsAmountCell(cell.style))
        return false;
    // A formula may give "" for a line that does not apply.
    if (cell.value.isText())
        return !cell.hasFormula() || !cell.value.textValue().trimmed().isEmpty();
    if (!cell.value.isNumber())
        return false;
    // The figure as the book keeps it, to fifteen significant digits (a
    // computed one carries binary noise past them), then to two decimals.
    const double figure = cell.value.numberValue();
    if (!std::isfinite(figure))
        return true;
    const QString kept = QString::number(figure, 'g', CellEditChecks::kMaxNumberDigits);
    if (kept.contains(u'e'))  // a very small figure, or one of sixteen digits or more
        return std::fabs(figure) >= 1e15;
    return CellEditChecks::TypedNumberDigits(CellEditChecks::KeptAmountText(kept)) > CellEditChecks::kMaxNumberDigits;
}

} // namespace

QString TZarnTemplate::RowText(int page, int row, int columns) const
{
    if (page < 0 || page >= book_.sheetCount() || row < 0 || columns <= 0)
        return {};
    QString text;
    // Only stored cells can show a text: walking them alone keeps a wide
    // sheet cheap.
    book_.sheet(page).forEachCell({0, row, columns - 1, row}, [&](int col, int r, const workbook::Cell&) {
        const QString shown = book_.displayText(page, col, r).trimmed();
        text += shown;
    });
    return text;
}

QString TZarnTemplate::GetRowText(int page, int row) const
{
    if (page < 0 || page >= book_.sheetCount())
        return {};
    return RowText(page, row, book_.sheet(page).usedColumnCount());
}

int TZarnTemplate::SkipRowsMarkerCount(const QString& text)
{
    if (!text.startsWith(kSkipRowsPrefix))
        return 0;
    const qsizetype end = text.indexOf(kSkipRowsSuffix);
    const qsizetype start = kSkipRowsPrefix.size();
    bool ok = false;
    const int n = end > start ? text.mid(start, end - start).toInt(&ok) : 0;
    return (ok ? n : 0) + 1;
}

bool TZarnTemplate::IsSkipSectionBegin(const QString& text)
{
    return text.contains(kSectionBegin);
}

bool TZarnTemplate::IsSkipSectionEnd(const QString& text)
{
    return text.contains(kSectionEnd);
}

QString TZarnTemplate::ResolveNamedValue(const QString& text) const
{
    if (!text.startsWith(QLatin1String(":=")))
        return text;
    const auto it = namedValues_.find(text.mid(2));
    return it == namedValues_.end() ? QString() : it->second;
}

QString TZarnTemplate::GetExportFileNamePattern() const
{
    return GetFormProperty(QStringLiteral("FORM.ExportFileNamePattern"));
}

int TZarnTemplate::GetDataXmlSheetIndex() const
{
    bool ok = false;
    const int index = GetFormProperty(QStringLiteral("FORM.DataXmlSheetIndex")).toInt(&ok);
    return ok && index >= 0 ? index : book_.sheetCount() - 1;
}

void TZarnTemplate::GetXmlExportSheets(std::vector<std::pair<QString, int>>& list) const
{
    for (const auto& control : sheetControls_)
        if (control && control->SeparateExport)
            list.emplace_back(control->ExportPattern, control->SheetIndex);
}

void TZarnTemplate::ForEachFormDataLine(int page, const std::function<void(int row, const QString& text)>& line) const
{
    if (page < 0)
        page = GetDataXmlSheetIndex();
    if (GetRowText(page, 0) != kTemplateBegin)
        throw TOTException(QStringLiteral("Cannot find a valid XML template in the workbook: %1").arg(QString()));
    const int used = book_.sheet(page).usedRowCount();
    const int columns = book_.sheet(page).usedColumnCount();
    bool skipping = false;
    int d = 1;
    while (d < used) {
        QString text = RowText(page, d, columns);
        if (text == kTemplateEnd)
            break;
        if (skipping) {
            if (IsSkipSectionEnd(text))
                skipping = false;
            ++d;
            continue;
        }
        if (IsSkipSectionBegin(text)) {
            skipping = true;
            ++d;
            continue;
        }
        if (const int m = SkipRowsMarkerCount(text); m > 0) {
            d += m;
            continue;
        }
        text = ResolveNamedValue(text);
        if (!text.trimmed().isEmpty())
            line(d, text);
        ++d;
    }
}

std::unique_ptr<QBuffer> TZarnTemplate::BuildFormDataXml(int page) const
{
    QByteArray out;
    ForEachFormDataLine(page, [&](int, const QString& text) {
        // A character GBK cannot hold stays exact as a character
        // reference rather than turning into "?".
        gbk::AppendEncoded(out, text.constData(), text.size(), gbk::Unmappable::CharacterReference);
        out += "\r\n";
    });
    auto stream = std::make_unique<QBuffer>();
    stream->setData(out);
    stream->open(QIODevice::ReadWrite);
    stream->seek(stream->size());
    return stream;
}

std::vector<TZarnTemplate::UnfileableCell> TZarnTemplate::UnfileableCells(int page) const
{
    std::vector<UnfileableCell> cells;
    // A workbook whose input cells hold their own addresses is a mapping
    // document, not a return.
    if (holdsCellAddresses_)
        return cells;
    for (int sheet = 0; sheet < book_.sheetCount(); ++sheet) {
        const workbook::Sheet& shown = book_.sheet(sheet);
        if (!shown.isVisible())
            continue;
        shown.forEachCell({0, 0, shown.usedColumnCount() - 1, shown.usedRowCount() - 1},
                          [&](int col, int row, const workbook::Cell& cell) {
                              const bool error = cell.value.isError();
                              if (error || UnfileableAmount(cell))
                                  cells.push_back({sheet, col, row, book_.displayText(sheet, col, row), error});
                          });
    }
    if (!cells.empty())
        return cells;
    // What the form's pages show is sound; a line that still comes out as an
    // error value reads a cell the user does not see.
    if (page < 0)
        page = GetDataXmlSheetIndex();
    if (GetRowText(page, 0) != kTemplateBegin)
        return cells;  // a form that files no XML
    ForEachFormDataLine(page, [&](int row, const QString&) {
        book_.sheet(page).forEachCell({0, row, book_.sheet(page).usedColumnCount() - 1, row},
                                      [&](int col, int r, const workbook::Cell& cell) {
                                          if (cell.value.isError())
                                              cells.push_back({page, col, r, book_.displayText(page, col, r), true});
                                      });
    });
    return cells;
}

QString TZarnTemplate::UnfileableMessage(int page) const
{
    const std::vector<UnfileableCell> cells = UnfileableCells(page);
    if (cells.empty())
        return {};
    QStringList named;
    for (const UnfileableCell& cell : cells)
        named << QStringLiteral("%1（%2）").arg(SheetCellName(cell.Sheet, cell.Col, cell.Row), cell.Shown);
    return QStringLiteral("报表中以下单元格的值不能申报（金额单元格中是文字或超过15位数字，或计算结果是错误值），"
                          "请修改后再导出或申报：\r\n")
        + named.join(QStringLiteral("、"));
}

QString TZarnTemplate::GetRegionText(const QString& regionName) const
{
    const TOTRegion* region = ControlRegion(regionName);
    if (!region)
        return {};
    const int page = region->SheetIndex;
    const bool encode = book_.displayText(page, 0, region->Top) == QLatin1String("1");
    const bool whole = book_.displayText(page, 1, region->Top) == QLatin1String("1");
    const QString head = RowText(page, region->Top + 1, kRegionTextColumns);
    QString body;
    for (int row = region->Top + 2; row < region->Bottom; ++row)
        body += RowText(page, row, kRegionTextColumns);
    const QString tail = RowText(page, region->Bottom, kRegionTextColumns);
    if (!encode)
        return head + body + tail;
    if (whole)
        return QString::fromLatin1(EncodeBase64(StringToBytes(head + body + tail)));
    return head + QString::fromLatin1(EncodeBase64(StringToBytes(body))) + tail;
}
