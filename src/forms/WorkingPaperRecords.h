#pragma once

#include <QDateTime>
#include <QString>
#include <array>

// Rows of the working-paper tables as the savers take them. Field names are
// the column names.

// A ledger set of an account and fiscal year (t_Account_ZT).
struct TAccountSetRow {
    QString AccountID;
    QString ContentID;
    QString ZTID;
    QString ZTName;
    QString CompanyName;
    QString FiscalYear;
    QString Vacation;
    std::array<qint32, 7> KMLength{};  // KM1Length ... KM7Length
};

// An account code of an account (t_Account_KM).
struct TAccountCodeRow {
    QString AccountID;
    QString ContentID;
    QString KMDM;
    QString KMMC;
    qint32 JDFX = 0;
    QString CurrencyDM;
    QString UnitName;
    bool Custom = false;
    bool Provider = false;
    bool Dept = false;
    bool Person = false;
    bool ItemName = false;
    QString KMLB;
    QString KMSX;
    QString BZKMDM;
    QString KJZDDM;
};

// A cell's fetch rule (t_KMBalanceList_Rule and, with FiscalYear 0 and no
// account, the standard rules of t_KMBalanceList_Rule_BZ).
struct TBalanceRuleRow {
    QString RuleID;
    qint32 FormType = 0;
    qint32 FiscalYear = 0;
    qint32 SheetIndex = 0;
    qint32 CellType = 0;
    QString CellXY;
    QString KeyWords;
    QString eWordsList;
    QString RuleSets;
    QString CanGetData;
    QString Remark;
    QDateTime EditDatetime;
    QString AccountID;
};

// One recorded state of a rule (t_KMBalanceList_Rule_History).
struct TBalanceRuleHistoryRow {
    QString RuleID;
    qint32 XH = 0;
    qint32 CellType = 0;
    QString KeyWords;
    QString eWordsList;
    QString RuleSets;
    QString CanGetData;
    QString Remark;
    double TotalValue = 0;
    QDateTime EditDatetime;
};

// The eight amounts of a balance line, in column order: opening, accumulated
// and closing debit and credit, system and actual amount.
struct TBalanceAmounts {
    double QCJF = 0;
    double QCDF = 0;
    double LJJF = 0;
    double LJDF = 0;
    double QMJF = 0;
    double QMDF = 0;
    double XTJE = 0;
    double SJJE = 0;
};

// A line of the yearly balance list (t_KMBalanceList).
struct TBalanceListRow {
    QString ACCOUNTID;
    qint32 FiscalYear = 0;
    QString KMDM;
    QString PKMDM;
    TBalanceAmounts Amounts;
};

// A balance line that a rule's recorded state used (t_KMBalanceList_History).
struct TBalanceListHistoryRow {
    QString RuleID;
    qint32 XH = 0;
    QString KMDM;
    QString PKMDM;
    TBalanceAmounts Amounts;
    QDateTime EditDateTime;
};
