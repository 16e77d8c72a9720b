// The form tables and facades on a real, seeded database in a temporary root.
#include "FormTablesFixture.h"
#include "OpenFormRecord.h"
#include "QtPrinters.h"
#include "TZarnQueryModel.h"
#include "TableQuery.h"
#include "TableValues.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <set>

namespace {

// Gives these tests a suite name of their own; all state comes from the fixture, which is built
// afresh for each test.
class FormTablesTest : public FormTablesFixture {};

// Adds five forms that differ only in their URL, and reads each back by the returned ID, so an ID
// that belongs to another row would show up in the URL check.
TEST_F(FormTablesTest, InsertFormReturnsTheNewRowWithANewGuid)
{
    const qint32 type = addFormType(QStringLiteral("TAX"), QStringLiteral("A"), QStringLiteral("T"));
    // A set drops duplicates, so its size of 5 after the loop proves that no two forms share a
    // GUID.
    std::set<QString> guids;
    // Starting at 0 makes the first comparison reject a zero or negative ID as well.
    qint32 previous = 0;
    for (int i = 0; i < 5; ++i) {
        const qint32 id = addForm(kAccount, type, date(2008, 1, 1), date(2008, 12, 31), QStringLiteral("op1"));
        EXPECT_GT(id, previous);
        previous = id;
        const TZarnFormMD md = forms->GetFormMD(id);
        EXPECT_EQ(md.ID, id);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(md.GUID).hasMatch())
            << md.GUID.toStdString();
        guids.insert(md.GUID);
        EXPECT_EQ(md.AccountID, kAccount);
        EXPECT_EQ(md.FormType, type);
        EXPECT_EQ(md.BizDateBegin, date(2008, 1, 1));
        EXPECT_EQ(md.BizDateEnd, date(2008, 12, 31));
        // The loop counts from 0 and the fixture from 1, so i = 0 expects f1.zfd.
        EXPECT_EQ(md.URL, QStringLiteral("f%1.zfd").arg(i + 1));
    }
    EXPECT_EQ(guids.size(), 5u);
    // A row inserted behind the facade's back does not change what it reports.
    tabledb::Query(dm->Database(), QStringLiteral("insert into Form(ID, AccountID) values(1000, 'other')")).exec();
    // The foreign row has ID 1000 and no period. If its ID were returned here, the read below
    // would not find the 2009 start date.
    const qint32 next = addForm(kAccount, type, date(2009, 1, 1), date(2009, 12, 31), QString());
    EXPECT_EQ(forms->GetFormMD(next).BizDateBegin, date(2009, 1, 1));
}

// Whichever facade inserts the row, the form is announced once with its account.
TEST_F(FormTablesTest, EveryInsertedFormIsAnnouncedWithItsAccount)
{
    // Both insert paths are tried, the form helper and the data module, since a listener must hear
    // of a form however it was added.
    const qint32 type = addFormType(QStringLiteral("TAX"), QStringLiteral("A"), QStringLiteral("T"));
    std::vector<std::pair<qint32, QString>> added;
    // Declared after the vector, so it is destroyed first. That ends the connection before the
    // vector, which the lambda holds by reference, goes away; the signal's sender outlives the
    // test.
    QObject listener;
    QObject::connect(&OpenFormRecord::Instance(), &OpenFormRecord::formAdded, &listener,
                     [&](qint32 formId, const QString& accountId) { added.emplace_back(formId, accountId); });
    const qint32 byHelper = addForm(kAccount, type, date(2008, 1, 1), date(2008, 12, 31), QStringLiteral("op1"));
    // Starts from the stored record, so the copy still carries the first form's ID and GUID. The
    // insert must nevertheless produce a row and an announcement of its own.
    TZarnFormMD other = forms->GetFormMD(byHelper);
    other.AccountID = QStringLiteral("other");
    other.URL = QStringLiteral("other.zfd");
    const qint32 byDataModule = forms->InsertForm(other, QString());
    const std::vector<std::pair<qint32, QString>> expected{{byHelper, kAccount},
                                                            {byDataModule, QStringLiteral("other")}};
    // Comparing whole vectors checks the order and the number of signals too: a form announced
    // twice would make the vector longer than two.
    EXPECT_EQ(added, expected);
    // An update adds nothing.
    forms->UpdateForm(other, QString());
    EXPECT_EQ(added.size(), 2u);
}

