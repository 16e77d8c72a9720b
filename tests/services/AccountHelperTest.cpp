// Taxpayer accounts, their properties and the account importer on a real,
// seeded database.
#include "QtPrinters.h"
#include "ShellFixture.h"
#include "SystemConfigKey.h"
#include "TAccountDM.h"
#include "TXmlDDocument.h"
#include "TZarnAccountHelper.h"
#include "TZarnAccountImporter.h"
#include "TZarnException.h"
#include "TZarnQueryModel.h"
#include "TableDatabase.h"
#include "TableQuery.h"

#include <QFile>
#include <QRegularExpression>
#include <set>

namespace {

// Exercises the account helper, its data module and the XML importer against a database prepared
// anew before each case. A case writes through the helper or importer, or plants rows with raw SQL
// where the helper would normalise or refuse them, and then reads back through the helper's
// getters and through row counts taken straight from the tables. The helper is built on the data
// module and the configuration, and the importer on the helper, so a number or name stored by an
// import can be checked with the helper's lookups. Refusals are checked twice: by the exception,
// and by rows that must be unchanged afterwards.
class AccountHelperTest : public ShellFixture {
protected:
    void SetUp() override
    {
        // The lines below dereference dm and config, which this class does not set itself, so the
        // base set-up has to come first.
        ShellFixture::SetUp();
        // Each of the three objects takes the one before it as an argument, which fixes the order
        // of these lines.
        accountDM = std::make_unique<TAccountDM>(dm->Database());
        accounts = std::make_unique<TZarnAccountHelper>(*accountDM, *config);
        importer = std::make_unique<TZarnAccountImporter>(*accounts);
        // These cases count rows from an installation without accounts.
        exec(QStringLiteral("delete from AccountProp"));
        // Links and properties name an account by its ID. They go before the Account rows, so no
        // step leaves a row that points to a missing account.
        exec(QStringLiteral("delete from UserAccount"));
        exec(QStringLiteral("delete from Account"));
    }

    // Counts rows by SQL instead of through the helper, so a result does not depend on the code
    // under test. A count without grouping yields one row even for an empty table, so the result
    // of next() is not checked. The table name is pasted into the statement, which suits the fixed
    // names used here.
    int count(const QString& table)
    {
        tabledb::Query q(dm->Database(), QStringLiteral("select count(*) from %1").arg(table));
        q.next();
        return q.value(0).toInt();
    }
    // Runs the statement as it stands, with nothing bound or escaped: a quote inside a value has
    // to be doubled by the caller, as in 'O''K'.
    void exec(const QString& sql) { tabledb::Query(dm->Database(), sql).exec(); }
    // Writes the setting to the database and then reloads config, the object the helper was built
    // with. Without the reload a case would go on with the value read before.
    void setEncryptType(const QString& value)
    {
        setRow(0, QStringLiteral("SYSTEM.ACCOUNTPWDENCRYPTTYPE"), value, QString());
        config->Load();
    }
    // Hands ownership to the caller. Where a test passes *document(...) straight to ImportAccount,
    // the temporary lives until the end of the full expression, so the document outlasts the
    // import.
    static std::unique_ptr<TXmlDDocument> document(const QString& xml)
    {
        auto doc = std::make_unique<TXmlDDocument>();
        doc->LoadXML(xml);
        return doc;
    }
    // Builds a document with three values: NSRSBH and NSRMC under INFO, and HY under EXTRA. The
    // arguments are not escaped, so a name may hold quotes but not < or &. The two-argument arg()
    // fills both places in one pass, so a "%2" inside the first argument would not be replaced
    // again.
    static QString accountXml(const QString& taxpayerId, const QString& name)
    {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><root><head/><body><TAX>"
                              "<INFO><NSRSBH>%1</NSRSBH><NSRMC>%2</NSRMC></INFO>"
                              "<EXTRA><HY>制造业</HY></EXTRA></TAX></body></root>")
            .arg(taxpayerId, name);
    }

    // Declared in order of dependence. Members are destroyed in reverse, so the importer goes
    // first, then the helper, then the data module they rest on.
    std::unique_ptr<TAccountDM> accountDM;
    std::unique_ptr<TZarnAccountHelper> accounts;
    std::unique_ptr<TZarnAccountImporter> importer;
};

TEST_F(AccountHelperTest, InsertAccountMakesANewGuidEachTime)
{
    // A set drops repeats, so a size of 4 after four inserts shows that no ID came twice.
    std::set<QString> ids;
    for (int i = 0; i < 4; ++i) {
        const QString id = accounts->InsertAccount(QStringLiteral("企业%1").arg(i), QStringLiteral("TP%1").arg(i),
                                                   QStringLiteral("0"), QStringLiteral("login"), QStringLiteral("pw"));
        // The ID is 32 upper-case hexadecimal digits with no braces or hyphens. The anchors reject
        // anything longer, which a bare search would let pass.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(id).hasMatch()) << id.toStdString();
        ids.insert(id);
        EXPECT_EQ(accounts->GetFullName(id), QStringLiteral("企业%1").arg(i));
        EXPECT_EQ(accounts->GetTaxPayerID(id), QStringLiteral("TP%1").arg(i));
        EXPECT_EQ(accounts->GetAccountIDByTaxPayerID(QStringLiteral("TP%1").arg(i)), id);
    }
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(count(QStringLiteral("Account")), 4);
    EXPECT_FALSE(accounts->GetAccountField(*ids.begin(), QStringLiteral("AutoID")).isEmpty());
    // The two kinds of lookup report a miss differently: a search for an ID answers the text "-1",
    // a read of a field answers an empty string. A caller testing an ID with isEmpty() would take
    // "-1" for an account.
    EXPECT_EQ(accounts->GetAccountIDByTaxPayerID(QStringLiteral("none")), QStringLiteral("-1"));
    EXPECT_EQ(accounts->GetFullName(QStringLiteral("none")), QString());
    // An ID of the caller's own replaces any row with that ID.
    EXPECT_EQ(accountDM->InsertAccount(QStringLiteral("A"), QStringLiteral("X1"), QStringLiteral("OWN"),
                                       QStringLiteral("0"), QString(), QString()),
              QStringLiteral("OWN"));
    // The taxpayer numbers X1 and X2 differ, so the replacement can come from the equal ID alone.
    accountDM->InsertAccount(QStringLiteral("B"), QStringLiteral("X2"), QStringLiteral("OWN"), QStringLiteral("0"),
                             QString(), QString());
    EXPECT_EQ(accounts->GetFullName(QStringLiteral("OWN")), QStringLiteral("B"));
}

