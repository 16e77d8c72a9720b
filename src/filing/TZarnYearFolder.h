#pragma once

#include "TableSession.h"
#include "YearFolderSchema.h"

#include <QString>
#include <memory>

class TZarnGlobals;
struct ZarnSecrets;

namespace tabledb {
class Database;
}

// One year folder: the bookkeeping tables of one fiscal year of an account,
// kept as one encrypted database file in data/<account>/<year>.
class TZarnYearFolder {
public:
    static constexpr const char* kDatabaseName = "ZarnDBExp";

    TZarnYearFolder(QString folder, const ZarnSecrets& secrets);
    ~TZarnYearFolder();
    TZarnYearFolder(const TZarnYearFolder&) = delete;
    TZarnYearFolder& operator=(const TZarnYearFolder&) = delete;

    // The year folder of an account. The year must be decimal digits (after
    // trimming) and the account a plain folder name, else TZarnException.
    static QString PathFor(const TZarnGlobals& globals, const QString& accountId, const QString& fiscalYear);
    // The year as a number; TZarnException unless it is 1 to 4 decimal digits.
    static int ParseYear(const QString& fiscalYear);
    // The passwords year-folder tables open with: the local database's first,
    // then the one of exchanged packages.
    static tabledb::Session SessionFor(const ZarnSecrets& secrets);

    const QString& Path() const { return folder_; }
    // The folder exists and holds a table file.
    bool Exists() const;
    bool HasTable(const QString& table);
    // The open database; TZarnException when the folder holds none or its
    // file does not open (damaged, or under another password).
    tabledb::Database& Database();
    // Creates the folder with the named tables (imports and tests build
    // folders); by default all six.
    tabledb::Database& Create(const QStringList& tables = YearFolderTableNames());
    // Creates the folder's empty file for a YearFolderBuild, which fills it
    // before anything else opens it.
    tabledb::Database& CreateStaging();
    void Close();

private:
    tabledb::Database& CreateDatabase(bool staging);

    QString folder_;
    tabledb::Session session_;
    std::unique_ptr<tabledb::Database> database_;
};
