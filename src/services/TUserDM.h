#pragma once

#include "TCustomDM.h"
#include "TZarnUserProfile.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <vector>

// The statements on table User of the main database. Database errors pass to
// the caller; every statement is closed on every path (they live on the stack).
class TUserDM : public TCustomDM {
public:
    // `legacyKey`: the 8-byte DES key of the legacy stored password form.
    TUserDM(tabledb::Database& database, const QByteArray& legacyKey);

    // The column that holds the login name of a login type (0 service number,
    // 1 e-mail, 2 mobile, 3 taxpayer id); empty for any other type. Statements
    // that pick their column by login type take it only from here.
    static QString LoginColumn(int loginType);

    // The current stored form: MD5 of the password's GBK bytes, 32 upper-case
    // hexadecimal digits.
    static QString EncryptPassword(const QString& password);
    // The legacy stored form: padded Base64 of the DES stream form of the
    // password's GBK bytes.
    QString EncryptPasswordLegacy(const QString& password) const;

    // True with the user's id when a user of that login name has that
    // password. A match of the legacy stored form rewrites the row's password
    // to the current form, so the reversible form does not stay on disk.
    bool LogonCheck(const QString& loginName, const QString& password, int loginType, bool alreadyEncoded,
                    qint32& userId);
    // The stored password of the user; empty when there is no such user.
    QString CheckPassword(qint32 userId);
    void ChangePassword(qint32 userId, const QString& password, bool alreadyEncoded);
    // Returns MAX(ID) after the insert.
    qint32 InsertUser(const TZarnUserProfile& profile);
    void UpdateUser(qint32 userId, const TZarnUserProfile& profile);
    std::unique_ptr<TZarnUserProfile> GetUserProfile(qint32 userId);
    std::unique_ptr<TZarnUserProfile> GetUserProfileByLoginName(const QString& loginName, int loginType);
    static TZarnUserProfile ReadUserProfile(const QVariantMap& row);
    // -1 for an empty table.
    qint32 GetMaxUserID();
    bool IsSupervisor(qint32 userId);
    // The service's last refusal of the user's online login (its message, for
    // instance "该用户已被停用"), kept until an online login succeeds; empty
    // when there is none. An empty text clears it.
    QString ServiceRefusal(qint32 userId);
    void SetServiceRefusal(qint32 userId, const QString& message);
    // The text of a column of the user's row; empty when the user or the
    // column does not exist. The column name never reaches the SQL text.
    QString GetUserField(qint32 userId, const QString& column);
    // Every row, for the edit log's lookup of user names.
    std::vector<QVariantMap> UserinfoLK();

private:
    QVariantMap userRow(qint32 userId);

    QByteArray legacyKey_;
};
