/*
 * Exercises the settings object over a table whose rows belong to a user id, with 0 for the global
 * ones. The fixture's setRow changes the table alone; Load or LoadUserSettings then converts the
 * texts into the cache that Flag, Number, Text and Date read. Set goes the other way, updating
 * cache and row together, while GetGlobalValue and ReadValue show what the table holds. Other
 * tests cover the service dirty bits, macro expansion and the free functions for text, paths and
 * dates.
 */
#include "ShellFixture.h"

#include "DateText.h"
#include "TableQuery.h"

using ConfigTest = ShellFixture;

TEST_F(ConfigTest, BlankValueReadsTheDefault)
{
    // A value of spaces alone counts as blank and gives way to the default "1". A value with
    // content comes back untrimmed, so " 0 " keeps its spaces, and an unknown key reads as empty.
    setRow(0, QStringLiteral("UI.SIMPLESTYLE"), QStringLiteral("  "), QStringLiteral("1"));
    EXPECT_EQ(config->GetGlobalValue(QStringLiteral("UI.SIMPLESTYLE")), QStringLiteral("1"));
    setRow(0, QStringLiteral("UI.SIMPLESTYLE"), QStringLiteral(" 0 "), QStringLiteral("1"));
    EXPECT_EQ(config->GetGlobalValue(QStringLiteral("UI.SIMPLESTYLE")), QStringLiteral(" 0 "));
    EXPECT_EQ(config->GetGlobalValue(QStringLiteral("UI.NOSUCHKEY")), QString());
}

