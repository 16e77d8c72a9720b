#pragma once

#include "TCustomDM.h"

#include <QStringList>
#include <memory>

// The data module that owns the database connection (`dbMain`) and its
// transactions over named table lists.
class TCustomMainDM : public TCustomDM {
public:
    explicit TCustomMainDM(std::unique_ptr<tabledb::Database> database);
    ~TCustomMainDM() override;

    void OpenDatabase();
    void CloseDatabase();
    bool InTransaction();
    // Raises "Database 'ZarnDB' already has an active transaction" when one runs.
    void StartTransaction(const QStringList& tables);
    void Commit(bool flush = true);
    void Rollback();

    // Runs `change` in a transaction over `tables`: commits when it returns,
    // rolls back and passes the error on when it throws.
    template <typename Change>
    void InTransaction(const QStringList& tables, Change&& change)
    {
        StartTransaction(tables);
        try {
            change();
        } catch (...) {
            Rollback();
            throw;
        }
        Commit(true);
    }

private:
    std::unique_ptr<tabledb::Database> dbMain_;
};
