#pragma once

#include "TCustomDM.h"

#include <QByteArray>
#include <QStringList>
#include <memory>

// The data module that owns the database connection (`dbMain`) and its
// transactions over named table lists.
class TCustomMainDM : public TCustomDM {
public:
    // `ownKey`: the raw key of the installation's own password, the first
    // of the database's session; empty when the database is to keep
    // whichever key opens it.
    explicit TCustomMainDM(std::unique_ptr<tabledb::Database> database, QByteArray ownKey = {});
    ~TCustomMainDM() override;

    // Opens the database, moved to the installation's own key first when
    // another opened it (ReencryptWith).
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

    // A database that another than its session's first key opened (an
    // earlier version, the delivered data, a backup) is written anew under
    // `ownKey`, the raw key of the first, before anything else uses it; a
    // copy that cannot be made (a full or read-only disk) leaves the
    // database as it is, opened with the key that fits it.
    static void ReencryptWith(tabledb::Database& db, const QByteArray& ownKey);

private:
    std::unique_ptr<tabledb::Database> dbMain_;
    QByteArray ownKey_;
};
