/*
 * Starts the messaging client inside a temporary installation root with chosen command lines, then
 * checks the session, preferences file, toasts and registry entries that result. The fixture tests
 * store the arguments first, call SetupSession, look at the global MainSession and ExStartParams,
 * and end with TeardownSession, because a start leaves its state in globals shared by the whole
 * process. Tables cover the plain cases, one row per test, while longer scenarios have tests of
 * their own. A second table runs the option parser alone, without a session, and compares the
 * letters it found, the value of -j and its error text.
 */
#include "IMStartup.h"
#include "ImTestSupport.h"
#include "Registry.h"
#include "TGetOpts.h"
#include "TJabberProfile.h"
#include "TJabberSession.h"
#include "TMivoController.h"
#include "TPrefController.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// One start of the client in a fresh root, torn down afterwards.
class Startup : public ::testing::Test
{
protected:
    // Runs once before the first test of a suite; the environment belongs to the process, so one
    // unset covers every start that follows.
    static void SetUpTestSuite()
    {
        // No automation bus in these starts: the objects stay in the process.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    void TearDown() override
    {
        // The session goes first, so the two checks below see what teardown left in the globals.
        // The arguments are reset last, so a later test that sets none does not inherit this
        // test's command line.
        TeardownSession();
        EXPECT_EQ(MainSession, nullptr);
        EXPECT_EQ(TMivoController::Instance(), nullptr);
        FreeStartFiles();
        SetStartArguments({});
    }
public:
    // This and SeedWorkProfile are public because the lambdas in the case table are not members of
    // the fixture and reach it only through a Startup reference.
    QString Prefs() const { return im.File(QStringLiteral("ZarnIM.xml")); }
    // A profile "Work" saved in the preferences file before the start.
    void SeedWorkProfile()
    {
        // This controller is local and gone before the start opens the same file. In a new file
        // "Work" gets index 0 and "Other" index 1, and ProfileWithPasswordBecomesTheActiveOne
        // relies on that order.
        TPrefController prefs(Prefs());
        prefs.LoadProfiles();
        TJabberProfile* work = prefs.CreateProfile(QStringLiteral("Work"));
        work->Username = QStringLiteral("alice");
        work->Server = QStringLiteral("example.org");
        prefs.CreateProfile(QStringLiteral("Other"));
        prefs.SaveProfiles();
    }
protected:
    // Puts "-c" and the test's own preferences file in front of the given arguments, so the start
    // reads the file that Prefs and SeedWorkProfile use. Returns what SetupSession returns, false
    // for a refused command line.
    bool Start(const QStringList& args)
    {
        SetStartArguments(QStringList{QStringLiteral("-c"), Prefs()} + args);
        return SetupSession();
    }

    ImRoot im;
};

// One row of the start table: the command line, what to prepare, and what the start must leave
// behind. The last two fields are compared only when the start succeeds.
struct StartCase
{
    // Becomes the end of the test's name, so it must be unique in the table and made of letters
    // and digits.
    const char* name;
    QStringList args;
    // Runs before the start, null when the row needs no preparation.
    std::function<void(Startup&)> before;
    bool started;
    QString toast;         // a toast that starts with this text, empty: none
    QString profile;       // the active profile's name
    bool autoLogin;
};

class StartTable : public Startup, public ::testing::WithParamInterface<StartCase>
{
};

TEST_P(StartTable, StartsAsTheCommandLineSays)
{
    const StartCase& c = GetParam();
    // Profiles must be in the file before Start, since the start looks up the name given with -f
    // there.
    if (c.before)
        c.before(*this);
    EXPECT_EQ(Start(c.args), c.started);
    // An empty expectation is strict: one toast of whatever kind fails the row, and the joined
    // texts show which it was.
    if (c.toast.isEmpty()) {
        EXPECT_TRUE(im.windows.toasts.isEmpty()) << im.windows.toasts.join(u'\n').toStdString();
    } else {
        ASSERT_FALSE(im.windows.toasts.isEmpty());
        // The recorded toast has "22 " in front of its text, so the table holds the text alone.
        // Comparing only the beginning lets the Help row name the first lines of a long message.
        EXPECT_TRUE(im.windows.toasts.first().startsWith(QStringLiteral("22 ") + c.toast)) << im.windows.toasts.first().toStdString();
    }
    // A refused start is done here; the checks below need a live session.
    if (!c.started)
        return;
    ASSERT_NE(MainSession, nullptr);
    ASSERT_NE(TMivoController::Instance(), nullptr);
    const TJabberProfile* profile = MainSession->ActiveProfile();
    // With no active profile the pointer is null and counts as an empty name, which is what a row
    // such as NoArguments expects.
    EXPECT_EQ(profile ? profile->Name : QString(), c.profile);
    EXPECT_EQ(ExStartParams()->AutoLogin, c.autoLogin);
}

// A password decides the login in these rows: UnknownJid gets an active profile but no automatic
// login, while Work with -p gets both. Bad options refuse the start with a toast, but
// MissingStartFile shows its toast and starts all the same.
const StartCase kStartCases[] = {
    {"NoArguments", {}, nullptr, true, {}, {}, false},
    {"UnknownJid", {QStringLiteral("-j"), QStringLiteral("nobody@example.org")}, nullptr, true, {}, QStringLiteral("nobody@example.org"), false},
    {"ProfileWithPassword", {QStringLiteral("-f"), QStringLiteral("Work"), QStringLiteral("-p"), QStringLiteral("secret")},
     [](Startup& t) { t.SeedWorkProfile(); }, true, {}, QStringLiteral("Work"), true},
    {"LongOptions", {QStringLiteral("--profile=Work"), QStringLiteral("--password"), QStringLiteral("secret"), QStringLiteral("--debug")},
     [](Startup& t) { t.SeedWorkProfile(); }, true, {}, QStringLiteral("Work"), true},
    {"ExpandedYesInCapitals", {QStringLiteral("-x"), QStringLiteral("YES")}, nullptr, true, {}, {}, false},
    {"PlainArgument", {QStringLiteral("stray")}, nullptr, false, QStringLiteral("Invalid command line: "), {}, false},
    {"Help", {QStringLiteral("-?")}, nullptr, false, QStringLiteral("The following command line parameters are available in Mivo: \r\n\r\n -d \t\t : Debug mode on\r\n"), {}, false},
    {"UnknownOption", {QStringLiteral("-z")}, nullptr, false, QStringLiteral("Unknown option: -z"), {}, false},
    {"MissingValue", {QStringLiteral("-j")}, nullptr, false, QStringLiteral("Option -j needs a value"), {}, false},
    {"MissingStartFile", {QStringLiteral("-o"), QStringLiteral("/nonexistent/start.xmpp")}, nullptr, true, QStringLiteral("文件未找到:/nonexistent/start.xmpp"), {}, false},
};

// Names each test after its row, so a failure reads as
// Cases/StartTable.StartsAsTheCommandLineSays/Help and not as a bare index.
INSTANTIATE_TEST_SUITE_P(Cases, StartTable, ::testing::ValuesIn(kStartCases),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(Startup, UnknownJidMakesAndSavesAProfileWithoutLoggingIn)
{
    ASSERT_TRUE(Start({QStringLiteral("-j"), QStringLiteral("nobody@example.org/home")}));
    const TJabberProfile* profile = MainSession->ActiveProfile();
    EXPECT_EQ(profile->Username, QStringLiteral("nobody"));
    EXPECT_EQ(profile->Server, QStringLiteral("example.org"));
    // The preferences file held no profiles, so the new one is at index 0.
    EXPECT_EQ(MainSession->Prefs().GetInt(QStringLiteral("profile_active")), 0);
    // A second controller reads the file afresh, which proves that the profile was saved and not
    // just kept in the session's memory.
    TPrefController reread(Prefs());
    reread.LoadProfiles();
    EXPECT_GE(reread.IndexOfProfile(QStringLiteral("nobody@example.org")), 0);
}

TEST_F(Startup, ProfileWithPasswordBecomesTheActiveOne)
{
    SeedWorkProfile();
    // -f picks the stored profile and the other options overwrite its fields: "Other" was saved
    // without a username and comes out with "bob" from -j, "desk" from -r and 7 from -i.
    ASSERT_TRUE(Start({QStringLiteral("-f"), QStringLiteral("Other"), QStringLiteral("-j"), QStringLiteral("bob@example.org"),
                       QStringLiteral("-p"), QStringLiteral("pw"), QStringLiteral("-i"), QStringLiteral("7"), QStringLiteral("-r"),
                       QStringLiteral("desk"), QStringLiteral("-s"), QStringLiteral("busy"), QStringLiteral("-w"), QStringLiteral("dnd")}));
    // "Other" was created after "Work", hence index 1.
    EXPECT_EQ(MainSession->Prefs().GetInt(QStringLiteral("profile_active")), 1);
    const TJabberProfile* profile = MainSession->ActiveProfile();
    EXPECT_EQ(profile->Username, QStringLiteral("bob"));
    EXPECT_EQ(profile->Resource, QStringLiteral("desk"));
    EXPECT_EQ(profile->Priority, 7);
    EXPECT_EQ(profile->Password(), QStringLiteral("pw"));
    // The priority has to reach both places, the profile and the start parameters.
    EXPECT_EQ(ExStartParams()->Priority, 7);
    EXPECT_EQ(ExStartParams()->Status, QStringLiteral("busy"));
    EXPECT_EQ(ExStartParams()->Show, QStringLiteral("dnd"));
}

TEST_F(Startup, ExpandedIsTrueOnlyForExactlyYes)
{
    // The value is compared with case: "YES" is accepted as an argument and the start succeeds,
    // but the preference stays false.
    ASSERT_TRUE(Start({QStringLiteral("-x"), QStringLiteral("YES")}));
    EXPECT_FALSE(MainSession->Prefs().GetBool(QStringLiteral("expanded")));
    // The first session must end before the second start; the fixture's TearDown handles only the
    // one still running at the end.
    TeardownSession();
    ASSERT_TRUE(Start({QStringLiteral("--expanded=yes")}));
    EXPECT_TRUE(MainSession->Prefs().GetBool(QStringLiteral("expanded")));
}

TEST_F(Startup, InvisibleAndDefaultsFromThePreferences)
{
    {
        // The inner block ends this controller's life before the start opens the same file.
        TPrefController prefs(Prefs());
        prefs.SetBool(QStringLiteral("min_start"), true);
    }
    ASSERT_TRUE(Start({QStringLiteral("-v")}));
    EXPECT_TRUE(MainSession->Invisible());
    EXPECT_TRUE(ExStartParams()->Minimized);
    // Neither -s nor -i is given and the file sets only min_start, so these two are the values a
    // start falls back on.
    EXPECT_EQ(ExStartParams()->Status, QStringLiteral("联机"));
    EXPECT_EQ(ExStartParams()->Priority, -1);
}

TEST_F(Startup, StartFileConnectsWithATemporaryProfileAndQueuesActions)
{
    const QString path = im.File(QStringLiteral("start.xmpp"));
    // Besides the connection the file holds eight elements. The first six each name a JID; the
    // last two, a bare chat and a delete, carry none.
    im.root.writeFile(QStringLiteral("start.xmpp"),
                      "<xmpp><connect><host>localhost</host><ip>127.0.0.1</ip><port>5333</port><ssl/>"
                      "<authenticate><username>alice</username><password>pw</password><resource>r1</resource>"
                      "<tokenauth>tok</tokenauth></authenticate></connect>"
                      "<chat jid='bob@localhost'/><groupchat jid='room@conf.localhost'/><subscribe jid='carol@localhost'/>"
                      "<message jid='dave@localhost'/><vcard jid='erin@localhost'/><register jid='gw.localhost'/>"
                      "<chat/><delete/></xmpp>");
    ASSERT_TRUE(Start({QStringLiteral("-o"), path}));
    // The start removes the file it has read, so a later start cannot run it again.
    EXPECT_FALSE(QFile::exists(path));
    const TJabberProfile* profile = MainSession->ActiveProfile();
    EXPECT_EQ(profile->Name, QStringLiteral("-*- Temp profile: localhost -*-"));
    EXPECT_TRUE(profile->Temp);
    EXPECT_EQ(profile->Host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(profile->Port, 5333);
    EXPECT_TRUE(profile->ssl);
    EXPECT_EQ(profile->Username, QStringLiteral("alice"));
    EXPECT_EQ(profile->Resource, QStringLiteral("r1"));
    EXPECT_EQ(profile->Password(), QStringLiteral("pw"));
    // No -p was given; the credentials in the file are enough to ask for the login.
    EXPECT_TRUE(ExStartParams()->AutoLogin);
    // Seven of the eight elements are counted, but only six window calls follow below, so one
    // counted action opens nothing.
    EXPECT_EQ(StartActionCount(), 7);

    // The temporary profile is never written.
    MainSession->Prefs().SaveProfiles();
    TPrefController reread(Prefs());
    reread.LoadProfiles();
    EXPECT_EQ(reread.IndexOfProfile(profile->Name), -1);

    MainSession->Prefs();
    // Drops what the start itself recorded, so the comparison below sees only the calls of the
    // queued actions, in file order.
    im.windows.calls.clear();
    ExecuteXMPPAction();
    const QString user = MainSession->Username();
    EXPECT_EQ(im.windows.calls, (QStringList{QStringLiteral("StartChatNamed bob@localhost/ "),
                                             QStringLiteral("StartRoom room@conf.localhost %1 ").arg(user),
                                             QStringLiteral("ShowAddContact carol@localhost"), QStringLiteral("StartMsg dave@localhost"),
                                             QStringLiteral("ShowProfile erin@localhost"), QStringLiteral("StartRegistration gw.localhost")}));
    // Running the actions empties the queue, so a second run would not open the same windows
    // again.
    EXPECT_EQ(StartActionCount(), 0);
}

TEST_F(Startup, BadStartFilesGiveAToastAndTheStartGoesOn)
{
    struct BadFile
    {
        const char* name;
        QByteArray content;
    };
    // Two of these contain a complete chat element, and still no action may be queued from a
    // rejected file. The oversized one is well-formed and exceeds the limit by just the length of
    // its tags, so only its size can be the reason for rejecting it.
    const BadFile files[] = {
        {"malformed", "<xmpp><chat jid='a@b'></xmpp"},
        {"oversized", "<xmpp>" + QByteArray(IMStart::MaxStartFileBytes, ' ') + "<chat jid='a@b'/></xmpp>"},
        {"empty", ""},
    };
    for (const BadFile& file : files) {
        SCOPED_TRACE(file.name);
        im.root.writeFile(QString::fromLatin1(file.name), file.content);
        // The recorder lives as long as the fixture, so without this the second file would find
        // two toasts and fail the count.
        im.windows.toasts.clear();
        ASSERT_TRUE(Start({QStringLiteral("-o"), im.File(QString::fromLatin1(file.name))}));
        ASSERT_EQ(im.windows.toasts.size(), 1);
        EXPECT_EQ(im.windows.toasts.first(), QStringLiteral("22 启动文件无效:") + im.File(QString::fromLatin1(file.name)));
        EXPECT_EQ(StartActionCount(), 0);
        // Each file needs a start of its own, so the session ends before the next round.
        TeardownSession();
    }
}

TEST_F(Startup, SoundEventsGoToTheUserHive)
{
    ASSERT_TRUE(Start({}));
    // Opens the registry files under the root's etc folder through a separate object and reads
    // back what the start stored. The path is joined without a separator, so root.path() has to
    // end in a slash.
    registry::Registry registry(im.root.path() + QStringLiteral("etc/"));
    const auto& hive = registry.hive(registry::Root::CurrentUser);
    EXPECT_EQ(hive.readString(QStringLiteral("AppEvents\\EventLabels\\Mivo_notify_chatactivity"), QString()), QStringLiteral("对话活动"));
    EXPECT_EQ(hive.readString(QStringLiteral("AppEvents\\EventLabels\\Mivo_notify_autoresponse"), QString()), QStringLiteral("自动回应"));
    EXPECT_EQ(hive.readString(QStringLiteral("AppEvents\\Schemes\\Apps\\ZarnIM"), QString()), QStringLiteral("Zarn"));
    EXPECT_TRUE(hive.keyExists(QStringLiteral("AppEvents\\Schemes\\Apps\\Mivo\\Mivo_notify_oob")));
}

TEST_F(Startup, AStartFromAnotherFolderWritesNothingThere)
{
    // Started from a folder of the user's, as a desktop or a shell does,
    // with no preferences file named: everything goes under the root.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    // Calls SetupSession directly because Start would add -c and so name a preferences file, the
    // very thing this test leaves out.
    SetStartArguments({});
    const bool started = SetupSession();
    // No fatal assertion may stand between the change of folder and its restoration: it would
    // leave the process in a temporary folder that is deleted on return. The result is kept and
    // asserted further down.
    if (started) {
        MainSession->Prefs().SetBool(QStringLiteral("expanded"), true);
        MainSession->Prefs().CreateProfile(QStringLiteral("Work"));
        MainSession->Prefs().SaveProfiles();
    }
    // Both paths are read while the session is alive and the foreign folder is still current, so a
    // path relative to that folder would show.
    const QString folder = GetUserConfigPath();
    const QString spool = GetDefaultPref(QStringLiteral("spool_path"));
    // Teardown comes before the return to the saved folder, so anything written while shutting
    // down would also land in "elsewhere" and be noticed.
    TeardownSession();
    QDir::setCurrent(saved);

    ASSERT_TRUE(started);
    const QString config = im.File(QStringLiteral("plugins/IM/config/"));
    EXPECT_EQ(folder, config);
    EXPECT_EQ(spool, config + QStringLiteral("spool.xml"));
    EXPECT_TRUE(QFile::exists(config + QStringLiteral("ZarnIM.xml")));
    // On failure the message lists the files that were written to the wrong place.
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()) << QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(u' ').toStdString();
}

// The installation root of an older version has no messaging folders: the
// preferences go under it all the same, the whole path made, and nothing
// into the folder the program was started from.
TEST_F(Startup, ARootWithoutTheConfigFolderGetsTheWholePath)
{
    // The test root comes with this folder, so it has to be removed to get a root without it.
    ASSERT_TRUE(QDir(im.File(QStringLiteral("plugins/IM"))).removeRecursively());
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    SetStartArguments({});
    const bool started = SetupSession();
    if (started) {
        MainSession->Prefs().SetBool(QStringLiteral("expanded"), true);
        MainSession->Prefs().CreateProfile(QStringLiteral("Work"));
        MainSession->Prefs().SaveProfiles();
    }
    TeardownSession();
    QDir::setCurrent(saved);

    ASSERT_TRUE(started);
    const QString prefs = im.File(QStringLiteral("plugins/IM/config/ZarnIM.xml"));
    ASSERT_TRUE(QFile::exists(prefs));
    // Reads the raw text instead of loading it with a controller, so the check does not depend on
    // the code that wrote it.
    QFile file(prefs);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("<expanded>true</expanded>")) << text.toStdString();
    EXPECT_TRUE(text.contains("Work")) << text.toStdString();
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()) << QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(u' ').toStdString();
}

