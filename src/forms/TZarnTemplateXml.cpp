// The form-data XML and the request texts. The engine serialises no cells
// itself: the rows of the XML template sheet compute one line of XML each
// with ordinary formulas, and the engine collects their display texts, with
// every value a line pulls in escaped.

#include "TZarnTemplate.h"

#include "Base64.h"
#include "CellEditChecks.h"
#include "DataConversions.h"
#include "Figure.h"
#include "FormDataLineText.h"
#include "GbkCodec.h"
#include "TOTException.h"
#include "Workbook.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>

namespace {

const QString kTemplateBegin = QStringLiteral("XML_TEMPLATE");
const QString kTemplateEnd = QStringLiteral("XML_TEMPLATE_END");
const QString kSectionBegin = QStringLiteral("<!--SKIP_SECTION_BEGIN-->");
const QString kSectionEnd = QStringLiteral("<!--SKIP_SECTION_END-->");
const QString kSkipRowsPrefix = QStringLiteral("<!--SKIP_");
const QString kSkipRowsSuffix = QStringLiteral("_ROWS-->");
constexpr int kRegionTextColumns = 257;  // columns 0 to 256

// A computed figure of more integer digits has its cents past the 15
// significant digits the workbook computes with (13 and 2 decimals): the
// form cannot tell what they are.
constexpr int kComputedIntegerDigits = kMaxFigureDigits - CellEditChecks::kAmountDecimals;

// Why an amount cell, typed into, locked or computed, holds what no
// filing may carry: text, or a figure the form cannot hold to the cent.
std::optional<TZarnTemplate::UnfileableCell::Kind> UnfileableAmount(const workbook::Cell& cell)
{
    using Kind = TZarnTemplate::UnfileableCell::Kind;
    if (!CellEditChecks::IsAmountCell(cell.style))
        return std::nullopt;
    // A formula may give "" for a line that does not apply.
    if (cell.value.isText()) {
        if (!cell.hasFormula() || !cell.value.textValue().trimmed().isEmpty())
            return Kind::Amount;
        return std::nullopt;
    }
    if (!cell.value.isNumber())
        return std::nullopt;
    // Computed from figures whose exact value had more digits than the
    // workbook holds: its cents cannot be told.
    if (cell.value.lostDigits())
        return Kind::LostDigits;
    const std::optional<Figure> figure = Figure::FromDouble(cell.value.numberValue());
    if (!figure)
        return Kind::Amount;
    // An exact figure of more digits than the double shows and files: the
    // double must come to the same cent.
    if (cell.value.hasExactDigits()) {
        const std::optional<Figure> exact = Figure::Parse(cell.value.exactDigits(), Figure::Syntax{false, true});
        if (!exact || exact->Rounded(CellEditChecks::kAmountDecimals) != figure->Rounded(CellEditChecks::kAmountDecimals))
            return Kind::LostDigits;
    }
    // To the cent, from the digits the double holds: an entered figure is
    // the one typed or read (a double gives back any of up to 15 digits).
    const Figure cents = figure->Rounded(CellEditChecks::kAmountDecimals);
    if (cell.hasFormula())
        return cents.IntegerDigits() > kComputedIntegerDigits ? std::optional(Kind::LargeComputed) : std::nullopt;
    return cents.Digits() > kMaxFigureDigits ? std::optional(Kind::Amount) : std::nullopt;
}

// One row of the form-data XML or of a request text, as RowText, with the
// values its formulas pull in escaped (FormDataLineText), appended to
// `text`: what it already holds tells whether a value lands in a start tag.
void AppendLineText(const workbook::Workbook& book, int page, int row, int columns, QString& text)
{
    const FormDataLineText cells(book, page);
    book.sheet(page).forEachCell({0, row, columns - 1, row}, [&](int col, int r, const workbook::Cell&) {
        text += cells.CellText(col, r, text).trimmed();
    });
}

QString LineText(const workbook::Workbook& book, int page, int row, int columns)
{
    QString text;
    AppendLineText(book, page, row, columns, text);
    return text;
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
        QString text = LineText(book_, page, d, columns);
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

namespace {

// The text of an element as the XML reader gives it: the five entities and
// character references read.
QString XmlText(QStringView raw)
{
    if (!raw.contains(u'&'))
        return raw.toString();
    QString out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const qsizetype end = raw[i] == u'&' ? raw.indexOf(u';', i) : -1;
        if (end < 0) {
            out += raw[i];
            continue;
        }
        const QStringView name = raw.mid(i + 1, end - i - 1);
        char32_t code = 0;
        if (name == u"amp")
            code = u'&';
        else if (name == u"lt")
            code = u'<';
        else if (name == u"gt")
            code = u'>';
        else if (name == u"quot")
            code = u'"';
        else if (name == u"apos")
            code = u'\'';
        else if (name.startsWith(u'#')) {
            bool ok = false;
            code = name.startsWith(u"#x") ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            if (!ok)
                code = 0;
        }
        if (code == 0) {
            out += raw[i];
            continue;
        }
        out += QString::fromUcs4(&code, 1);
        i = end;
    }
    return out;
}

} // namespace

std::vector<TZarnTemplate::FiledElement> TZarnTemplate::FiledElements(int page) const
{
    std::vector<FiledElement> elements;
    if (page < 0)
        page = GetDataXmlSheetIndex();
    if (page < 0 || page >= book_.sheetCount() || GetRowText(page, 0) != kTemplateBegin)
        return elements;
    // The lines are pieces of one document: the elements are followed
    // across them, each with the row its start tag is on.
    static const QRegularExpression tag(QStringLiteral("<(/?)([^\\s/>!?]+)[^>]*?(/?)>|<!--.*?-->|<\\?.*?\\?>"));
    struct Open {
        std::size_t Index;  // into elements; npos for the document element
        QString Path;
    };
    std::vector<Open> open;
    std::vector<int> rows;
    QString pending;  // text since the last tag
    bool rootSeen = false;
    ForEachFormDataLine(page, [&](int row, const QString& text) {
        qsizetype at = 0;
        for (auto m = tag.globalMatch(text); m.hasNext();) {
            const QRegularExpressionMatch match = m.next();
            pending += QStringView(text).mid(at, match.capturedStart() - at);
            at = match.capturedEnd();
            if (match.captured(2).isEmpty())
                continue;  // a comment or a declaration
            const bool closing = !match.captured(1).isEmpty();
            const bool empty = !match.captured(3).isEmpty();
            if (closing) {
                if (!open.empty()) {
                    if (open.back().Index != std::string::npos && elements[open.back().Index].Leaf)
                        elements[open.back().Index].Value = XmlText(pending);
                    open.pop_back();
                }
            } else {
                if (!open.empty() && open.back().Index != std::string::npos)
                    elements[open.back().Index].Leaf = false;
                std::size_t index = std::string::npos;
                QString path;
                if (rootSeen || !open.empty()) {
                    path = (open.empty() ? QString() : open.back().Path) + QLatin1Char('\\') + match.captured(2);
                    index = elements.size();
                    elements.push_back({path, QString(), true, -1, -1, -1});
                    rows.push_back(row);
                }
                rootSeen = true;
                if (!empty)
                    open.push_back({index, path});
            }
            pending.clear();
        }
        pending += QStringView(text).mid(at);
    });
    // Each line's cells: the single cells its formulas read, in order.
    std::map<int, std::vector<std::array<int, 3>>> lineCells;
    std::map<int, int> lineLeaves;
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (elements[i].Leaf)
            ++lineLeaves[rows[i]];
    for (const auto& [row, leaves] : lineLeaves) {
        std::vector<std::array<int, 3>>& cells = lineCells[row];
        book_.sheet(page).forEachCell({0, row, book_.sheet(page).usedColumnCount() - 1, row},
                                      [&](int, int, const workbook::Cell& cell) {
                                          if (!cell.formula)
                                              return;
                                          for (const workbook::FormulaReference& ref : cell.formula->references()) {
                                              if (ref.rect.width() != 1 || ref.rect.height() != 1)
                                                  continue;
                                              const std::array<int, 3> at{ref.sheet, ref.rect.left, ref.rect.top};
                                              if (std::find(cells.begin(), cells.end(), at) == cells.end())
                                                  cells.push_back(at);
                                          }
                                      });
    }
    std::map<int, int> leafOfLine;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        FiledElement& element = elements[i];
        if (!element.Leaf)
            continue;
        const int position = leafOfLine[rows[i]]++;
        const std::vector<std::array<int, 3>>& cells = lineCells[rows[i]];
        const std::array<int, 3>* found = nullptr;
        if (cells.size() == 1)
            found = &cells.front();
        else if (int(cells.size()) == lineLeaves[rows[i]])
            found = &cells[std::size_t(position)];
        else {
            const QString value = element.Value.trimmed();
            for (const auto& cell : cells) {
                if (cell[0] < 0 || cell[0] >= book_.sheetCount()
                    || book_.displayText(cell[0], cell[1], cell[2]).trimmed() != value)
                    continue;
                if (found) {
                    found = nullptr;  // two cells show it: neither is named
                    break;
                }
                found = &cell;
            }
        }
        if (found && (*found)[0] >= 0 && (*found)[0] < book_.sheetCount()) {
            element.Sheet = (*found)[0];
            element.Col = (*found)[1];
            element.Row = (*found)[2];
        }
    }
    return elements;
}

