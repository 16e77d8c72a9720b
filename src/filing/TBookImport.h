#pragma once

#include "TZarnException.h"
#include "ZarnSecrets.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <vector>

class TZarnDM_Exp;
class TZarnGlobals;

// A package refused for what it holds; the message says what, for the user.
class TBookImportRefused : public TZarnException {
public:
    using TZarnException::TZarnException;
};

// One account of a balance table: its code, name and the six amounts
// (opening, year-to-date and closing, debit then credit); an empty cell is
// an invalid QVariant.
struct BalanceTableRow {
    QString kmdm;
    QString kmmc;
    QVariant amounts[6];
};

// Brings a company's books into the current account: an enterprise data
// package or a balance table into a year folder, and removes an account set.
// Each import is all or nothing: the new year folder is built beside the old
// one and renamed into place, and the local rows change in one transaction
// committed with it, so a failure leaves both as they were. Once a year's
// books changed, the exchange data module's Books() says so.
class TBookImport {
public:
    static constexpr const char* kFromList = "FromList";

    TBookImport(TZarnDM_Exp& exp, const TZarnGlobals& globals, const ZarnSecrets& secrets);

    // What an import is refused with while an editor holds a return of the
    // current account ("您已经打开报表，请先关闭报表再进行导入操作"): the return
    // would keep figures taken from the books replaced under it. Empty when
    // no return of the account is open, in any window.
    QString OpenReturnRefusal() const;

    // data/temp: where a package is unpacked between its preview and import.
    QString ExtractFolder() const;

    // Unpacks the package and returns its latest account set (the row of
    // t_Account_ZT with the highest FiscalYear). TZarnException with
    // "读取导入文件数据出错" when it cannot be read or holds no account set,
    // the disk's cause after it when the disk failed.
    QVariantMap LoadPackage(const QString& packagePath);
    // The names of the current account's sets of the year that already exist.
    QStringList ExistingSetNames(const QString& fiscalYear);
    // Imports the unpacked package's latest account set into its year folder
    // and returns what in it does not agree (vouchers whose sides differ,
    // dates that are no date or lie outside the year, voucher totals that
    // differ from the balance table), for the user to read. Refuses while a
    // return of the account is open (OpenReturnRefusal), and a package holding a figure of more than 15 digits (TBookImportRefused,
    // naming them) before anything is written. TZarnException with
    // "导入不成功, 可能是文件格式有误" on any other failure, or "导入不成功："
    // and the disk's cause when the disk failed.
    QStringList ImportPackage();
    // Removes the unpacked package.
    void ClearExtractFolder();

    // Checks the layout of a balance table's first worksheet and reads its
    // accounts. TZarnException with the Part's texts: "【A1】单元格必须是
    // 【科目代码】", "【B1】单元格必须是【科目名称】", "没有可导入的数据",
    // "导入过程出现错误, 请检查后重新导入!" for an amount that is no number,
    // or the cell and figure of an amount of more than 15 digits.
    static std::vector<BalanceTableRow> ReadBalanceTable(const std::vector<std::vector<QVariant>>& cells);
    // The shortest code: the first-level code length of the table.
    static int FirstLevelLength(const std::vector<BalanceTableRow>& rows);
    // Replaces the current account's set of the year with the balance table.
    // Gives the number of rows imported. Refuses while a return of the
    // account is open (TBookImportRefused with OpenReturnRefusal).
    int ImportBalanceTable(const std::vector<BalanceTableRow>& rows, const QString& fiscalYear);
    // The current account has first-level accounts (codes of `length`) that
    // no standard account is matched to yet.
    bool NeedsMatching(int length);

    // Deletes the current account's set of the year: its set row, balance
    // rows and year folder; the chart of accounts stays.
    void DeleteAccountSet(const QString& fiscalYear);

private:
    QString YearFolderOf(const QString& fiscalYear) const;
    void RefuseWhileReturnOpen() const;

    TZarnDM_Exp& exp_;
    const TZarnGlobals& globals_;
    ZarnSecrets secrets_;
};
