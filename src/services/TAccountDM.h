#pragma once

#include "TCustomDM.h"

#include <QString>
#include <memory>

class TZarnQueryModel;

// The account tables' data module: the current user's account list (the
// switch dialog's list source) with its positioned account, and the account
// row writes that other windows call directly.
class TAccountDM : public TCustomDM {
public:
    explicit TAccountDM(tabledb::Database& database);
    ~TAccountDM() override;

    // The list of the user's accounts of type "0", by taxpayer ID; loaded by
    // OpenUserAccounts.
    TZarnQueryModel& UserAccounts() { return *qUserAccount_; }
    // Loads the list; positions the account table on its first account, or
    // closes it for an empty list. Returns the number of accounts.
    int OpenUserAccounts(qint32 userId);
    // Loads the list again with the same user and positions it again.
    void RefreshUserAccounts();
    void CloseUserAccounts();
    // Whether the account table is open, and the ID of its current account.
    bool AccountTableOpen() const { return accountOpen_; }
    const QString& CurrentAccountID() const { return currentAccountId_; }

    // Deletes any account with `id` and inserts the row under that ID, or
    // under a new one for "-1". Returns the ID used.
    QString InsertAccount(const QString& fullName, const QString& taxpayerId, const QString& id,
                          const QString& accountType, const QString& loginName, const QString& storedPassword);
    bool IsUserAccountLinked(qint32 userId, const QString& accountId);

private:
    void positionAccountTable();

    std::unique_ptr<TZarnQueryModel> qUserAccount_;
    bool accountOpen_ = false;
    QString currentAccountId_;
};