// An update is keyed by the account's ID: an account that holds the same
// taxpayer number is never touched.
TEST_F(AccountHelperTest, UpdateAccountFindsTheRowByIdAndKeepsThePassword)
{
    // Two accounts with different numbers, so that a change landing on the wrong row would show in
    // the other one.
    const QString id = accounts->InsertAccount(QStringLiteral("Old"), QStringLiteral("TP1"), QStringLiteral("0"),
                                               QStringLiteral("l1"), QStringLiteral("secret"));
    const QString other = accounts->InsertAccount(QStringLiteral("Other"), QStringLiteral("TP9"), QStringLiteral("0"),
                                                  QStringLiteral("l9"), QStringLiteral("x"));
    // The result is the number of rows changed. Mind the argument order: the taxpayer number comes
    // last here but second in InsertAccount. The password "other" is passed and not stored, as the
    // read of "secret" below shows; UpdateAccountPassword is the call that changes it.
    EXPECT_EQ(accounts->UpdateAccount(id, QStringLiteral("New"), QStringLiteral("0"), QStringLiteral("l2"),
                                      QStringLiteral("other"), QStringLiteral("TP2")),
              1);
    EXPECT_EQ(accounts->GetFullName(id), QStringLiteral("New"));
    EXPECT_EQ(accounts->GetTaxPayerID(id), QStringLiteral("TP2"));
    EXPECT_EQ(accounts->GetTaxPayerLoginName(id), QStringLiteral("l2"));
    EXPECT_EQ(accounts->GetTaxPayerPassword(id), QStringLiteral("secret"));
    EXPECT_EQ(accounts->GetAccountIDByLoginName(QStringLiteral("l2"), QStringLiteral("0")), id);
    // The login name is looked up together with the account type: "l2" exists under type "0", so
    // the same name under type "1" finds nothing.
    EXPECT_EQ(accounts->GetAccountIDByLoginName(QStringLiteral("l2"), QStringLiteral("1")), QStringLiteral("-1"));
    EXPECT_EQ(accounts->UpdateAccountPassword(id, QStringLiteral("new secret")), 1);
    EXPECT_EQ(accounts->GetTaxPayerPassword(id), QStringLiteral("new secret"));

    // The other account's number named with an unknown ID changes nothing.
    EXPECT_EQ(accounts->UpdateAccount(QStringLiteral("nosuch"), QStringLiteral("X"), QStringLiteral("0"),
                                      QStringLiteral("lx"), QString(), QStringLiteral("TP9")),
              0);
    // TP9 belongs to this account. Had the update fallen back to the number when the ID was
    // unknown, its name would now be "X" and its login "lx".
    EXPECT_EQ(accounts->GetFullName(other), QStringLiteral("Other"));
    EXPECT_EQ(accounts->GetTaxPayerLoginName(other), QStringLiteral("l9"));

    // The second argument is the account to leave out of the search. TP9 asked for by id finds
    // other; asked for by other itself it finds nobody, so keeping one's own number is no
    // conflict. An empty ID leaves nobody out, which fits an account not stored yet.
    EXPECT_EQ(accounts->GetOtherAccountIDByTaxPayerID(QStringLiteral("TP9"), id), other);
    EXPECT_EQ(accounts->GetOtherAccountIDByTaxPayerID(QStringLiteral("TP9"), other), QStringLiteral("-1"));
    EXPECT_EQ(accounts->GetOtherAccountIDByTaxPayerID(QStringLiteral("TP9"), QString()), other);
    EXPECT_EQ(accounts->GetOtherAccountIDByTaxPayerID(QStringLiteral("TP3"), QString()), QStringLiteral("-1"));
}

TEST_F(AccountHelperTest, SetAccountPropInsertsOnceThenUpdates)
{
    const QString id = accounts->InsertAccount(QStringLiteral("A"), QStringLiteral("TP"), QStringLiteral("0"),
                                               QString(), QString());
    // Holds both kinds of quote and the LIKE wildcards % and _. It has to come back unchanged as
    // sub-category, name and value, which fails if a statement is pasted together or the address
    // is compared as a pattern.
    const QString odd = QStringLiteral("it's \"100%\" _done_");
    accounts->SetAccountProp(id, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("USER_TYPE"),
                             QStringLiteral("1"));
    EXPECT_EQ(count(QStringLiteral("AccountProp")), 1);
    // Same account, category, sub-category and name as before, so the row is updated and the count
    // stays at 1.
    accounts->SetAccountProp(id, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("USER_TYPE"),
                             QStringLiteral("2"));
    EXPECT_EQ(count(QStringLiteral("AccountProp")), 1);
    // The user type has no lookup of its own to fill: it is the property TAX/INFO/USER_TYPE
    // written just above.
    EXPECT_EQ(accounts->GetUserType(id), QStringLiteral("2"));
    accounts->SetAccountProp(id, QStringLiteral("TAX"), odd, odd, odd);
    EXPECT_EQ(accounts->GetAccountProp(id, QStringLiteral("TAX"), odd, odd), odd);
    // "it's" is only the beginning of the stored sub-category. The address is compared as a whole,
    // and a missing property reads as an empty string.
    EXPECT_EQ(accounts->GetAccountProp(id, QStringLiteral("TAX"), QStringLiteral("it's"), odd), QString());
    // Unlike SetAccountProp, this call does not insert: an address without a row gives 0 and stays
    // without one.
    EXPECT_EQ(accounts->UpdateAccountProp(id, QStringLiteral("TAX"), QStringLiteral("X"), QStringLiteral("Y"),
                                          QStringLiteral("v")),
              0);
}

