/*
 * Checks that a year's books, taken from a password-protected package or an Excel balance table,
 * reach both the local database and that year's folder, and that a refused or failed import
 * changes neither. A package takes two calls, LoadPackage to unpack and preview it and then
 * ImportPackage to write it; a workbook is first read into rows and then imported under a given
 * year. A typical failure test imports something good, takes a snapshot of the local rows,
 * provokes the error and compares again. The disk tests put a small, nearly full disk under the
 * folders being written.
 */
#include "BookImportFixture.h"

#include "BalanceWorkbook.h"
#include "BookPackageCheck.h"
#include "EnterprisePackage.h"
#include "TBookImport.h"
#include "TZarnException.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "ZarnSecrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include "QtPrinters.h"
#include "SmallDisk.h"

#include <functional>
#include <sys/mount.h>
#include <gtest/gtest.h>

namespace {

const QString kSet2008 =
    QStringLiteral("insert into t_Account_ZT values('C1','01','主帐套','测试企业',2008,'工业',4,2,2,0,0,0,0);\n");
const QString kChart = QStringLiteral(
    "insert into t_Account_KM(ContentID,KMDM,KMMC) values('C1','1001','现金'),('C1','100101','人民币'),"
    "('C1','1002','银行存款');\n");
// 1002 closes the year at -50, a credit balance. The only movement in FDebit and FCredit is the
// 100 debited to 1001 in period 1, and the tests that compare vouchers with balances count on
// that.
const QString kBalances = QStringLiteral(
    "insert into t_YearBalance_Init(KMDM,FPeriod,FDebit,FCredit,FYtdDebit,FYtdCredit,FEndBal) values"
    "('1001',1,100,0,100,0,100),('1001',12,0,0,500,300,300),('1002',1,0,0,0,0,0),('1002',12,0,0,0,50,-50);\n");
const QString kGoodPackage = kSet2008 + kChart + kBalances;

// Runs the work and turns its TZarnException into text that a test can compare. Work that throws
// nothing gives a marker that matches no expected message, so a missing error fails the
// comparison; an exception of another type passes through and fails the test by itself.
QString message(const std::function<void()>& work)
{
    try {
        work();
    } catch (const TZarnException& error) {
        return error.Message();
    }
    return QStringLiteral("<no error>");
}

class PackageImportTest : public BookImportFixture {
protected:
    void importPackage(const QString& path)
    {
        import->LoadPackage(path);
        import->ImportPackage();
    }
    // The chart of kAccount as code, name and standard code. Codes sort as text, so 100101 comes
    // between 1001 and 1002, and an account without a standard code ends in a bare bar.
    QStringList localChart()
    {
        QStringList rows;
        tabledb::Query q(dm->Database(), QStringLiteral("select KMDM, KMMC, ifnull(BZKMDM, '') from t_Account_KM "
                                                        "where AccountID = :a order by KMDM"));
        q.bind(QStringLiteral("a"), kAccount);
        while (q.next())
            rows << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|') +
                        q.value(2).toString();
        return rows;
    }
    // A snapshot with the chart first, then the sets, then the yearly balances;
    // BuildsTheYearsBalanceList cuts it by position and relies on this order. Year folders are not
    // in it, so a test that cares for them must compare them separately.
    QStringList localState()
    {
        QStringList state = localChart();
        tabledb::Query sets(dm->Database(), QStringLiteral("select FiscalYear, ZTName from t_Account_ZT order by 1"));
        while (sets.next())
            state << sets.value(0).toString() + QLatin1Char('|') + sets.value(1).toString();
        tabledb::Query balances(dm->Database(), QStringLiteral("select FiscalYear, KMDM, QCJF, QCDF, LJJF, LJDF, QMJF, "
                                                               "QMDF from t_KMBalanceList order by 1, 2"));
        while (balances.next()) {
            QStringList cells;
            for (int i = 0; i < 8; ++i)
                cells << balances.value(i).toString();
            state << cells.join(QLatin1Char('|'));
        }
        return state;
    }
    // With the disk left almost full, `work` names the disk's cause after
    // `said`, and the local rows stay as they were.
    void expectTheDiskNamed(SmallDisk& disk, const std::function<void()>& work, const QString& said)
    {
        const QStringList before = localState();
        {
            auto full = disk.LeaveRoom(4096);
            // On a tmpfs the expected cause is a full disk; without one it is a file too large, so
            // the text depends on the kind of disk SmallDisk got.
            EXPECT_EQ(message(work), said + QStringLiteral("：") +
                                         (disk.IsTmpfs() ? QStringLiteral("磁盘已满") : QStringLiteral("文件过大")));
        }
        EXPECT_EQ(localState(), before);
    }
    // Entries beside the year folders (staging or set-aside folders included).
    QStringList accountFolderEntries()
    {
        return QDir(QFileInfo(yearFolder(2008)).absolutePath())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST_F(PackageImportTest, PreviewsAndImportsOnlyTheLatestYear)
{
    // The 2007 row goes in after the 2008 one, so an import that simply took the last set would
    // show 2007. The older year must reach neither the local sets nor a folder, and no working
    // folder may remain beside 2008.
    const QString path = makePackage(
        QStringLiteral("two"), kGoodPackage + QStringLiteral("insert into t_Account_ZT values('C0','01','旧帐套',"
                                                             "'测试企业',2007,'工业',4,2,2,0,0,0,0);"));
    const QVariantMap preview = import->LoadPackage(path);
    EXPECT_EQ(preview.value(QStringLiteral("FiscalYear")).toInt(), 2008);
    EXPECT_EQ(preview.value(QStringLiteral("ZTName")).toString(), QStringLiteral("主帐套"));
    import->ImportPackage();
    EXPECT_EQ(localValue(QStringLiteral("select group_concat(FiscalYear) from t_Account_ZT")).toString(),
              QStringLiteral("2008"));
    EXPECT_TRUE(QFileInfo(yearFolder(2008)).isDir());
    EXPECT_FALSE(QFileInfo::exists(yearFolder(2007)));
    EXPECT_EQ(accountFolderEntries(), QStringList{QStringLiteral("2008")});
}

TEST_F(PackageImportTest, SecondImportFindsTheExistingSetAndKeepsOneRow)
{
    const QString path = makePackage(QStringLiteral("same"), kGoodPackage);
    EXPECT_TRUE(import->ExistingSetNames(QStringLiteral("2008")).isEmpty());
    importPackage(path);
    EXPECT_EQ(import->ExistingSetNames(QStringLiteral("2008")), QStringList{QStringLiteral("主帐套")});
    importPackage(path);
    EXPECT_EQ(localValue(QStringLiteral("select count(*) from t_Account_ZT")).toInt(), 1);
    EXPECT_EQ(localValue(QStringLiteral("select count(*) from t_Account_KM")).toInt(), 3);
}

TEST_F(PackageImportTest, RenamesAndAddsLocalAccountsButDeletesNone)
{
    // 1001 is in the package under another name and already has its standard code; 9999 is known
    // only locally. The import has to take over the name, keep the match and leave 9999 alone, so
    // all three rules show in one chart.
    addLocalAccount(QStringLiteral("1001"), QStringLiteral("库存现金"), QStringLiteral("1001"), QStringLiteral("01"));
    addLocalAccount(QStringLiteral("9999"), QStringLiteral("本地科目"), QString(), QString());
    importPackage(makePackage(QStringLiteral("rename"), kGoodPackage));
    EXPECT_EQ(localChart(), (QStringList{QStringLiteral("1001|现金|1001"), QStringLiteral("100101|人民币|"),
                                         QStringLiteral("1002|银行存款|"), QStringLiteral("9999|本地科目|")}));
    // The package's chart takes the standard code already matched locally.
    EXPECT_EQ(folderRows(2008, QStringLiteral("select KMDM, BZKMDM, KJZDDM from t_Account_KM where KMDM = '1001'")),
              QStringList{QStringLiteral("1001|1001|01")});
}

TEST_F(PackageImportTest, TablesThePackageLacksStayInTheYearFolder)
{
    // The old folder holds one row in a table the package brings and one in a table it lacks.
    // Account 5555 has to vanish because t_Account_KM is replaced as a whole, while the old
    // voucher stays because t_Account_PZ is not in the package.
    tabledb::Database& old = makeYearFolder(2008);
    addChartAccount(old, QStringLiteral("5555"), QStringLiteral("旧科目"));
    tabledb::Query(old, QStringLiteral("insert into t_Account_PZ(KMDM, digest) values('1001', '旧凭证')")).exec();
    folders.clear();
    PackageOptions options;
    options.tables = QStringLiteral("t_Account_ZT,t_Account_KM,t_YearBalance_Init");
    importPackage(makePackage(QStringLiteral("partial"), kGoodPackage, options));
    EXPECT_EQ(folderRows(2008, QStringLiteral("select digest from t_Account_PZ")), QStringList{QStringLiteral("旧凭证")});
    EXPECT_EQ(folderRows(2008, QStringLiteral("select KMDM from t_Account_KM order by KMDM")),
              (QStringList{QStringLiteral("1001"), QStringLiteral("100101"), QStringLiteral("1002")}));
}

TEST_F(PackageImportTest, BuildsTheYearsBalanceList)
{
    importPackage(makePackage(QStringLiteral("balances"), kGoodPackage));
    // The first four entries are three chart rows and one set row, hence mid(4). 1001 goes from
    // 100 through 500 debit and 300 credit to 300; the closing -50 of 1002 becomes 50 in the
    // credit column. Zero figures come out empty here, not as 0.
    EXPECT_EQ(localState().mid(4), (QStringList{QStringLiteral("2008|1001|100||500|300|300|"),
                                                QStringLiteral("2008|1002||||50||50")}));
}

// One way to spoil a package. An empty zipPassword means the table password, and garbage damages
// the finished zip file. withSet may be true only where tables names t_Account_ZT, because the
// insert would otherwise have no table to go to.
struct BadPackage {
    const char* name;
    bool withSet;  // the package's t_Account_ZT holds a row
    const char* tables;
    const char* member;
    const char* zipPassword;
    bool garbage;
};

// The first two cannot be unpacked, the next two unpack but hold no account set, and the last two
// keep the database under a path or name other than tables.db.
const BadPackage kBadPackages[] = {
    {"wrong_password", true, "t_Account_ZT,t_Account_KM", "tables.db", "NotThePassword", false},
    {"damaged_zip", true, "t_Account_ZT,t_Account_KM", "tables.db", "", true},
    {"no_account_set_table", false, "t_Account_KM", "tables.db", "", false},
    {"empty_account_set", false, "t_Account_ZT,t_Account_KM", "tables.db", "", false},
    {"database_in_a_folder", true, "t_Account_ZT,t_Account_KM", "data/tables.db", "", false},
    {"other_name_only", true, "t_Account_ZT,t_Account_KM", "t_Account_ZT.dat", "", false},
};

class BadPackageTest : public PackageImportTest, public ::testing::WithParamInterface<BadPackage> {};

TEST_P(BadPackageTest, IsRefusedAndChangesNothing)
{
    const BadPackage& c = GetParam();
    importPackage(makePackage(QStringLiteral("good"), kGoodPackage));
    const QStringList before = localState();
    const QStringList folderBefore = folderRows(2008, QStringLiteral("select KMDM, KMMC from t_Account_KM"));

    PackageOptions options;
    options.tables = QLatin1String(c.tables);
    options.member = QLatin1String(c.member);
    options.zipPassword = QLatin1String(c.zipPassword);
    const QString path = makePackage(QStringLiteral("bad"), c.withSet ? kSet2008 : QString(), options);
    if (c.garbage) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Every seventh byte from offset 40 on is changed and the last 30 are left alone, so the
        // zip's first header fields and its 22-byte end record survive and the damage falls on
        // what lies between.
        for (qsizetype i = 40; i < bytes.size() - 30; i += 7)
            bytes[i] = char(bytes[i] ^ 0x5A);
        file.seek(0);
        file.write(bytes);
    }
    // Ten characters are exactly this common opening; the cause that may follow it is not
    // compared.
    EXPECT_EQ(message([&] { import->LoadPackage(path); }).left(10), QStringLiteral("读取导入文件数据出错"));
    // Nothing is unpacked from a package that cannot be read.
    if (c.withSet) {
        // The two cases without a set row are left out of this check: their zip is sound, and only
        // the database inside shows what is missing.
        EXPECT_FALSE(QFileInfo::exists(tabledb::Database::filePathIn(import->ExtractFolder())));
    }
    EXPECT_EQ(localState(), before);
    EXPECT_EQ(folderRows(2008, QStringLiteral("select KMDM, KMMC from t_Account_KM")), folderBefore);
}

INSTANTIATE_TEST_SUITE_P(Packages, BadPackageTest, ::testing::ValuesIn(kBadPackages),
                         [](const auto& info) { return std::string(info.param.name); });

// A package holding a figure of more digits than a figure keeps is refused
// with the figures named, before anything is written.
TEST_F(PackageImportTest, FiguresOverFifteenDigitsRefuseThePackage)
{
    importPackage(makePackage(QStringLiteral("good"), kGoodPackage));
    const QStringList before = localState();
    // The balance figure is an SQL number and is read as a double. Doubles of this size lie 2
    // apart, so 12345678901234567.68 becomes 12345678901234568.00, and that is what the message
    // shows. The voucher's amount is given as text, and its expected message stops before the
    // figure.
    const QString path = makePackage(
        QStringLiteral("long"),
        kSet2008 + kChart +
            QStringLiteral("insert into t_YearBalance_Init(KMDM,FPeriod,FDebit,FCredit,FYtdDebit,FYtdCredit,FEndBal) "
                           "values('1001',1,12345678901234567.68,0,0,0,0);\n"
                           "insert into t_Account_PZ(KMDM,pzrq,pztype,pzbh,debitJE,creditJE,AccPeriod) values"
                           "('1001','2008-01-05','记','1','12345678901234567.68',0,1);\n"));
    import->LoadPackage(path);
    // Loading succeeds and only ImportPackage refuses. The test catches TBookImportRefused itself
    // instead of using message(), so an error of another type cannot pass for this refusal, and no
    // error at all reaches ADD_FAILURE.
    try {
        import->ImportPackage();
        ADD_FAILURE() << "the package was taken";
    } catch (const TBookImportRefused& refused) {
        EXPECT_TRUE(refused.Message().startsWith(QStringLiteral("导入不成功，以下金额不能准确保存和申报")));
        EXPECT_TRUE(refused.Message().contains(
            QStringLiteral("余额表科目1001第1期本期借方的金额12345678901234568.00超过15位数字（整数与小数合计）")))
            << refused.Message().toStdString();
        EXPECT_TRUE(refused.Message().contains(QStringLiteral("凭证2008-01-05 记1科目1001借方的金额")))
            << refused.Message().toStdString();
    }
    EXPECT_EQ(localState(), before);
}

// Vouchers whose sides differ, dates that are no date or lie outside the
// year, and voucher totals that differ from the balance table are imported
// as the books are, and named in the result.
TEST_F(PackageImportTest, WhatDoesNotAgreeIsNamedInTheResult)
{
    // In period 12 the debits of 1001 are 100 + 0.1 + 0.2 = 100.30 and the credits of 1002 are 90
    // + 0.3 = 90.30, while kBalances has no movement there. In period 1 the 100 credited to 1002
    // is not in its row, but the 100 debited to 1001 agrees. Had the repeated row with 999
    // counted, 1001 would be named for period 1 too.
    const QString vouchers = QStringLiteral(
        "insert into t_Account_PZ(KMDM,pzrq,pztype,pzbh,debitJE,creditJE,AccPeriod) values"
        // Balanced and agreeing with the balance table's period 1 of 1001.
        "('1001','2008-01-05','记','1',100,0,1),('1002','2008-01-05','记','1',0,100,1),"
        // 100 against 90.
        "('1001','2008-12-05','记','2',100,0,12),('1002','2008-12-05','记','2',0,90,12),"
        // No date, and a date of another year.
        "('1002','2031-13-45','记','3',0,0,12),('1002','2009-01-02','记','4',0,0,12),"
        // Balanced in cents, though 0.1 + 0.2 is not 0.3 to the last bit.
        "('1001','2008-12-06','记','5',0.1,0,12),('1001','2008-12-06','记','5',0.2,0,12),"
        "('1002','2008-12-06','记','5',0,0.3,12);\n"
        // A balance row repeating a code and period: the first one counts,
        // as the balance list reads it.
        "insert into t_YearBalance_Init(KMDM,FPeriod,FDebit,FCredit,FYtdDebit,FYtdCredit,FEndBal) values"
        "('1001',1,999,0,999,0,999);\n");
    const QStringList found = [&] {
        import->LoadPackage(makePackage(QStringLiteral("odd"), kGoodPackage + vouchers));
        return import->ImportPackage();
    }();
    // The whole list is compared, so its order counts: the voucher that does not balance, then the
    // dates, then the accounts by code and period. Voucher 5 must not be among them.
    EXPECT_EQ(found, (QStringList{
                         QStringLiteral("凭证2008-12-05 记2借贷不平：借方合计100.00，贷方合计90.00"),
                         QStringLiteral("凭证日期2009-01-02不在会计年度2008内"),
                         QStringLiteral("凭证日期“2031-13-45”不是有效的日期"),
                         QStringLiteral("科目1001第12期：凭证借方合计100.30，余额表本期借方0.00"),
                         QStringLiteral("科目1002第1期：凭证贷方合计100.00，余额表本期贷方0.00"),
                         QStringLiteral("科目1002第12期：凭证贷方合计90.30，余额表本期贷方0.00"),
                     }));
    // Imported all the same.
    EXPECT_EQ(folderRows(2008, QStringLiteral("select count(*) from t_Account_PZ")), QStringList{QStringLiteral("9")});
    // A package whose books agree says nothing: 1001's movement of the first
    // period has its voucher, posted to its sub-account.
    import->LoadPackage(makePackage(
        QStringLiteral("agreeing"),
        kGoodPackage + QStringLiteral("update t_YearBalance_Init set FCredit = 100 where KMDM = '1002' and FPeriod = 1;\n"
                                      "insert into t_Account_PZ(KMDM,pzrq,pztype,pzbh,debitJE,creditJE,AccPeriod) values"
                                      "('100101','2008-01-05','记','1',100,0,1),('1002','2008-01-05','记','1',0,100,1);\n")));
    // Period 12 of both accounts has year-to-date figures but no movement of its own, so it needs
    // no voucher and raises nothing.
    EXPECT_EQ(import->ImportPackage(), QStringList());
}

// The balance table and the vouchers are held against each other both
// ways: a movement of the balance table must be the sum of the vouchers of
// the account and its sub-accounts (what its detail ledger lists), and each
// voucher's account and period must be taken in by a row of the balance
// table, its own or an account's above it.
TEST_F(PackageImportTest, BalancesAndVouchersAreCheckedBothWays)
{
    struct Case {
        const char* name;
        const char* balances;  // KMDM, FPeriod, FDebit, FCredit
        const char* vouchers;  // KMDM, debitJE, creditJE, AccPeriod, of one voucher
        QStringList found;
    };
    // An account's vouchers are summed over the codes that begin with its own. In the fourth case
    // 1001 gets 120 from 100101 and 180 from 100102, 300 against the 200 in its row, so it is
    // named; 100101 agrees with its own 120, and 100102 has no row but is taken in by 1001's. In
    // the last case 55021 counts under 5502 though only one digit longer, so the match is by
    // prefix, not by fixed steps of length.
    const Case cases[] = {
        {"movements without vouchers", "('1001',3,0,300),('5502',3,300,0)", nullptr,
         {QStringLiteral("科目1001第3期：余额表本期贷方300.00，没有对应的凭证"),
          QStringLiteral("科目5502第3期：余额表本期借方300.00，没有对应的凭证")}},
        {"vouchers without balance rows", nullptr, "('1001',0,300,3),('5502',300,0,3)",
         {QStringLiteral("科目1001第3期：凭证借方合计0.00，贷方合计300.00，余额表没有该科目本期的记录"),
          QStringLiteral("科目5502第3期：凭证借方合计300.00，贷方合计0.00，余额表没有该科目本期的记录")}},
        {"a parent's row takes its sub-accounts' vouchers", "('1001',3,0,300),('5502',3,300,0)",
         "('100101',0,120,3),('10010101',0,180,3),('5502',300,0,3)", {}},
        {"a parent's row that differs from its sub-accounts", "('1001',3,0,200),('100101',3,0,120),('5502',3,300,0)",
         "('100101',0,120,3),('100102',0,180,3),('5502',300,0,3)",
         {QStringLiteral("科目1001第3期：凭证贷方合计300.00，余额表本期贷方200.00")}},
        {"a voucher in another period than the row", "('1001',3,0,300),('5502',3,300,0)",
         "('1001',0,300,3),('5502',300,0,4)",
         {QStringLiteral("科目5502第3期：余额表本期借方300.00，没有对应的凭证"),
          QStringLiteral("科目5502第4期：凭证借方合计300.00，贷方合计0.00，余额表没有该科目本期的记录")}},
        {"rows and vouchers of nothing", "('1001',3,0,0)", "('5502',0,0,3)", {}},
        {"a longer code counts under the shorter one, as its detail ledger lists it", "('1001',3,0,300),('5502',3,300,0)",
         "('1001',0,300,3),('55021',300,0,3)", {}},
    };
    int year = 2000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tabledb::Database& folder = makeYearFolder(++year);
        if (c.balances)
            tabledb::Query(folder, QStringLiteral("insert into t_YearBalance_Init(KMDM,FPeriod,FDebit,FCredit) values ") +
                                       QString::fromUtf8(c.balances))
                .exec();
        // The update gives all rows the same date, type and number, so they form one voucher. Each
        // case's sides are equal, which keeps the check for unbalanced vouchers quiet and leaves
        // only the comparison with the balance table.
        if (c.vouchers)
            folder.executeScript(QStringLiteral("insert into t_Account_PZ(KMDM,debitJE,creditJE,AccPeriod) values %1;"
                                                "update t_Account_PZ set pzrq = '2001-03-05', pztype = '记', pzbh = '7';")
                                     .arg(QString::fromUtf8(c.vouchers)));
        // The check runs straight on the year folder's database, without a zip or an import around
        // it. With 0 as the second argument, the voucher date in 2001 is expected to raise nothing
        // in the later years' folders either.
        const bookcheck::Findings findings = bookcheck::CheckPackage(folder, 0);
        EXPECT_EQ(findings.Refusals, QStringList());
        EXPECT_EQ(findings.Disagreements, c.found);
    }
}

// The periods are the file's numbers, not twelve months: an account of many
// periods is checked period by period as one of a dozen is.
TEST_F(PackageImportTest, AnAccountOfManyPeriodsIsCheckedPeriodByPeriod)
{
    tabledb::Database& folder = makeYearFolder(2001);
    QStringList balances;
    QStringList vouchers;
    // Writes one balanced voucher, credit to 1001 and debit to 5502, numbered by its period. arg
    // replaces every %1 at once, so voucher(3, 3) gives 1001 the debit 0, credit 3 and period 3,
    // and 5502 the same with the sides changed.
    const auto voucher = [&](int period, int amount) {
        vouchers << QStringLiteral("('1001','2001-03-05','记','%1',0,%2,%1),('5502','2001-03-05','记','%1',%2,0,%1)")
                        .arg(period)
                        .arg(amount);
    };
    // Each amount equals its period, so a sum put under the wrong period would not agree. Period
    // 77 has balance rows without a voucher, and period 1000 below gets a voucher without balance
    // rows, one disagreement in each direction.
    for (int period = 1; period <= 200; ++period) {
        balances << QStringLiteral("('1001',%1,0,%1),('5502',%1,%1,0)").arg(period);
        if (period != 77)
            voucher(period, period);
    }
    voucher(1000, 5);
    folder.executeScript(QStringLiteral("insert into t_YearBalance_Init(KMDM,FPeriod,FDebit,FCredit) values %1;"
                                        "insert into t_Account_PZ(KMDM,pzrq,pztype,pzbh,debitJE,creditJE,AccPeriod) "
                                        "values %2;")
                             .arg(balances.join(u','), vouchers.join(u',')));
    const bookcheck::Findings findings = bookcheck::CheckPackage(folder, 0);
    EXPECT_EQ(findings.Refusals, QStringList());
    // Period 77 comes before 1000 for each account, so periods have to be ordered as numbers; as
    // text 1000 would come first. The other 199 periods must not appear.
    EXPECT_EQ(findings.Disagreements,
              (QStringList{QStringLiteral("科目1001第77期：余额表本期贷方77.00，没有对应的凭证"),
                           QStringLiteral("科目1001第1000期：凭证借方合计0.00，贷方合计5.00，余额表没有该科目本期的记录"),
                           QStringLiteral("科目5502第77期：余额表本期借方77.00，没有对应的凭证"),
                           QStringLiteral("科目5502第1000期：凭证借方合计5.00，贷方合计0.00，余额表没有该科目本期的记录")}));
}

TEST_F(PackageImportTest, MissingPackageIsRefused)
{
    EXPECT_EQ(message([&] { import->LoadPackage(globals->InstallRoot + QStringLiteral("none.zip")); }).left(10),
              QStringLiteral("读取导入文件数据出错"));
}

TEST_F(PackageImportTest, DatabasePastTheSizeCapIsRefused)
{
    const QString path = makePackage(QStringLiteral("big"), kGoodPackage);
    const QString folder = globals->InstallRoot + QStringLiteral("capped");
    // Extract is called directly because it takes the cap as an argument. The package has five
    // tables, and an SQLite table needs at least one page of 512 bytes or more, so its database
    // cannot fit in 1024 bytes.
    EXPECT_EQ(message([&] { EnterprisePackage::Extract(path, ZarnSecrets::Current().ExportTablePassword, folder, 1024); })
                  .left(10),
              QStringLiteral("读取导入文件数据出错"));
    EXPECT_FALSE(QFileInfo::exists(tabledb::Database::filePathIn(folder)));
}

TEST_F(PackageImportTest, FailureAfterTheNewTablesAreWrittenLeavesEverythingAsItWas)
{
    addLocalAccount(QStringLiteral("1001"), QStringLiteral("库存现金"), QStringLiteral("1001"), QStringLiteral("01"));
    importPackage(makePackage(QStringLiteral("good"), kGoodPackage));
    const QStringList before = localState();
    const QStringList folderBefore = folderRows(2008, QStringLiteral("select KMDM, KMMC from t_Account_KM"));

    // Its balance table lacks the closing balance: the balance list cannot be
    // built, after the local chart and the new year folder's tables are
    // already written.
    PackageOptions options;
    // t_YearBalance_Init is left out because the SQL below creates it itself with two columns; if
    // the package script had made it already, the create statement would fail.
    options.tables = QStringLiteral("t_Account_ZT,t_Account_KM");
    const QString path = makePackage(
        QStringLiteral("broken"),
        kSet2008 + QStringLiteral("insert into t_Account_KM(KMDM,KMMC) values('1001','改名现金'),('2001','新科目');\n"
                                  "create table t_YearBalance_Init (KMDM text, FPeriod integer);\n"
                                  "insert into t_YearBalance_Init values('1001', 1);\n"),
        options);
    import->LoadPackage(path);
    EXPECT_EQ(message([&] { import->ImportPackage(); }), QStringLiteral("导入不成功, 可能是文件格式有误"));
    // The local database and the year folder have to go back together, so neither the new name of
    // 1001 nor the new account 2001 may be left in either, and no working folder may remain beside
    // 2008.
    EXPECT_EQ(localState(), before);
    EXPECT_EQ(folderRows(2008, QStringLiteral("select KMDM, KMMC from t_Account_KM")), folderBefore);
    EXPECT_EQ(accountFolderEntries(), QStringList{QStringLiteral("2008")});
}

// A disk that fills (or is read-only) during the import is named, and the
// import leaves everything as it was.
TEST_F(PackageImportTest, AFullDiskIsNamed)
{
    importPackage(makePackage(QStringLiteral("good"), kGoodPackage));
    const QStringList before = localState();
    // Imitates a full disk with SQLite's own wording. An error raised by a trigger carries a
    // constraint code, so the cause can be told only from the text. The trigger fires on inserts,
    // which means importing 2008 again still has to insert its set row.
    tabledb::Query(dm->Database(), QStringLiteral("create trigger FullDisk before insert on t_Account_ZT "
                                                  "begin select raise(abort, 'database or disk is full'); end"))
        .exec();
    import->LoadPackage(makePackage(QStringLiteral("again"), kGoodPackage));
    EXPECT_EQ(message([&] { import->ImportPackage(); }), QStringLiteral("导入不成功：磁盘已满"));
    EXPECT_EQ(localState(), before);
    EXPECT_EQ(accountFolderEntries(), QStringList{QStringLiteral("2008")});
}

// Adds the workbook road to the package fixture, because both roads write the same local tables
// and some tests use the two together.
class BalanceTableTest : public PackageImportTest {
protected:
    static QJsonArray header() { return QJsonArray{QStringLiteral("科目代码"), QStringLiteral("科目名称")}; }
    static QJsonArray table()
    {
        // The rows mix what a sheet may hold: codes as numbers and as text, empty cells beside
        // zeros, and an amount typed as the text 5. An empty cell must stay empty in the balance
        // list and a 0 must stay 0.
        return QJsonArray{
            QJsonArray{QStringLiteral("科目代码"), QStringLiteral("科目名称"), QStringLiteral("期初借方"),
                       QStringLiteral("期初贷方"), QStringLiteral("累计借方"), QStringLiteral("累计贷方"),
                       QStringLiteral("期末借方"), QStringLiteral("期末贷方")},
            QJsonArray{1001, QStringLiteral("现金"), 100.5, QJsonValue(), 20, 10, 110.5, QJsonValue()},
            QJsonArray{QStringLiteral("100101"), QStringLiteral("人民币"), 100.5, 0, 20, 10, 110.5, 0},
            QJsonArray{2202, QStringLiteral("应付账款"), QJsonValue(), 300, QStringLiteral("5"), 0, 0, 295},
        };
    }
    int importWorkbook(const QString& path, const QString& year)
    {
        return import->ImportBalanceTable(TBookImport::ReadBalanceTable(BalanceWorkbook::ReadFirstSheet(path, 8)),
                                          year);
    }
    QStringList balances(int year)
    {
        QStringList rows;
        tabledb::Query q(dm->Database(), QStringLiteral("select KMDM, QCJF, QCDF, LJJF, LJDF, QMJF, QMDF from "
                                                        "t_KMBalanceList where FiscalYear = :y order by KMDM"));
        q.bind(QStringLiteral("y"), year);
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < 7; ++i)
                cells << q.value(i).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
};

TEST_F(BalanceTableTest, XlsAndXlsxImportTheSameRows)
{
    EXPECT_EQ(importWorkbook(makeWorkbook(QStringLiteral("t.xls"), table()), QStringLiteral("2010")), 3);
    EXPECT_EQ(importWorkbook(makeWorkbook(QStringLiteral("t.xlsx"), table()), QStringLiteral("2011")), 3);
    const QStringList expected{QStringLiteral("1001|100.5||20|10|110.5|"), QStringLiteral("100101|100.5|0|20|10|110.5|0"),
                               QStringLiteral("2202||300|5|0|0|295")};
    EXPECT_EQ(balances(2010), expected);
    EXPECT_EQ(balances(2011), expected);
    EXPECT_EQ(localChart(), (QStringList{QStringLiteral("1001|现金|"), QStringLiteral("100101|人民币|"),
                                         QStringLiteral("2202|应付账款|")}));
    // A balance table brings no account set, so the import makes one: its name ends in the year
    // and its ContentID is FromList, which the year folder's chart rows carry too.
    EXPECT_EQ(localValue(QStringLiteral("select ZTName || '|' || ZTID || '|' || ContentID || '|' || KM1Length from "
                                        "t_Account_ZT where FiscalYear = '2011'"))
                  .toString(),
              QStringLiteral("企业财务帐套余额数据表2011|1.0|FromList|4"));
    EXPECT_EQ(folderRows(2011, QStringLiteral("select KMDM, KMMC, ContentID from t_Account_KM order by KMDM")),
              (QStringList{QStringLiteral("1001|现金|FromList"), QStringLiteral("100101|人民币|FromList"),
                           QStringLiteral("2202|应付账款|FromList")}));
    EXPECT_EQ(folderRows(2011, QStringLiteral("select ZTName, FiscalYear, KM1Length from t_Account_ZT")),
              QStringList{QStringLiteral("企业财务帐套余额数据表2011|2011|4")});
    TZarnYearFolder folder(yearFolder(2011), ZarnSecrets::Current());
    EXPECT_FALSE(folder.HasTable(QStringLiteral("t_SetTableShow")));
    EXPECT_FALSE(folder.HasTable(QStringLiteral("t_YearBalance_Init")));
    EXPECT_TRUE(import->NeedsMatching(4));
    EXPECT_EQ(localValue(QStringLiteral("select count(*) from t_Account_KM_List")).toInt(), 0);
    EXPECT_EQ(localValue(QStringLiteral("select count(*) from t_Account_ZT_List")).toInt(), 0);
}

TEST_F(BalanceTableTest, MatchedFirstLevelAccountsNeedNoMatching)
{
    // Only 1001 and 2202 have a standard code; 100101 gets none. NeedsMatching(4) must still be
    // false, because only the first-level codes, four digits long here, have to be matched.
    addLocalAccount(QStringLiteral("1001"), QStringLiteral("现金"), QStringLiteral("1001"), QStringLiteral("01"));
    addLocalAccount(QStringLiteral("2202"), QStringLiteral("应付账款"), QStringLiteral("2121"), QStringLiteral("01"));
    importWorkbook(makeWorkbook(QStringLiteral("t.xls"), table()), QStringLiteral("2010"));
    EXPECT_FALSE(import->NeedsMatching(4));
    EXPECT_EQ(folderRows(2010, QStringLiteral("select BZKMDM from t_Account_KM where KMDM = '2202'")),
              QStringList{QStringLiteral("2121")});
}

TEST_F(BalanceTableTest, SecondImportReplacesTheYearButKeepsVanishedCodes)
{
    importWorkbook(makeWorkbook(QStringLiteral("a.xls"), table()), QStringLiteral("2010"));
    // The second table names 1001 differently and lacks 100101 and 2202. The year's balances and
    // its folder keep only what the new table holds, but the local chart, which is not kept by
    // year, keeps all three codes and takes the new name.
    const QJsonArray second{header(), QJsonArray{1001, QStringLiteral("库存现金"), 1, 0, 0, 0, 1, 0}};
    EXPECT_EQ(importWorkbook(makeWorkbook(QStringLiteral("b.xls"), second), QStringLiteral("2010")), 1);
    EXPECT_EQ(balances(2010), QStringList{QStringLiteral("1001|1|0|0|0|1|0")});
    EXPECT_EQ(localChart(), (QStringList{QStringLiteral("1001|库存现金|"), QStringLiteral("100101|人民币|"),
                                         QStringLiteral("2202|应付账款|")}));
    EXPECT_EQ(localValue(QStringLiteral("select count(*) from t_Account_ZT")).toInt(), 1);
    EXPECT_EQ(folderRows(2010, QStringLiteral("select KMDM from t_Account_KM")), QStringList{QStringLiteral("1001")});
}

TEST_F(BalanceTableTest, AnEmptyCodeEndsTheTable)
{
    // 1002 stands below the row without a code and must not be read, so one row is imported. The
    // amount cells 1001 lacks come out as six blanks.
    const QJsonArray rows{header(), QJsonArray{1001, QStringLiteral("现金")}, QJsonArray{QJsonValue(), QStringLiteral("空")},
                          QJsonArray{1002, QStringLiteral("银行存款")}};
    EXPECT_EQ(importWorkbook(makeWorkbook(QStringLiteral("gap.xlsx"), rows), QStringLiteral("2010")), 1);
    EXPECT_EQ(balances(2010), QStringList{QStringLiteral("1001||||||")});
}

// One cell of the good table to be overwritten. Row and column count from 0, so row 2, column 4 is
// cell E3 in the messages.
struct LayoutCase {
    const char* name;
    const char* file;
    int brokenRow;  // -1: none
    int brokenColumn;
    const char* value;  // null: an empty cell
    const char* message;
};

// Fifteen digits is the limit for whole and decimal places together: 1234567890123.456 has 13 + 3
// = 16 and is refused. The long figures are given as strings, so the message can show them as
// typed. An empty A2 is an empty code right below the headings, which ends the table before it has
// a row.
const LayoutCase kLayouts[] = {
    {"a1_xls", "x.xls", 0, 0, "代码", "【A1】单元格必须是【科目代码】"},
    {"a1_xlsx", "x.xlsx", 0, 0, nullptr, "【A1】单元格必须是【科目代码】"},
    {"b1", "x.xls", 0, 1, "名称", "【B1】单元格必须是【科目名称】"},
    {"a2_empty", "x.xlsx", 1, 0, nullptr, "没有可导入的数据"},
    {"amount_text", "x.xls", 2, 4, "一百", "导入过程出现错误, 请检查后重新导入!"},
    {"amount_17_digits", "x.xls", 2, 4, "12345678901234567.68",
     "【E3】单元格的数值12345678901234567.68超过15位数字（整数与小数合计），不能准确保存和申报，请修改后重新导入。"},
    {"amount_16_digits_xlsx", "x.xlsx", 3, 7, "1234567890123.456",
     "【H4】单元格的数值1234567890123.456超过15位数字（整数与小数合计），不能准确保存和申报，请修改后重新导入。"},
};

class BalanceLayoutTest : public BalanceTableTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(BalanceLayoutTest, IsRefusedWithItsMessageAndWritesNothing)
{
    const LayoutCase& c = GetParam();
    // The good table is imported for the same year that the broken one is then tried on, so a
    // partial overwrite would show in the snapshot.
    importWorkbook(makeWorkbook(QStringLiteral("good.xls"), table()), QStringLiteral("2010"));
    const QStringList before = localState();
    QJsonArray rows = table();
    QJsonArray row = rows[c.brokenRow].toArray();
    row[c.brokenColumn] = c.value ? QJsonValue(QString::fromUtf8(c.value)) : QJsonValue();
    rows[c.brokenRow] = row;
    EXPECT_EQ(message([&] { importWorkbook(makeWorkbook(QLatin1String(c.file), rows), QStringLiteral("2010")); }),
              QString::fromUtf8(c.message));
    EXPECT_EQ(localState(), before);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BalanceLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BalanceTableTest, UnreadableFileIsRefused)
{
    const QString path = globals->InstallRoot + QStringLiteral("junk.xls");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\xD0\xCF\x11\xE0 not really a workbook"));
    file.close();
    EXPECT_TRUE(message([&] { BalanceWorkbook::ReadFirstSheet(path, 8); }).startsWith(QStringLiteral("无法读取文件")));
    // A file that makes the .xls reader overrun its buffers only fails the
    // child process that reads it.
    EXPECT_TRUE(message([&] { BalanceWorkbook::ReadFirstSheet(QStringLiteral(BOOKKEEPING_FIXTURES "/damaged-freexl.xls"), 8); })
                    .startsWith(QStringLiteral("无法读取文件")));
}

TEST_F(BalanceTableTest, DeletingASetKeepsTheChart)
{
    importWorkbook(makeWorkbook(QStringLiteral("a.xls"), table()), QStringLiteral("2010"));
    // Two years from two sources share the code 1001. Deleting 2010 must take its folder, balances
    // and set row but nothing of 2008, and the chart keeps all four codes, even 2202, which only
    // the deleted year used.
    importPackage(makePackage(QStringLiteral("good"), kGoodPackage));
    import->DeleteAccountSet(QStringLiteral("2010"));
    EXPECT_FALSE(QFileInfo::exists(yearFolder(2010)));
    EXPECT_TRUE(balances(2010).isEmpty());
    EXPECT_EQ(balances(2008).size(), 2);
    EXPECT_EQ(localValue(QStringLiteral("select group_concat(FiscalYear) from t_Account_ZT")).toString(),
              QStringLiteral("2008"));
    EXPECT_EQ(localChart().size(), 4);
    EXPECT_EQ(accountFolderEntries(), QStringList{QStringLiteral("2008")});
}

// A year folder that is a disk of its own (one mounted there, or a link to a
// folder on it) stays in its place and keeps its books on that disk; a full
// disk there is named on both import roads, with the old books kept and
// nothing half written, and with room again the import goes through.
TEST_F(BalanceTableTest, AYearFolderOnADiskOfItsOwnNamesItWhenFull)
{
    const QString package = makePackage(QStringLiteral("good"), kGoodPackage);
    const std::vector<BalanceTableRow> rows =
        TBookImport::ReadBalanceTable(BalanceWorkbook::ReadFirstSheet(makeWorkbook(QStringLiteral("t.xls"), table()), 8));
    struct Road {
        const char* name;
        int year;
        std::function<void()> work;
        QString said;  // before the cause
    };
    const Road roads[] = {
        {"importing a package", 2008,
         [&] {
             import->LoadPackage(package);
             import->ImportPackage();
         },
         QStringLiteral("导入不成功")},
        {"importing a balance table", 2010, [&] { import->ImportBalanceTable(rows, QStringLiteral("2010")); },
         QStringLiteral("导入过程出现错误")},
    };
    // What the disk holds; the engine's index of readers and an empty log,
    // which a reader of the old books leaves on a full disk and which hold
    // no figures, do not count.
    const auto onDisk = [](const QString& folder) {
        // Only names are compared. A log that still holds data counts, so books not yet written
        // into the database file would show as an extra name.
        QStringList names;
        for (const QFileInfo& entry :
             QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString name = entry.fileName();
            if (name != QLatin1String(".filler") && !name.endsWith(QLatin1String("-shm")) &&
                !(name.endsWith(QLatin1String("-wal")) && entry.size() == 0))
                names << name;
        }
        return names;
    };
    for (const bool mounted : {true, false}) {
        for (const Road& road : roads) {
            SCOPED_TRACE(std::string(road.name) + (mounted ? ", mounted" : ", linked"));
            SmallDisk disk(1 << 20);
            if (mounted && !disk.IsTmpfs())
                continue;  // a bind mount needs the rights a tmpfs needs
            const QString folder = yearFolder(road.year);
            // This first import only makes the folder, on the ordinary disk. Its files must be
            // copied before the folder is removed, and it must be removed because the disk takes
            // the same path: a mount needs a directory there, a link needs the name free.
            road.work();
            // The books move onto the disk, which takes the folder's place.
            const QStringList books = onDisk(folder);
            ASSERT_FALSE(books.isEmpty());
            for (const QString& name : books)
                ASSERT_TRUE(QFile::copy(folder + QLatin1Char('/') + name, disk.FilePath(name)));
            ASSERT_TRUE(QDir(folder).removeRecursively());
            if (mounted) {
                ASSERT_TRUE(QDir().mkpath(folder));
                ASSERT_EQ(::mount(QFile::encodeName(disk.Path()).constData(), QFile::encodeName(folder).constData(),
                                  nullptr, MS_BIND, nullptr),
                          0);
            } else {
                ASSERT_TRUE(QFile::link(disk.Path(), folder));
            }
            expectTheDiskNamed(disk, road.work, road.said);
            EXPECT_EQ(onDisk(disk.Path()), books);
            EXPECT_NO_THROW(road.work());
            // Imported onto the disk, in the folder's place.
            exp->CloseYearFolders();
            // The folders are closed before this look, because an open database can have a log
            // with data in it beside the main file, and that would count as an extra name.
            EXPECT_EQ(onDisk(disk.Path()), books);
            // A link has to be a link still: an import that put a new folder in its place would
            // leave the books on the other disk and yet pass the check of the names.
            EXPECT_EQ(QFileInfo(folder).isSymLink(), !mounted);
            EXPECT_FALSE(folderRows(road.year, QStringLiteral("select KMDM from t_Account_KM")).isEmpty());
            // The mount goes first, or the recursive removal below would empty the disk through
            // it. MNT_DETACH lets go even if a file there is still open.
            if (mounted)
                ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
            // This removes the link alone and has to come before removeRecursively, which would go
            // through it to the disk. A plain directory is not removed here and goes with the next
            // line.
            QFile::remove(folder);
            QDir(folder).removeRecursively();
            import->ClearExtractFolder();
        }
    }
}

// A full disk under each road of the bookkeeping import names the disk, not
// the file: the package's database unpacked into data/temp, the package's
// and the balance table's year folder. Nothing is left half written, and
// with room again the same import goes through.
TEST_F(BalanceTableTest, AFullDiskIsNamedOnEveryRoad)
{
    const QString package = makePackage(QStringLiteral("good"), kGoodPackage);
    const std::vector<BalanceTableRow> rows =
        TBookImport::ReadBalanceTable(BalanceWorkbook::ReadFirstSheet(makeWorkbook(QStringLiteral("t.xls"), table()), 8));
    const QString temp = import->ExtractFolder();
    const QString account = QFileInfo(yearFolder(2008)).absolutePath();
    struct Road {
        const char* name;
        QString folder;  // on the small disk
        std::function<void()> prepare;
        std::function<void()> work;
        QString said;  // before the cause
    };
    // The second road loads its package in prepare, while the unpack folder is on the ordinary
    // disk. Its work is only ImportPackage and runs twice, so the loaded package has to survive
    // the failed first attempt.
    const Road roads[] = {
        {"unpacking a package", temp, [] {}, [&] { import->LoadPackage(package); },
         QStringLiteral("读取导入文件数据出错")},
        {"importing a package", account, [&] { import->LoadPackage(package); }, [&] { import->ImportPackage(); },
         QStringLiteral("导入不成功")},
        {"importing a balance table", account, [] {}, [&] { import->ImportBalanceTable(rows, QStringLiteral("2010")); },
         QStringLiteral("导入过程出现错误")},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // QFile::link does not replace an existing entry, so whatever stands at the path has to go
        // first.
        QDir(road.folder).removeRecursively();
        SmallDisk disk(1 << 20);
        ASSERT_TRUE(QFile::link(disk.Path(), road.folder));
        road.prepare();
        expectTheDiskNamed(disk, road.work, road.said);
        // Nothing half written stays on the disk (the unpacked package
        // being imported stays on its own disk).
        EXPECT_EQ(QDir(disk.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        EXPECT_NO_THROW(road.work());
        import->ClearExtractFolder();
        // Takes away only the link, so that the next road does not find a path pointing at a disk
        // that is gone.
        QFile::remove(road.folder);
    }
}

} // namespace
