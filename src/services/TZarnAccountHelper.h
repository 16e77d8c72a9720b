#pragma once

#include "TZarnAccoutPropDef.h"
#include "TZarnException.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <map>
#include <utility>
#include <vector>

class TAccountDM;
class TZarnQueryModel;
class TZarnSytemConfig;
namespace tabledb {
class Database;
}

using TAccountIDs = std::vector<QString>;

// One property value addressed within an account.
struct TAccountPropValue {
    QString Category;
    QString SubCategory;
    QString Name;
    QString Value;
};

// An account write refused for what it would make of the accounts (a
// taxpayer number that another account holds); the message is for the user.
class TAccountRefused : public TZarnException {
public:
    using TZarnException::TZarnException;
};

// Taxpayer accounts, their links to local users and their properties
// (addressed by account ID, category, sub-category and name). Errors of the
// database pass to the caller unless an operation says otherwise.
class TZarnAccountHelper {
public:
    TZarnAccountHelper(TAccountDM& dm, const TZarnSytemConfig& config);

    // The main database that holds the accounts.
    tabledb::Database& Database() const;

    int OpenUserAccounts(qint32 userId);
    void RefreshUserAccounts();
    void CloseUserAccounts();
    // The user's account list that OpenUserAccounts loaded.
    TZarnQueryModel& UserAccounts() const;

    // Inserts the account under a new ID (32 hexadecimal digits) and returns
    // it. Here and in UpdateAccount the taxpayer number is stored normalised.
    QString InsertAccount(const QString& fullName, const QString& taxpayerId, const QString& accountType,
                          const QString& loginName, const QString& storedPassword);
    // Updates name, taxpayer ID, login name and type of the account with the
    // ID (the password is not written); returns the rows changed. Keyed by
    // the ID, so that no other account is ever touched.
    int UpdateAccount(const QString& accountId, const QString& fullName, const QString& accountType,
                      const QString& loginName, const QString& storedPassword, const QString& taxpayerId);
    int UpdateAccountPassword(const QString& accountId, const QString& storedPassword);
    // Deletes the account's user links, row and properties. With
    // `inTransaction` the deletion is one unit (joining the caller's
    // transaction when one runs) and a failure leaves the account as it was
    // without passing the error on.
    void DeleteAccount(const QString& accountId, bool inTransaction);

    // A column of the account row as text; empty when the account does not exist.
    QString GetAccountField(const QString& accountId, const QString& column);
    QString GetFullName(const QString& accountId);
    QString GetTaxPayerID(const QString& accountId);
    QString GetTaxPayerLoginName(const QString& accountId);
    QString GetTaxPayerPassword(const QString& accountId);
    // Why no back-end call may go out for the account: there is none (or it
    // is gone), or it lacks its online login name or password; empty when
    // the call can go. The back end answers only a login it knows, so a call
    // without one would only come back refused after the user waited.
    // `call` names what cannot be done ("获取初始化数据"), `afterwards` what
    // the user goes on with once the login is filled in ("新建报表").
    QString MissingServiceLoginText(const QString& accountId, const QString& call, const QString& afterwards);
    // A taxpayer number as it is stored and compared: without the blanks
    // around it, full-width digits and letters in ASCII, in upper case.
    // Numbers stored before may be in any spelling, so a comparison
    // normalises both sides.
    static QString NormalizeTaxpayerId(const QString& taxpayerId);
    // Why the number, normalised, is no taxpayer number (a taxpayer number is
    // one string of ASCII digits and capital letters: a blank or any other
    // character inside is named); empty when it is one or is empty. Every
    // write of a number below refuses such a number (TAccountRefused), so
    // that no window or download stores one.
    static QString TaxpayerIdProblem(const QString& taxpayerId);
    // Throws TAccountRefused with TaxpayerIdProblem's text when there is one.
    static void CheckTaxpayerId(const QString& taxpayerId);
    // The account whose TaxPayerID is the number in any spelling; "-1" when
    // there is none.
    QString GetAccountIDByTaxPayerID(const QString& taxpayerId);
    QString GetAccountIDByLoginName(const QString& loginName, const QString& accountType);
    // An account other than `accountId` that holds the taxpayer ID (which is
    // unique among accounts) in any spelling, as its TaxPayerID or as its
    // taxpayer-number property; "-1" when there is none.
    QString GetOtherAccountIDByTaxPayerID(const QString& taxpayerId, const QString& accountId);
    // What the user is told when a taxpayer number is held by another account.
    static QString DuplicateTaxpayerIdText();
    // The property that holds the taxpayer number beside the account's
    // TaxPayerID column.
    static bool IsTaxpayerNumberProp(const QString& category, const QString& subCategory, const QString& name);