// Many properties at once end as setting them one after another would leave
// them: the existing ones updated in place, the missing ones added once (an
// address given twice keeps its last value), more rows than one insert holds.
TEST_F(AccountHelperTest, SetAccountPropsEndsAsSettingThemInTurn)
{
    const QString id = accounts->InsertAccount(QStringLiteral("A"), QStringLiteral("TP"), QStringLiteral("0"),
                                               QString(), QString());
    // A second account with a property at the same address, which a batch written for the first
    // one must leave alone.
    const QString other = accounts->InsertAccount(QStringLiteral("B"), QStringLiteral("TP2"), QStringLiteral("0"),
                                                  QString(), QString());
    const QString tax = QStringLiteral("TAX");
    const QString info = QStringLiteral("INFO");
    accounts->SetAccountProp(id, tax, info, QStringLiteral("NSRMC"), QStringLiteral("old"));
    accounts->SetAccountProp(other, tax, info, QStringLiteral("NSRMC"), QStringLiteral("other's"));
    // The batch mixes the cases: NSRMC exists and is updated; USER_TYPE is missing and given
    // twice, so it must become one row holding "2"; the last entry has an empty value and still
    // gets a row of its own.
    std::vector<TAccountPropValue> values{{tax, info, QStringLiteral("NSRMC"), QStringLiteral("new")},
                                          {tax, info, QStringLiteral("USER_TYPE"), QStringLiteral("1")},
                                          {tax, info, QStringLiteral("USER_TYPE"), QStringLiteral("2")},
                                          {tax, QStringLiteral("it's_odd"), QStringLiteral("a_b"), QString()}};
    // P0 to P249 are all new and distinct, each with its index as value, so a row lost or shifted
    // where one insert ends and the next begins can be told by its number.
    for (int i = 0; i < 250; ++i)
        values.push_back({tax, QStringLiteral("MANY"), QStringLiteral("P%1").arg(i), QString::number(i)});
    accounts->SetAccountProps(id, values);

    EXPECT_EQ(accounts->GetAccountProp(id, tax, info, QStringLiteral("NSRMC")), QStringLiteral("new"));
    EXPECT_EQ(accounts->GetUserType(id), QStringLiteral("2"));
    // The same address under the other account keeps its value, so the batch's updates are bound
    // to the account ID too.
    EXPECT_EQ(accounts->GetAccountProp(other, tax, info, QStringLiteral("NSRMC")), QStringLiteral("other's"));
    EXPECT_EQ(accounts->GetAccountProp(id, tax, QStringLiteral("MANY"), QStringLiteral("P249")), QStringLiteral("249"));
    // One row each for NSRMC, the other account's NSRMC, USER_TYPE and the odd address, then the
    // 250: 254 in all. A second row for the repeated USER_TYPE would make it 255.
    EXPECT_EQ(count(QStringLiteral("AccountProp")), 1 + 1 + 1 + 1 + 250);
    // Row IDs have to follow the order of the list. Lookups among several holders of a number go
    // by the order in which rows were written, so a batch must not shuffle it.
    tabledb::Query idOrder(dm->Database(), QStringLiteral("select Name from AccountProp where SubCategory='MANY' "
                                                          "order by ID"));
    // ASSERT stops at the first wrong name; one missing row would otherwise report a failure for
    // each row after it.
    for (int i = 0; i < 250 && idOrder.next(); ++i)
        ASSERT_EQ(idOrder.value(0).toString(), QStringLiteral("P%1").arg(i));

    // Set again, everything is updated and nothing added.
    values.front().Value = QStringLiteral("newer");
    // The repeated USER_TYPE now meets an existing row, so this round takes the update path for
    // both of its entries.
    accounts->SetAccountProps(id, values);
    EXPECT_EQ(count(QStringLiteral("AccountProp")), 254);
    EXPECT_EQ(accounts->GetAccountProp(id, tax, info, QStringLiteral("NSRMC")), QStringLiteral("newer"));

    // Inside a caller's transaction the rows go with its rollback.
    dm->Database().startTransaction({QStringLiteral("AccountProp")});
    // One update and one insert: the first entry leaves Value out and so sets NSRMC to an empty
    // string, the second adds a row. If SetAccountProps committed by itself, 255 rows and an empty
    // NSRMC would remain after the rollback.
    accounts->SetAccountProps(id, {{tax, info, QStringLiteral("NSRMC")}, {tax, info, QStringLiteral("ADDED"), {}}});
    dm->Database().rollback();
    EXPECT_EQ(count(QStringLiteral("AccountProp")), 254);
    EXPECT_EQ(accounts->GetAccountProp(id, tax, info, QStringLiteral("NSRMC")), QStringLiteral("newer"));
    // An empty list is accepted and changes nothing, so callers need not test for it.
    accounts->SetAccountProps(id, {});
    EXPECT_EQ(count(QStringLiteral("AccountProp")), 254);
}

// The taxpayer number is held twice, as TaxPayerID and as the property
// TAX/INFO/NSRSBH: a number written into the property becomes the account's
// number, unless another account holds it in either place.
TEST_F(AccountHelperTest, TheNumberPropertyAndTheAccountsNumberStayOneValue)
{
    const QString tax = QStringLiteral("TAX");
    const QString info = QStringLiteral("INFO");
    const QString nsrsbh = QStringLiteral("NSRSBH");
    const QString id = accounts->InsertAccount(QStringLiteral("A"), QStringLiteral("TP1"), QStringLiteral("0"),
                                               QString(), QString());
    const QString other = accounts->InsertAccount(QStringLiteral("B"), QStringLiteral("TP2"), QStringLiteral("0"),
                                                  QString(), QString());
    // Left over in a property alone, as older saves could leave it.
    accounts->SetAccountProp(other, tax, info, nsrsbh, QStringLiteral("TP3"));
    // The other account now holds two numbers, TP2 as its own and TP3 in the property. The search
    // for another holder covers both places, and leaving that account out hides both.
    EXPECT_EQ(accounts->GetOtherAccountIDByTaxPayerID(QStringLiteral("TP3"), id), other);
    EXPECT_EQ(accounts->GetOtherAccountIDByTaxPayerID(QStringLiteral("TP3"), other), QStringLiteral("-1"));

    // TP2 is held as an account's own number, TP3 in a property alone; either is enough for a
    // refusal.
    for (const QString& held : {QStringLiteral("TP2"), QStringLiteral("TP3")}) {
        SCOPED_TRACE(held.toStdString());
        // Written out instead of EXPECT_THROW because the message is compared too. ADD_FAILURE
        // catches the case in which nothing is thrown.
        try {
            // The harmless NSRMC stands before the refused number on purpose: a helper that wrote
            // entries as it met them would leave "changed" behind. The reads below show that a
            // refusal drops the whole batch.
            accounts->SetAccountProps(id, {{tax, info, QStringLiteral("NSRMC"), QStringLiteral("changed")},
                                           {tax, info, nsrsbh, held}});
            ADD_FAILURE() << "not refused";
        } catch (const TAccountRefused& refused) {
            EXPECT_EQ(refused.Message(), TZarnAccountHelper::DuplicateTaxpayerIdText());
        }
        EXPECT_EQ(accounts->GetTaxPayerID(id), QStringLiteral("TP1"));
        EXPECT_EQ(accounts->GetAccountProp(id, tax, info, nsrsbh), QString());
        EXPECT_EQ(accounts->GetAccountProp(id, tax, info, QStringLiteral("NSRMC")), QString());
    }
    // Nobody holds TP4, so one call fills both places: the account's number goes from TP1 to TP4
    // along with the property, and the lookup by number follows.
    accounts->SetAccountProps(id, {{tax, info, nsrsbh, QStringLiteral("TP4")}});
    EXPECT_EQ(accounts->GetTaxPayerID(id), QStringLiteral("TP4"));
    EXPECT_EQ(accounts->GetAccountProp(id, tax, info, nsrsbh), QStringLiteral("TP4"));
    EXPECT_EQ(accounts->GetAccountIDByTaxPayerID(QStringLiteral("TP4")), id);
    // A blank number leaves the account's number alone.
    accounts->SetAccountProps(id, {{tax, info, nsrsbh, QStringLiteral(" ")}});
    EXPECT_EQ(accounts->GetTaxPayerID(id), QStringLiteral("TP4"));
    // The single SetAccountProp above put TP3 into this account's property and left its own number
    // at TP2. Moving the account's number along with the property is what SetAccountProps does.
    EXPECT_EQ(accounts->GetTaxPayerID(other), QStringLiteral("TP2"));
}

