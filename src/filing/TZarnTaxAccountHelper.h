#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TXmlDDocument;
class TZarnAccountHelper;
class TZarnCommonXmlBean;
class TZarnSytemConfig;
class TZarnUserHelper;
struct TZarnUserProfile;

// The taxpayer services of the tax back end (authentication and account
// download) and the local accounts made from a downloaded account document.
// One instance per process; it keeps the document last downloaded. The
// login worker calls it: the database work runs on the calling thread's
// connection, and the kept document is guarded.
class TZarnTaxAccountHelper {
public:
    struct Services {
        TZarnAccountHelper* Accounts = nullptr;
        TZarnUserHelper* Users = nullptr;
        const TZarnSytemConfig* Config = nullptr;
        // Signs each request before it goes (the principal lives with the windows).
        std::function<void(TZarnCommonXmlBean&)> Sign;
    };

    static TZarnTaxAccountHelper& Instance();
    // Set by the program once its facades exist; cleared before they go.
    void SetServices(const Services& services);

    // A request of `service` with that action, synchronised.
    static std::unique_ptr<TZarnCommonXmlBean> NewBean(const QString& service, const QString& action);

    // True when the authentication service answers reply code "0"; else the
    // reply's message, or the transport's status text, in `errorText`.
    bool Authenticate(const QString& login, const QString& password, QString& errorText, const QString& userType);
    // True when the account service answered with reply code "0" and a
    // readable document, which is then kept; otherwise the kept one stays,
    // and a reply that came but could not be read says so in `unreadable`.
    bool QueryAccount(const QString& login, const QString& password, const QString& userType,
                      QString* unreadable = nullptr);
    QString GetAccountValue(const QString& group, const QString& name) const;

    // Creates the local user of `profile` (which takes its new ID) and the
    // account of the kept document, linked, in one transaction. `accountId`
    // is the new account, or "-1" after any error (nothing is left behind);
    // an account the document would make that the accounts refuse (a number
    // another account holds, a name too long) leaves its reason, for the
    // user, in `refusal`.
    void RegisterTaxUser(TZarnUserProfile& profile, const QString& login, QString& accountId, const QString& userType,
                         const QString& password, QString* refusal = nullptr);
    // Imports the kept document into the existing account in one transaction;
    // `newAccountId` is its ID, or "-1" after any error.
    void UpdateAccount(const QString& accountId, const QString& login, QString& newAccountId, const QString& userType,
                       const QString& password);

    // Forgets the kept document (tests).
    void Reset();

private:
    std::unique_ptr<TZarnCommonXmlBean> call(const QString& service, const QString& login, const QString& password,
                                             const QString& userType, QString* statusMessage, QByteArray* text,
                                             int* status = nullptr);
    // Imports the kept document in a transaction over `tables`, with
    // `before` and `after` (given the account ID) inside it; "-1" on error.
    QString importKept(const QStringList& tables, const QString& accountId, bool isNew, const QString& login,
                       const QString& userType, const QString& password, const std::function<void()>& before,
                       const std::function<void(const QString&)>& after, QString* refusal = nullptr);

    Services services_;
    mutable QMutex mutex_;
    std::shared_ptr<const TXmlDDocument> document_;
};
