#include "YearFolderBuild.h"

#include "TableDatabase.h"
#include "TableDbError.h"
#include "TableQuery.h"

namespace {

// No flush and no journal on disk while the file is written: Finish()
// flushes it once. The cache holds the tables of a large year (100,000
// voucher lines take about 13 MiB) with their indexes; a larger build spills
// pages to its own file.
constexpr const char* kBuildSettings = "pragma main.journal_mode = memory;"
                                       "pragma main.synchronous = off;"
                                       "pragma main.cache_size = -32768;"
                                       "pragma temp_store = memory;";

int setting(tabledb::Database& database, const char* pragma)
{
    tabledb::Query query(database, QLatin1String(pragma));
    return query.next() ? query.value(0).toInt() : 0;
}

} // namespace

YearFolderBuild::YearFolderBuild(tabledb::Database& database)
    : database_(database),
      synchronous_(setting(database, "pragma main.synchronous")),
      cacheSize_(setting(database, "pragma main.cache_size")),
      tempStore_(setting(database, "pragma temp_store"))
{
    database_.executeScript(QLatin1String(kBuildSettings));
}

YearFolderBuild::~YearFolderBuild()
{
    if (finished_)
        return;
    try {
        if (begun_)
            database_.rollback();
    } catch (const tabledb::Error&) {
        // The staging folder is removed with the file; nothing to keep.
    }
    Detach();
}

void YearFolderBuild::Attach(const tabledb::Database& other, const QString& alias)
{
    database_.attach(other, alias);
    aliases_ << alias;
}

void YearFolderBuild::Begin(const QStringList& tables)
{
    database_.startTransaction(tables);
    begun_ = true;
}

void YearFolderBuild::Finish()
{
    // The journal in memory leaves no checkpoint to run.
    database_.commit(false);
    begun_ = false;
    Detach();
    // Setting the write-ahead log writes the file's header in a transaction
    // of its own, whose flush, back under the connection's own setting,
    // takes the whole file to disk before it is swapped in.
    database_.executeScript(QStringLiteral("pragma main.cache_size = %1; pragma temp_store = %2; "
                                           "pragma main.synchronous = %3; pragma main.journal_mode = wal;")
                                .arg(cacheSize_)
                                .arg(tempStore_)
                                .arg(synchronous_));
    finished_ = true;
}

void YearFolderBuild::Detach() noexcept
{
    for (const QString& alias : aliases_) {
        try {
            database_.detach(alias);
        } catch (const tabledb::Error&) {
            // The attachment ends with the connection.
        }
    }
    aliases_.clear();
}
