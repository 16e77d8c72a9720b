// The form-data XML and the request texts. The engine serialises no cells
// itself: the rows of the XML template sheet compute one line of XML each
// with ordinary formulas, and the engine collects their display texts.

#include "TZarnTemplate.h"

#include "Base64.h"
#include "DataConversions.h"
#include "GbkCodec.h"
#include "TOTException.h"
#include "Workbook.h"

namespace {

const QString kTemplateBegin = QStringLiteral("XML_TEMPLATE");
const QString kTemplateEnd = QStringLiteral("XML_TEMPLATE_END");
const QString kSectionBegin = QStringLiteral("<!--SKIP_SECTION_BEGIN-->");
const QString kSectionEnd = QStringLiteral("<!--SKIP_SECTION_END-->");
const QString kSkipRowsPrefix = QStringLiteral("<!--SKIP_");
const QString kSkipRowsSuffix = QStringLiteral("_ROWS-->");
constexpr int kRegionTextColumns = 257;  // columns 0 to 256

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

std::unique_ptr<QBuffer> TZarnTemplate::BuildFormDataXml(int page) const
{
    if (page < 0)
        page = GetDataXmlSheetIndex();
    if (GetRowText(page, 0) != kTemplateBegin)
        throw TOTException(QStringLiteral("Cannot find a valid XML template in the workbook: %1").arg(QString()));
    const int used = book_.sheet(page).usedRowCount();
    const int columns = book_.sheet(page).usedColumnCount();
    QByteArray out;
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
        if (!text.trimmed().isEmpty()) {
            // A character GBK cannot hold stays exact as a character
            // reference rather than turning into "?".
            gbk::AppendEncoded(out, text.constData(), text.size(), gbk::Unmappable::CharacterReference);
            out += "\r\n";
        }
        ++d;
    }
    auto stream = std::make_unique<QBuffer>();
    stream->setData(out);
    stream->open(QIODevice::ReadWrite);
    stream->seek(stream->size());
    return stream;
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
