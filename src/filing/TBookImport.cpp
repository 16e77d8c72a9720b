/*
 * Brings a year's books into the current account, from an extracted package or the cells of a
 * balance table, and deletes a year's books. LoadPackage extracts a package and returns its
 * account set, ImportPackage then reads the same extract folder, and ClearExtractFolder removes
 * it; for a table, the rows from ReadBalanceTable go to ImportBalanceTable. Both imports change
 * the local database in a transaction and build a new year folder in staging. The folders are
 * swapped inside that transaction and the swap is made final after the local commit, so that a
 * failure before then undoes both.
 */
#include "TBookImport.h"

#include "BalanceWorkbook.h"
#include "BookPackageCheck.h"
#include "EnterprisePackage.h"
#include "Figure.h"
#include "ErrorReasonText.h"
#include "FileWriteError.h"
#include "FormFileRoutines.h"
#include "OpenFormRecord.h"
#include "SystemErrorText.h"
#include "TDgZarnHelper.h"
#include "TZarnDM_Exp.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"
#include "TZarnYearFolder.h"
#include "TZarndgDM.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "YearFolderBuild.h"
#include "YearFolderSchema.h"
#include "YearFolderSwap.h"

#include <QDir>
#include <algorithm>
#include <array>
#include <cerrno>

