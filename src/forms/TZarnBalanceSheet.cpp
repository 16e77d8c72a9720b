/*
 * Fills a form's balance sheet from the local balance table and links other cells of the workbook
 * to it. Read checks the preconditions first, then Fill writes one row per balance, and
 * ApplyBalanceMappings turns the list in column K into formulas that point at those rows. The
 * mappings have to follow the filling, since they search the sheet for account codes and look at
 * the amounts shown. The length of a first-level code, worked out once in Read, is what both steps
 * use to tell main accounts from subaccounts.
 */
#include "TZarnBalanceSheet.h"

#include "CellStyle.h"
#include "Figure.h"
#include "TZarnExpQueries.h"
#include "Workbook.h"
#include "ZarnTemplateRoutines.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

// Columns and rows are 0-based throughout; only Reference converts a row to the 1-based number a
// formula needs.
constexpr int kColumnA = 0;
constexpr int kColumnK = 10;
constexpr int kBalanceColumns = 8;  // A to H

QVariant field(const QVariantMap& row, const QString& name)
{
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return {};
}

// Whitespace counts as blank, which matters because a blank column A marks the end of the balance
// rows.
bool blank(const QString& text)
{
    return text.trimmed().isEmpty();
}

} // namespace

TZarnBalanceSheet::Result TZarnBalanceSheet::Read(const QString& accountId, int fiscalYear, bool withMessages,
                                                  const std::function<bool(const QString&)>& confirmOverwrite)
{
    const QVariantMap keys{{QStringLiteral("ACCOUNTID"), accountId}, {QStringLiteral("FiscalYear"), fiscalYear}};
    try {
        // The shortest code sets the first level: with 1001 and 100201 the length is 4. Without
        // balances the minimum is null and becomes 0, and the later row check reports the missing
        // data.
        const auto lengths = queries_.Open(QStringLiteral("select min(length(KMDM)) as KMDM from t_KMBalanceList "
                                                          "where ACCOUNTID = :ACCOUNTID and FiscalYear = :FiscalYear"),
                                           keys);
        const int firstLevel = lengths.empty() ? 0 : lengths.front().value(QStringLiteral("KMDM")).toInt();
        // Only first-level accounts need a standard match, as Fill replaces codes and names at
        // that level alone. One unmatched account is enough to stop.
        if (!queries_
                 .Open(QStringLiteral("select KMDM from t_Account_KM where ACCOUNTID = :ACCOUNTID and length(KMDM) = "
                                      ":length and ifnull(BZKMDM, '') = ''"),
                       {{QStringLiteral("ACCOUNTID"), accountId}, {QStringLiteral("length"), firstLevel}})
                 .empty())
            return {Outcome::Unmatched, QStringLiteral("当前企业的科目编码必须先全部匹配系统标准科目, \r请到主界面的【科目匹"
                                                       "配】操作匹配未匹配的科目!")};
        const int sheet = book_.sheetIndex(kSheetCaption);
        if (sheet < 0)
            return {Outcome::NoSheet, {}};
        // Row 1 is the first data row. The question is asked only if that row holds something,
        // messages are wanted and a callback was given; otherwise the sheet is overwritten without
        // asking.
        if (!blank(book_.displayText(sheet, kColumnA, 1)) && withMessages && confirmOverwrite &&
            !confirmOverwrite(kOverwriteQuestion))
            return {Outcome::Declined, {}};
        // Checked before Fill, which would otherwise clear the old rows and put nothing in their
        // place.
        if (queries_
                .Open(QStringLiteral("select KMDM from t_KMBalanceList where ACCOUNTID = :ACCOUNTID and FiscalYear = "
                                     ":FiscalYear limit 1"),
                      keys)
                .empty())
            return {Outcome::NoData, QStringLiteral("系统没有找到企业余额数据, \r请到主界面的【导入余额表】导入当前企业的"
                                                    "【%1】年度的余额数据")
                                         .arg(fiscalYear)};
        // Remembered because ApplyBalanceMappings switches sheets for entries with a row count.
        const int active = book_.activeSheet();
        {
            // The inner block ends the update before the recalculation starts.
            workbook::WorkbookUpdate update(book_);
            Fill(sheet, accountId, fiscalYear, firstLevel);
            ApplyBalanceMappings(sheet, firstLevel);
            book_.setActiveSheet(active);
        }
        book_.recalculate();
        book_.setActiveSheet(active);
        // withMessages governs the overwrite question and this success text; the other outcomes
        // carry their message either way.
        return {Outcome::Done, withMessages ? QStringLiteral("导入完成") : QString()};
    } catch (const std::exception&) {
        return {Outcome::Failed, QStringLiteral("导入出错")};
    }
}