// The comparison is with the text "1", not with a number, so "01" is false. Spaces around it are
// dropped but a tab is not: " 1 " is true and "\t1" is false.
TEST(ConfigBool, OnlyATrimmedOneIsTrue)
{
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {{" 1 ", true}, {"1 ", true}, {"1", true}, {"true", false}, {"01", false}, {"", false}, {"\t1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToConfigBool(QString::fromLatin1(c.text)), c.expected);
    }
    EXPECT_EQ(ConfigBoolToStr(true), QStringLiteral("1"));
    EXPECT_EQ(ConfigBoolToStr(false), QStringLiteral("0"));
}

// Only the first dot separates, so "A.B.C" has the name "B.C". Without a dot the whole text is the
// name and the category is empty.
TEST(ConfigKeyText, SplitsAtTheFirstDot)
{
    EXPECT_EQ(KeyCategory(QStringLiteral("SYSTEM.AUTOUPDATE")), QStringLiteral("SYSTEM"));
    EXPECT_EQ(KeyName(QStringLiteral("A.B.C")), QStringLiteral("B.C"));
    EXPECT_EQ(KeyCategory(QStringLiteral("NODOT")), QString());
    EXPECT_EQ(KeyName(QStringLiteral("NODOT")), QStringLiteral("NODOT"));
}

// Each row holds a text its type cannot take as it stands, or one that needs the default, to show
// what the cache gets instead. Fallbacks differ by key: an unreadable login type becomes 0, but an
// unreadable height becomes 576.
TEST_F(ConfigTest, LoadConvertsEachTypeWithItsFallback)
{
    struct Row {
        const char* key;
        const char* value;
        const char* defaultValue;
    } rows[] = {
        {"UI.SIMPLESTYLE", "", ""},
        {"LOGIN.LOGINTYPE", "abc", ""},
        {"SYSTEM.CHECKUPDATEINTERVAL", "soon", ""},
        {"UI.SIMPLESTYLEHEIGHT", "tall", ""},
        {"UI.SIMPLESTYLEWIDTH", "", "400"},
        {"SYSTEM.CURRENTUPDATEVERSION", "99999999999", ""},
        {"PROXY.PROXYTYPE", "", ""},
        {"PROXY.HOST", "nil", ""},
        {"PROXY.PORT", "8080", ""},
        {"SYSTEM.CHECKCA", " 1", ""},
    };
    // The rows must be in place before Load, since the getters below read the cache and not the
    // table.
    for (const Row& r : rows)
        setRow(0, QLatin1String(r.key), QString::fromUtf8(r.value), QString::fromUtf8(r.defaultValue));
    config->Load();

    EXPECT_TRUE(config->Flag(ConfigKey::SimpleStyle));  // blank counts as the compact layout
    EXPECT_EQ(config->Number(ConfigKey::LoginType), 0);
    EXPECT_EQ(config->Number(ConfigKey::CheckUpdateInterval), 0);
    EXPECT_EQ(config->Number(ConfigKey::SimpleStyleHeight), 576);
    // The value is blank, so the row's own default of 400 is converted.
    EXPECT_EQ(config->Number(ConfigKey::SimpleStyleWidth), 400);
    EXPECT_EQ(config->Number(ConfigKey::CurrentUpdateVersion), 0);  // beyond 32 bits
    // A blank proxy type becomes "0", while the stored word "nil" stands for an empty host.
    EXPECT_EQ(config->Text(ConfigKey::ProxyType), QStringLiteral("0"));
    EXPECT_EQ(config->Text(ConfigKey::ProxyHost), QString());
    EXPECT_EQ(config->Text(ConfigKey::ProxyPort), QStringLiteral("8080"));
    EXPECT_TRUE(config->Flag(ConfigKey::CheckCA));
    EXPECT_EQ(config->Text(ConfigKey::LoginTitle), QStringLiteral("Zarn 财税申报客户端"));

    // Blank was true above, so an explicit "0" is needed to turn this flag off.
    setRow(0, QStringLiteral("UI.SIMPLESTYLE"), QStringLiteral("0"), QString());
    config->Load();
    EXPECT_FALSE(config->Flag(ConfigKey::SimpleStyle));
}

// The middle Load meets a text that is no date and leaves the cached one alone. The last Load
// shows that a readable date still replaces it, with midnight for the absent time.
TEST_F(ConfigTest, UnreadableLastUpdateDateKeepsThePreviousValue)
{
    setRow(0, QStringLiteral("SYSTEM.LASTUPDATEDATE"), QStringLiteral("2026/03/04 10:11:12"), QString());
    config->Load();
    const QDateTime expected(QDate(2026, 3, 4), QTime(10, 11, 12));
    EXPECT_EQ(config->Date(ConfigKey::LastUpdateDate), expected);

    setRow(0, QStringLiteral("SYSTEM.LASTUPDATEDATE"), QStringLiteral("not a date"), QString());
    config->Load();
    EXPECT_EQ(config->Date(ConfigKey::LastUpdateDate), expected);

    setRow(0, QStringLiteral("SYSTEM.LASTUPDATEDATE"), QStringLiteral("2025-1-2"), QString());
    config->Load();
    EXPECT_EQ(config->Date(ConfigKey::LastUpdateDate), QDateTime(QDate(2025, 1, 2), QTime(0, 0)));
}

TEST_F(ConfigTest, ProxyTextsAreStoredInTheirNilForm)
{
    config->Load();
    // 31 is 1+2+4+8+16, all five bits. Clearing them after Load makes the next check show only
    // what Set marks: a changed proxy host marks every one of them.
    config->ClearServiceDirty(31);
    config->Set(ConfigKey::ProxyHost, QStringLiteral("proxy.local"));
    EXPECT_EQ(config->ServiceDirty(), 31);
    EXPECT_EQ(config->GetGlobalValue(QStringLiteral("PROXY.HOST")), QStringLiteral("proxy.local"));
    // An empty host is stored as "nil", and so is the literal text "nil"; the final Load reads
    // that form back as empty.
    config->Set(ConfigKey::ProxyHost, QString());
    EXPECT_EQ(config->GetGlobalValue(QStringLiteral("PROXY.HOST")), QStringLiteral("nil"));
    config->Set(ConfigKey::ProxyHost, QStringLiteral("nil"));
    EXPECT_EQ(config->GetGlobalValue(QStringLiteral("PROXY.HOST")), QStringLiteral("nil"));
    config->Load();
    EXPECT_EQ(config->Text(ConfigKey::ProxyHost), QString());
}

// Set compares with the cache, not with the row. A row changed behind its back therefore stays as
// it is until a different value is set.
TEST_F(ConfigTest, SettersWriteTheirRowOnlyWhenTheValueChanges)
{
    config->Load();
    config->Set(ConfigKey::RememberPassword, true);
    EXPECT_EQ(config->GetGlobalValue(QStringLiteral("LOGIN.REMENBERPASSWORD")), QStringLiteral("1"));
    // The setter writes the qint64 in full; 5000000000 does not fit in 32 bits.
    config->Set(ConfigKey::CurrentUpdateVersion, qint64(5000000000));
    EXPECT_EQ(config->GetGlobalValue(QStringLiteral("SYSTEM.CURRENTUPDATEVERSION")), QStringLiteral("5000000000"));

    // Equal to the cache: the table is not touched, even when it differs.
    setRow(0, QStringLiteral("LOGIN.REMENBERPASSWORD"), QStringLiteral("0"), QString());
    config->Set(ConfigKey::RememberPassword, true);
    EXPECT_EQ(config->GetGlobalValue(QStringLiteral("LOGIN.REMENBERPASSWORD")), QStringLiteral("0"));

    // Set must suit the key: a text for MainTitle and a bool for LoginName both end in
    // std::logic_error.
    EXPECT_THROW(config->Set(ConfigKey::MainTitle, QStringLiteral("x")), std::logic_error);
    EXPECT_THROW(config->Set(ConfigKey::LoginName, true), std::logic_error);
}

TEST_F(ConfigTest, ServiceUrlsGoThroughTheirSettersAndTheUsersRow)
{
    config->Load();
    // The first Load marks bits 1, 2, 4 and 16. The mask leaves bit 8 out of the comparison, so
    // its state does not matter here.
    EXPECT_EQ(config->ServiceDirty() & (1 | 2 | 4 | 16), 1 | 2 | 4 | 16);
    config->ClearServiceDirty(31);

    // Nobody logged in: the global change reaches the cache, no user row.
    setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLTAX"), QStringLiteral("http://tax.example/"), QString());
    config->Load();
    EXPECT_EQ(config->ServiceDirty(), 16);
    EXPECT_EQ(config->Text(ConfigKey::TaxServiceURL), QStringLiteral("http://tax.example/"));

    // A logged-in user's row receives the new global URL on reload.
    globals->CurrentUserId = 1;
    setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLDATA"), QStringLiteral("http://data.example/"), QString());
    config->Load();
    // Bits add up until ClearServiceDirty is called: 16 remains from the tax URL and the data URL
    // adds 1, giving 17.
    EXPECT_EQ(config->ServiceDirty(), 16 | 1);
    EXPECT_EQ(config->GetUserValue(QStringLiteral("SYSTEM.ZARNSERVICEURLDATA")), QStringLiteral("http://data.example/"));
}

TEST_F(ConfigTest, UserSettingsComeFromTheCurrentUsersRows)
{
    // The two rows differ so that the result tells which one was read: false can only come from
    // user 1's "0".
    setRow(1, QStringLiteral("ZFD.DYNAROW"), QStringLiteral("0"), QStringLiteral("1"));
    setRow(0, QStringLiteral("ZFD.DYNAROW"), QStringLiteral("1"), QStringLiteral("1"));
    globals->CurrentUserId = 1;
    config->LoadUserSettings();
    EXPECT_FALSE(config->Flag(ConfigKey::DynaRow));
    EXPECT_TRUE(config->Flag(ConfigKey::UseWizard));

    // The change goes to the current user's row, and the global row keeps its "1".
    config->Set(ConfigKey::QueryCreateAccount, false);
    EXPECT_EQ(config->ReadValue(1, QStringLiteral("SYSTEM"), QStringLiteral("QUERYCREATEACCOUNT")), QStringLiteral("0"));
    EXPECT_EQ(config->ReadValue(0, QStringLiteral("SYSTEM"), QStringLiteral("QUERYCREATEACCOUNT")), QStringLiteral("1"));
}

TEST_F(ConfigTest, CopyUserConfigCopiesUserOnesRowsToLaterUsers)
{
    setRow(1, QStringLiteral("TAX.USEWIZARD"), QStringLiteral("0"), QStringLiteral("1"));
    const int userOneRows = rowCount(1);
    // With no rows for user 1, the count comparisons below would pass without anything being
    // copied.
    ASSERT_GT(userOneRows, 0);

    // Copying user 1 to itself must neither add nor lose rows.
    config->CopyUserConfig(1);
    EXPECT_EQ(rowCount(1), userOneRows);
    config->CopyUserConfig(2);
    EXPECT_EQ(rowCount(2), userOneRows);
    // The changed "0" arrives too, so the copy takes user 1's present values and not the defaults.
    EXPECT_EQ(config->ReadValue(2, QStringLiteral("TAX"), QStringLiteral("USEWIZARD")), QStringLiteral("0"));
}

TEST_F(ConfigTest, ReadAnyUserValueTakesTheFirstRowOfThatKey)
{
    // The value is empty, so this row reads as its default "1". The lookup takes no user id.
    setRow(0, QStringLiteral("TAX.USEWIZARD"), QString(), QStringLiteral("1"));
    EXPECT_EQ(config->ReadAnyUserValue(QStringLiteral("TAX"), QStringLiteral("USEWIZARD")), QStringLiteral("1"));
    EXPECT_EQ(config->ReadAnyUserValue(QStringLiteral("TAX"), QStringLiteral("NOSUCH")), QString());
}

TEST_F(ConfigTest, CategoriesWithTheirCaptionsAndPatternsBoundAsData)
{
    // An empty pattern list means no restriction. Otherwise the list is split at commas and %
    // works as a wildcard, so "PRO%,UI" finds PROXY and UI.
    const QMap<QString, QString> all = config->GetCategories(QString());
    EXPECT_EQ(all.value(QStringLiteral("PROXY")), QStringLiteral("代理服务器"));
    EXPECT_TRUE(all.contains(QStringLiteral("SYSTEM")));

    const QMap<QString, QString> some = config->GetCategories(QStringLiteral("PRO%,UI"));
    EXPECT_EQ(some.keys(), (QStringList{QStringLiteral("PROXY"), QStringLiteral("UI")}));

    // A quote is part of the pattern, not of the statement.
    EXPECT_TRUE(config->GetCategories(QStringLiteral("x') or ('1'='1")).isEmpty());
}

TEST_F(ConfigTest, OpenCategoryWalksTheRowsOfOneUser)
{
    auto rows = config->OpenCategory(0, QStringLiteral("PROXY"));
    int count = 0;
    // The cursor starts before the first row, so next() has to succeed before a row counts.
    while (rows->next())
        ++count;
    EXPECT_EQ(count, 6);
}

// Covers macros that read settings, registry values, the install root and the current user.
// Expansion works from the right end of the text, and a replaced value may itself contain macros.
TEST_F(ConfigTest, MacrosExpandRightToLeft)
{
    setRow(0, QStringLiteral("UI.MAINTITLE"), QStringLiteral("Main"), QString());
    setRow(1, QStringLiteral("TAX.USEWIZARD"), QStringLiteral("user-one"), QString());
    // This value holds a macro, so expanding it takes two rounds: first "<GC:UI.MAINTITLE>!", then
    // "Main!".
    setRow(0, QStringLiteral("UI.ABOUTTITLE"), QStringLiteral("<GC:UI.MAINTITLE>!"), QString());
    setRow(0, QStringLiteral("UI.LOGINMEMO"), QStringLiteral("x<GC:UI.LOGINMEMO>"), QString());
    registry->hive(registry::Root::LocalMachine)
        .write(QStringLiteral("Software\\Zarn\\Zarn2026\\user"), QStringLiteral("username"), QStringLiteral("m"));
    registry->hive(registry::Root::CurrentUser)
        .write(QStringLiteral("Software\\Zarn"), QStringLiteral("v"), QStringLiteral("u"));
    const QString root = globals->InstallRoot;

    // An unknown tag such as <html>, or a lower-case prefix, is replaced by nothing. A last tag
    // like <ab> or an unclosed "<GC:" stops the work instead, and the valid macro to its left
    // stays unexpanded. RG with two parts reads the current user's hive, with three the named one,
    // and with four it gives nothing.
    struct Case {
        QString text;
        QString expected;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("<EV:ROOTPATH>bin/../data"), root + QStringLiteral("data")},
        {QStringLiteral("a<GC:UI.MAINTITLE>b"), QStringLiteral("aMainb")},
        {QStringLiteral("[<html>]"), QStringLiteral("[]")},
        {QStringLiteral("<GC:UI.MAINTITLE><ab>"), QStringLiteral("<GC:UI.MAINTITLE><ab>")},
        {QStringLiteral("<GC:UI.MAINTITLE><GC:"), QStringLiteral("<GC:UI.MAINTITLE><GC:")},
        {QStringLiteral("<US:CURRENTUSER>"), QStringLiteral("-1")},
        {QStringLiteral("<US:OTHER>|<EV:HOME>"), QStringLiteral("|")},
        {QStringLiteral("<GC:UI.ABOUTTITLE>"), QStringLiteral("Main!")},
        {QStringLiteral("<RG:HKEY_LOCAL_MACHINE,Software\\Zarn\\Zarn2026\\user,username>"), QStringLiteral("m")},
        {QStringLiteral("<RG:HKEY_CURRENT_USER,Software\\Zarn,v>"), QStringLiteral("u")},
        {QStringLiteral("<RG:Software\\Zarn,v>"), QStringLiteral("u")},
        {QStringLiteral("<RG:a,b,c,d>"), QString()},
        {QStringLiteral("<UI:Name>"), QString()},
        {QStringLiteral("<gc:UI.MAINTITLE>"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(config->ExpandMacros(c.text), c.expected);
    }

    // UC and US follow the current user, so the id must be set first; before that, CURRENTUSER
    // gave -1.
    globals->CurrentUserId = 1;
    EXPECT_EQ(config->ExpandMacros(QStringLiteral("<US:CURRENTUSER>:<UC:TAX.USEWIZARD>")), QStringLiteral("1:user-one"));
    // UI macros get their text from this callback. Until it is set they expand to nothing, as
    // <UI:Name> did in the cases above.
    config->SetUserFieldReader([](const QString& column) { return column == QLatin1String("Name") ? QStringLiteral("张三") : QString(); });
    EXPECT_EQ(config->ExpandMacros(QStringLiteral("<UI:Name><UI:Nope>")), QStringLiteral("张三"));

    // A value that names itself ends after a bounded number of expansions.
    const QString selfReference = config->ExpandMacros(QStringLiteral("<GC:UI.LOGINMEMO>"));
    // Each round puts one more x before the same macro. A limit of 3 would leave "xxx" followed by
    // the unexpanded macro.
    EXPECT_EQ(selfReference, QString(TZarnSytemConfig::kMaxExpansions, QLatin1Char('x')) + QStringLiteral("<GC:UI.LOGINMEMO>"));
}

// A step needs a folder with a slash on both sides before the "..", so "a/../b" and "/../b" stay
// as they are. Repeated steps resolve in turn: "/App/a/b/../../c" becomes "/App/a/../c" and then
// "/App/c".
TEST(CollapseParentFolders, RemovesEachParentStep)
{
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/App/bin/../images/logo.png", "/App/images/logo.png"},
        {"/App/a/b/../../c", "/App/c"},
        {"/a/../b", "/b"},
        {"a/../b", "a/../b"},
        {"/../b", "/../b"},
        {"http://host/x/../y", "http://host/y"},
        {"no parents", "no parents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CollapseParentFolders(QString::fromLatin1(c.path)), QString::fromLatin1(c.expected));
    }
}

// Dashes and slashes both work, one-digit parts are accepted and the time may be absent. Month 13,
// plain words and a null text give an invalid QDateTime, which callers can test with isValid().
TEST(ParseDateText, ReadsTheThreeForms)
{
    EXPECT_EQ(ParseDateText(QStringLiteral("2026-12-12")).date(), QDate(2026, 12, 12));
    EXPECT_EQ(ParseDateText(QStringLiteral("2026/1/2 3:04:05")), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    EXPECT_FALSE(ParseDateText(QStringLiteral("2026-13-01")).isValid());
    EXPECT_FALSE(ParseDateText(QStringLiteral("yesterday")).isValid());
    EXPECT_FALSE(ParseDateText(QString()).isValid());
}
