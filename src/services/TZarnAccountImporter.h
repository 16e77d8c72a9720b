#pragma once

#include "TZarnAccountHelper.h"

#include <QString>

class TXmlDDocument;

// An account document refused for what it says rather than for its form;
// the message is for the user.
class TAccountImportRefused : public TAccountRefused {
public:
    using TAccountRefused::TAccountRefused;
};

// Turns an account XML from the back end (body/TAX/<group>/<element>) into
// an account with its properties.
class TZarnAccountImporter {
public:
    explicit TZarnAccountImporter(TZarnAccountHelper& accounts) : accounts_(accounts) {}

    // Inserts a new account (type "0") or updates the account `accountId`,
    // resets its properties to the definitions' defaults and stores every
    // element of every group of TAX as property "TAX", group, element.
    // Returns the account's ID. All of it is one unit: it joins the caller's
    // transaction or runs in its own. Refused before anything is written: a
    // document without one body/TAX/INFO or without a taxpayer number or
    // name (TZarnException); a taxpayer number that another account holds or
    // a name longer than the column (TAccountImportRefused).
    static constexpr int kMaxFullName = 128;
    QString ImportAccount(const QString& accountId, const QString& storedPassword, bool isNew,
                          const TXmlDDocument& document, const QString& loginName);

    static QString DuplicateTaxpayerIdText();
    static QString FullNameTooLongText();
    // An account reply that came but could not be read: no network fault.
    static QString UnreadableReplyText();

private:
    TZarnAccountHelper& accounts_;
};