// A lookup that finds nothing does not throw. Callers recognise a missing record by its ID of 0,
// and a missing text by its being empty.
TEST_F(FormTablesTest, MissingRowsReadAsEmptyRecords)
{
    EXPECT_EQ(forms->GetFormMD(999).ID, 0);
    EXPECT_TRUE(forms->GetFormMD(999).GUID.isEmpty());
    EXPECT_EQ(forms->GetFormType(999).ID, 0);
    // A null and an empty QString compare equal, so this accepts either.
    EXPECT_EQ(forms->GetFormTypeName(999), QString());
    EXPECT_EQ(forms->GetTemplateURL(QStringLiteral("nothing")), QString());
}

// Only the start of the period decides the year. The forms sit on both edges of 2008: its first
// day, its last day, its last second and the day before it.
TEST_F(FormTablesTest, YearFilterCountsWhereThePeriodBegins)
{
    const qint32 type = addFormType(QStringLiteral("TAX"), QStringLiteral("A"), QStringLiteral("T"));
    const qint32 jan1 = addForm(kAccount, type, date(2008, 1, 1), date(2008, 12, 31), QString());
    const qint32 dec31 = addForm(kAccount, type, date(2008, 12, 31), date(2008, 12, 31), QString());
    const qint32 lastYear = addForm(kAccount, type, date(2007, 12, 31), date(2007, 12, 31), QString());
    // Starts at 23:59:59 on the last day. A filter with an upper bound of 2008-12-31 00:00:00
    // would lose this form, though it would still find dec31.
    const qint32 lastSecond =
        addForm(kAccount, type, QDateTime(QDate(2008, 12, 31), QTime(23, 59, 59)), date(2008, 12, 31), QString());
    struct Case {
        int year;
        std::vector<qint32> expected;
    };
    // Year 0 switches the filter off, and a year without forms gives an empty result. The IDs are
    // listed in the order the forms were added, which is also the order the result is walked in.
    const Case cases[] = {
        {2008, {jan1, dec31, lastSecond}},
        {2007, {lastYear}},
        {2009, {}},
        {0, {jan1, dec31, lastYear, lastSecond}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        const auto found = formHelper->GetFormsByCategory(kAccount, QStringLiteral("TAX"), c.year, QString());
        std::vector<qint32> ids;
        for (const auto& [id, md] : found) {
            EXPECT_EQ(md.ID, id);
            ids.push_back(id);
        }
        EXPECT_EQ(ids, c.expected);
    }
}

// The short list is a second way to read the same forms, so it is compared entry by entry with the
// full records. The form of category TST and the one of account OTHER must appear in neither.
TEST_F(FormTablesTest, TheFormListMatchesTheFullRecords)
{
    const qint32 a = addFormType(QStringLiteral("TAX"), QStringLiteral("A"), QStringLiteral("TA"));
    const qint32 b = addFormType(QStringLiteral("TAX"), QStringLiteral("B"), QStringLiteral("TB"));
    const qint32 other = addFormType(QStringLiteral("TST"), QStringLiteral("A"), QStringLiteral("TC"));
    addForm(kAccount, b, date(2008, 12, 31), date(2008, 12, 31), QString());
    // One second before 2008 begins. The list holds only a date, and that date must be 2007-12-31,
    // not rounded up to the next day.
    addForm(kAccount, a, QDateTime(QDate(2007, 12, 31), QTime(23, 59, 59)), date(2008, 12, 31), QString());
    addForm(kAccount, other, date(2008, 1, 1), date(2008, 3, 31), QString());
    addForm(QStringLiteral("OTHER"), a, date(2008, 1, 1), date(2008, 3, 31), QString());
    addForm(kAccount, a, date(2009, 2, 1), date(2009, 2, 28), QString());
    // The empty sub-category means no restriction and should give three forms here; A leaves two,
    // since the TB form drops out.
    for (const QString& sub : {QString(), QStringLiteral("A")}) {
        SCOPED_TRACE(sub.toStdString());
        const auto full = formHelper->GetFormsByCategory(kAccount, QStringLiteral("TAX"), 0, sub);
        const auto list = formHelper->GetFormListByCategory(kAccount, QStringLiteral("TAX"), sub);
        // Must stop the test on a mismatch: the loop below advances an iterator over the full
        // records in step with the list, and would run past their end if the list were longer.
        ASSERT_EQ(list.size(), full.size());
        auto it = full.begin();
        for (const TZarnFormListEntry& entry : list) {
            EXPECT_EQ(entry.ID, it->first) << "ascending IDs";
            EXPECT_EQ(entry.FormType, it->second.FormType);
            EXPECT_EQ(entry.TypeName, formHelper->GetFormTypeName(entry.FormType));
            EXPECT_EQ(entry.BizDateBegin, it->second.BizDateBegin.date());
            ++it;
        }
    }
}

// Checks that the two readers agree, not what either returns for odd input. If the rules for
// accepting a text change in one of them, they have to change in the other as well. No database is
// needed, so this is a plain test without the fixture.
TEST(TableValues, ADateReadsAsTheDateOfTheDateTime)
{
    // Besides the good values there are a null, a day that does not exist (30 February), hour 24,
    // a text without a time, one without leading zeros, one that is no date, and a value that is
    // already a QDateTime.
    const QVariant cases[] = {
        QVariant(),
        QStringLiteral("2008-01-01 00:00:00"),
        QStringLiteral("2007-12-31 23:59:59"),
        QStringLiteral("2008-02-30 00:00:00"),
        QStringLiteral("2008-03-01 24:00:00"),
        QStringLiteral("2008-03-01"),
        QStringLiteral("2008-3-1 00:00:00"),
        QStringLiteral("garbage"),
        QVariant(QDateTime(QDate(2010, 5, 6), QTime(7, 8, 9))),
    };
    for (const QVariant& value : cases) {
        SCOPED_TRACE(value.toString().toStdString());
        EXPECT_EQ(ReadDate(value), ReadDateTime(value).date());
    }
}

TEST_F(FormTablesTest, CategoryAndSubCategoryFilters)
{
    // A new installation comes with the form types of its templates, none
    // of them in the category used here.
    const std::size_t seeded = formHelper->GetFormTypes(QString(), QString()).size();
    // TA and TB share a category and differ in the sub-category, so each filter can be checked
    // separately.
    const qint32 a = addFormType(QStringLiteral("TST"), QStringLiteral("A"), QStringLiteral("TA"));
    const qint32 b = addFormType(QStringLiteral("TST"), QStringLiteral("B"), QStringLiteral("TB"));
    // The quote would end an SQL string literal, and the percent sign and underscore are wildcards
    // in LIKE. The name therefore shows whether the filter binds its values and compares them
    // exactly.
    const qint32 quoted = addFormType(QStringLiteral("O'Brien %_"), QStringLiteral("it's"), QStringLiteral("Q"));
    const qint32 f1 = addForm(kAccount, a, date(2008, 1, 1), date(2008, 3, 31), QString());
    const qint32 f2 = addForm(kAccount, b, date(2008, 4, 1), date(2008, 6, 30), QString());
    const qint32 f3 = addForm(kAccount, quoted, date(2008, 4, 1), date(2008, 6, 30), QString());
    addForm(QStringLiteral("OTHER"), a, date(2008, 1, 1), date(2008, 3, 31), QString());

    EXPECT_EQ(formHelper->GetFormTypes(QString(), QString()).size(), seeded + 3);
    // A category of blanks counts as no category, and the sub-category is then ignored as well:
    // with A applied, TB would be missing from the count.
    EXPECT_EQ(formHelper->GetFormTypes(QStringLiteral("  "), QStringLiteral("A")).size(), seeded + 3);
    const auto tst = formHelper->GetFormTypes(QStringLiteral("TST"), QString());
    ASSERT_EQ(tst.size(), 2u);
    // The result is ordered by ID, so the type added first comes first.
    EXPECT_EQ(tst.begin()->first, a);
    EXPECT_EQ(tst.begin()->second.Name, QStringLiteral("TA"));
    EXPECT_EQ(formHelper->GetFormTypes(QStringLiteral("TST"), QStringLiteral("B")).size(), 1u);
    // A quote or percent sign in a category is a value like any other.
    const auto odd = formHelper->GetFormTypes(QStringLiteral("O'Brien %_"), QStringLiteral("it's"));
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd.begin()->first, quoted);
    // With LIKE, this text would match the stored category, because its percent sign stands for
    // the rest of the name. An exact comparison finds nothing.
    EXPECT_TRUE(formHelper->GetFormTypes(QStringLiteral("O'Brien %"), QString()).empty());

    // The caller owns the model. It starts without rows and is filled by OpenFormsByCategory,
    // which can be called on it again with other filters.
    const std::unique_ptr<TZarnQueryModel> list = formHelper->CreateFormList();
    TZarnQueryModel& grid = *list;
    EXPECT_EQ(grid.rowCount(), 0);
    formHelper->OpenFormsByCategory(grid, kAccount, QStringLiteral("TST"), QString());
    ASSERT_EQ(grid.rowCount(), 2);
    // f2 has both the higher ID and the later period, so this check does not tell which of the two
    // the order is based on.
    EXPECT_EQ(grid.Row(0).value(QStringLiteral("ID")).toInt(), f2) << "newest first";
    EXPECT_EQ(grid.Row(1).value(QStringLiteral("ID")).toInt(), f1);
    // No response was added for this form, and such a form is shown as not yet filed.
    EXPECT_EQ(grid.Row(0).value(QStringLiteral("FormStatus")).toString(), QStringLiteral("未申报"));
    formHelper->OpenFormsByCategory(grid, kAccount, QStringLiteral("TST"), QStringLiteral("A"));
    // The second opening replaces the rows of the first instead of adding to them: two rows become
    // one.
    EXPECT_EQ(grid.rowCount(), 1);
    // Another list's reload leaves this one's rows as they are.
    const std::unique_ptr<TZarnQueryModel> other = formHelper->CreateFormList();
    formHelper->OpenFormsByCategory(*other, kAccount, QStringLiteral("O'Brien %_"), QString());
    ASSERT_EQ(other->rowCount(), 1);
    EXPECT_EQ(other->Row(0).value(QStringLiteral("ID")).toInt(), f3);
    // Checked before the row is read, since Row(0) needs the list to have a row.
    ASSERT_EQ(grid.rowCount(), 1);
    EXPECT_NE(grid.Row(0).value(QStringLiteral("ID")).toInt(), f3);
}

