#pragma once

#include "UpdateEntities.h"

#include <QString>
#include <optional>
#include <vector>

namespace tabledb {
class Database;
}

// Table PackageVersion of the main database, which the outside loader reads
// too. Every statement runs on the calling thread's connection, so the update
// thread writes inside its own transaction.
class TZarnPackageVersionHelper {
public:
    explicit TZarnPackageVersionHelper(tabledb::Database& database) : database_(database) {}

    // Insert and Update write INSTALLED and DOWNLOADED false.
    void Insert(const PackageVersion& package);
    // False when no row has the package's name.
    bool Update(const PackageVersion& package);
    void Delete(const QString& packageName);
    std::optional<PackageVersion> Find(const QString& packageName);
    // The rows not yet downloaded, in table order.
    std::vector<PackageVersion> GetUndownloaded();
    void SetDownloaded(const QString& packageName, bool downloaded);
    void SetInstalled(const QString& packageName, bool installed);

    // The file a package is stored in: "<VERSION>_<PACKAGE_NAME>_<FILE_NAME>".
    static QString PackageFileName(const PackageVersion& package);

private:
    tabledb::Database& database_;
};
