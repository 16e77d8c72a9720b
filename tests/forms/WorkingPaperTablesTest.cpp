// Working-paper savers, clean-up and form rights on a real database.
#include "FormTablesFixture.h"
#include "QtPrinters.h"
#include "TZarnException.h"
#include "TableDatabase.h"
#include "TableDbError.h"
#include "TableQuery.h"

#include <tuple>

namespace {

// Tests the savers, the deletions and the form rights against a real database. Data goes in
// through the classes under test and comes back through plain SQL, so an error in a saver cannot
// be hidden by a matching error in a reader. The right rows have no saver here and are inserted
// directly. Row counts are absolute and need tables that start empty. The rights tests also depend
// on the shared globals, whose current account and taxpayer are read at the time of a call.
class WorkingPaperTablesTest : public FormTablesFixture {
protected:
    // Table and condition are pasted into the statement, so they may only be fixed texts of the
    // tests. Both go through one arg() call, which does not look for placeholders in the inserted
    // texts. The default condition keeps the where clause valid.
    int count(const QString& table, const QString& condition = QStringLiteral("1=1"))
    {
        tabledb::Query q(dm->Database(), QStringLiteral("select count(*) from %1 where %2").arg(table, condition));
        // The result of next() is not needed, because select count(*) yields a row even for an
        // empty table.
        q.next();
        return q.value(0).toInt();
    }
    // Returns the first column of the first row. Without a row the result is a null QVariant,
    // which reads as 0 or as an empty text; a check for such a value therefore needs a count
    // beside it to prove that the row exists.
    QVariant column(const QString& sql)
    {
        tabledb::Query q(dm->Database(), sql);
        return q.next() ? q.value(0) : QVariant();
    }
    // The period is fixed to the year 2008, so a form has to cover the same year for the row to
    // apply. The name is matched with the last argument of addFormType, and the id ties the sheet
    // rows to this one.
    void addRight(qint32 id, const QString& user, const QString& name, const QString& taxId, int rightSet)
    {
        tabledb::Query q(dm->Database(), QStringLiteral("insert into UserFormRight(ID, UserID, Name, TaxID, "
                                                        "BizDateBegin, BizDateEnd, RightSet) values(:id, :u, :n, :t, "
                                                        ":b, :e, :r)"));
        q.bind(QStringLiteral("id"), id)
            .bind(QStringLiteral("u"), user)
            .bind(QStringLiteral("n"), name)
            .bind(QStringLiteral("t"), taxId)
            .bind(QStringLiteral("b"), date(2008, 1, 1))
            .bind(QStringLiteral("e"), date(2008, 12, 31))
            .bind(QStringLiteral("r"), rightSet)
            .exec();
    }
    // The id is that of a row made with addRight. A right of -1 hides the sheet, which is what
    // GetHiddenSheets collects.
    void addSheetRight(qint32 id, int sheet, int rightSet)
    {
        tabledb::Query q(dm->Database(), QStringLiteral("insert into UserFormSheetRight(ID, SheetIndex, RightSet) "
                                                        "values(:id, :s, :r)"));
        q.bind(QStringLiteral("id"), id).bind(QStringLiteral("s"), sheet).bind(QStringLiteral("r"), rightSet).exec();
    }
    // Form type, sheet and cell type are the same in each rule, so two rules differ just by the
    // arguments. DeleteBalanceRules is later called with form type 5 to match them.
    static TBalanceRuleRow rule(const QString& id, const QString& account, qint32 year, const QString& cell)
    {
        TBalanceRuleRow r;
        r.RuleID = id;
        r.FormType = 5;
        r.FiscalYear = year;
        r.SheetIndex = 1;
        r.CellType = 2;
        r.CellXY = cell;
        r.KeyWords = QStringLiteral("k");
        r.CanGetData = QStringLiteral("1");
        r.EditDatetime = QDateTime(QDate(2008, 6, 1), QTime(12, 0));
        r.AccountID = account;
        return r;
    }
};

TEST_F(WorkingPaperTablesTest, SaversUpdateAnExistingRowAndInsertANewOne)
{
    TAccountSetRow set;
    set.AccountID = kAccount;
    set.FiscalYear = QStringLiteral("2008");
    set.ZTName = QStringLiteral("first");
    set.KMLength = {4, 2, 2, 0, 0, 0, 0};
    workingPapers->SaveAccountSet(set);
    // Same account and year, so the row is updated. The quote and the percent sign would break a
    // statement that pasted or formatted the name into its text.
    set.ZTName = QStringLiteral("second, O'Neil 100%");
    workingPapers->SaveAccountSet(set);
    EXPECT_EQ(count(QStringLiteral("t_Account_ZT")), 1);
    EXPECT_EQ(column(QStringLiteral("select ZTName from t_Account_ZT")).toString(), set.ZTName);
    EXPECT_EQ(column(QStringLiteral("select KM2Length from t_Account_ZT")).toInt(), 2);
    // The year is part of what identifies a row, so changing it adds a second one instead of
    // overwriting the first.
    set.FiscalYear = QStringLiteral("2009");
    workingPapers->SaveAccountSet(set);
    EXPECT_EQ(count(QStringLiteral("t_Account_ZT")), 2);

    TAccountCodeRow code;
    code.AccountID = kAccount;
    code.KMDM = QStringLiteral("1001");
    code.KMMC = QStringLiteral("现金");
    code.Custom = true;
    // Saved twice with the same account and code; the second save changes the name in the existing
    // row.
    workingPapers->SaveAccountCode(code);
    code.KMMC = QStringLiteral("库存现金");
    workingPapers->SaveAccountCode(code);
    EXPECT_EQ(count(QStringLiteral("t_Account_KM")), 1);
    EXPECT_EQ(column(QStringLiteral("select KMMC from t_Account_KM")).toString(), QStringLiteral("库存现金"));
    EXPECT_EQ(column(QStringLiteral("select Custom from t_Account_KM")).toInt(), 1);

    TBalanceListRow line;
    line.ACCOUNTID = kAccount;
    line.FiscalYear = 2008;
    line.KMDM = QStringLiteral("1001");
    line.Amounts.QCJF = 10.5;
    workingPapers->SaveBalanceListRow(line);
    // The row object still carries the 10.5 from before, so the second save writes both amounts to
    // the same row. The change to 1002 below then gives a new row, two in total.
    line.Amounts.QMDF = 3.25;
    workingPapers->SaveBalanceListRow(line);
    line.KMDM = QStringLiteral("1002");
    workingPapers->SaveBalanceListRow(line);
    EXPECT_EQ(count(QStringLiteral("t_KMBalanceList")), 2);
    EXPECT_DOUBLE_EQ(column(QStringLiteral("select QMDF from t_KMBalanceList where KMDM='1001'")).toDouble(), 3.25);

    workingPapers->SaveBalanceRule(rule(QStringLiteral("R1"), kAccount, 2008, QStringLiteral("B2")));
    // Account, year and cell are those of the first save and only the remark differs, so R1 stays
    // one row. R2 belongs to another year and is added.
    TBalanceRuleRow changed = rule(QStringLiteral("R1"), kAccount, 2008, QStringLiteral("B2"));
    changed.Remark = QStringLiteral("changed");
    workingPapers->SaveBalanceRule(changed);
    workingPapers->SaveBalanceRule(rule(QStringLiteral("R2"), kAccount, 2009, QStringLiteral("B2")));
    EXPECT_EQ(count(QStringLiteral("t_KMBalanceList_Rule")), 2);
    EXPECT_EQ(column(QStringLiteral("select Remark from t_KMBalanceList_Rule where RuleID='R1'")).toString(),
              QStringLiteral("changed"));
}

TEST_F(WorkingPaperTablesTest, StandardRulesHaveNoYearAndNoAccount)
{
    // The two rules differ in ID, account and year but share form type, sheet and cell. Since the
    // standard table drops account and year, both describe the same place, and the second save
    // takes over the row together with its ID.
    workingPapers->SaveStandardBalanceRule(rule(QStringLiteral("S1"), kAccount, 2008, QStringLiteral("C3")));
    TBalanceRuleRow again = rule(QStringLiteral("S2"), QStringLiteral("OTHER"), 2010, QStringLiteral("C3"));
    workingPapers->SaveStandardBalanceRule(again);
    EXPECT_EQ(count(QStringLiteral("t_KMBalanceList_Rule_BZ")), 1);
    EXPECT_EQ(column(QStringLiteral("select RuleID from t_KMBalanceList_Rule_BZ")).toString(), QStringLiteral("S2"));
    // A null would read as 0 here and as an empty text below, so these checks do not tell a null
    // from a stored 0 or empty text.
    EXPECT_EQ(column(QStringLiteral("select FiscalYear from t_KMBalanceList_Rule_BZ")).toInt(), 0);
    EXPECT_EQ(column(QStringLiteral("select AccountID from t_KMBalanceList_Rule_BZ")).toString(), QString(""));
}

TEST_F(WorkingPaperTablesTest, SaversJoinTheCallersTransaction)
{
    TAccountCodeRow code;
    code.AccountID = kAccount;
    code.KMDM = QStringLiteral("1001");
    // Many rows in one transaction of the caller: the savers do not try to
    // start a second one, and nothing is stored before the caller commits.
    EXPECT_NO_THROW(dm->InTransaction({QStringLiteral("t_Account_KM")}, [&] {
        // Saves the codes 100, 101 and 102. They are distinct, so three rows are expected after
        // the commit.
        for (int i = 0; i < 3; ++i) {
            code.KMDM = QStringLiteral("10%1").arg(i);
            workingPapers->SaveAccountCode(code);
        }
        // Still open after three saves, so no saver has committed the caller's transaction.
        EXPECT_TRUE(dm->Database().inTransaction());
    }));
    EXPECT_EQ(count(QStringLiteral("t_Account_KM")), 3);
    EXPECT_FALSE(dm->Database().inTransaction());

    // The caller's rollback takes the joined work with it.
    EXPECT_THROW(dm->InTransaction({QStringLiteral("t_Account_KM")}, [&] {
        // A code that is not stored yet. If its insert outlived the rollback, the count below
        // would be 4.
        code.KMDM = QStringLiteral("2001");
        workingPapers->SaveAccountCode(code);
        // The exception has to pass through InTransaction to the caller after the rollback, not be
        // swallowed there.
        throw TZarnException(QStringLiteral("caller fails"));
    }),
                 TZarnException);
    EXPECT_EQ(count(QStringLiteral("t_Account_KM")), 3);
}

TEST_F(WorkingPaperTablesTest, HistoriesLogsAndTheirDeletion)
{
    // R1 and R2 differ in their account alone, so they show whether a deletion keeps to the
    // account it was given.
    workingPapers->SaveBalanceRule(rule(QStringLiteral("R1"), kAccount, 2008, QStringLiteral("B2")));
    workingPapers->SaveBalanceRule(rule(QStringLiteral("R2"), QStringLiteral("OTHER"), 2008, QStringLiteral("B2")));
    // The history rows name their rule but no account, so a deletion by account has to find them
    // through the rule table. This is why the rules have to exist when histories are deleted.
    for (const char* id : {"R1", "R2"}) {
        TBalanceRuleHistoryRow h;
        h.RuleID = QLatin1String(id);
        h.XH = 1;
        h.TotalValue = 99.5;
        workingPapers->AddBalanceRuleHistory(h);
        TBalanceListHistoryRow b;
        b.RuleID = QLatin1String(id);
        b.XH = 1;
        b.KMDM = QStringLiteral("1001");
        workingPapers->AddBalanceListHistory(b);
    }
    // Form type -1 with a real year: only histories of matching rules, none here.
    workingPapers->DeleteBalanceRules(kAccount, -1, 2008);
    EXPECT_EQ(count(QStringLiteral("t_KMBalanceList_Rule_History")), 2);
    EXPECT_EQ(count(QStringLiteral("t_KMBalanceList_Rule")), 2);
    // Form type 5 and 2008 match R1, so one row goes from both history tables and those of R2
    // remain.
    workingPapers->DeleteBalanceRules(kAccount, 5, 2008);
    EXPECT_EQ(count(QStringLiteral("t_KMBalanceList_Rule_History")), 1);
    EXPECT_EQ(count(QStringLiteral("t_KMBalanceList_History")), 1);
    EXPECT_EQ(count(QStringLiteral("t_KMBalanceList_Rule")), 2) << "the rules stay";
    // With -1 for both the form type and the year the account's rules themselves are deleted,
    // unlike in the two calls above. R2 of the other account has to survive.
    workingPapers->DeleteBalanceRules(kAccount, -1, -1);
    EXPECT_EQ(count(QStringLiteral("t_KMBalanceList_Rule")), 1);
    EXPECT_EQ(count(QStringLiteral("t_KMBalanceList_Rule"), QStringLiteral("AccountID='OTHER'")), 1);

    // The two entries differ in the form alone, and the value has characters that need binding
    // instead of pasting.
    for (const char* form : {"a.zfd", "b.zfd"}) {
        TCellEditLog log;
        log.AccountID = kAccount;
        log.FormUrl = QLatin1String(form);
        log.CellXY = QStringLiteral("A1");
        log.NewValue = QStringLiteral("it's 5%");
        workingPapers->AddCellEditLog(log);
    }
    workingPapers->DeleteCellEditLogs(kAccount, QStringLiteral("a.zfd"));
    EXPECT_EQ(count(QStringLiteral("t_CellValueEdit_Log")), 1);
    EXPECT_EQ(column(QStringLiteral("select NewValue from t_CellValueEdit_Log")).toString(), QStringLiteral("it's 5%"));
    // An empty form name stands for every form of the account, so the entry for b.zfd goes as
    // well.
    workingPapers->DeleteCellEditLogs(kAccount, QString());
    EXPECT_EQ(count(QStringLiteral("t_CellValueEdit_Log")), 0);
}

TEST_F(WorkingPaperTablesTest, DeleteLedgerData)
{
    // Gives each year one account set and one balance line. The year is text in the first and a
    // number in the second, so a deletion by year has to use it in both forms.
    for (const char* year : {"2008", "2009"}) {
        TAccountSetRow set;
        set.AccountID = kAccount;
        set.FiscalYear = QLatin1String(year);
        workingPapers->SaveAccountSet(set);
        TBalanceListRow line;
        line.ACCOUNTID = kAccount;
        line.FiscalYear = QString::fromLatin1(year).toInt();
        line.KMDM = QStringLiteral("1001");
        workingPapers->SaveBalanceListRow(line);
    }
    // A code row has no year, which matters for the deletion by year below.
    TAccountCodeRow code;
    code.AccountID = kAccount;
    code.KMDM = QStringLiteral("1001");
    workingPapers->SaveAccountCode(code);

    // The year has to be checked before the first delete; otherwise part of the data would be gone
    // when the exception comes.
    EXPECT_THROW(workingPapers->DeleteLedgerData(kAccount, QStringLiteral("20x8")), TZarnException);
    EXPECT_EQ(count(QStringLiteral("t_Account_ZT")), 2) << "a bad year deletes nothing";
    workingPapers->DeleteLedgerData(kAccount, QStringLiteral("2008"));
    EXPECT_EQ(count(QStringLiteral("t_Account_ZT")), 1);
    EXPECT_EQ(count(QStringLiteral("t_KMBalanceList")), 1);
    EXPECT_EQ(count(QStringLiteral("t_Account_KM")), 1) << "codes stay";
    // An empty year means all years, and this time the account codes go too.
    workingPapers->DeleteLedgerData(kAccount, QString());
    // Counts cannot be negative, so a sum of 0 means that each of the three tables is empty.
    EXPECT_EQ(count(QStringLiteral("t_Account_ZT")) + count(QStringLiteral("t_KMBalanceList")) +
                  count(QStringLiteral("t_Account_KM")),
              0);
}

TEST_F(WorkingPaperTablesTest, FormRights)
{
    const qint32 type = addFormType(QStringLiteral("TAX"), QStringLiteral("A"), QStringLiteral("T"));
    const qint32 heldByOther = addFormType(QStringLiteral("TAX"), QStringLiteral("A"), QStringLiteral("H"));
    // The last argument is the operator who holds the form: nobody here, op2 in the next line.
    const qint32 form = addForm(kAccount, type, date(2008, 1, 1), date(2008, 12, 31), QString());
    const qint32 held = addForm(kAccount, heldByOther, date(2008, 1, 1), date(2008, 12, 31), QStringLiteral("op2"));
    // Gives op1 a right of 2 on the form that op2 holds. The first case below still expects 0, so
    // the holder is decided before the right rows count.
    addRight(1, QStringLiteral("op1"), QStringLiteral("H"), QString(), 2);

    // A sheet of -1 asks for the form as a whole, other values for one sheet.
    struct Case {
        const char* name;
        qint32 type;
        int sheet;
        QDateTime begin;
        int expected;
    };
    // The period has to match exactly: a begin date one day late finds no form and gives 0. A free
    // form without a row gives 1, and a sheet without a row of its own takes the right of its
    // form.
    const Case before[] = {
        {"held by another operator, even with a right row", heldByOther, -1, date(2008, 1, 1), 0},
        {"no form of that period", type, -1, date(2008, 1, 2), 0},
        {"free form without a right row", type, -1, date(2008, 1, 1), 1},
        {"free form, sheet without a row", type, 3, date(2008, 1, 1), 1},
    };
    for (const Case& c : before) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formHelper->GetFormRight(c.type, c.sheet, c.begin, date(2008, 12, 31)), c.expected);
    }

    // If this row applied, the result would be 7 instead of the default 1.
    addRight(2, QStringLiteral("op1"), QStringLiteral("T"), QStringLiteral("ANOTHER"), 7);
    EXPECT_EQ(formHelper->GetFormRight(type, -1, date(2008, 1, 1), date(2008, 12, 31)), 1)
        << "a row of another taxpayer does not apply";
    addRight(3, QStringLiteral("op1"), QStringLiteral("T"), QString(), 0);
    EXPECT_EQ(formHelper->GetFormRight(type, -1, date(2008, 1, 1), date(2008, 12, 31)), 0)
        << "a row with an empty TaxID applies to every taxpayer";
    // These belong to right row 3, whose own value is 0. Sheet 5 still answers 1, so a sheet row
    // takes precedence over the form's right. Sheets 2 and 4 hold -1 and form the hidden list;
    // sheet 5 has a row but is not in it.
    addSheetRight(3, 2, -1);
    addSheetRight(3, 4, -1);
    addSheetRight(3, 5, 1);
    EXPECT_EQ(formHelper->GetFormRight(type, 2, date(2008, 1, 1), date(2008, 12, 31)), -1);
    EXPECT_EQ(formHelper->GetFormRight(type, 5, date(2008, 1, 1), date(2008, 12, 31)), 1);
    EXPECT_EQ(formHelper->GetHiddenSheets(formHelper->GetFormMD(form)),
              (QStringList{QStringLiteral("2"), QStringLiteral("4")}));
    // The right row for this form has no sheet rows, so nothing is hidden.
    EXPECT_TRUE(formHelper->GetHiddenSheets(formHelper->GetFormMD(held)).isEmpty());

    // A taxpayer ID with a quote is a value like any other.
    const qint32 quoted = addFormType(QStringLiteral("TAX"), QStringLiteral("A"), QStringLiteral("Q"));
    addForm(kAccount, quoted, date(2008, 1, 1), date(2008, 12, 31), QStringLiteral("op1"));
    // The row applies to one taxpayer. The first check runs while another is current and gets the
    // default 1; the second gets 9 once the ID fits, so a right may not be kept from an earlier
    // call.
    addRight(4, QStringLiteral("op1"), QStringLiteral("Q"), QStringLiteral("O'Brien"), 9);
    EXPECT_EQ(formHelper->GetFormRight(quoted, -1, date(2008, 1, 1), date(2008, 12, 31)), 1);
    // This ID reaches the lookup from the globals, so a statement built by pasting would break at
    // the quote here.
    globals->CurrentTaxpayerId = QStringLiteral("O'Brien");
    EXPECT_EQ(formHelper->GetFormRight(quoted, -1, date(2008, 1, 1), date(2008, 12, 31)), 9);
}