TEST_F(FormTablesTest, UpdatesByAccountAndUrlKeepTheGuid)
{
    const qint32 type = addFormType(QStringLiteral("TAX"), QStringLiteral("A"), QStringLiteral("T"));
    const qint32 id = addForm(kAccount, type, date(2008, 1, 1), date(2008, 12, 31), QStringLiteral("op1"));
    const TZarnFormMD before = formHelper->GetFormMD(id);
    // Copies the stored record, so the ID, account and URL still lead to the same row.
    TZarnFormMD changed = before;
    changed.Version = QStringLiteral("2.0");
    changed.ModifiedDate = QDateTime(QDate(2009, 2, 3), QTime(4, 5, 6));
    // Altered on purpose: an update must leave the stored GUID alone, whatever the record passed
    // in says.
    changed.GUID = QStringLiteral("IGNORED");
    formHelper->UpdateForm(changed, QString());
    const TZarnFormMD after = formHelper->GetFormMD(id);
    EXPECT_EQ(after.Version, QStringLiteral("2.0"));
    EXPECT_EQ(after.ModifiedDate, changed.ModifiedDate);
    EXPECT_EQ(after.GUID, before.GUID);

    // Three setters run on one form before it is read back once, which also shows that none of
    // them undoes what another wrote. The quotes and the percent sign must come back unchanged.
    formHelper->SetModifiedDate(id, QDateTime(QDate(2010, 1, 1), QTime(8, 0)));
    formHelper->SetFormSBBH(id, QStringLiteral("SB'100%"));
    formHelper->SetFormMemo(id, QStringLiteral("memo \"quoted\""));
    const TZarnFormMD md = formHelper->GetFormMD(id);
    EXPECT_EQ(md.ModifiedDate, QDateTime(QDate(2010, 1, 1), QTime(8, 0)));
    EXPECT_EQ(md.SBBH, QStringLiteral("SB'100%"));
    EXPECT_EQ(md.Memo, QStringLiteral("memo \"quoted\""));
    EXPECT_TRUE(formHelper->FormExists(kAccount, type, date(2008, 1, 1), date(2008, 12, 31)));
    // The period has to match exactly. A start one day later still overlaps the stored period, but
    // does not count as the same form.
    EXPECT_FALSE(formHelper->FormExists(kAccount, type, date(2008, 1, 2), date(2008, 12, 31)));
}