// A taxpayer number is one number in every spelling: it is written trimmed
// and in upper case, and found whatever spelling is asked for or was stored
// before numbers were written so.
TEST_F(AccountHelperTest, ATaxpayerNumberIsOneNumberInEverySpelling)
{
    // Blanks and the tab at the ends go and the letters are raised; nothing inside the number is
    // touched.
    EXPECT_EQ(TZarnAccountHelper::NormalizeTaxpayerId(QStringLiteral(" 91110108ma01k7xg3t\t")),
              QStringLiteral("91110108MA01K7XG3T"));
    const QString tax = QStringLiteral("TAX");
    const QString info = QStringLiteral("INFO");
    const QString nsrsbh = QStringLiteral("NSRSBH");
    const QString written = accounts->InsertAccount(QStringLiteral("A"), QStringLiteral(" 91110108ma01aaaa1a "),
                                                    QStringLiteral("0"), QString(), QString());
    EXPECT_EQ(accounts->GetTaxPayerID(written), QStringLiteral("91110108MA01AAAA1A"));
    // The number passes through the same normalising on an update as on an insert: the trailing
    // blank goes and 1b is stored as 1B.
    accounts->UpdateAccount(written, QStringLiteral("A"), QStringLiteral("0"), QString(), QString(),
                            QStringLiteral("91110108ma01aaaa1b "));
    EXPECT_EQ(accounts->GetTaxPayerID(written), QStringLiteral("91110108MA01AAAA1B"));
    // The property is normalised too, also by the single setter. The number is the account's own
    // in another spelling, so it is not taken for a duplicate.
    accounts->SetAccountProp(written, tax, info, nsrsbh, QStringLiteral(" 91110108ma01aaaa1b"));
    EXPECT_EQ(accounts->GetAccountProp(written, tax, info, nsrsbh), QStringLiteral("91110108MA01AAAA1B"));

    // Stored in other spellings before: the column of one, the property of another.
    const QString column = accounts->InsertAccount(QStringLiteral("B"), QStringLiteral("X"), QStringLiteral("0"),
                                                   QString(), QString());
    // Planted by SQL, because InsertAccount would trim and raise the number before storing it.
    exec(QStringLiteral("update Account set TaxPayerID=' 91110108ma01bbbb2b' where ID='%1'").arg(column));
    // This account holds one number in its column, ending in 3C, and another in its property,
    // ending in 4D. That lets the table below tell a lookup by column from one that also reads
    // properties.
    const QString property = accounts->InsertAccount(QStringLiteral("C"), QStringLiteral("91110108MA01CCCC3C"),
                                                     QStringLiteral("0"), QString(), QString());
    exec(QStringLiteral("insert into AccountProp (AccountID, Category, SubCategory, Name, Value) "
                        "values ('%1', 'TAX', 'INFO', 'NSRSBH', '91110108ma01dddd4d ')")
             .arg(property));
    // Each number is asked of two lookups. GetAccountIDByTaxPayerID looks at the accounts' own
    // numbers alone, so 91110108MA01DDDD4D gives "-1" there; the other lookup reads the property
    // as well and finds its account. For the number of `written` it is the reverse, since that
    // account is left out of the second search. A blank number finds nobody in either.
    struct Case {
        const char* name;
        QString asked;
        QString byColumn;  // GetAccountIDByTaxPayerID
        QString other;     // GetOtherAccountIDByTaxPayerID for `written`
    } cases[] = {
        {"upper case, stored with a blank in lower case", QStringLiteral("91110108MA01BBBB2B"), column, column},
        {"lower case with blanks", QStringLiteral(" 91110108ma01bbbb2b "), column, column},
        {"mixed case, stored in upper case", QStringLiteral("91110108Ma01Cccc3c"), property, property},
        {"held in a property alone", QStringLiteral("91110108MA01DDDD4D"), QStringLiteral("-1"), property},
        {"the account's own number", QStringLiteral("91110108ma01aaaa1b"), written, QStringLiteral("-1")},
        {"blank", QStringLiteral("  "), QStringLiteral("-1"), QStringLiteral("-1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(accounts->GetAccountIDByTaxPayerID(c.asked), c.byColumn);
        EXPECT_EQ(accounts->GetOtherAccountIDByTaxPayerID(c.asked, written), c.other);
    }

    // A number in another spelling is refused as the account's number, and
    // so is it from an imported document.
    for (const QString& held : {QStringLiteral("91110108mA01bbbb2b"), QStringLiteral("91110108ma01dddd4d ")}) {
        SCOPED_TRACE(held.toStdString());
        // The first number sits in a column and the second in a property, both in a spelling that
        // differs from what is passed here, so a plain comparison of strings would let them
        // through.
        EXPECT_THROW(accounts->SetAccountProps(written, {{tax, info, nsrsbh, held}}), TAccountRefused);
        // The importer reports the refusal with its own exception type, so code that catches
        // TAccountRefused around an import should not count on catching this one.
        EXPECT_THROW(importer->ImportAccount(QString(), QString(), true, *document(accountXml(held, QStringLiteral("D"))),
                                             QStringLiteral("ld")),
                     TAccountImportRefused);
        EXPECT_EQ(accounts->GetTaxPayerID(written), QStringLiteral("91110108MA01AAAA1B"));
        // The accounts are A, B and C. A fourth would mean that the import had inserted its
        // account before checking the number.
        EXPECT_EQ(count(QStringLiteral("Account")), 3);
    }
}

// A taxpayer number is one string of ASCII digits and capital letters:
// full-width forms are the same number, anything else inside (a blank, an
// ideographic space, a hyphen, a Chinese character) is refused with its
// reason by every write, whatever road it comes by, and nothing is written.
TEST_F(AccountHelperTest, ATaxpayerNumberIsAsciiDigitsAndCapitalsOnly)
{
    const QString tax = QStringLiteral("TAX");
    const QString info = QStringLiteral("INFO");
    const QString nsrsbh = QStringLiteral("NSRSBH");
    // Two accounts with sound numbers: `held` owns the number that the full-width spellings stand
    // for, and `other` is the one each write is tried on.
    const QString held = accounts->InsertAccount(QStringLiteral("A"), QStringLiteral("91110108MA01K7XG3T"),
                                                 QStringLiteral("0"), QString(), QString());
    const QString other = accounts->InsertAccount(QStringLiteral("B"), QStringLiteral("120101000000888"),
                                                  QStringLiteral("0"), QString(), QString());

    // Normalising folds full-width forms to ASCII, trims the ends and raises letters, but does not
    // repair the inside. An ideographic blank in the middle becomes an ordinary blank and stays,
    // and a tab stays a tab. `named` is a piece of text that the refusal must contain, so the user
    // learns which character is at fault.
    struct Spelling {
        const char* name;
        QString typed;
        QString normalised;
        const char* named;  // in the refusal; nullptr when the number is sound
    } spellings[] = {
        {"full-width digits and letters", QStringLiteral("９１１１０１０８ＭＡ０１Ｋ７ＸＧ３Ｔ"),
         QStringLiteral("91110108MA01K7XG3T"), nullptr},
        {"full-width lower case, ideographic blanks around", QStringLiteral("\u3000９１１１０１０８ｍａ０１ｋ７ｘｇ３ｔ\u3000"),
         QStringLiteral("91110108MA01K7XG3T"), nullptr},
        {"a blank inside", QStringLiteral("120101000000 888"), QStringLiteral("120101000000 888"), "空格"},
        {"an ideographic blank inside", QStringLiteral("120101000000\u3000888"), QStringLiteral("120101000000 888"),
         "空格"},
        {"a tab inside", QStringLiteral("120101000000\t888"), QStringLiteral("120101000000\t888"), "空格"},
        {"a hyphen", QStringLiteral("120101-000000888"), QStringLiteral("120101-000000888"), "字符“-”"},
        {"a Chinese character", QStringLiteral("12010100000号888"), QStringLiteral("12010100000号888"), "字符“号”"},
    };
    for (const Spelling& c : spellings) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TZarnAccountHelper::NormalizeTaxpayerId(c.typed), c.normalised);
        // An empty answer means the number is sound. The check concerns the characters: other
        // cases here store numbers as short as TP1.
        const QString problem = TZarnAccountHelper::TaxpayerIdProblem(c.typed);
        if (!c.named) {
            EXPECT_EQ(problem, QString());
            // The full-width copy is the other account's number.
            EXPECT_EQ(accounts->GetOtherAccountIDByTaxPayerID(c.typed, other), held);
            EXPECT_EQ(accounts->GetAccountIDByTaxPayerID(c.typed), held);
            // A sound spelling is done here; the writes below are for numbers that must be
            // refused.
            continue;
        }
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.named))) << problem.toStdString();
        // Taken afresh in each round and compared after all five attempts, so an account added by
        // the insert or by the import would show.
        const int before = count(QStringLiteral("Account"));
        // Five ways to write a number follow: insert, update, one property, a batch of properties
        // and an import. Each has to make the check itself, since none of them can rely on a
        // caller having made it.
        EXPECT_THROW(accounts->InsertAccount(QStringLiteral("C"), c.typed, QStringLiteral("0"), QString(), QString()),
                     TAccountRefused);
        EXPECT_THROW(accounts->UpdateAccount(other, QStringLiteral("B"), QStringLiteral("0"), QString(), QString(),
                                             c.typed),
                     TAccountRefused);
        EXPECT_THROW(accounts->SetAccountProp(other, tax, info, nsrsbh, c.typed), TAccountRefused);
        EXPECT_THROW(accounts->SetAccountProps(other, {{tax, info, nsrsbh, c.typed}}), TAccountRefused);
        try {
            importer->ImportAccount(QString(), QString(), true, *document(accountXml(c.typed, QStringLiteral("D"))),
                                    QStringLiteral("ld"));
            ADD_FAILURE() << "the download was taken";
        } catch (const TAccountImportRefused& refused) {
            // The importer passes on the same reason that TaxpayerIdProblem gives, readable
            // through what() as UTF-8.
            EXPECT_EQ(QString::fromUtf8(refused.what()), problem);
        }
        EXPECT_EQ(count(QStringLiteral("Account")), before);
        // The update and both property writes were aimed at this account; its number and its
        // missing property are as before.
        EXPECT_EQ(accounts->GetTaxPayerID(other), QStringLiteral("120101000000888"));
        EXPECT_EQ(accounts->GetAccountProp(other, tax, info, nsrsbh), QString());
    }
}

