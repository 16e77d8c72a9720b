/*
 * Asks two remote services about a taxpayer and brings the answer into the local account tables.
 * QueryAccount parses a reply and keeps it as document_; GetAccountValue, RegisterTaxUser and
 * UpdateAccount work from that kept document, so a query has to succeed before an import can.
 * SetServices comes first, since the account and user helpers, the configuration and the signing
 * come from services_. The mutex covers document_, which is swapped whole and shared as const.
 * Both imports run through importKept, one transaction that reports failure as "-1".
 */
#include "TZarnTaxAccountHelper.h"

#include "SystemConfigKey.h"
#include "TXmlDDocument.h"
#include "TZarnAccountHelper.h"
#include "TZarnAccountImporter.h"
#include "TZarnCommonXmlBean.h"
#include "TZarnSytemConfig.h"
#include "TZarnUserHelper.h"
#include "TZarnUserProfile.h"
#include "TZarnXMLBeanServiceInvoker.h"
#include "TableDatabase.h"
#include "TaxAccountDocument.h"

#include <QMutexLocker>
#include <QStringList>

TZarnTaxAccountHelper& TZarnTaxAccountHelper::Instance()
{
    static TZarnTaxAccountHelper instance;
    return instance;
}

void TZarnTaxAccountHelper::SetServices(const Services& services)
{
    services_ = services;
}

void TZarnTaxAccountHelper::Reset()
{
    const QMutexLocker lock(&mutex_);
    // An import that already took its own reference continues with the old document; later imports
    // get "-1" until a query succeeds again.
    document_.reset();
}

std::unique_ptr<TZarnCommonXmlBean> TZarnTaxAccountHelper::NewBean(const QString& service, const QString& action)
{
    auto bean = std::make_unique<TZarnCommonXmlBean>();
    bean->Service.Handler = service;
    bean->Service.Action = action;
    bean->Service.Synchronize = true;
    return bean;
}

std::unique_ptr<TZarnCommonXmlBean> TZarnTaxAccountHelper::call(const QString& service, const QString& login,
                                                                const QString& password, const QString& userType,
                                                                QString* statusMessage, QByteArray* text, int* status)
{
    const std::unique_ptr<TZarnCommonXmlBean> bean = NewBean(service, QString());
    bean->User.LoginName = login;
    bean->User.Password = password;
    bean->User.UserType = userType;
    // Signing comes after the user fields are filled in, so the signer sees the bean with them.
    if (services_.Sign)
        services_.Sign(*bean);
    TZarnXMLBeanServiceInvoker invoker;
    if (services_.Config) {
        invoker.SetBaseURL(services_.Config->Text(ConfigKey::TaxServiceURL));
        invoker.EncryptKey = services_.Config->Text(ConfigKey::TaxEncryptPsw).toLatin1();
    }
    invoker.ShowProgress = false;
    invoker.Call(*bean, false);
    // The outputs that were asked for are filled on failure too; the returned bean is what tells
    // callers whether the call succeeded.
    if (statusMessage)
        *statusMessage = invoker.Status == bcsSuccess ? QString() : invoker.GetStatusMessage();
    if (text)
        *text = invoker.GetResponseText();
    if (status)
        *status = invoker.Status;
    return invoker.Status == bcsSuccess ? invoker.TakeResponseBean() : nullptr;
}

bool TZarnTaxAccountHelper::Authenticate(const QString& login, const QString& password, QString& errorText,
                                         const QString& userType)
{
    QString message;
    const bool ok = call(QStringLiteral("Zarn.TaxpayerAuthenticationService"), login, password, userType, &message,
                         nullptr) != nullptr;
    if (!ok)
        errorText = message;
    return ok;
}

