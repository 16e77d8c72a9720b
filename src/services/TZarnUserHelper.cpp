/*
 * Gives callers one place for user data: most methods pass straight to TUserDM, and a few add
 * rules or state of their own. The checks that return bool through fail() leave their text in
 * lastError_. GetCurrentUserProfile serves a cached profile that follows globals_.CurrentUserId,
 * with a mutex around the cache. Deleting accounts or their form rows needs the matching remover
 * installed beforehand, otherwise std::logic_error is thrown.
 */
#include "TZarnUserHelper.h"

#include "TUserDM.h"
#include "TZarnAccountHelper.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"

#include <QFile>
#include <QRegularExpression>
#include <stdexcept>

namespace {

// Text made only of whitespace counts as blank, so spaces do not satisfy a required field.
bool blank(const QString& text)
{
    return text.trimmed().isEmpty();
}

} // namespace

TZarnUserHelper::TZarnUserHelper(TUserDM& dm, TZarnGlobals& globals, TZarnSytemConfig* config,
                                 TZarnAccountHelper* accounts)
    : dm_(dm), globals_(globals), config_(config), accounts_(accounts)
{
}

TZarnUserHelper::~TZarnUserHelper() = default;

void TZarnUserHelper::InstallUserFieldReader(TZarnSytemConfig& config)
{
    // The lambda reads CurrentUserId at each call, so a change of user takes effect without
    // installing the reader again. It captures this helper, which must therefore live as long as
    // the configuration may call the reader.
    config.SetUserFieldReader([this](const QString& column) { return GetUserField(globals_.CurrentUserId, column); });
}

bool TZarnUserHelper::fail(const char* message)
{
    // Returns false in each case, so a check can record its text and fail in one statement. A
    // later success does not clear the text, so it is meaningful only right after a false result.
    lastError_ = QString::fromUtf8(message);
    return false;
}

bool TZarnUserHelper::LogonCheck(const QString& loginName, const QString& password, int loginType,
                                 bool alreadyEncoded, qint32& userId)
{
    return dm_.LogonCheck(loginName, password, loginType, alreadyEncoded, userId);
}

bool TZarnUserHelper::CheckOldPassword(qint32 userId, const QString& password)
{
    // The typed password is encrypted first, because the comparison is made against the stored
    // form.
    if (TUserDM::EncryptPassword(password) == dm_.CheckPassword(userId))
        return true;
    return fail("旧密码不正确，密码未修改。");
}

void TZarnUserHelper::ChangePassword(qint32 userId, const QString& password, bool alreadyEncoded)
{
    dm_.ChangePassword(userId, password, alreadyEncoded);
}

qint32 TZarnUserHelper::InsertUser(const TZarnUserProfile& profile)
{
    const qint32 id = dm_.InsertUser(profile);
    // User 1 is the source of the copied rows and so gets no copy. Without a configuration object
    // the user is still created, just without the rows.
    if (id > 1 && config_)
        config_->CopyUserConfig(id);
    return id;
}

void TZarnUserHelper::UpdateUser(qint32 userId, const TZarnUserProfile& profile)
{
    dm_.UpdateUser(userId, profile);
}

std::unique_ptr<TZarnUserProfile> TZarnUserHelper::GetUserProfile(qint32 userId)
{
    return dm_.GetUserProfile(userId);
}

std::unique_ptr<TZarnUserProfile> TZarnUserHelper::GetUserProfileByLoginName(const QString& loginName,
                                                                             int loginType)
{
    return dm_.GetUserProfileByLoginName(loginName, loginType);
}

std::unique_ptr<TZarnUserProfile> TZarnUserHelper::GetNewestUserProfile()
{
    const qint32 id = dm_.GetMaxUserID();
    // The highest id stands for the newest user. A negative id means there is none, and the result
    // is null.
    return id < 0 ? nullptr : dm_.GetUserProfile(id);
}

qint32 TZarnUserHelper::GetMaxUserID()
{
    return dm_.GetMaxUserID();
}

QString TZarnUserHelper::ServiceRefusal(qint32 userId)
{
    return dm_.ServiceRefusal(userId);
}

void TZarnUserHelper::SetServiceRefusal(qint32 userId, const QString& message)
{
    dm_.SetServiceRefusal(userId, message);
}

bool TZarnUserHelper::IsSupervisor(qint32 userId)
{
    return dm_.IsSupervisor(userId);
}

