#include "CellEditChecks.h"

#include "GbkCodec.h"
#include "TZarnTemplate.h"
#include "Workbook.h"

namespace CellEditChecks {
namespace {

// Length in UTF-16 units of the character that starts at `i`.
qsizetype characterSize(const QString& text, qsizetype i)
{
    return text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
}

} // namespace

int GbkLength(const QString& text)
{
    return int(gbk::Encode(text).size());
}

bool ExceedsCellLimit(const QString& text)
{
    return GbkLength(text) > kMaxCellBytes;
}

QString CutToCellLimit(const QString& text)
{
    int bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype size = characterSize(text, i);
        const int charBytes = GbkLength(text.mid(i, size));
        if (bytes + charBytes > kMaxCellBytes)
            return text.left(i);
        bytes += charBytes;
        i += size;
    }
    return text;
}

QString UnencodableCharacters(const QString& text)
{
    QString found;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype size = characterSize(text, i);
        const QString character = text.mid(i, size);
        if (!gbk::CanEncode(character) && !found.contains(character))
            found += character;
        i += size;
    }
    return found;
}

QString WithoutUnencodable(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype size = characterSize(text, i);
        const QString character = text.mid(i, size);
        if (gbk::CanEncode(character))
            kept += character;
        i += size;
    }
    return kept;
}

QString UnencodableWarning(const QString& characters)
{
    return QStringLiteral("报表单元格不能保存以下字符：%1\r\n这些字符已被删除。").arg(characters);
}

QStringList ListChoices(const QMap<QString, QString>& codes, const ListCell& cell)
{
    QStringList choices;
    for (auto it = codes.begin(); it != codes.end(); ++it) {
        if (cell.CodeCell && cell.NameCell)
            choices << it.key() << it.key() + u' ' + it.value();
        else
            choices << (cell.NameCell ? it.value() : it.key());
    }
    return choices;
}

bool IsListValue(const QMap<QString, QString>& codes, const QString& text, const ListCell& cell)
{
    if (text.isEmpty())
        return true;
    const QStringList choices = ListChoices(codes, cell);
    const QStringList entries = cell.Multiple ? text.split(u',') : QStringList{text};
    for (const QString& entry : entries)
        if (!choices.contains(entry))
            return false;
    return true;
}

QString ChoiceWarning(const QStringList& choices)
{
    QString warning = QString::fromUtf16(kInvalidInputWarning);
    QStringList shown = choices;
    shown.removeAll(QString());
    if (!shown.isEmpty())
        warning += QStringLiteral("\r\n可选的值：") + shown.join(QStringLiteral("、"));
    return warning;
}

void CheckFinishedEdit(TZarnTemplate& engine, int sheet, int col, int row, const Prompts& prompts)
{
    workbook::Workbook& book = engine.Workbook();

    const QString entered = book.storedText(sheet, col, row);
    const QString refused = UnencodableCharacters(entered);
    if (!refused.isEmpty()) {
        prompts.Warn(UnencodableWarning(refused));
        book.setCellText(sheet, col, row, WithoutUnencodable(entered));
    }

    const QString correction = engine.CheckCellInput(sheet, col, row);
    if (!correction.trimmed().isEmpty()) {
        prompts.Warn(QString::fromUtf16(kInvalidInputWarning));
        book.setCellText(sheet, col, row, correction);
    }

    const QString stored = book.storedText(sheet, col, row);
    if (ExceedsCellLimit(stored) && prompts.Ask(QString::fromUtf16(kTooLongQuestion)))
        book.setCellText(sheet, col, row, CutToCellLimit(stored));
}

} // namespace CellEditChecks
