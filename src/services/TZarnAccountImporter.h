#pragma once

#include <QString>

class TXmlDDocument;
class TZarnAccountHelper;

// Turns an account XML from the back end (body/TAX/<group>/<element>) into
// an account with its properties.
class TZarnAccountImporter {
public:
    explicit TZarnAccountImporter(TZarnAccountHelper& accounts) : accounts_(accounts) {}

    // Inserts a new account (type "0") or updates the one with the taxpayer
    // ID of the document, resets its properties to the definitions' defaults
    // and stores every element of every group of TAX as property "TAX",
    // group, element. Returns the account's ID. All of it is one unit: it
    // joins the caller's transaction or runs in its own, and a document
    // without body/TAX/INFO is refused (TZarnException) before anything is
    // written.
    QString ImportAccount(const QString& accountId, const QString& storedPassword, bool isNew,
                          const TXmlDDocument& document, const QString& loginName);

private:
    TZarnAccountHelper& accounts_;
};