TEST_F(WorkingPaperTablesTest, ReturnsReadTheirOwnAccount)
{
    // 甲 and 乙, each with its own taxpayer, whose rows hide different
    // sheets of the same form type and period, and each with its own
    // properties.
    const QString other = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");
    for (const auto& [id, name, taxpayer] :
         {std::tuple{kAccount, QStringLiteral("甲"), QStringLiteral("TAXPAYER1")},
          std::tuple{other, QStringLiteral("乙"), QStringLiteral("TAXPAYER2")}}) {
        tabledb::Query q(dm->Database(),
                         QStringLiteral("insert into Account(ID, FullName, TaxpayerID) values(:id, :n, :t)"));
        q.bind(QStringLiteral("id"), id).bind(QStringLiteral("n"), name).bind(QStringLiteral("t"), taxpayer).exec();
        // The value contains the account's name, for example 甲的行业, so a property read from the
        // wrong account is noticed.
        accounts->SetAccountProp(id, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("HYDM"),
                                 name + QStringLiteral("的行业"));
    }
    const qint32 type = addFormType(QStringLiteral("TAX"), QStringLiteral("A"), QStringLiteral("T"));
    // The two forms agree in type and period and differ in the account alone, so the account is
    // all that can lead to the right owner.
    const qint32 ofFirst = addForm(kAccount, type, date(2008, 1, 1), date(2008, 12, 31), QString());
    const qint32 ofOther = addForm(other, type, date(2008, 1, 1), date(2008, 12, 31), QString());
    // Rows 1 and 2 are for the same operator, form and period and differ in the taxpayer. Sheet 3
    // has a right of 1 and must not appear among the hidden sheets of the first account.
    addRight(1, QStringLiteral("op1"), QStringLiteral("T"), QStringLiteral("TAXPAYER1"), 1);
    addSheetRight(1, 2, -1);
    addSheetRight(1, 3, 1);
    addRight(2, QStringLiteral("op1"), QStringLiteral("T"), QStringLiteral("TAXPAYER2"), 1);
    addSheetRight(2, 4, -1);
    addSheetRight(2, 5, -1);

    // What a return of each account reads, whichever account is current.
    struct Owner {
        qint32 form;
        QStringList hidden;
        QString fullName;
        QString taxpayer;
        QString industry;
    };
    const Owner first{ofFirst, {QStringLiteral("2")}, QStringLiteral("甲"), QStringLiteral("TAXPAYER1"),
                      QStringLiteral("甲的行业")};
    const Owner second{ofOther, {QStringLiteral("4"), QStringLiteral("5")}, QStringLiteral("乙"),
                       QStringLiteral("TAXPAYER2"), QStringLiteral("乙的行业")};
    // The owner is held by reference, so first and second have to be declared before the cases and
    // live as long.
    struct Case {
        const char* name;
        QString current;
        QString currentTaxpayer;
        const Owner& owner;
    };
    // The mixed cases carry the test: with 甲 current, the form of 乙 has to hide sheets 4 and 5,
    // whereas a lookup through the globals would give sheet 2. The last case has no current
    // account to fall back on.
    const Case cases[] = {
        {"甲's return while 甲 is current", kAccount, QStringLiteral("TAXPAYER1"), first},
        {"乙's return while 甲 is current", kAccount, QStringLiteral("TAXPAYER1"), second},
        {"甲's return while 乙 is current", other, QStringLiteral("TAXPAYER2"), first},
        {"乙's return while 乙 is current", other, QStringLiteral("TAXPAYER2"), second},
        {"乙's return with no account current", QStringLiteral("-1"), QString(), second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Account and taxpayer describe one choice and are changed together; setting one alone
        // would mix two accounts.
        globals->CurrentAccountId = c.current;
        globals->CurrentTaxpayerId = c.currentTaxpayer;
        // Read after the globals are set, so the form data has to name the form's own account and
        // not the current one.
        const TZarnFormMD md = formHelper->GetFormMD(c.owner.form);
        EXPECT_EQ(formHelper->GetHiddenSheets(md), c.owner.hidden);
        // The roads the template engine takes when it opens the form.
        EXPECT_EQ(sources->HiddenSheets(md), c.owner.hidden);
        EXPECT_EQ(sources->AccountField(md, QStringLiteral("FullName")), c.owner.fullName);
        // The field is written TaxPayerID here and TaxpayerID in the insert above, so the lookup
        // has to accept a different case.
        EXPECT_EQ(sources->AccountField(md, QStringLiteral("TaxPayerID")), c.owner.taxpayer);
        EXPECT_EQ(sources->AccountProp(md, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("HYDM")),
                  c.owner.industry);
    }
}

} // namespace
