#pragma once

#include <QString>
#include <QStringList>

namespace tabledb {
class Database;
}

// Writes a new year folder's database in one go. The file lives in a staging
// folder that nothing reads until it is swapped in whole, and a failed build
// is thrown away with its folder, so the build needs no journal on disk: it
// runs as one transaction with the journal in memory, a cache that holds the
// tables it writes, and index sorts kept in memory (no decrypted rows reach a
// temporary file), without flushes. Finish() commits, gives the file the
// write-ahead log every year folder is opened with and flushes it to disk.
class YearFolderBuild {
public:
    // `database`: the open database of the staging folder, as
    // TZarnYearFolder::CreateStaging() makes it.
    explicit YearFolderBuild(tabledb::Database& database);
    // An unfinished build is rolled back and its attachments dropped.
    ~YearFolderBuild();
    YearFolderBuild(const YearFolderBuild&) = delete;
    YearFolderBuild& operator=(const YearFolderBuild&) = delete;

    // Makes another open database's tables readable under `alias`; before Begin().
    void Attach(const tabledb::Database& other, const QString& alias);
    // Starts the one transaction; the list names the tables it writes.
    void Begin(const QStringList& tables);
    // Commits, flushes the file and detaches the other databases.
    void Finish();

private:
    void Detach() noexcept;

    tabledb::Database& database_;
    // The connection's own settings, put back when the build is done.
    int synchronous_;
    int cacheSize_;
    int tempStore_;
    QStringList aliases_;
    bool begun_ = false;
    bool finished_ = false;
};