void TZarnBalanceSheet::Fill(int sheet, const QString& accountId, int fiscalYear, int firstLevelLength)
{
    const auto balances = queries_.Open(QStringLiteral("select * from t_KMBalanceList where ACCOUNTID = :ACCOUNTID "
                                                       "and FiscalYear = :FiscalYear order by KMDM"),
                                        {{QStringLiteral("ACCOUNTID"), accountId},
                                         {QStringLiteral("FiscalYear"), fiscalYear}});
    int row = 1;
    for (const QVariantMap& balance : balances) {
        const QString kmdm = field(balance, QStringLiteral("KMDM")).toString();
        QString code = kmdm.trimmed();
        QString name;
        QString bzkmdm;
        QString kjzddm;
        // Looked up with the untrimmed code, as stored. A balance whose account is missing still
        // gets its row, with its own code and an empty name.
        const auto accounts = queries_.Open(QStringLiteral("select * from t_Account_KM where ACCOUNTID = :ACCOUNTID "
                                                           "and KMDM = :KMDM"),
                                            {{QStringLiteral("ACCOUNTID"), accountId}, {QStringLiteral("KMDM"), kmdm}});
        if (!accounts.empty()) {
            code = field(accounts.front(), QStringLiteral("KMDM")).toString().trimmed();
            name = field(accounts.front(), QStringLiteral("KMMC")).toString().trimmed();
            bzkmdm = field(accounts.front(), QStringLiteral("BZKMDM")).toString();
            kjzddm = field(accounts.front(), QStringLiteral("KJZDDM")).toString();
        }
        // The existing style is read and only its alignment changed, so the template's other
        // formatting stays.
        workbook::CellStyle style = book_.cellStyle(sheet, kColumnA, row);
        if (code.size() == firstLevelLength) {
            // First-level rows show the standard code and name, so the mapping list has to name
            // main accounts by their standard codes. Subaccounts keep the account's own codes.
            const auto standard = queries_.Open(QStringLiteral("select * from t_BZKM where KMDM = :KMDM and KJZDDM = "
                                                               ":KJZDDM"),
                                                {{QStringLiteral("KMDM"), bzkmdm}, {QStringLiteral("KJZDDM"), kjzddm}});
            if (!standard.empty()) {
                const QString standardCode = field(standard.front(), QStringLiteral("KMDM")).toString().trimmed();
                const QString standardName = field(standard.front(), QStringLiteral("KMMC")).toString().trimmed();
                if (!standardCode.isEmpty())
                    code = standardCode;
                if (!standardName.isEmpty())
                    name = standardName;
            }
            style.alignment = workbook::HorizontalAlignment::Left;
        } else {
            style.alignment = workbook::HorizontalAlignment::Right;
        }
        book_.setCellStyle(sheet, kColumnA, row, style);
        // Codes stay texts: "1001" must not turn into a number.
        book_.setCellRawText(sheet, kColumnA, row, code);
        book_.setCellRawText(sheet, 1, row, name);
        // The six amounts go to columns C to H in this order, which the column letters of the
        // mapping list depend on.
        int col = 2;
        for (const char* column : {"QCJF", "QCDF", "LJJF", "LJDF", "QMJF", "QMDF"})
            book_.setCellValue(sheet, col++, row,
                               workbook::CellValue::number(Figure::StoredNumber(field(balance, QString::fromLatin1(column)))));
        ++row;
    }
    // Clears what a longer earlier import left below. If 50 rows were there and 40 are written,
    // rows 41 to 50 are emptied; FindAccountRow would otherwise still find their codes.
    for (; !blank(book_.displayText(sheet, kColumnA, row)); ++row) {
        for (int col = 0; col < kBalanceColumns; ++col)
            book_.setCellValue(sheet, col, row, {});
    }
}

// The match is exact after trimming, and the first hit wins. The first blank cell in column A is
// the only end of the search, so the rows must be contiguous.
int TZarnBalanceSheet::FindAccountRow(int balanceSheet, const QString& code) const
{
    for (int row = 1;; ++row) {
        const QString text = book_.displayText(balanceSheet, kColumnA, row).trimmed();
        if (text.isEmpty())
            return -1;
        if (text == code)
            return row;
    }
}