TEST_F(FormTablesTest, FormTypeReads)
{
    // The expected values below follow from the name T: the helper makes the template T.xlsx and
    // puts the prefix 描述 before the name for the description.
    const qint32 type = addFormType(QStringLiteral("TAX"), QStringLiteral("A"), QStringLiteral("T"));
    const TZarnFormType t = formHelper->GetFormType(type);
    EXPECT_EQ(t.ID, type);
    EXPECT_EQ(t.TemplateURL, QStringLiteral("T.xlsx"));
    EXPECT_EQ(t.FtConfig, QStringLiteral("10010001"));
    EXPECT_TRUE(t.HasOnlineSubmit());
    EXPECT_EQ(formHelper->GetFormTypeName(type), QStringLiteral("T"));
    EXPECT_EQ(formHelper->GetFormTypeDescription(type), QStringLiteral("描述T"));
    // Looks the template up by the type's name, while the reads above go by its ID.
    EXPECT_EQ(formHelper->GetTemplateURL(QStringLiteral("T")), QStringLiteral("T.xlsx"));
}

// Covers three kinds of form: one of another account, one with a file on disk, and one whose file
// does not exist.
TEST_F(FormTablesTest, DeleteAccountFormsRemovesFilesAndRows)
{
    const qint32 type = addFormType(QStringLiteral("TAX"), QStringLiteral("A"), QStringLiteral("T"));
    const qint32 kept = addForm(QStringLiteral("OTHER"), type, date(2008, 1, 1), date(2008, 12, 31), QString());
    const qint32 withFile = addForm(kAccount, type, date(2008, 1, 1), date(2008, 12, 31), QString());
    // Its file is never written. The missing file must not stop the deletion from removing this
    // row.
    const qint32 fileGone = addForm(kAccount, type, date(2009, 1, 1), date(2009, 12, 31), QString());
    // Taken before the deletion, because the path is worked out from the form's row, which is gone
    // afterwards.
    const QString path = formHelper->GetFormFilePath(kAccount, withFile);
    EXPECT_EQ(path, root.path() + QStringLiteral("data/") + kAccount + QLatin1Char('/') +
                        formHelper->GetFormMD(withFile).URL);
    root.writeFile(QStringLiteral("data/%1/%2").arg(kAccount, formHelper->GetFormMD(withFile).URL), "form");
    // These two checks make sure the starting point is as described; without them the check after
    // the deletion could pass on a file that was never there.
    ASSERT_TRUE(QFileInfo::exists(path));
    ASSERT_FALSE(QFileInfo::exists(formHelper->GetFormFilePath(kAccount, fileGone)));

    formHelper->DeleteAccountForms(kAccount);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(formHelper->GetFormIDs(kAccount).empty());
    // Comparing with the exact ID shows that the other account keeps its form.
    EXPECT_EQ(formHelper->GetFormIDs(QStringLiteral("OTHER")), TZarnFormIDs{kept});
}

