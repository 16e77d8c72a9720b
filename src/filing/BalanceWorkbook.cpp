#include "BalanceWorkbook.h"

#include "Sheet.h"
#include "TZarnException.h"
#include "Workbook.h"
#include "WorkbookError.h"
#include "XlsxImporter.h"

#include <QFile>
#include <cmath>
#include <freexl.h>

namespace {

// Rows past this are not read: a balance table has a few thousand accounts.
constexpr unsigned kRowLimit = 1000000;

[[noreturn]] void unreadable(const QString& reason)
{
    throw TZarnException(QStringLiteral("无法读取文件: %1").arg(reason));
}

std::vector<std::vector<QVariant>> readXls(const QString& path, int columns)
{
    const void* handle = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK || !handle) {
        if (handle)
            freexl_close(handle);
        unreadable(path);
    }
    struct Closer {
        const void* handle;
        ~Closer() { freexl_close(handle); }
    } closer{handle};

    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK)
        unreadable(path);
    unsigned rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK)
        unreadable(path);
    rows = std::min(rows, kRowLimit);
    std::vector<std::vector<QVariant>> result(rows, std::vector<QVariant>(std::size_t(columns), QVariant()));
    for (unsigned r = 0; r < rows; ++r) {
        for (int c = 0; c < columns && c < cols; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle, r, static_cast<unsigned short>(c), &cell) != FREEXL_OK)
                unreadable(path);
            QVariant& value = result[r][std::size_t(c)];
            switch (cell.type) {
            case FREEXL_CELL_INT:
                value = double(cell.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                value = cell.value.double_value;
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                value = QString::fromUtf8(cell.value.text_value);
                break;
            default:
                break;
            }
        }
    }
    return result;
}

std::vector<std::vector<QVariant>> readXlsx(const QString& path, int columns)
{
    workbook::Workbook book;
    try {
        workbook::XlsxImporter::loadFile(path, book);
    } catch (const workbook::WorkbookError& error) {
        unreadable(error.message());
    }
    if (book.sheetCount() == 0)
        return {};
    const workbook::Sheet& sheet = book.sheet(0);
    const int rows = std::min(sheet.usedRowCount(), int(kRowLimit));
    std::vector<std::vector<QVariant>> result(static_cast<std::size_t>(rows), std::vector<QVariant>(static_cast<std::size_t>(columns)));
    if (rows == 0)
        return result;
    sheet.forEachCell(workbook::CellRect{0, 0, columns - 1, rows - 1}, [&](int col, int row, const workbook::Cell& cell) {
        QVariant& value = result[std::size_t(row)][std::size_t(col)];
        if (cell.value.isNumber())
            value = cell.value.numberValue();
        else if (cell.value.isText())
            value = cell.value.textValue();
        else if (cell.value.isBoolean())
            value = cell.value.booleanValue() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    });
    return result;
}

} // namespace

std::vector<std::vector<QVariant>> BalanceWorkbook::ReadFirstSheet(const QString& path, int columns)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        unreadable(file.errorString());
    const QByteArray magic = file.read(8);
    file.close();
    if (magic.startsWith("PK"))
        return readXlsx(path, columns);
    if (magic.startsWith("\xD0\xCF\x11\xE0"))
        return readXls(path, columns);
    unreadable(path);
}

QString BalanceWorkbook::CellText(const QVariant& cell)
{
    if (cell.typeId() == QMetaType::Double) {
        const double value = cell.toDouble();
        if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
            return QString::number(qint64(value));
        return QString::number(value, 'g', 15);
    }
    return cell.toString().trimmed();
}
