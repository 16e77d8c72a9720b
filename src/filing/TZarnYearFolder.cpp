/*
 * Finds, opens and creates the encrypted table database of one fiscal-year folder. Each object
 * holds at most one connection, opened on first use and reused until it is closed or a creation
 * replaces it. References handed out point into that connection, so they end with it.
 */
#include "TZarnYearFolder.h"

#include "FormFileRoutines.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"
#include "TableDatabase.h"
#include "TableDbError.h"
#include "YearFolderSchema.h"
#include "ZarnSecrets.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {
// Packages are written with the exchange password; the balance-table import
// builds folders the same way, so every year folder opens alike.
constexpr int kCreateKeyIndex = 1;
} // namespace

TZarnYearFolder::TZarnYearFolder(QString folder, const ZarnSecrets& secrets)
    : folder_(QDir::cleanPath(folder)), session_(SessionFor(secrets))
{
}

TZarnYearFolder::~TZarnYearFolder() = default;

tabledb::Session TZarnYearFolder::SessionFor(const ZarnSecrets& secrets)
{
    tabledb::Session session;
    // The order fixes the indexes: this password is 0 and the export one 1, which is the position
    // kCreateKeyIndex counts on.
    session.addPassword(secrets.TablePassword);
    session.addPassword(secrets.ExportTablePassword);
    return session;
}

int TZarnYearFolder::ParseYear(const QString& fiscalYear)
{
    // At most four ASCII digits get through, so toInt cannot overflow: " 2023 " gives 2023, while
    // "-1" and "20235" throw.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,4}$"));
    const QString year = fiscalYear.trimmed();
    if (!digits.match(year).hasMatch())
        throw TZarnException(QStringLiteral("会计年度\"%1\"不是有效的年份").arg(fiscalYear));
    return year.toInt();
}

QString TZarnYearFolder::PathFor(const TZarnGlobals& globals, const QString& accountId, const QString& fiscalYear)
{
    const int year = ParseYear(fiscalYear);
    const QString account = GetAccountDataPath(globals, accountId);
    if (account.isEmpty())
        throw TZarnException(QStringLiteral("当前没有选择企业"));
    // The year is written back from its number, so "0999" and "999" name the same folder. No
    // separator is added, so the account path has to end in one.
    return QDir::cleanPath(account + QString::number(year));
}

bool TZarnYearFolder::Exists() const
{
    return QFileInfo(tabledb::Database::filePathIn(folder_)).isFile();
}

tabledb::Database& TZarnYearFolder::Database()
{
    if (!database_) {
        if (!Exists())
            throw TZarnException(QStringLiteral("当前没有企业详细财务数据"));
        auto database = std::make_unique<tabledb::Database>(QLatin1String(kDatabaseName), folder_, session_);
        try {
            database->open(tabledb::Database::OpenMode::ExistingOnly);
        } catch (const tabledb::Error& error) {
            throw TZarnException(QStringLiteral("企业财务数据文件已损坏: %1").arg(error.message()),
                                 std::current_exception());
        }
        // Stored only after a successful open; after a failure the member stays null and the next
        // call tries again.
        database_ = std::move(database);
    }
    return *database_;
}

bool TZarnYearFolder::HasTable(const QString& table)
{
    // Testing Exists() first makes a missing folder answer false, where Database() would throw. A
    // file that does not open still throws.
    return Exists() && Database().tableExists(table);
}

tabledb::Database& TZarnYearFolder::Create(const QStringList& tables)
{
    tabledb::Database& database = CreateDatabase(false);
    database.executeScript(YearFolderSchemaScript(tables));
    return database;
}

tabledb::Database& TZarnYearFolder::CreateStaging()
{
    return CreateDatabase(true);
}

tabledb::Database& TZarnYearFolder::CreateDatabase(bool staging)
{
    using Mode = tabledb::Database::OpenMode;
    const Mode mode = staging ? Mode::CreateStaging : Mode::CreateIfMissing;
    // The old connection goes first, so this object never has two open on the folder. If the open
    // below throws, it is left with none.
    Close();
    auto database = std::make_unique<tabledb::Database>(QLatin1String(kDatabaseName), folder_, session_);
    // With both passwords the index is min(1, 1) = 1; a session holding just one would give min(1,
    // 0) = 0, still in range.
    database->open(mode, std::min(kCreateKeyIndex, session_.size() - 1));
    database_ = std::move(database);
    return *database_;
}

void TZarnYearFolder::Close()
{
    database_.reset();
}