namespace {

// The general message of a failed package import, replaced by a more exact one when the disk was
// the cause.
const QString kImportFailed = QStringLiteral("导入不成功, 可能是文件格式有误");
const QString kTableImportFailed = QStringLiteral("导入过程出现错误, 请检查后重新导入!");
// Names under which the package and the previous year folder are attached to the build;
// copyTableFrom finds its source by the same name.
const QString kPackageAlias = QStringLiteral("package");
const QString kOldAlias = QStringLiteral("previous");

// The account set columns taken over from a package or the staged list. AccountID is left out on
// purpose: a local row gets the current account's, and the year folder's table is filled without
// one.
const char* const kSetColumns[] = {"ContentID", "ZTID", "ZTName", "CompanyName", "FiscalYear", "Vacation",
                                   "KM1Length", "KM2Length", "KM3Length", "KM4Length", "KM5Length",
                                   "KM6Length", "KM7Length"};
// The order matters: ChartRow stores its values by position in this list, and kChartCode and
// kChartName are indexes into it.
const char* const kChartColumns[] = {"ContentID", "KMDM", "KMMC", "JDFX", "CurrencyDM", "UnitName", "Custom",
                                     "Provider", "Dept", "Person", "ItemName", "KMLB", "KMSX", "BZKMDM",
                                     "KJZDDM"};

// The array's length is part of the parameter type, so a column added to a list is picked up
// without a count to adjust.
template <std::size_t N>
QStringList names(const char* const (&columns)[N])
{
    QStringList list;
    for (const char* column : columns)
        list << QLatin1String(column);
    return list;
}

// "insert into <table>(AccountID, c1, ...) values(:AccountID, :c1, ...)",
// with or without the account column.
QString insertStatement(const QString& table, const QStringList& columns)
{
    // Parameters carry the names of their columns, so callers bind by column name: columns KMDM
    // and KMMC give "(KMDM, KMMC) values(:KMDM, :KMMC)".
    QStringList params;
    for (const QString& column : columns)
        params << QLatin1Char(':') + column;
    return QStringLiteral("insert into %1(%2) values(%3)").arg(table, columns.join(QLatin1String(", ")),
                                                                params.join(QLatin1String(", ")));
}

// Reads the whole result into memory, one map per row keyed by column name. Meant for small
// results; a package's chart goes through readChart instead.
std::vector<QVariantMap> selectAll(tabledb::Database& database, const QString& sql,
                                   const QVariantMap& params = {})
{
    tabledb::Query query(database, sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.bind(it.key(), it.value());
    std::vector<QVariantMap> rows;
    while (query.next())
        rows.push_back(query.row());
    return rows;
}

// Inserts the rows with the named columns; a column a row lacks is null.
void insertRows(tabledb::Database& database, const QString& table, const QStringList& columns,
                const std::vector<QVariantMap>& rows, const QVariantMap& fixed = {})
{
    // One statement serves all rows. A value in `fixed` wins over the row's own, which is how a
    // package's set gets the current account's AccountID in place of one it may carry.
    tabledb::Query insert(database, insertStatement(table, columns));
    for (const QVariantMap& row : rows) {
        insert.reset();
        for (const QString& column : columns)
            insert.bind(column, fixed.contains(column) ? fixed.value(column) : row.value(column));
        insert.exec();
    }
}

// A row of a package's chart: the values of kChartColumns by position.
using ChartRow = std::array<QVariant, std::size(kChartColumns)>;
// Both must follow kChartColumns when a column is inserted or moved there.
constexpr std::size_t kChartCode = 1;  // KMDM
constexpr std::size_t kChartName = 2;  // KMMC

// The package's chart, read without a map per row; a column the package
// lacks (names match exactly, as a row's map would) reads as null.
std::vector<ChartRow> readChart(tabledb::Database& source)
{
    tabledb::Query query(source, QStringLiteral("select * from t_Account_KM"));
    // Maps each wanted column to its place in the result, with -1 for a column that the package
    // does not have. Doing this once spares a name lookup per cell.
    std::array<int, std::size(kChartColumns)> at;
    at.fill(-1);
    for (int i = 0; i < query.columnCount(); ++i) {
        const QString name = query.columnName(i);
        for (std::size_t c = 0; c < at.size(); ++c) {
            if (name == QLatin1String(kChartColumns[c]))
                at[c] = i;
        }
    }
    std::vector<ChartRow> rows;
    while (query.next()) {
        // The new row starts with invalid values, which are bound as null later, so columns at -1
        // need no handling.
        ChartRow& row = rows.emplace_back();
        for (std::size_t c = 0; c < at.size(); ++c) {
            if (at[c] >= 0)
                row[c] = query.value(at[c]);
        }
    }
    return rows;
}

// Adds the package's accounts to the account's local chart.
void addChartRows(tabledb::Database& local, const QString& account, const std::vector<const ChartRow*>& rows)
{
    // `columns` leaves AccountID out, so that index c means the same column here and in the row;
    // the account is bound by itself.
    const QStringList columns = names(kChartColumns);
    tabledb::Query insert(local, insertStatement(QStringLiteral("t_Account_KM"),
                                                 QStringList{QStringLiteral("AccountID")} + columns));
    for (const ChartRow* row : rows) {
        insert.reset();
        insert.bind(QStringLiteral("AccountID"), account);
        for (std::size_t c = 0; c < row->size(); ++c)
            insert.bind(columns[qsizetype(c)], (*row)[c]);
        insert.exec();
    }
}

// SQLite's own tables, such as sqlite_sequence, are skipped: they cannot be created or copied like
// ordinary ones.
QStringList tablesOf(tabledb::Database& database)
{
    QStringList tables;
    tabledb::Query query(database, QStringLiteral("select name from sqlite_master where type = 'table' and "
                                                  "name not like 'sqlite%' order by name"));
    while (query.next())
        tables << query.value(0).toString();
    return tables;
}

// Runs `work` inside one transaction of the local database.
template <typename Work>
void inLocalTransaction(tabledb::Database& local, const QStringList& tables, Work work)
{
    // Starting stands outside the try, as there is nothing to roll back when it fails. A failing
    // commit is rolled back like a failure of the work, and the exception goes on to the caller.
    local.startTransaction(tables);
    try {
        work();
        local.commit();
    } catch (...) {
        local.rollback();
        throw;
    }
}

// The disk's cause of a failure (full, read-only, a file too large), which
// the user can put right; empty for any other. The errors a failure was
// wrapped in are looked through: a write deep in the import names it.
QString diskCause(std::exception_ptr failure)
{
    // Causes are recognised by their text, so a reason counts only when it equals one of these
    // messages exactly. A reworded read-only message for the database would no longer be
    // recognised here.
    const auto disk = [](const QString& reason) {
        for (const QString& cause : {SystemErrorText(ENOSPC), SystemErrorText(EROFS), SystemErrorText(EFBIG),
                                     SystemErrorText(EDQUOT), QStringLiteral("数据库只读，不能写入")}) {
            if (reason == cause)
                return reason;
        }
        return QString();
    };
    // A bounded walk: causes do not form cycles, but nothing is trusted.
    for (int depth = 0; failure && depth < 8; ++depth) {
        // A write error or another standard exception ends the walk with its own reason. A
        // TZarnException that does not name the disk itself hands over to its cause, and a null
        // cause ends the loop with an empty result.
        try {
            std::rethrow_exception(failure);
        } catch (const TFileWriteError& error) {
            return disk(error.Reason());
        } catch (const TZarnException& error) {
            if (const QString reason = disk(ErrorReasonText(error)); !reason.isEmpty())
                return reason;
            failure = error.Cause();
        } catch (const std::exception& error) {
            return disk(ErrorReasonText(error));
        } catch (...) {
            return {};
        }
    }
    return {};
}

// `onDisk` with the cause after it when the cause is the disk's, otherwise
// `failed`, as a package that cannot be read says.
QString failureText(const QString& failed, const QString& onDisk, std::exception_ptr failure)
{
    // With a full disk, for example, the text is `onDisk`, a full-width colon and the system's
    // message; `failed` is then not used.
    const QString reason = diskCause(failure);
    return reason.isEmpty() ? failed : onDisk + QStringLiteral("：") + reason;
}

// Turns a cell into an amount, with null for an empty or blank cell so that it stays distinct from
// a written 0. Doubles pass unchanged, and other types are parsed from their text. Text that is
// not a figure stops the import instead of counting as nothing.
QVariant amountOf(const QVariant& cell)
{
    if (!cell.isValid())
        return {};
    if (cell.typeId() == QMetaType::Double)
        return cell;
    const QString text = cell.toString().trimmed();
    if (text.isEmpty())
        return {};
    const std::optional<Figure> figure = Figure::Parse(text, Figure::Syntax{false, true});
    if (!figure)
        throw TZarnException(kTableImportFailed);
    return figure->ToDouble();
}

} // namespace

TBookImport::TBookImport(TZarnDM_Exp& exp, const TZarnGlobals& globals, const ZarnSecrets& secrets)
    : exp_(exp), globals_(globals), secrets_(secrets)
{
}

// One fixed folder for all packages: LoadPackage leaves its files here for ImportPackage, so a
// second LoadPackage in between changes what gets imported.
QString TBookImport::ExtractFolder() const
{
    return globals_.DataFolder() + QLatin1String("temp");
}

QString TBookImport::YearFolderOf(const QString& fiscalYear) const
{
    return TZarnYearFolder::PathFor(globals_, globals_.CurrentAccountId, fiscalYear);
}

// Returns the message to show, or an empty string when the import may go ahead. The slash after
// the folder's key keeps sibling folders apart: without it an open file under "a12/" would also
// count as one of account folder "a1".
QString TBookImport::OpenReturnRefusal() const
{
    const QString folder = GetAccountDataPath(globals_, globals_.CurrentAccountId);
    if (folder.isEmpty())
        return {};
    // The account's returns are files of its folder, whichever window or
    // build holds them.
    const QString inside = OpenFormRecord::FileKey(folder) + QLatin1Char('/');
    for (const OpenFormRecord::Entry& entry : OpenFormRecord::Instance().Entries()) {
        if (entry.File.startsWith(inside))
            return QStringLiteral("您已经打开报表，请先关闭报表再进行导入操作");
    }
    return {};
}

// Throws a type of its own, so that callers can tell a refusal, which the user can resolve, from a
// failed import.
void TBookImport::RefuseWhileReturnOpen() const
{
    if (const QString refusal = OpenReturnRefusal(); !refusal.isEmpty())
        throw TBookImportRefused(refusal);
}

// The result is ignored, and a folder that does not exist is no error, so this may be called
// whether or not a package was loaded.
void TBookImport::ClearExtractFolder()
{
    QDir(ExtractFolder()).removeRecursively();
}

// Extracts the package and returns the row of its account set, without touching the account's
// data. The files stay in the extract folder for ImportPackage. Every standard exception,
// including the two thrown here, leaves as the same message with the original kept as its cause.
QVariantMap TBookImport::LoadPackage(const QString& packagePath)
{
    const QString failed = QStringLiteral("读取导入文件数据出错");
    try {
        EnterprisePackage::Extract(packagePath, secrets_.ExportTablePassword, ExtractFolder());
        TZarnYearFolder package(ExtractFolder(), secrets_);
        if (!package.HasTable(QStringLiteral("t_Account_ZT")))
            throw TZarnException(failed);
        // Of several years the latest is taken. ImportPackage selects by the same rule, so the set
        // shown to the user is the one that is imported; change both together.
        const auto rows = selectAll(package.Database(), QStringLiteral("select * from t_Account_ZT order by "
                                                                       "FiscalYear desc limit 1"));
        if (rows.empty())
            throw TZarnException(failed);
        return rows.front();
    } catch (const std::exception&) {
        // The same text is passed twice, so a disk failure just adds its reason to the usual
        // message.
        throw TZarnException(failureText(failed, failed, std::current_exception()), std::current_exception());
    }
}

// An empty list means that the account has no set for the year yet; otherwise the names tell what
// an import would replace.
QStringList TBookImport::ExistingSetNames(const QString& fiscalYear)
{
    QStringList names;
    for (const QVariantMap& row :
         selectAll(exp_.Local(), QStringLiteral("select ZTName from t_Account_ZT where AccountID = :AccountID and "
                                                "FiscalYear = :FiscalYear"),
                   {{QStringLiteral("AccountID"), globals_.CurrentAccountId},
                    {QStringLiteral("FiscalYear"), fiscalYear.trimmed()}}))
        names << row.value(QStringLiteral("ZTName")).toString();
    return names;
}

// Imports the package that LoadPackage extracted and returns the disagreements found in its
// figures, which do not stop the import. Refused figures do, as a TBookImportRefused. On an
// exception before the commit, the local rows and the year folder go back to what they were.
QStringList TBookImport::ImportPackage()
{
    RefuseWhileReturnOpen();
    QStringList disagreements;
    int imported = 0;
    try {
        TZarnYearFolder package(ExtractFolder(), secrets_);
        tabledb::Database& source = package.Database();
        const auto sets = selectAll(source, QStringLiteral("select * from t_Account_ZT order by FiscalYear desc "
                                                           "limit 1"));
        if (sets.empty())
            throw TZarnException(kImportFailed);
        const QString yearText = sets.front().value(QStringLiteral("FiscalYear")).toString().trimmed();
        // ParseYear comes before anything is changed, so a year it rejects leaves the books as
        // they are. The local rows then store the parsed number, not the package's spelling.
        const int year = TZarnYearFolder::ParseYear(yearText);
        const QString folder = YearFolderOf(yearText);
        const std::vector<ChartRow> chart = readChart(source);
        const QStringList tables = tablesOf(source);
        const QString account = globals_.CurrentAccountId;

        // Year folders that are still open are closed first, because the folder itself is about to
        // be exchanged.
        exp_.CloseYearFolders();
        tabledb::Database& local = exp_.Local();
        // Leaving this block by an exception puts the old folder back.
        YearFolderSwap swap(folder);
        // The transaction names t_KMBalanceList although no statement below mentions it:
        // BuildBalanceList fills it from the new data, and it has to be rolled back with the rest.
        inLocalTransaction(local, {QStringLiteral("t_Account_ZT"), QStringLiteral("t_Account_KM"),
                                   QStringLiteral("t_KMBalanceList")}, [&] {
            tabledb::Query(local, QStringLiteral("delete from t_Account_ZT where AccountID = :AccountID and "
                                                 "FiscalYear = :FiscalYear"))
                .bind(QStringLiteral("AccountID"), account)
                .bind(QStringLiteral("FiscalYear"), QString::number(year))
                .exec();
            insertRows(local, QStringLiteral("t_Account_ZT"), QStringList{QStringLiteral("AccountID")} + names(kSetColumns),
                       sets, {{QStringLiteral("AccountID"), account}, {QStringLiteral("FiscalYear"), QString::number(year)}});

            // Local accounts take the package's names; codes the account
            // lacks are added; none is removed.
            tabledb::Query existing(local, QStringLiteral("select KMMC from t_Account_KM where AccountID = :AccountID "
                                                          "and KMDM = :KMDM"));
            tabledb::Query rename(local, QStringLiteral("update t_Account_KM set KMMC = :KMMC where AccountID = "
                                                        ":AccountID and KMDM = :KMDM"));
            // Pointers into `chart`, which is const and outlives them, so no row is copied.
            std::vector<const ChartRow*> added;
            for (const ChartRow& row : chart) {
                const QString code = row[kChartCode].toString();
                const QString name = row[kChartName].toString();
                existing.reset();
                // The test runs against the chart as it was before the import, since the new codes
                // are added after the loop. An existing account gets at most a new name; its match
                // to a standard account and its other columns stay.
                existing.bind(QStringLiteral("AccountID"), account).bind(QStringLiteral("KMDM"), code);
                if (!existing.next()) {
                    added.push_back(&row);
                } else if (existing.value(0).toString() != name) {
                    rename.reset();
                    rename.bind(QStringLiteral("KMMC"), name)
                        .bind(QStringLiteral("AccountID"), account)
                        .bind(QStringLiteral("KMDM"), code)
                        .exec();
                }
            }
            addChartRows(local, account, added);

            // Each table the package carries replaces the folder's table of
            // that name; the folder's other tables stay.
            const QString staging = swap.Stage(false);
            {
                TZarnYearFolder target(staging, secrets_);
                tabledb::Database& database = target.CreateStaging();
                TZarnYearFolder old(folder, secrets_);
                QStringList kept = tables;
                QStringList oldTables;
                // On the first import of a year there is no old folder, and the new one then
                // consists of the package's tables alone. Names are compared without case, as
                // SQLite does; otherwise a table could be on both lists and be copied twice.
                if (old.Exists()) {
                    for (const QString& table : tablesOf(old.Database())) {
                        if (!tables.contains(table, Qt::CaseInsensitive))
                            oldTables << table;
                    }
                }
                kept << oldTables;
                // Sources are attached before Begin and their tables copied after it. The old
                // folder is attached only when it has a table to contribute.
                YearFolderBuild build(database);
                build.Attach(source, kPackageAlias);
                if (!oldTables.isEmpty())
                    build.Attach(old.Database(), kOldAlias);
                build.Begin(kept);
                for (const QString& table : tables)
                    database.copyTableFrom(kPackageAlias, table);
                // Checked on the copy, whose pages the build still holds
                // decrypted, before the folder's other tables join it: a
                // figure the ledgers would show with invented digits refuses
                // the package, and the staged folder goes with it.
                bookcheck::Findings findings = bookcheck::CheckPackage(database, year);
                // The exception leaves the transaction and the swap, so the local changes above
                // are rolled back as well.
                if (!findings.Refusals.isEmpty())
                    throw TBookImportRefused(
                        QStringLiteral("导入不成功，以下金额不能准确保存和申报，请修改后重新导入：\n") +
                        bookcheck::ListText(findings.Refusals));
                disagreements = std::move(findings.Disagreements);
                for (const QString& table : oldTables)
                    database.copyTableFrom(kOldAlias, table);
                database.executeScript(YearFolderSchemaScript(kept));
                // Comes after the local chart was brought up to date, so that accounts the package
                // has just added are there too.
                exp_.CopyStandardCodesToYearFolder(database);
                // The balance list is read while the new data is still in
                // the build's cache; it commits with the local rows.
                if (database.tableExists(QStringLiteral("t_YearBalance_Init")))
                    exp_.BuildBalanceList(QString::number(year), database);
                // Finish has to run before the block ends: afterwards `build`, `target` and `old`
                // are gone.
                build.Finish();
            }
            package.Close();
            // The last step of the transaction. The objects working on the staged and the old
            // folder went with the inner block, so the folders are exchanged when those no longer
            // use them.
            swap.Swap();
        });
        // Reached only after the local commit. If that commit fails, the swap has not been made
        // final, and leaving the block restores the old folder to fit the rolled back rows.
        swap.Commit();
        imported = year;
    } catch (const TBookImportRefused&) {
        // Passed on unchanged: the handler below would replace the list of refused figures with
        // the general message.
        throw;
    } catch (const std::exception&) {
        throw TZarnException(failureText(kImportFailed, QStringLiteral("导入不成功"), std::current_exception()),
                             std::current_exception());
    }
    // Announced once both sides are final, so whoever reloads the year sees the new books.
    exp_.Books().Changed(globals_.CurrentAccountId, imported);
    return disagreements;
}

// Reads a sheet with headings in row 1, the code in column A, the name in B and six amounts in C
// to H. Only the first two headings are checked; the amounts are taken by position. Nothing is
// stored here, so a faulty cell is reported before the books are touched.
std::vector<BalanceTableRow> TBookImport::ReadBalanceTable(const std::vector<std::vector<QVariant>>& cells)
{
    // Rows may be shorter than the table, so a cell outside the data reads as empty instead of out
    // of range.
    const auto cell = [&cells](std::size_t row, std::size_t col) {
        return row < cells.size() && col < cells[row].size() ? cells[row][col] : QVariant();
    };
    if (BalanceWorkbook::CellText(cell(0, 0)) != QStringLiteral("科目代码"))
        throw TZarnException(QStringLiteral("【A1】单元格必须是【科目代码】"));
    if (BalanceWorkbook::CellText(cell(0, 1)) != QStringLiteral("科目名称"))
        throw TZarnException(QStringLiteral("【B1】单元格必须是【科目名称】"));
    // Without a code in row 2 the loop below would end at once with an empty table, which an
    // import would then store in place of the year's books.
    if (BalanceWorkbook::CellText(cell(1, 0)).isEmpty())
        throw TZarnException(QStringLiteral("没有可导入的数据"));
    std::vector<BalanceTableRow> rows;
    // The first row without a code ends the table, whatever follows it.
    for (std::size_t r = 1; r < cells.size(); ++r) {
        BalanceTableRow row;
        row.kmdm = BalanceWorkbook::CellText(cell(r, 0));
        if (row.kmdm.isEmpty())
            break;
        row.kmmc = BalanceWorkbook::CellText(cell(r, 1));
        // Amount i stands in column 2 + i, and messages name the cell as the user sees it: i = 2
        // in the row with r = 4 is E5.
        for (std::size_t i = 0; i < 6; ++i) {
            const QVariant written = cell(r, 2 + i);
            row.amounts[i] = amountOf(written);
            // Counted on what the cell holds: a figure typed as text keeps
            // its digits, one stored as a number has at most 17 of them.
            if (row.amounts[i].isValid() && bookcheck::TooManyDigits(written))
                throw TZarnException(
                    QStringLiteral("【%1%2】单元格的数值%3超过%4位数字（整数与小数合计），不能准确保存和申报，"
                                   "请修改后重新导入。")
                        .arg(QChar(char16_t(u'C' + i)))
                        .arg(r + 1)
                        .arg(bookcheck::FigureText(written))
                        .arg(kMaxFigureDigits));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The shortest code sets the length of the first level: codes 1001, 100101 and 10010101 give 4. No
// rows give 0, which also serves as the mark for "none yet", as ReadBalanceTable lets no empty
// code through.
int TBookImport::FirstLevelLength(const std::vector<BalanceTableRow>& rows)
{
    int shortest = 0;
    for (const BalanceTableRow& row : rows) {
        if (shortest == 0 || row.kmdm.size() < shortest)
            shortest = int(row.kmdm.size());
    }
    return shortest;
}

// Replaces the year's books with the given rows and returns their number. Local accounts missing
// from the table stay in the chart, while the new year folder gets the accounts of the table
// alone.
int TBookImport::ImportBalanceTable(const std::vector<BalanceTableRow>& rows, const QString& fiscalYear)
{
    // Has to stay outside the try: this method has no separate handler for a refusal, so inside it
    // the message would be lost to the general one.
    RefuseWhileReturnOpen();
    int imported = 0;
    try {
        const int year = TZarnYearFolder::ParseYear(fiscalYear);
        const QString yearText = QString::number(year);
        const QString folder = YearFolderOf(yearText);
        const QString account = globals_.CurrentAccountId;
        // Goes in as ContentID of the account set and of the accounts this import adds.
        const QString fromList = QLatin1String(kFromList);

        exp_.CloseYearFolders();
        tabledb::Database& local = exp_.Local();
        YearFolderSwap swap(folder);
        inLocalTransaction(local, {QStringLiteral("t_KMBalanceList"), QStringLiteral("t_Account_KM"),
                                   QStringLiteral("t_Account_KM_List"), QStringLiteral("t_Account_ZT"),
                                   QStringLiteral("t_Account_ZT_List")}, [&] {
            // The two list tables are a staging area for the year folder. Rows left in them from
            // before would end up in the new folder, so they are emptied first.
            local.executeScript(QStringLiteral("delete from t_Account_KM_List; delete from t_Account_ZT_List;"));
            tabledb::Query(local, QStringLiteral("delete from t_KMBalanceList where AccountID = :AccountID and "
                                                 "FiscalYear = :FiscalYear"))
                .bind(QStringLiteral("AccountID"), account)
                .bind(QStringLiteral("FiscalYear"), year)
                .exec();
            tabledb::Query balance(local, QStringLiteral(
                "insert into t_KMBalanceList(ACCOUNTID, FiscalYear, KMDM, QCJF, QCDF, LJJF, LJDF, QMJF, QMDF) "
                "values(:ACCOUNTID, :FiscalYear, :KMDM, :QCJF, :QCDF, :LJJF, :LJDF, :QMJF, :QMDF)"));
            tabledb::Query rename(local, QStringLiteral("update t_Account_KM set KMMC = :KMMC where ACCOUNTID = "
                                                        ":ACCOUNTID and KMDM = :KMDM"));
            tabledb::Query add(local, QStringLiteral("insert into t_Account_KM(ACCOUNTID, ContentID, KMDM, KMMC) "
                                                     "values(:ACCOUNTID, :ContentID, :KMDM, :KMMC)"));
            tabledb::Query staged(local, QStringLiteral("insert into t_Account_KM_List(ContentID, KMDM, KMMC) "
                                                        "values(:ContentID, :KMDM, :KMMC)"));
            // Same order as the amounts in BalanceTableRow, thus as columns C to H of the sheet;
            // moving a name here would store figures under the wrong heading.
            static const char* const amountNames[6] = {"QCJF", "QCDF", "LJJF", "LJDF", "QMJF", "QMDF"};
            for (const BalanceTableRow& row : rows) {
                balance.reset();
                balance.bind(QStringLiteral("ACCOUNTID"), account)
                    .bind(QStringLiteral("FiscalYear"), year)
                    .bind(QStringLiteral("KMDM"), row.kmdm);
                for (int i = 0; i < 6; ++i)
                    balance.bind(QLatin1String(amountNames[i]), row.amounts[i]);
                balance.exec();
                rename.reset();
                rename.bind(QStringLiteral("KMMC"), row.kmmc)
                    .bind(QStringLiteral("ACCOUNTID"), account)
                    .bind(QStringLiteral("KMDM"), row.kmdm);
                // exec returns the number of rows changed, so 0 means that the chart lacks the
                // code and the account is added. If a code appears twice, the second row renames
                // the account that the first one added.
                if (rename.exec() == 0) {
                    add.reset();
                    add.bind(QStringLiteral("ACCOUNTID"), account)
                        .bind(QStringLiteral("ContentID"), fromList)
                        .bind(QStringLiteral("KMDM"), row.kmdm)
                        .bind(QStringLiteral("KMMC"), row.kmmc)
                        .exec();
                }
                // Staged whether the account was renamed or added, because the year folder's chart
                // needs all accounts of the table.
                staged.reset();
                staged.bind(QStringLiteral("ContentID"), fromList)
                    .bind(QStringLiteral("KMDM"), row.kmdm)
                    .bind(QStringLiteral("KMMC"), row.kmmc)
                    .exec();
            }
            tabledb::Query(local, QStringLiteral("delete from t_Account_ZT where AccountID = :AccountID and "
                                                 "FiscalYear = :FiscalYear"))
                .bind(QStringLiteral("AccountID"), account)
                .bind(QStringLiteral("FiscalYear"), yearText)
                .exec();
            // One map feeds both set tables, the account's own and the staged one. The first-level
            // length is derived from the codes, as a balance table does not state it; AutoMatch
            // reads it later.
            const QVariantMap set{{QStringLiteral("AccountID"), account},
                                  {QStringLiteral("ContentID"), fromList},
                                  {QStringLiteral("ZTID"), QStringLiteral("1.0")},
                                  {QStringLiteral("ZTName"), QStringLiteral("企业财务帐套余额数据表") + yearText},
                                  {QStringLiteral("FiscalYear"), yearText},
                                  {QStringLiteral("KM1Length"), FirstLevelLength(rows)}};
            // Column names and values come from the same map, so a key added to `set` is inserted
            // without further change, provided the table has that column. The list table below
            // names its columns because it takes no AccountID.
            insertRows(local, QStringLiteral("t_Account_ZT"), set.keys(), {set});
            insertRows(local, QStringLiteral("t_Account_ZT_List"),
                       {QStringLiteral("ContentID"), QStringLiteral("ZTID"), QStringLiteral("ZTName"),
                        QStringLiteral("FiscalYear"), QStringLiteral("KM1Length")},
                       {set});

            // The year folder of a balance table holds its account set and
            // chart, nothing else.
            const QString staging = swap.Stage(false);
            {
                TZarnYearFolder target(staging, secrets_);
                tabledb::Database& database =
                    target.Create({QStringLiteral("t_Account_ZT"), QStringLiteral("t_Account_KM")});
                // Columns that the list tables do not have, and those not filled above, arrive as
                // null.
                insertRows(database, QStringLiteral("t_Account_ZT"), names(kSetColumns),
                           selectAll(local, QStringLiteral("select * from t_Account_ZT_List")));
                insertRows(database, QStringLiteral("t_Account_KM"), names(kChartColumns),
                           selectAll(local, QStringLiteral("select * from t_Account_KM_List")));
            }
            // Called after the inner block, when `target` is gone, since this form is given the
            // folder's path and not an open database.
            exp_.CopyStandardCodesToYearFolder(staging);
            // Part of the transaction like the inserts, so neither a success nor a rollback leaves
            // this import's rows behind.
            local.executeScript(QStringLiteral("delete from t_Account_KM_List; delete from t_Account_ZT_List;"));
            swap.Swap();
        });
        // As with a package, the swap becomes final only once the local rows are committed.
        swap.Commit();
        imported = year;
    } catch (const std::exception&) {
        throw TZarnException(failureText(kTableImportFailed, QStringLiteral("导入过程出现错误"), std::current_exception()),
                             std::current_exception());
    }
    exp_.Books().Changed(globals_.CurrentAccountId, imported);
    return int(rows.size());
}

// True as soon as one account with codes of the given length has no standard code; null, empty and
// blank all count as none. Sub-accounts are not looked at when the first-level length is passed.
bool TBookImport::NeedsMatching(int length)
{
    tabledb::Query query(exp_.Local(), QStringLiteral("select KMDM from t_Account_KM where ACCOUNTID = :ACCOUNTID "
                                                      "and length(KMDM) = :length and trim(ifnull(BZKMDM, '')) = ''"));
    query.bind(QStringLiteral("ACCOUNTID"), globals_.CurrentAccountId).bind(QStringLiteral("length"), length);
    return query.next();
}

// Removes the year's local rows and its folder together. Nothing is staged, so no new folder takes
// the old one's place. Exceptions reach the caller unwrapped, unlike those of the imports.
void TBookImport::DeleteAccountSet(const QString& fiscalYear)
{
    const QString folder = YearFolderOf(fiscalYear);
    exp_.CloseYearFolders();
    tabledb::Database& local = exp_.Local();
    YearFolderSwap swap(folder);
    inLocalTransaction(local, {QStringLiteral("t_Account_ZT"), QStringLiteral("t_KMBalanceList")}, [&] {
        TZarndgDM dm(local);
        TDgZarnHelper(dm).DeleteLedgerData(globals_.CurrentAccountId, fiscalYear.trimmed());
        // Inside the transaction for the same reason as in the imports: if the swap fails, the
        // deleted rows come back.
        swap.Swap();
    });
    swap.Commit();
    exp_.Books().Changed(globals_.CurrentAccountId, fiscalYear.trimmed().toInt());
}