// With row 4, "C" gives "C5". For "G|H" the result is "G5", unless G shows "0" and H shows
// something else; then it is "H5*-1", so an amount on the second side enters with the opposite
// sign. The test uses the displayed text, not the stored number.
QString TZarnBalanceSheet::Reference(int sheet, const QString& columns, int row) const
{
    const QString number = QString::number(row + 1);
    const qsizetype bar = columns.indexOf(u'|');
    if (bar < 0)
        return columns + number;
    const QString first = columns.left(bar);
    const QString second = columns.mid(bar + 1);
    const QString firstShown = book_.displayText(sheet, CellColumnFromLetters(first), row).trimmed();
    const QString secondShown = book_.displayText(sheet, CellColumnFromLetters(second), row).trimmed();
    if (firstShown == QLatin1String("0") && secondShown != QLatin1String("0"))
        return second + number + QStringLiteral("*-1");
    return first + number;
}

void TZarnBalanceSheet::ApplyBalanceMappings(int balanceSheet, int firstLevelLength)
{
    QString list;
    for (int row = 0; row < 10; ++row) {
        QString text = book_.displayText(balanceSheet, kColumnK, row);
        if (row == 0 || row == 5)
            text = text.trimmed();
        if (!blank(text))
            list += text + u';';
    }
    list.chop(1);
    // Whitespace separates entries as well as semicolons do, so an entry must not contain spaces:
    // "1, A5" falls apart into two entries, both too short to be used.
    static const QRegularExpression entrySeparators(QStringLiteral("[;\\s]+"));
    static const QRegularExpression fieldSeparators(QStringLiteral("[,\\s]+"));
    const QString prefix = QStringLiteral("=") + kSheetCaption + u'!';
    for (QString entry : list.split(entrySeparators, Qt::SkipEmptyParts)) {
        entry = entry.trimmed();
        if (entry.endsWith(u','))
            entry.chop(1);
        const QStringList fields = entry.split(fieldSeparators, Qt::SkipEmptyParts);
        // An entry reads sheet index, cell, account code, columns and optionally a row count, as
        // in "2,C5,1122,G|H" or "2,C5,1122,G|H,4". Shorter ones are skipped.
        if (fields.size() < 4)
            continue;
        try {
            const int target = fields[0].toInt();
            if (target < 0 || target >= book_.sheetCount())
                continue;
            const TCellPoint cell = CellPointFromString(fields[1]);
            const int accountRow = FindAccountRow(balanceSheet, fields[2].trimmed());
            if (accountRow < 0)
                continue;
            const QString columns = fields[3].toUpper();
            if (fields.size() == 4) {
                book_.setCellValue(target, cell.Col, cell.Row, {});
                book_.setCellText(target, cell.Col, cell.Row, prefix + Reference(balanceSheet, columns, accountRow));
                continue;
            }
            const int count = fields[4].toInt();
            // The caller has to restore the active sheet; Read does so.
            book_.setActiveSheet(target);
            workbook::Sheet& page = book_.sheet(target);
            // All rows of the block but the first start out hidden, and the next loop shows those
            // it fills. The first stays visible even without subaccounts.
            for (int i = 0; i < count; ++i) {
                page.setRowHeight(cell.Row + i, 35);
                page.setRowHidden(cell.Row + i, i > 0);
            }
            // Subaccounts are expected directly below their main account, which holds because Fill
            // writes in code order.
            int balanceRow = accountRow + 1;
            for (int i = 0; i < count; ++i) {
                const QString code = book_.displayText(balanceSheet, kColumnA, balanceRow).trimmed();
                // A longer code at any depth belongs to the account. On reaching the next main
                // account or a blank, balanceRow stops moving, so the remaining cells are cleared.
                // With 112201 and 112202 below 1122 and a count of 4, two rows get formulas and
                // two stay empty and hidden. Subaccounts beyond the count are left out.
                if (code.size() > firstLevelLength) {
                    page.setRowHidden(cell.Row + i, false);
                    book_.setCellText(target, cell.Col, cell.Row + i,
                                      prefix + Reference(balanceSheet, columns, balanceRow));
                    ++balanceRow;
                } else {
                    book_.setCellValue(target, cell.Col, cell.Row + i, {});
                }
            }
        } catch (const std::exception&) {
            // A malformed cell name skips its entry, like an unknown account.
        }
    }
}
