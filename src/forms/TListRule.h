#pragma once

#include <QDateTime>
#include <QString>
#include <map>

// One yearly balance line of an account: opening (QC), accumulated (LJ) and
// closing (QM) debit (JF) and credit (DF), the system amount and the actual
// amount the user may change.
struct TKMBalanceList {
    QString AccountID;
    int FiscalYear = 0;
    QString KMDM;
    QString KMMC;
    QString PKMDM;
    double QCJF = 0;
    double QCDF = 0;
    double LJJF = 0;
    double LJDF = 0;
    double QMJF = 0;
    double QMDF = 0;
    double XTJE = 0;
    double SJJE = 0;
};

// The fetch rule of one form cell (CellType 1: the cell receives the sum) or
// of a block starting at it (CellType 2: one row per account).
struct TListRule {
    QString RuleID;
    QString AccountID;
    int FiscalYear = 0;
    int FormType = 0;
    int SheetIndex = 0;
    QString CellXY;
    int CellType = 1;
    QString KeyWords;
    QString eWordsList;
    QString RuleSets;
    QString Remark;
    QString CanGetData;
    QDateTime EditDatetime;
    // The balance lines the rule used, by account code.
    std::map<QString, TKMBalanceList> Lines;
    QString TotalValue;
    bool SaveAsStandard = false;
    int XH = 0;
};