TEST_F(FormTablesTest, FormFilePathStaysInTheAccountFolder)
{
    const qint32 type = addFormType(QStringLiteral("TAX"), QStringLiteral("A"), QStringLiteral("T"));
    const qint32 id = addForm(kAccount, type, date(2008, 1, 1), date(2008, 12, 31), QString());
    // Written straight into the table, because addForm chooses the URL itself and would not let a
    // test store one with folders in it.
    tabledb::Query q(dm->Database(), QStringLiteral("update Form set URL=:url where ID=:id"));
    q.bind(QStringLiteral("url"), QStringLiteral("../../etc/x.zfd")).bind(QStringLiteral("id"), id).exec();
    // Only the last part of the URL is used: ../../etc/x.zfd becomes x.zfd inside the account's
    // folder, so a stored URL cannot lead out of it.
    EXPECT_EQ(formHelper->GetFormFilePath(kAccount, id),
              root.path() + QStringLiteral("data/") + kAccount + QStringLiteral("/x.zfd"));
}

TEST_F(FormTablesTest, ResponsesAndYears)
{
    // The arguments are the form's ID, the state and the time of submission. The test adds no form
    // 7: a response can be stored without one.
    const qint32 first = responses->AddResponse(7, 1, QDateTime(QDate(2008, 5, 1), QTime(10, 0)));
    const qint32 second = responses->AddResponse(7, 2, QDateTime(QDate(2008, 5, 2), QTime(10, 0)));
    EXPECT_GT(second, first);
    tabledb::Query q(dm->Database(), QStringLiteral("select FormID, State, SubmitDate from FormResponse where ID=:id"));
    q.bind(QStringLiteral("id"), second);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 7);
    EXPECT_EQ(q.value(1).toInt(), 2);
    // The time is stored as text with leading zeros, in the form that ReadDateTime is tested with
    // above.
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("2008-05-02 10:00:00"));

    // An account has a year once an account set is saved for it. The same question is asked before
    // and after the save, so the answer must come from that row.
    EXPECT_FALSE(formHelper->AccountYearExists(kAccount, QStringLiteral("2008")));
    TAccountSetRow set;
    set.AccountID = kAccount;
    set.FiscalYear = QStringLiteral("2008");
    workingPapers->SaveAccountSet(set);
    EXPECT_TRUE(formHelper->AccountYearExists(kAccount, QStringLiteral("2008")));
}

