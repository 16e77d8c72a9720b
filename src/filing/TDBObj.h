#pragma once

#include <QDateTime>
#include <QString>

// One item of a working-paper package: a taxpayer account, a form with its
// rules, histories and edit log, an account set (one fiscal year of imported
// bookkeeping data) or the standard fetch-rule table.
struct TDBObj {
    static inline const QString kAccount = QStringLiteral("Account");
    static inline const QString kForm = QStringLiteral("Form");
    static inline const QString kAccountSet = QStringLiteral("AccountZT");
    static inline const QString kStandardRules = QStringLiteral("RuleBZ");

    QString Kind;
    QString AccountID;
    QString Key;
    QString TaxPayerID;
    QString FormID;
    QString FormType;
    QDateTime BizDateBegin;
    QDateTime BizDateEnd;
    QString FileName;
    QString WhoWrite;
    QString WriteTime;
    QString IfLock;
    QString ZTName;
    QString FiscalYear;

    // The keys as the package names them.
    static QString AccountKey(const QString& taxpayerId, const QString& fullName);
    static QString FormKey(const QString& taxpayerId, const QString& typeDescription, const QDateTime& begin,
                           const QDateTime& end);
    static QString AccountSetKey(const QString& taxpayerId, const QString& setName, const QString& fiscalYear);
    static QString StandardRulesKey();

    // The item's pack file name: "A-", "F-" or "T-" and the key, or
    // "B-系统标准规则.zip". Characters a file name cannot hold are replaced.
    QString PackName() const;
};

// Date-time text as the package writes it: "yyyy-MM-dd", with " HH:mm:ss"
// when the time is not midnight.
QString PackageDateText(const QDateTime& value);
// Reads that text back (and "yyyy-MM-ddTHH:mm:ss"); invalid otherwise.
QDateTime ReadPackageDate(const QString& text);