QString TZarnUserHelper::GetUserDisplayName(qint32 userId)
{
    const auto profile = dm_.GetUserProfile(userId);
    return profile ? profile->name : QString();
}

QString TZarnUserHelper::GetUserField(qint32 userId, const QString& column)
{
    return dm_.GetUserField(userId, column);
}

const TZarnUserProfile* TZarnUserHelper::GetCurrentUserProfile()
{
    // The id is read once, so the check, the comparison and the load below all work with the same
    // user.
    const qint32 id = globals_.CurrentUserId;
    if (id <= 0)
        return nullptr;
    QMutexLocker lock(&currentMutex_);
    // The cache holds one user: when CurrentUserId goes from 3 to 5, the cached id 3 no longer
    // matches and user 5 is loaded. A load that yields null is tried again on the next call.
    // Replacing the profile destroys the former object, so a pointer from an earlier call must not
    // be kept.
    if (!current_ || current_->userId != id)
        current_ = dm_.GetUserProfile(id);
    return current_.get();
}

void TZarnUserHelper::SetCurrentUserProfile(std::unique_ptr<TZarnUserProfile> profile)
{
    QMutexLocker lock(&currentMutex_);
    // Passing null empties the cache, which makes the next GetCurrentUserProfile load the row
    // again, for instance after it was changed.
    current_ = std::move(profile);
}

void TZarnUserHelper::DeleteUserAccounts(qint32 userId, bool inTransaction)
{
    // Both parts are checked before the loop, so a missing one is reported before anything has
    // been deleted.
    if (!accounts_ || !formsRemover_)
        throw std::logic_error("TZarnUserHelper::DeleteUserAccounts: accounts or form removal not installed");
    for (const QString& accountId : accounts_->GetLinkedAccountIDs(userId)) {
        // Each account goes completely, with its link and forms, before the next one starts. An
        // exception leaves the accounts after it untouched.
        accounts_->DeleteAccount(accountId, inTransaction);
        accounts_->UnlinkUserAccount(userId, accountId);
        formsRemover_(accountId);
    }
}

QStringList TZarnUserHelper::RemoveAccountFormRows(const QString& accountId)
{
    if (!formRowsRemover_)
        throw std::logic_error("TZarnUserHelper::RemoveAccountFormRows: form removal not installed");
    return formRowsRemover_(accountId);
}

void TZarnUserHelper::RemoveFormFiles(const QStringList& files)
{
    // The result of each removal is ignored, so a file that is already gone does not keep the
    // others from being deleted.
    for (const QString& file : files)
        QFile::remove(file);
}

bool TZarnUserHelper::ValidateName(const QString& name)
{
    return blank(name) ? fail("姓名不能为空。") : true;
}

bool TZarnUserHelper::ValidateEmail(const QString& address)
{
    // PCRE's \w without Unicode properties: ASCII letters, digits and "_".
    static const QRegularExpression pattern(
        QStringLiteral("^([\\w\\-\\.]+)@(([\\w\\-]+\\.)+)([a-zA-Z]{2,4})$"));
    if (blank(address))
        return fail("电子邮箱地址不能为空。");
    // The last part of the domain must have 2 to 4 letters: an ending of "com" passes, "museum"
    // does not. The text is matched untrimmed, so a leading space fails too.
    if (!pattern.match(address).hasMatch())
        return fail("电子邮箱地址格式错误。");
    return true;
}

bool TZarnUserHelper::ValidateMobile(const QString& number)
{
    if (blank(number))
        return fail("手机号码不能为空。");
    // The length alone decides: 10 characters are too few, 12 too many, and exactly 11 pass.
    if (number.size() <= 10)
        return fail("手机号码不足11位。");
    if (number.size() >= 12)
        return fail("手机号码超出11位。");
    return true;
}

bool TZarnUserHelper::ValidatePassword(const QString& password, const QString& confirmation)
{
    // Blank input is tested before the comparison, so an empty confirmation is reported as an
    // empty password and not as a mismatch.
    if (blank(password) || blank(confirmation))
        return fail("密码不能为空。");
    if (password != confirmation)
        return fail("两次输入的密码不符，请确认后重新输入。");
    // Together with the next check this admits 6 to 15 characters.
    if (password.size() <= 5)
        return fail("密码长度不足6位，请选择更长的密码。");
    if (password.size() >= 16)
        return fail("密码长度不能超过15位，请选择稍短的密码。");
    return true;
}