    void LinkUserAccount(qint32 userId, const QString& accountId);
    void UnlinkUserAccount(qint32 userId, const QString& accountId);
    // Every linked account, of any type; empty when reading fails.
    TAccountIDs GetLinkedAccountIDs(qint32 userId);
    // -1 when the account is linked to no user.
    qint32 GetUserIDByAccountID(const QString& accountId);

    QString GetAccountProp(const QString& accountId, const QString& category, const QString& subCategory,
                           const QString& name);
    void InsertAccountProp(const QString& accountId, const QString& category, const QString& subCategory,
                           const QString& name, const QString& value);
    int UpdateAccountProp(const QString& accountId, const QString& category, const QString& subCategory,
                          const QString& name, const QString& value);
    // Updates the property; inserts it when no row changed. A taxpayer number
    // (IsTaxpayerNumberProp) is stored normalised, here and in SetAccountProps.
    void SetAccountProp(const QString& accountId, const QString& category, const QString& subCategory,
                        const QString& name, const QString& value);
    // Sets the properties as SetAccountProp would one after another, as one
    // unit: the existing ones are updated through one prepared statement and
    // the missing ones inserted by a few statements of many rows each. A
    // taxpayer number among them that differs from the account's TaxPayerID
    // becomes its TaxPayerID too, so that the two stay one value; one that
    // another account holds is refused (TAccountRefused) before anything is
    // written.
    void SetAccountProps(const QString& accountId, const std::vector<TAccountPropValue>& values);
    QString GetUserType(const QString& accountId);
    // "INFO" for exactly "TAX", else empty.
    static QString GetDefaultSubCategory(const QString& category);

    // Category -> description (its "CAT." code-table entry), restricted to the
    // comma-separated like-patterns of `filter` when it is not blank.
    QMap<QString, QString> GetPropCategories(const QString& filter);
    QMap<QString, QString> GetPropSubCategories(const QString& category, const QString& filter);
    // The visible definitions of a category and sub-category in ID order,
    // with the account's values, each under its Key().
    std::vector<std::pair<QString, TZarnAccoutPropDef>> GetAccountPropDefs(const QString& accountId,
                                                                           const QString& category,
                                                                           const QString& subCategory);
    // Every definition with a default value, by Key().
    std::map<QString, TZarnAccoutPropDef> GetPropDefsWithDefaults();
    // The definition of a row of AccountPropDef; a non-blank column "Value"
    // replaces its default value.
    static TZarnAccoutPropDef ReadPropDef(const QVariantMap& row, TZarnAccoutPropDef def = {});

    // The stored form of an online filing password by
    // SYSTEM.ACCOUNTPWDENCRYPTTYPE (compared exactly): "SHA1" the SHA-1
    // digest of its GBK bytes as upper-case pairs joined by ":", "MD5" the MD5
    // digest of its GBK bytes as 32 upper-case digits, any other value the
    // password unchanged.
    QString EncryptPassword(const QString& password) const;

private:

    // The key (column 2) of the first row, by columns 0 and 1, whose number
    // (column 3) is `taxpayerId` once both are normalised; "-1" when none is.
    // `sql` gets the normalised number as :tpid.
    QString findTaxpayerId(const QString& sql, const QString& taxpayerId, const QVariantMap& values);
    QStringList readColumn(const QString& sql, const QVariantMap& values);
    QMap<QString, QString> readCategories(const QString& sql, const QString& column, const QString& filter,
                                          const QVariantMap& values);

    TAccountDM& dm_;
    const TZarnSytemConfig& config_;
};