QString TZarnTemplate::FiledRoot(int page) const
{
    if (page < 0)
        page = GetDataXmlSheetIndex();
    if (page < 0 || page >= book_.sheetCount() || GetRowText(page, 0) != kTemplateBegin)
        return {};
    // The first start tag: declarations and comments begin with "?" and "!".
    static const QRegularExpression start(QStringLiteral("<([^\\s/>!?]+)"));
    QString root;
    ForEachFormDataLine(page, [&](int, const QString& text) {
        if (!root.isEmpty())
            return;
        if (const QRegularExpressionMatch m = start.match(text); m.hasMatch())
            root = m.captured(1);
    });
    return root;
}

int TZarnTemplate::FiledPage(const QString& root) const
{
    if (root.isEmpty())
        return -1;
    std::vector<std::pair<QString, int>> sheets;
    GetXmlExportSheets(sheets);
    for (const auto& [pattern, page] : sheets)
        if (FiledRoot(page) == root)
            return page;
    const int data = GetDataXmlSheetIndex();
    return FiledRoot(data) == root ? data : -1;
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
                              std::optional<UnfileableCell::Kind> why = UnfileableAmount(cell);
                              if (cell.value.isError())
                                  why = UnfileableCell::Kind::Error;
                              if (why)
                                  cells.push_back({sheet, col, row, book_.displayText(sheet, col, row), *why});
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
                                              cells.push_back({page, col, r, book_.displayText(page, col, r),
                                                               UnfileableCell::Kind::Error});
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
    return QStringLiteral("报表中以下单元格的值不能申报（金额单元格中是文字或超过15位数字，计算得出的金额超过13位整数，"
                          "计算过程超出报表能准确计算的位数，或计算结果是错误值），请修改后再导出或申报：\r\n")
        + named.join(QStringLiteral("、"));
}

QString TZarnTemplate::GetRegionText(const QString& regionName) const
{
    const TOTRegion* region = ControlRegion(regionName);
    if (!region)
        return {};
    const int page = region->SheetIndex;
    if (page < 0 || page >= book_.sheetCount())
        return {};
    const bool encode = book_.displayText(page, 0, region->Top) == QLatin1String("1");
    const bool whole = book_.displayText(page, 1, region->Top) == QLatin1String("1");
    // The request is XML as the form-data file is: its rows escape the
    // values they pull in the same way.
    const QString head = LineText(book_, page, region->Top + 1, kRegionTextColumns);
    QString body;
    for (int row = region->Top + 2; row < region->Bottom; ++row)
        AppendLineText(book_, page, row, kRegionTextColumns, body);
    const QString tail = LineText(book_, page, region->Bottom, kRegionTextColumns);
    if (!encode)
        return head + body + tail;
    if (whole)
        return QString::fromLatin1(EncodeBase64(StringToBytes(head + body + tail)));
    return head + QString::fromLatin1(EncodeBase64(StringToBytes(body))) + tail;
}