TEST_F(FormTablesTest, OnlyTheLatestSubmissionOfAFormCountsAsUnanswered)
{
    // Every submission in this test carries this same time, so the latest one cannot be told by
    // its submission time alone.
    const QDateTime sent(QDate(2026, 4, 10), QTime(9, 0));
    // -1 means that nothing is waiting for an answer, here because the form has no submission at
    // all.
    EXPECT_EQ(responses->UnansweredResponse(7), -1);
    const qint32 first = responses->AddResponse(7, frsSent, sent);
    responses->AddResponse(8, frsFiled, sent);  // another form's says nothing of form 7
    EXPECT_EQ(responses->UnansweredResponse(7), first);
    EXPECT_EQ(formHelper->GetUnansweredSubmission(7), first);
    // Form 8 does have a submission, but it was stored as filed, so nothing is waiting either.
    EXPECT_EQ(responses->UnansweredResponse(8), -1);

    // Each outcome settles it; the time it was learnt is kept.
    for (const qint32 outcome : {frsFiled, frsNotTaken, frsAccepted}) {
        SCOPED_TRACE(outcome);
        // Each pass puts a new sent row on top of the ones before, which makes the form wait again
        // until that row is settled.
        const qint32 id = responses->AddResponse(7, frsSent, sent);
        EXPECT_EQ(responses->UnansweredResponse(7), id);
        // Written through the form helper and read through the response helper, so the two must
        // work on the same rows.
        formHelper->SetFormResponseState(id, outcome);
        EXPECT_EQ(responses->UnansweredResponse(7), -1);
        tabledb::Query q(dm->Database(), QStringLiteral("select State, HandleDate from FormResponse where ID=:id"));
        q.bind(QStringLiteral("id"), id);
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), outcome);
        // The caller passes only the state; the time is filled in by the call that sets it.
        EXPECT_FALSE(q.value(1).toString().isEmpty());
    }
    // An older unanswered row behind a settled one is history, not pending.
    EXPECT_EQ(responses->UnansweredResponse(7), -1);
}

TEST_F(FormTablesTest, FormReferences)
{
    tabledb::Query(dm->Database(), QStringLiteral("insert into FormReference(FormName, Title, Content) "
                                                  "values('T', '说明', 'text')"))
        .exec();
    // References are found by the form's name as text, not by a type ID, so no form type has to
    // exist for them.
    const auto rows = formsDM->GetFormReferences(QStringLiteral("T"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value(QStringLiteral("Title")).toString(), QStringLiteral("说明"));
    EXPECT_TRUE(formsDM->GetFormReferences(QStringLiteral("U")).empty());
}

} // namespace