TEST_F(Startup, TeardownTwiceAndWithoutStartIsHarmless)
{
    // Covers teardown before a start and twice after one; the fixture's TearDown then adds one
    // more call on a session already gone.
    TeardownSession();
    ASSERT_TRUE(Start({}));
    TeardownSession();
    TeardownSession();
    EXPECT_EQ(MainSession, nullptr);
}

struct OptCase
{
    const char* name;
    QStringList args;
    // Written in the order of OptionLetters, not of the arguments: "--jid a@b --help" gives "?j".
    // Letters are matched without case, so -M counts as "m".
    QString letters;  // set letters
    QString jValue;
    QString error;    // start of the parser's error, empty when none
};

class GetOptsTable : public ::testing::TestWithParam<OptCase>
{
};

TEST_P(GetOptsTable, Parses)
{
    const OptCase& c = GetParam();
    TGetOpts opts(IMStart::OptionLetters, IMStart::OptionMarks, IMStart::OptionLongNames);
    try {
        opts.Parse(c.args);
        // Reached only when nothing was thrown, so a row that expects an error fails here.
        EXPECT_TRUE(c.error.isEmpty());
    } catch (const EGetOptError& e) {
        // The test for an empty expectation is needed because every text starts with the empty
        // string; without it an unexpected error would pass.
        EXPECT_TRUE(!c.error.isEmpty() && e.Text().startsWith(c.error)) << e.Text().toStdString();
        return;
    }
    QString set;
    // Walks all the known letters, so an option set by mistake shows up as well as one that is
    // missing.
    for (const QChar letter : IMStart::OptionLetters)
        if (opts.IsSet(letter))
            set += letter;
    EXPECT_EQ(set, c.letters);
    EXPECT_EQ(opts.Value(u'j'), c.jValue);
}

