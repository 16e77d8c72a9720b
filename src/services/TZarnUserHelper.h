#pragma once

#include "TZarnUserProfile.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TUserDM;
class TZarnAccountHelper;
class TZarnGlobals;
class TZarnSytemConfig;

// The local users: logon check, passwords, the user rows, the current user's
// profile and the validation of user fields. Validation and old-password
// failures leave their text in LastError(); database errors pass to the
// caller.
class TZarnUserHelper {
public:
    TZarnUserHelper(TUserDM& dm, TZarnGlobals& globals, TZarnSytemConfig* config, TZarnAccountHelper* accounts);
    ~TZarnUserHelper();

    // Installs this helper as the reader of "<UI:column>" placeholders.
    void InstallUserFieldReader(TZarnSytemConfig& config);

    // The form tables live above this library; whoever owns them installs the
    // removal of an account's forms here before accounts are deleted.
    using AccountFormsRemover = std::function<void(const QString& accountId)>;
    void SetAccountFormsRemover(AccountFormsRemover remover) { formsRemover_ = std::move(remover); }
    // The same removal in two halves, for callers that delete inside a
    // transaction of their own: the form rows go with the transaction and
    // the returned files are deleted only after it committed, so a rollback
    // still finds them.
    using AccountFormRowsRemover = std::function<QStringList(const QString& accountId)>;
    void SetAccountFormRowsRemover(AccountFormRowsRemover remover) { formRowsRemover_ = std::move(remover); }
    // Deletes the account's form rows and returns their files;
    // std::logic_error when no removal is installed.
    QStringList RemoveAccountFormRows(const QString& accountId);
    // Deletes the files RemoveAccountFormRows returned.
    static void RemoveFormFiles(const QStringList& files);

    const QString& LastError() const { return lastError_; }

    bool LogonCheck(const QString& loginName, const QString& password, int loginType, bool alreadyEncoded,
                    qint32& userId);
    // Only the current stored form matches: a user still holding the legacy
    // form logs on once and is then rewritten.
    bool CheckOldPassword(qint32 userId, const QString& password);
    void ChangePassword(qint32 userId, const QString& password, bool alreadyEncoded);
    // Returns the new user's id; a user after the first gets a copy of user
    // 1's configuration rows.
    qint32 InsertUser(const TZarnUserProfile& profile);
    void UpdateUser(qint32 userId, const TZarnUserProfile& profile);
    std::unique_ptr<TZarnUserProfile> GetUserProfile(qint32 userId);
    std::unique_ptr<TZarnUserProfile> GetUserProfileByLoginName(const QString& loginName, int loginType);
    std::unique_ptr<TZarnUserProfile> GetNewestUserProfile();
    qint32 GetMaxUserID();
    bool IsSupervisor(qint32 userId);
    // See TUserDM.
    QString ServiceRefusal(qint32 userId);
    void SetServiceRefusal(qint32 userId, const QString& message);
    QString GetUserDisplayName(qint32 userId);
    QString GetUserField(qint32 userId, const QString& column);

    // The current user's profile, owned by the helper; null when nobody is
    // logged in. Reloaded when the current user changed since the last call.
    // The update client reads it from its worker: the cache is locked, and a
    // caller on another thread copies the profile at once.
    const TZarnUserProfile* GetCurrentUserProfile();
    void SetCurrentUserProfile(std::unique_ptr<TZarnUserProfile> profile);

    // Deletes every taxpayer account linked to the user with its forms and
    // link; the user row stays.
    void DeleteUserAccounts(qint32 userId, bool inTransaction);

    bool ValidateName(const QString& name);
    bool ValidateEmail(const QString& address);
    bool ValidateMobile(const QString& number);
    bool ValidatePassword(const QString& password, const QString& confirmation);

private:
    bool fail(const char* message);

    TUserDM& dm_;
    TZarnGlobals& globals_;
    TZarnSytemConfig* config_;
    TZarnAccountHelper* accounts_;
    AccountFormsRemover formsRemover_;
    AccountFormRowsRemover formRowsRemover_;
    QString lastError_;
    QMutex currentMutex_;
    std::unique_ptr<TZarnUserProfile> current_;
};