bool TZarnTaxAccountHelper::QueryAccount(const QString& login, const QString& password, const QString& userType,
                                         QString* unreadable)
{
    QByteArray text;
    int status = bcsSuccess;
    if (!call(QStringLiteral("Zarn.TaxpayerAccountService"), login, password, userType, nullptr, &text, &status)) {
        // Other failures leave unreadable untouched, so the caller can tell a reply that could not
        // be decoded from them.
        if (unreadable && status == bcsDecodingFailure)
            *unreadable = TZarnAccountImporter::UnreadableReplyText();
        return false;
    }
    std::shared_ptr<const TXmlDDocument> document;
    try {
        document = taxdoc::Read(text);
    } catch (const std::exception&) {
        if (unreadable)
            *unreadable = TZarnAccountImporter::UnreadableReplyText();
        return false;
    }
    // Parsing is done outside the lock, and a failed call or parse has returned by now, so the
    // previous document stays until a complete new one replaces it.
    const QMutexLocker lock(&mutex_);
    document_ = std::move(document);
    return true;
}

QString TZarnTaxAccountHelper::GetAccountValue(const QString& group, const QString& name) const
{
    // The lock lasts until Value returns, because the raw pointer does not keep the document alive
    // if another thread replaces it.
    const QMutexLocker lock(&mutex_);
    return taxdoc::Value(document_.get(), group, name);
}

QString TZarnTaxAccountHelper::importKept(const QStringList& tables, const QString& accountId, bool isNew,
                                          const QString& login, const QString& userType, const QString& password,
                                          const std::function<void()>& before,
                                          const std::function<void(const QString&)>& after, QString* refusal)
{
    std::shared_ptr<const TXmlDDocument> document;
    {
        const QMutexLocker lock(&mutex_);
        // The copied shared pointer keeps this document alive through the import, so the lock need
        // not be held during the database work.
        document = document_;
    }
    if (!document || !services_.Accounts)
        return QStringLiteral("-1");
    TZarnAccountHelper& accounts = *services_.Accounts;
    tabledb::Database& database = accounts.Database();
    // Tells the handlers whether there is a transaction to roll back, as startTransaction itself
    // may throw.
    bool started = false;
    try {
        database.startTransaction(tables);
        started = true;
        // This callback runs inside the transaction, so a user inserted by RegisterTaxUser is
        // rolled back when the import fails afterwards.
        if (before)
            before();
        const QString id = TZarnAccountImporter(accounts).ImportAccount(accountId, password, isNew, *document, login);
        accounts.SetAccountProp(id, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("USER_TYPE"),
                                userType);
        if (after)
            after(id);
        database.commit(true);
        return id;
    } catch (const TAccountRefused& refused) {
        if (started)
            database.rollback();
        if (refusal)
            *refusal = refused.Message();
        return QStringLiteral("-1");
    } catch (...) {
        // Nothing of the attempt stays, and the caller learns it from "-1".
        if (started)
            database.rollback();
        return QStringLiteral("-1");
    }
}

void TZarnTaxAccountHelper::RegisterTaxUser(TZarnUserProfile& profile, const QString& login, QString& accountId,
                                            const QString& userType, const QString& password, QString* refusal)
{
    accountId = QStringLiteral("-1");
    if (!services_.Users)
        return;
    TZarnUserHelper& users = *services_.Users;
    const qint32 previousUserId = profile.userId;
    qint32 newUserId = -1;
    // importKept calls the first callback before the import and the second after it, so newUserId
    // is set by the time the account is linked. Without Accounts it returns before either callback
    // runs.
    accountId = importKept(
        {QStringLiteral("User"), QStringLiteral("Account"), QStringLiteral("AccountProp"), QStringLiteral("UserAccount"),
         QStringLiteral("Form")},
        QString(), true, login, userType, password, [&] { newUserId = users.InsertUser(profile); },
        [&](const QString& id) { services_.Accounts->LinkUserAccount(newUserId, id); }, refusal);
    // A rollback removes the inserted user, so on failure the profile gets its earlier id back.
    profile.userId = accountId == QLatin1String("-1") ? previousUserId : newUserId;
}

void TZarnTaxAccountHelper::UpdateAccount(const QString& accountId, const QString& login, QString& newAccountId,
                                          const QString& userType, const QString& password)
{
    newAccountId = importKept({QStringLiteral("Account"), QStringLiteral("AccountProp")}, accountId, false, login,
                              userType, password, {}, {});
}