// One dash does not settle the form: "-debug" is read as a long name, "-ja@b" as the letter j with
// its value attached. "--jid=" sets j with an empty value. "/d" is no error to the parser, though
// a start refuses such a plain argument.
const OptCase kOptCases[] = {
    {"Empty", {}, {}, {}, {}},
    {"Letters", {QStringLiteral("-d"), QStringLiteral("-M"), QStringLiteral("-a")}, QStringLiteral("dma"), {}, {}},
    {"ValueNext", {QStringLiteral("-j"), QStringLiteral("a@b")}, QStringLiteral("j"), QStringLiteral("a@b"), {}},
    {"ValueAttached", {QStringLiteral("-ja@b")}, QStringLiteral("j"), QStringLiteral("a@b"), {}},
    {"LongWithEquals", {QStringLiteral("--jid=a@b")}, QStringLiteral("j"), QStringLiteral("a@b"), {}},
    {"LongNext", {QStringLiteral("--jid"), QStringLiteral("a@b"), QStringLiteral("--help")}, QStringLiteral("?j"), QStringLiteral("a@b"), {}},
    {"LongOneDash", {QStringLiteral("-debug"), QStringLiteral("-jid"), QStringLiteral("x@y")}, QStringLiteral("dj"), QStringLiteral("x@y"), {}},
    {"EmptyValueAfterEquals", {QStringLiteral("--jid=")}, QStringLiteral("j"), QString(), {}},
    {"UnknownLong", {QStringLiteral("--nope")}, {}, {}, QStringLiteral("Unknown option")},
    {"FlagWithValue", {QStringLiteral("--debug=1")}, {}, {}, QStringLiteral("Option --debug=1 takes no value")},
    {"MissingValueLong", {QStringLiteral("--config")}, {}, {}, QStringLiteral("Option --config needs a value")},
    {"SlashIsAPlainArgument", {QStringLiteral("/d")}, {}, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, GetOptsTable, ::testing::ValuesIn(kOptCases),
                         [](const ::testing::TestParamInfo<OptCase>& info) { return std::string(info.param.name); });

} // namespace