// Of several holders of one number, the lookups name the one that a reading
// of every row would meet first: the accounts' own numbers before the
// properties, each in the order the rows were written, whatever spelling the
// rows hold and whether or not the database has its indexes by number.
TEST_F(AccountHelperTest, TheFirstHolderOfANumberIsFoundInAnySpelling)
{
    const QString tax = QStringLiteral("TAX");
    const QString info = QStringLiteral("INFO");
    const QString nsrsbh = QStringLiteral("NSRSBH");
    // Inserts an account under a stand-by number such as "XA" and then overwrites the column by
    // SQL, which keeps `stored` exactly as spelled. Calls to this lambda set the row order that
    // the expectations below rest on.
    const auto account = [&](const QString& name, const QString& stored) {
        const QString id =
            accounts->InsertAccount(name, QStringLiteral("X") + name, QStringLiteral("0"), QString(), QString());
        tabledb::Query q(dm->Database(), QStringLiteral("update Account set TaxPayerID=:tpid where ID=:aid"));
        q.bind(QStringLiteral("tpid"), stored).bind(QStringLiteral("aid"), id);
        q.exec();
        return id;
    };
    // Inserts the property row directly, so the account's own number is not moved along with it
    // and no check for duplicates runs.
    const auto property = [&](const QString& id, const QString& stored) {
        tabledb::Query q(dm->Database(), QStringLiteral("insert into AccountProp (AccountID, Category, SubCategory, "
                                                        "Name, Value) values (:aid, :c, :s, :n, :v)"));
        q.bind(QStringLiteral("aid"), id).bind(QStringLiteral("c"), tax).bind(QStringLiteral("s"), info);
        q.bind(QStringLiteral("n"), nsrsbh).bind(QStringLiteral("v"), stored);
        q.exec();
    };
    // Written before numbers were stored normalised, then the same numbers
    // written normalised by later accounts.
    const QString oldLower = account(QStringLiteral("A"), QStringLiteral("91110108ma01aaaa1a"));
    // The same number as the account before, already in normal form. A lookup that tried an exact
    // match first would return this row, although the other was written earlier.
    const QString newExact = account(QStringLiteral("B"), QStringLiteral("91110108MA01AAAA1A"));
    // Blanks and letters that the engine's trim and upper do not know.
    const QString wideBlanks = account(QStringLiteral("C"), QStringLiteral("\u00A091110108ma01cccc3c\u3000"));
    // Stored in full-width characters throughout. It is equal to 91A only after folding, so a
    // comparison that handles just case and blanks misses it.
    const QString fullWidth = account(QStringLiteral("D"), QStringLiteral("９１ａ"));
    // A property written before an account's own number.
    const QString propFirst = account(QStringLiteral("E"), QStringLiteral("91110108MA01EEEE5E"));
    property(propFirst, QStringLiteral("91110108MA01FFFF6F"));
    // Written after the property with the same number. It must still be found first, because the
    // accounts' own numbers are read before any property whatever the age of the rows.
    const QString columnLater = account(QStringLiteral("F"), QStringLiteral(" 91110108ma01ffff6f"));
    // In the first entry the three answers differ by design: the older row is the first holder,
    // leaving it out yields the newer one, and leaving nobody out yields the older again. In the
    // other entries `oldLower` is not a holder, so leaving it out changes nothing and all three
    // agree.
    struct Case {
        const char* name;
        QString asked;
        QString byColumn; // GetAccountIDByTaxPayerID
        QString other;    // GetOtherAccountIDByTaxPayerID for `oldLower`
        QString notNew;   // GetOtherAccountIDByTaxPayerID for a new account
    } cases[] = {
        {"the older spelling written first", QStringLiteral("91110108ma01AAAA1A"), oldLower, newExact, oldLower},
        {"blanks of other scripts", QStringLiteral("91110108MA01CCCC3C"), wideBlanks, wideBlanks, wideBlanks},
        {"full-width letters", QStringLiteral("９１Ａ"), fullWidth, fullWidth, fullWidth},
        // Full-width digits and letters are the same number in ASCII.
        {"ASCII against full-width", QStringLiteral("91A"), fullWidth, fullWidth, fullWidth},
        {"an account's number before a property", QStringLiteral("91110108MA01FFFF6F"), columnLater, columnLater,
         columnLater},
    };
    // The indexed pass has to run first, since the drop below is not undone. The same answers are
    // expected both times: an index may change how a holder is found, but not which one.
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "indexed" : "without the indexes by number");
        if (!indexed)
            for (const char* index : {"AccountTaxpayerID", "AccountTaxpayerIDOther", "AccountPropTaxpayerID",
                                      "AccountPropTaxpayerIDOther"})
                exec(QStringLiteral("drop index %1").arg(QLatin1String(index)));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(accounts->GetAccountIDByTaxPayerID(c.asked), c.byColumn);
            EXPECT_EQ(accounts->GetOtherAccountIDByTaxPayerID(c.asked, oldLower), c.other);
            EXPECT_EQ(accounts->GetOtherAccountIDByTaxPayerID(c.asked, QString()), c.notNew);
        }
    }
}

