#pragma once

namespace tabledb {
class Database;
}

// Base of every data module: the statements of one area over the main
// database, all sharing its connection and transactions.
class TCustomDM {
public:
    explicit TCustomDM(tabledb::Database& database) : database_(&database) {}
    virtual ~TCustomDM() = default;
    TCustomDM(const TCustomDM&) = delete;
    TCustomDM& operator=(const TCustomDM&) = delete;

    tabledb::Database& Database() const { return *database_; }

private:
    tabledb::Database* database_;
};