TEST_F(AccountHelperTest, DefaultSubCategory)
{
    EXPECT_EQ(TZarnAccountHelper::GetDefaultSubCategory(QStringLiteral("TAX")), QStringLiteral("INFO"));
    // The category is compared with regard to case, so "tax" is as unknown as "OTHER" and gets an
    // empty string.
    EXPECT_EQ(TZarnAccountHelper::GetDefaultSubCategory(QStringLiteral("tax")), QString());
    EXPECT_EQ(TZarnAccountHelper::GetDefaultSubCategory(QStringLiteral("OTHER")), QString());
}

TEST_F(AccountHelperTest, EncryptPassword)
{
    struct Case {
        const char* setting;
        const char* password;
        const char* stored;
    };
    // The setting must match exactly. "SHA1" gives upper-case pairs joined by colons, "MD5" gives
    // 32 upper-case digits without separators. Other values, including "sha1" and "SHA1 " with a
    // trailing blank, leave the password as it was.
    const Case cases[] = {
        {"SHA1", "密码123", "2F:67:11:B7:E4:8D:40:FD:D9:9A:36:D0:10:8A:BF:39:5E:07:DB:97"},
        {"MD5", "密码123", "023B1F07F0A78FC82F15FC1CEBE93524"},
        {"MD5", "123456", "E10ADC3949BA59ABBE56E057F20F883E"},
        {"sha1", "密码123", "密码123"},
        {"", "密码123", "密码123"},
        {"0", "pw", "pw"},
        {"SHA1 ", "pw", "pw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // The same helper serves all entries, so each round also shows that the new setting takes
        // effect without building it again.
        setEncryptType(QString::fromUtf8(c.setting));
        const QString stored = accounts->EncryptPassword(QString::fromUtf8(c.password));
        EXPECT_EQ(stored, QString::fromUtf8(c.stored));
        if (QByteArray(c.setting) == "SHA1") {
            // SHA-1 yields 20 bytes: 40 hexadecimal digits and 19 colons between them make 59
            // characters.
            EXPECT_EQ(stored.size(), 59);
        }
    }
    // The empty password stays distinguishable from others under MD5.
    setEncryptType(QStringLiteral("MD5"));
    // An empty password is hashed like any other instead of being passed through, so under MD5 the
    // result is not empty. Code that tests the result for emptiness cannot tell a missing
    // password.
    EXPECT_NE(accounts->EncryptPassword(QString()), accounts->EncryptPassword(QStringLiteral("x")));
    EXPECT_EQ(accounts->EncryptPassword(QString()), QStringLiteral("D495655882F9D46F63A4F23FEACB0C09"));
}

TEST_F(AccountHelperTest, StoredPasswordIsNotReadableInTheDatabaseFile)
{
    const QString id = accounts->InsertAccount(QStringLiteral("A"), QStringLiteral("TP"), QStringLiteral("0"),
                                               QString(), QStringLiteral("VerySecretFilingPassword"));
    // The getter returns the password in plain text, so what is kept in the database must be
    // reversible and not a digest.
    EXPECT_EQ(accounts->GetTaxPayerPassword(id), QStringLiteral("VerySecretFilingPassword"));
    // The connection is closed before the file is read, so the search runs over the file as the
    // database leaves it on disk.
    dm->Database().close();
    QFile file(tabledb::Database::filePathIn(globals->DataFolder()));
    // ASSERT is needed here: a file that failed to open would read as empty, and the search below
    // would pass without having looked at anything.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("VerySecretFilingPassword"));
}

TEST_F(AccountHelperTest, UserAccountsListAndLinks)
{
    // With no linked accounts the count is 0 and the list does not stay open, so the two answers
    // agree.
    EXPECT_EQ(accounts->OpenUserAccounts(1), 0);
    EXPECT_FALSE(accountDM->AccountTableOpen());
    // B comes first but has the greater number, TP2 against TP1, so ordering by taxpayer number
    // can be told from ordering by insertion. The account of type "1" has TP0, the smallest of
    // all, and would head the list if the type were not filtered.
    const QString b = accounts->InsertAccount(QStringLiteral("B"), QStringLiteral("TP2"), QStringLiteral("0"),
                                              QString(), QString());
    const QString a = accounts->InsertAccount(QStringLiteral("A"), QStringLiteral("TP1"), QStringLiteral("0"),
                                              QString(), QString());
    const QString other = accounts->InsertAccount(QStringLiteral("C"), QStringLiteral("TP0"), QStringLiteral("1"),
                                                  QString(), QString());
    for (const QString& id : {b, a, other})
        accounts->LinkUserAccount(1, id);
    EXPECT_EQ(accounts->OpenUserAccounts(1), 2) << "only accounts of type 0";
    EXPECT_TRUE(accountDM->AccountTableOpen());
    // After opening, the current account is that of the first row, here TP1.
    EXPECT_EQ(accountDM->CurrentAccountID(), a) << "the smallest taxpayer ID first";
    EXPECT_EQ(accountDM->UserAccounts().Row(1).value(QStringLiteral("ID")).toString(), b);
    // The links themselves are listed without regard to type, so this is 3 where the opened list
    // has 2.
    EXPECT_EQ(accounts->GetLinkedAccountIDs(1).size(), 3u);
    EXPECT_EQ(accounts->GetUserIDByAccountID(a), 1);
    EXPECT_TRUE(accountDM->IsUserAccountLinked(1, a));
    accounts->UnlinkUserAccount(1, a);
    EXPECT_FALSE(accountDM->IsUserAccountLinked(1, a));
    // This lookup returns a number, so a miss is the integer -1 and not the text "-1" that the
    // account lookups give.
    EXPECT_EQ(accounts->GetUserIDByAccountID(a), -1);
    // The list is read again after the link is removed: of its two rows only B remains, and B
    // becomes the current account.
    accounts->RefreshUserAccounts();
    EXPECT_EQ(accountDM->UserAccounts().rowCount(), 1);
    EXPECT_EQ(accountDM->CurrentAccountID(), b);
    accounts->CloseUserAccounts();
    EXPECT_FALSE(accountDM->AccountTableOpen());
    // Closing also empties the model, so a view on it shows no rows of an earlier user.
    EXPECT_EQ(accountDM->UserAccounts().rowCount(), 0);
}

TEST_F(AccountHelperTest, DeleteAccount)
{
    const QString id = accounts->InsertAccount(QStringLiteral("A"), QStringLiteral("TP"), QStringLiteral("0"),
                                               QString(), QString());
    // A link and a property are added first, so that the deletion has rows in all three tables to
    // clear.
    accounts->LinkUserAccount(1, id);
    accounts->SetAccountProp(id, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("N"),
                             QStringLiteral("v"));
    // Inside the caller's transaction the deletion joins it.
    dm->InTransaction({QStringLiteral("Account")}, [&] { accounts->DeleteAccount(id, true); });
    // Counts cannot be negative, so a sum of 0 means that each of the three tables is empty.
    EXPECT_EQ(count(QStringLiteral("Account")) + count(QStringLiteral("UserAccount")) +
                  count(QStringLiteral("AccountProp")),
              0);
    const QString kept = accounts->InsertAccount(QStringLiteral("B"), QStringLiteral("TP"), QStringLiteral("0"),
                                                 QString(), QString());
    // Here no transaction surrounds the call, and the account has neither links nor properties.
    accounts->DeleteAccount(kept, false);
    EXPECT_EQ(count(QStringLiteral("Account")), 0);
}

TEST_F(AccountHelperTest, PropertyDefinitionsAndCategories)
{
    // A category with a quote in it, O'K. The row's Name is "CAT." and the category, and its Code
    // and Description come back as key and value of the category map.
    exec(QStringLiteral("insert into CodeTable(Name, Code, Description) values('CAT.O''K', 'O''K', 'quoted')"));
    // EditType and DataType are given as text, one a number and one not, to show how each is
    // converted below. This is the one definition with a default value.
    exec(QStringLiteral("insert into AccountPropDef(Category, SubCategory, Name, Label, DefaultValue, Visible, "
                        "EditType, DataType, Required) values('O''K', 'INFO', 'P1', 'L1', 'd1', 1, '3', 'x', 1)"));
    // Visible is 0, so HIDDEN must not appear among the definitions of TAX/INFO.
    exec(QStringLiteral("insert into AccountPropDef(Category, SubCategory, Name, Label, Visible) "
                        "values('TAX', 'INFO', 'HIDDEN', 'H', 0)"));
    const QMap<QString, QString> all = accounts->GetPropCategories(QString());
    EXPECT_EQ(all.value(QStringLiteral("TAX")), QStringLiteral("税务信息"));
    EXPECT_EQ(all.value(QStringLiteral("O'K")), QStringLiteral("quoted"));
    // The argument is a comma-separated list of LIKE patterns. "O'%" finds O'K despite the quote;
    // "T%,X" finds TAX by its first pattern and nothing by its second; an empty string selects
    // every category.
    EXPECT_EQ(accounts->GetPropCategories(QStringLiteral("O'%")).keys(), QStringList{QStringLiteral("O'K")});
    EXPECT_EQ(accounts->GetPropCategories(QStringLiteral("T%,X")).keys(), QStringList{QStringLiteral("TAX")});
    EXPECT_EQ(accounts->GetPropSubCategories(QStringLiteral("TAX"), QString()).value(QStringLiteral("INFO")),
              QStringLiteral("基本信息"));

    const QString id = accounts->InsertAccount(QStringLiteral("A"), QStringLiteral("TP"), QStringLiteral("0"),
                                               QString(), QString());
    accounts->SetAccountProp(id, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("NSRMC"),
                             QStringLiteral("企业A"));
    // Three blanks are a stored value but count as none: the definition keeps its own default.
    accounts->SetAccountProp(id, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("USER_TYPE"),
                             QStringLiteral("   "));
    // Returns a sequence of key and definition, not a map, because the order carries meaning:
    // NSRSBH comes before NSRMC, which sorting by key would reverse. The key is category,
    // sub-category and name run together, as in TAXINFONSRSBH.
    const auto defs = accounts->GetAccountPropDefs(id, QStringLiteral("TAX"), QStringLiteral("INFO"));
    QStringList keys;
    for (const auto& [key, def] : defs)
        keys << key;
    EXPECT_EQ(keys, (QStringList{QStringLiteral("TAXINFONSRSBH"), QStringLiteral("TAXINFONSRMC"),
                                 QStringLiteral("TAXINFOUSER_TYPE"), QStringLiteral("TAXINFOZGSWJG")}));
    // DefaultValue does double duty here: where the account has a value, it replaces the default
    // of the definition.
    EXPECT_EQ(defs[1].second.DefaultValue, QStringLiteral("企业A")) << "the account's value";
    EXPECT_EQ(defs[2].second.DefaultValue, QString()) << "a blank value keeps the default";
    EXPECT_TRUE(defs[0].second.Required);
    EXPECT_FALSE(defs[0].second.Editable);

    const auto withDefaults = accounts->GetPropDefsWithDefaults();
    // ASSERT guards the begin() below, which must not be dereferenced on an empty result.
    ASSERT_EQ(withDefaults.size(), 1u);
    const TZarnAccoutPropDef& def = withDefaults.begin()->second;
    EXPECT_EQ(withDefaults.begin()->first, QStringLiteral("O'KINFOP1"));
    EXPECT_EQ(def.DefaultValue, QStringLiteral("d1"));
    EXPECT_EQ(def.EditType, 3);
    // "x" cannot be converted and becomes 0 without an error, so 0 may stand for a faulty entry as
    // well as for a stored zero.
    EXPECT_EQ(def.DataType, 0) << "not a number";
}

TEST_F(AccountHelperTest, ImportStoresDefaultsThenEveryElement)
{
    // A property with a default that the document does not contain, so its value can come from the
    // definition alone.
    exec(QStringLiteral("insert into AccountPropDef(Category, SubCategory, Name, Label, DefaultValue) "
                        "values('TAX', 'OTHER', 'LEVEL', '级别', 'A')"));
    const auto doc = document(accountXml(QStringLiteral("TP9"), QStringLiteral("企业'9\"")));
    // The arguments are the ID, the password, whether the account is new, the document and the
    // login name. For a new account the ID may be empty, and the one that was made is returned.
    const QString id = importer->ImportAccount(QString(), QStringLiteral("stored"), true, *doc, QStringLiteral("l9"));
    EXPECT_EQ(accounts->GetAccountIDByTaxPayerID(QStringLiteral("TP9")), id);
    EXPECT_EQ(accounts->GetFullName(id), QStringLiteral("企业'9\""));
    EXPECT_EQ(accounts->GetTaxPayerPassword(id), QStringLiteral("stored"));
    EXPECT_EQ(accounts->GetAccountField(id, QStringLiteral("AccountType")), QStringLiteral("0"));
    // NSRSBH, NSRMC and HY come from the document and LEVEL from its definition, which makes four.
    EXPECT_EQ(count(QStringLiteral("AccountProp")), 4);
    EXPECT_EQ(accounts->GetAccountProp(id, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("NSRSBH")),
              QStringLiteral("TP9"));
    EXPECT_EQ(accounts->GetAccountProp(id, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("NSRMC")),
              QStringLiteral("企业'9\""));
    EXPECT_EQ(accounts->GetAccountProp(id, QStringLiteral("TAX"), QStringLiteral("EXTRA"), QStringLiteral("HY")),
              QStringLiteral("制造业"));
    EXPECT_EQ(accounts->GetAccountProp(id, QStringLiteral("TAX"), QStringLiteral("OTHER"), QStringLiteral("LEVEL")),
              QStringLiteral("A"));

    // Importing again into the existing account resets its values to the defaults.
    accounts->SetAccountProp(id, QStringLiteral("TAX"), QStringLiteral("OTHER"), QStringLiteral("LEVEL"),
                             QStringLiteral("B"));
    const auto again = document(accountXml(QStringLiteral("TP9"), QStringLiteral("新名称")));
    // With an ID and false the import works on that account and returns the same ID. Its number
    // TP9 is already its own and is no duplicate.
    EXPECT_EQ(importer->ImportAccount(id, QString(), false, *again, QStringLiteral("l9")), id);
    EXPECT_EQ(accounts->GetFullName(id), QStringLiteral("新名称"));
    // "B" was set by hand and is back to "A": the defaults are written again on each import, and
    // the document has no LEVEL to override them.
    EXPECT_EQ(accounts->GetAccountProp(id, QStringLiteral("TAX"), QStringLiteral("OTHER"), QStringLiteral("LEVEL")),
              QStringLiteral("A"));
    EXPECT_EQ(count(QStringLiteral("Account")), 1);
    // The second import met the same four addresses, so they were updated in place.
    EXPECT_EQ(count(QStringLiteral("AccountProp")), 4);
}

TEST_F(AccountHelperTest, ImportRefusesADocumentWithoutInfoAndWritesNothing)
{
    struct Case {
        const char* name;
        const char* xml;
    };
    // A document must have one TAX holding one INFO, with a number and a name that is not blank.
    // Two accounts in one document are refused instead of taking the first, since the call returns
    // a single ID.
    const Case cases[] = {
        {"no body", "<root><head/></root>"},
        {"no TAX", "<root><body><OTHER/></body></root>"},
        {"no INFO", "<root><body><TAX><EXTRA><HY>x</HY></EXTRA></TAX></body></root>"},
        {"two accounts", "<root><body><TAX><INFO><NSRSBH>T1</NSRSBH><NSRMC>A</NSRMC></INFO>"
                         "<INFO><NSRSBH>T2</NSRSBH><NSRMC>B</NSRMC></INFO></TAX></body></root>"},
        {"two TAX", "<root><body><TAX><INFO><NSRSBH>T1</NSRSBH><NSRMC>A</NSRMC></INFO></TAX>"
                    "<TAX><INFO><NSRSBH>T2</NSRSBH><NSRMC>B</NSRMC></INFO></TAX></body></root>"},
        {"no number", "<root><body><TAX><INFO><NSRMC>A</NSRMC></INFO></TAX></body></root>"},
        {"blank name", "<root><body><TAX><INFO><NSRSBH>T1</NSRSBH><NSRMC> </NSRMC></INFO></TAX></body></root>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = document(QString::fromUtf8(c.xml));
        EXPECT_THROW(importer->ImportAccount(QString(), QString(), true, *doc, QString()), TZarnException);
        EXPECT_EQ(count(QStringLiteral("Account")), 0);
        EXPECT_EQ(count(QStringLiteral("AccountProp")), 0);
        // A refusal must not leave a transaction open, or the next round and any later write would
        // run inside it.
        EXPECT_FALSE(dm->Database().inTransaction());
    }
}

// A taxpayer number stays with one account, and a name stays within its
// column: such a document is refused as a whole, and no other account
// changes.
TEST_F(AccountHelperTest, ImportRefusesAnotherAccountsNumberAndAnOverlongName)
{
    const QString held = importer->ImportAccount(QString(), QStringLiteral("b"), true,
                                                 *document(accountXml(QStringLiteral("TP1"), QStringLiteral("乙"))),
                                                 QStringLiteral("lb"));
    const QString mine = importer->ImportAccount(QString(), QStringLiteral("a"), true,
                                                 *document(accountXml(QStringLiteral("TP2"), QStringLiteral("甲"))),
                                                 QStringLiteral("la"));
    // Taken after both imports and compared after each refusal, so the figure does not depend on
    // how many properties an import stores.
    const int props = count(QStringLiteral("AccountProp"));
    // TP1 belongs to the first account, so it is refused both for a new account and for the
    // existing one that holds TP2. The last entry has a free number and fails on its name alone:
    // 129 characters, one more than the 128 allowed.
    struct Case {
        const char* name;
        bool isNew;
        QString taxpayerId;
        QString fullName;
        QString message;
    } cases[] = {
        {"new account with a held number", true, QStringLiteral("TP1"), QStringLiteral("冒名"),
         TZarnAccountImporter::DuplicateTaxpayerIdText()},
        {"existing account taking a held number", false, QStringLiteral("TP1"), QStringLiteral("冒名"),
         TZarnAccountImporter::DuplicateTaxpayerIdText()},
        {"name of 129 characters", true, QStringLiteral("TP3"), QString(129, QChar(0x957F)),
         TZarnAccountImporter::FullNameTooLongText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = document(accountXml(c.taxpayerId, c.fullName));
        try {
            // `mine` is passed in all entries, also where the account is declared new, so the
            // checks below cover that account as well as the holder of the number.
            importer->ImportAccount(mine, QString(), c.isNew, *doc, QStringLiteral("lx"));
            ADD_FAILURE() << "imported";
        } catch (const TAccountImportRefused& refused) {
            EXPECT_EQ(refused.Message(), c.message);
        }
        EXPECT_EQ(count(QStringLiteral("Account")), 2);
        EXPECT_EQ(count(QStringLiteral("AccountProp")), props);
        EXPECT_EQ(accounts->GetFullName(held), QStringLiteral("乙"));
        EXPECT_EQ(accounts->GetTaxPayerLoginName(held), QStringLiteral("lb"));
        // The second account keeps its old name and number too: the refusal comes before any part
        // of the document is stored.
        EXPECT_EQ(accounts->GetFullName(mine), QStringLiteral("甲"));
        EXPECT_EQ(accounts->GetTaxPayerID(mine), QStringLiteral("TP2"));
    }
    // An account importing its own number again, and a name of 128 characters, pass.
    const QString longest(TZarnAccountImporter::kMaxFullName, QChar(0x957F));
    // Number TP2 is found on the account itself, which is left out of the search for other
    // holders. The name is exactly at the limit, so the limit is inclusive.
    EXPECT_EQ(importer->ImportAccount(mine, QString(), false, *document(accountXml(QStringLiteral("TP2"), longest)),
                                      QStringLiteral("la")),
              mine);
    EXPECT_EQ(accounts->GetFullName(mine), longest);
    EXPECT_EQ(accounts->GetFullName(held), QStringLiteral("乙"));
}

TEST_F(AccountHelperTest, ImportJoinsTheCallersTransaction)
{
    const auto doc = document(accountXml(QStringLiteral("TP1"), QStringLiteral("A")));
    // The exception thrown inside the callback has to pass through InTransaction to the caller,
    // after the transaction has been undone.
    EXPECT_THROW(dm->InTransaction({QStringLiteral("Account"), QStringLiteral("AccountProp")},
                                   [&] {
                                       // The import itself succeeds, and only the throw after it
                                       // fails the whole. If the import committed on its own, the
                                       // count below would be 1 instead of 0.
                                       importer->ImportAccount(QString(), QString(), true, *doc, QString());
                                       throw TZarnException(QStringLiteral("the account manager fails later"));
                                   }),
                 TZarnException);
    EXPECT_EQ(count(QStringLiteral("Account")), 0);
    EXPECT_EQ(count(QStringLiteral("AccountProp")), 0);
    // The same document with the same number goes in now, which also shows that the undone import
    // left nothing behind that holds TP1.
    dm->InTransaction({QStringLiteral("Account"), QStringLiteral("AccountProp")},
                      [&] { importer->ImportAccount(QString(), QString(), true, *doc, QString()); });
    EXPECT_EQ(count(QStringLiteral("Account")), 1);
}

} // namespace
