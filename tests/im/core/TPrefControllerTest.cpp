/*
 * Checks how a preference is looked up and stored: the user's XML file comes first, then the
 * branding, then the built-in and computed defaults. Most tests make an ImRoot, put files or a
 * branding under it, build a TPrefController on a path inside it, and compare the values read or
 * the raw bytes of the file. A setter saves at once unless a batch is open, so the file can be
 * compared straight after a write. The last tests call the free functions that pick the
 * configuration folder and expand environment variables. Tests that change HOME, http_proxy or the
 * current directory put the saved value back.
 */
#include "ImTestSupport.h"
#include "PrefDefaults.h"
#include "Registry.h"
#include "TJabberProfile.h"
#include "TPrefController.h"
#include "TXMLTag.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file. Tests that care
// whether the file is there ask QFileInfo::exists instead.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper: the
// calling test is marked failed but runs on. The file is closed on return, so a controller built
// afterwards reads all the bytes.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// One key read through all three getters. A text that does not suit a getter gives 0 or false
// instead of an error: "true" is 0 as an integer, and "5" is false as a flag.
struct DefaultCase
{
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    const char* key;
    const char* text;
    // A "$" starts a hexadecimal number: "$ffffff" is 16777215. Values above the signed range
    // wrap, so "$80000005" is expected as -2147483643.
    int integer;
    bool flag;
};

// Keys read with nothing stored: the built-in and computed layers.
const DefaultCase kDefaults[] = {
    {"color_bg_is_white", "color_bg", "$ffffff", 16777215, false},
    {"roster_bg_is_a_negative_pattern", "roster_bg", "$80000005", qint32(0x80000005u), false},
    {"away_time", "away_time", "5", 5, false},
    {"log_is_true", "log", "true", 0, true},
    {"font_name", "font_name", "宋体", 0, false},
    {"computed_away_status", "away_status", "暂时离开", 0, false},
    {"computed_xa_status", "xa_status", "离开", 0, false},
    {"computed_auto_start", "auto_start", "true", 0, true},
    {"computed_cam_driver", "CamDriver", "0", 0, false},
    {"unknown_key", "no_such_key", "", 0, false},
    {"keys_are_case_sensitive", "Color_BG", "", 0, false},
};

class DefaultLayers : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(DefaultLayers, ReadWithNothingStored)
{
    // Declared before the controller, which takes its path from it, and so destroyed after it.
    ImRoot root;
    TPrefController prefs(root.File(QStringLiteral("ZarnIM.xml")));
    const DefaultCase& c = GetParam();
    const QString key = QString::fromUtf8(c.key);
    // QString treats null and empty as equal, so the cases with an empty text accept either from
    // the controller.
    EXPECT_EQ(prefs.GetString(key), QString::fromUtf8(c.text));
    EXPECT_EQ(prefs.GetInt(key), c.integer);
    EXPECT_EQ(prefs.GetBool(key), c.flag);
}

INSTANTIATE_TEST_SUITE_P(Prefs, DefaultLayers, ::testing::ValuesIn(kDefaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TPrefController, EmptyStoredTextIsNotTheDefault)
{
    ImRoot root;
    // Both elements are present, one with no text and one with two spaces. Presence alone stops
    // the search, so the defaults "5" and "$ffffff" must not show through.
    WriteAll(root.File(QStringLiteral("ZarnIM.xml")), "<Zarn><away_time/><color_bg>  </color_bg></Zarn>\r\n");
    TPrefController prefs(root.File(QStringLiteral("ZarnIM.xml")));
    EXPECT_EQ(prefs.GetString(QStringLiteral("away_time")), QString());
    EXPECT_EQ(prefs.GetInt(QStringLiteral("away_time")), 0);
    // Blank text is no number and reads as 0, not as the default 16777215.
    EXPECT_EQ(prefs.GetInt(QStringLiteral("color_bg")), 0);
}

TEST(TPrefController, BrandingOverridesBuiltInAndUserOverridesBoth)
{
    ImRoot root;
    // The branding sets away_time and xa_time, and the file below sets only xa_time, so each of
    // the three integer reads is answered by a different layer: 9 from the branding, 60 from the
    // file over the branding's 45, and chat_memory from the built-in values.
    root.Brand("<brand><away_time>9</away_time><xa_time>45</xa_time><keywords><s>a</s><s>b</s></keywords></brand>");
    WriteAll(root.File(QStringLiteral("ZarnIM.xml")), "<Zarn><xa_time>60</xa_time></Zarn>");
    TPrefController prefs(root.File(QStringLiteral("ZarnIM.xml")));
    EXPECT_EQ(prefs.GetInt(QStringLiteral("away_time")), 9);
    EXPECT_EQ(prefs.GetInt(QStringLiteral("xa_time")), 60);
    EXPECT_EQ(prefs.GetInt(QStringLiteral("chat_memory")), 60);  // built in
    // Lists are stored as <s> children. The extra parentheses keep the comma in the braces from
    // splitting the macro's arguments.
    EXPECT_EQ(prefs.FillStringList(QStringLiteral("keywords")), (QStringList{"a", "b"}));
    EXPECT_EQ(prefs.FillStringList(QStringLiteral("brand_profile_resource_list")), (QStringList{"Home", "Work", "Zarn"}));
    EXPECT_TRUE(prefs.FillStringList(QStringLiteral("blockers")).isEmpty());
}

// The defaults are looked up once per key, and again after the branding
// is read anew.
TEST(TPrefController, DefaultsFollowANewBranding)
{
    ImRoot root;
    // Read before there is a branding, so that the value 5 has been looked up once and would be
    // returned again below if the new branding did not discard it.
    EXPECT_EQ(GetDefaultPref(QStringLiteral("away_time")), QStringLiteral("5"));
    EXPECT_EQ(GetDefaultPref(QStringLiteral("no_such_key")), QString());
    root.Brand("<brand><away_time>9</away_time><no_such_key></no_such_key></brand>");
    EXPECT_EQ(GetDefaultPref(QStringLiteral("away_time")), QStringLiteral("9"));
    // Present but empty in the branding: empty, not the next layer's.
    EXPECT_TRUE(GetDefaultPref(QStringLiteral("no_such_key")).isEmpty());
    // The branding does not name this key, so the search still goes on to the computed layer.
    EXPECT_EQ(GetDefaultPref(QStringLiteral("away_status")), QStringLiteral("暂时离开"));
    // A branding without the key must also undo the earlier one: 9 goes back to the built-in 5.
    root.Brand("<brand/>");
    EXPECT_EQ(GetDefaultPref(QStringLiteral("away_time")), QStringLiteral("5"));
}

TEST(TPrefController, XferPathCreatesTheDownloadFolder)
{
    ImRoot root;
    const QByteArray savedHome = qgetenv("HOME");
    // The download folder is made below the home folder, so HOME has to point into the test's own
    // root while the preference is read.
    qputenv("HOME", root.root.path().toUtf8());
    TPrefController prefs(root.File(QStringLiteral("ZarnIM.xml")));
    // Reading has a side effect here: the getter creates the folder it names.
    const QString path = prefs.GetString(QStringLiteral("xfer_path"));
    qputenv("HOME", savedHome);
    EXPECT_TRUE(path.startsWith(root.root.path())) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral("ZarnIM/Downloads")));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(TPrefController, ComputedPathsFollowTheMessagingFolder)
{
    ImRoot root;
    TPrefController prefs(root.File(QStringLiteral("ZarnIM.xml")));
    // The names are appended with no separator, which relies on pluginsFolder ending in a slash.
    EXPECT_EQ(prefs.GetString(QStringLiteral("log_path")), root.windows.pluginsFolder + QStringLiteral("Logs"));
    // No preferences file anywhere: the configuration folder is created.
    EXPECT_EQ(prefs.GetString(QStringLiteral("spool_path")), root.windows.pluginsFolder + QStringLiteral("config/spool.xml"));
    EXPECT_TRUE(QFileInfo(root.windows.pluginsFolder + QStringLiteral("config")).isDir());
}

TEST(TPrefController, WritesSaveAtOnceAsOneLineWithCrLf)
{
    ImRoot root;
    const QString file = root.File(QStringLiteral("ZarnIM.xml"));
    TPrefController prefs(file);
    // Building a controller on a missing file does not create it; the first setter does.
    EXPECT_FALSE(QFileInfo::exists(file));
    prefs.SetInt(QStringLiteral("away_time"), 7);
    prefs.SetBool(QStringLiteral("log"), false);
    prefs.SetString(QStringLiteral("font_name"), QStringLiteral("黑体 & <Bold>"));
    // Empty entries are dropped on the way in, so four strings become two <s> elements.
    prefs.SetStringList(QStringLiteral("keywords"), {"", "one", "", "two"});
    // Elements stand in the order in which they were first set, text is UTF-8, and the characters
    // &, < and > are escaped.
    EXPECT_EQ(ReadAll(file), QStringLiteral("<Zarn><away_time>7</away_time><log>false</log><font_name>黑体 &amp; "
                                            "&lt;Bold&gt;</font_name><keywords><s>one</s><s>two</s></keywords></Zarn>\r\n")
                                 .toUtf8());
    // Only the owner may read it: it can hold saved passwords.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                               QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // Changes a key that is already stored. The second controller knows nothing of the first one's
    // memory, so the 8 it returns was read from disk.
    prefs.SetInt(QStringLiteral("away_time"), 8);
    TPrefController again(file);
    EXPECT_EQ(again.GetInt(QStringLiteral("away_time")), 8);
    EXPECT_FALSE(again.GetBool(QStringLiteral("log")));
    EXPECT_EQ(again.FillStringList(QStringLiteral("keywords")), (QStringList{"one", "two"}));
}

TEST(TPrefController, BatchWritesOnlyAtEndUpdate)
{
    ImRoot root;
    const QString file = root.File(QStringLiteral("ZarnIM.xml"));
    TPrefController prefs(file);
    prefs.SetInt(QStringLiteral("away_time"), 1);
    // The write above was outside a batch, so the file already holds away_time 1, and this copy
    // shows whether the batch touches it.
    const QByteArray before = ReadAll(file);
    prefs.BeginUpdate();
    prefs.SetInt(QStringLiteral("away_time"), 2);
    prefs.SetInt(QStringLiteral("xa_time"), 3);
    EXPECT_EQ(ReadAll(file), before);
    // Closing the batch writes both changes in one go: away_time is replaced where it stood and
    // xa_time is added after it.
    prefs.EndUpdate();
    EXPECT_EQ(ReadAll(file), QByteArray("<Zarn><away_time>2</away_time><xa_time>3</xa_time></Zarn>\r\n"));
}

TEST(TPrefController, FileRoundTripsByteForByte)
{
    ImRoot root;
    const QString file = root.File(QStringLiteral("ZarnIM.xml"));
    {
        // The inner scope ends this controller before the file is read, so nothing it might hold
        // back can be missed.
        TPrefController prefs(file);
        prefs.SetString(QStringLiteral("tc_lastnick"), QString());
        prefs.SetString(QStringLiteral("roster_default"), QStringLiteral("同事"));
        prefs.SetStringList(QStringLiteral("keywords"), {"a", "b"});
        prefs.LoadProfiles();
        // Profiles are loaded first, even though the file has none yet, and the new one is then
        // added to that list.
        TJabberProfile* p = prefs.CreateProfile(QStringLiteral("work"));
        p->Username = QStringLiteral("alice");
        p->SavePasswd = true;
        p->SetPassword(QStringLiteral("s3cret 密码"));
        p->Groups = {"a", "b", QStringLiteral("其他联系人")};  // as loading leaves them
        // The profile was filled by assigning its members, not through the preference setters, so
        // this call is what puts them into the XML.
        prefs.SaveProfiles();
    }
    // The reference for the second pass, which only loads and saves. A changed order, encoding or
    // escaping would show up as a difference in the bytes.
    const QByteArray first = ReadAll(file);
    {
        TPrefController prefs(file);
        prefs.LoadProfiles();
        prefs.SaveProfiles();
    }
    EXPECT_EQ(ReadAll(file), first);
}

TEST(TPrefController, ExistingRootIsKept)
{
    ImRoot root;
    const QString file = root.File(QStringLiteral("ZarnIM.xml"));
    WriteAll(file, "<Other><log>0</log></Other>");
    TPrefController prefs(file);
    prefs.SetBool(QStringLiteral("log"), true);
    // The value is replaced inside the root that was found, not under a new <Zarn>, and the save
    // adds the line end that the input lacked.
    EXPECT_EQ(ReadAll(file), QByteArray("<Other><log>true</log></Other>\r\n"));
}

TEST(TPrefController, EmptyFileNameWritesNothing)
{
    ImRoot root;
    // Braces are needed: with round brackets this line would declare a function. Without a file
    // name the value set below still lives in memory and can be read back.
    TPrefController prefs{QString()};
    prefs.SetInt(QStringLiteral("away_time"), 3);
    EXPECT_EQ(prefs.GetInt(QStringLiteral("away_time")), 3);
}

TEST(TPrefController, RecordsTheFileInTheRegistry)
{
    ImRoot root;
    const QString file = root.File(QStringLiteral("ZarnIM.xml"));
    TPrefController prefs(file);
    // Opened after the controller was built, because its constructor is what records the path. The
    // value expected is the absolute path.
    registry::Registry registry(TZarnGlobals::Instance().EtcFolder());
    EXPECT_EQ(registry.hive(registry::Root::CurrentUser).readString(QStringLiteral("Software\\Calwyth\\Zarn"),
                                                                   QStringLiteral("prefs_file")),
              QFileInfo(file).absoluteFilePath());
}

TEST(TPrefController, ServerSideTreeTakesLevelOneWithoutSaving)
{
    ImRoot root;
    const QString file = root.File(QStringLiteral("ZarnIM.xml"));
    TPrefController prefs(file);
    // The last argument selects the tree, and 1 is the server-side one. With nothing stored there
    // the read still falls back to the default 5.
    EXPECT_EQ(prefs.GetInt(QStringLiteral("away_time"), 1), 5);
    prefs.SetInt(QStringLiteral("away_time"), 4, 1);
    EXPECT_EQ(prefs.GetInt(QStringLiteral("away_time"), 1), 4);
    // The two trees do not share values: 4 was set at level one, while the local tree still gives
    // the default.
    EXPECT_EQ(prefs.GetInt(QStringLiteral("away_time")), 5);
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST(TPrefController, PresencesByNameAndIndex)
{
    ImRoot root;
    const QString file = root.File(QStringLiteral("ZarnIM.xml"));
    // Two entries are named Lunch, the first with "away" and the last with "dnd", so the reads
    // below can tell which of them is returned.
    WriteAll(file, "<Zarn><presence name='Lunch'><show>away</show></presence><presence name='Meeting'/>"
                   "<presence name='Lunch'><show>dnd</show></presence></Zarn>");
    TPrefController prefs(file);
    ASSERT_NE(prefs.FindPresenceTag(QStringLiteral("Lunch")), nullptr);
    // Names are compared with regard to case.
    EXPECT_EQ(prefs.FindPresenceTag(QStringLiteral("lunch")), nullptr);
    // Index 2 is the second Lunch, yet the tag returned is the first one of that name, which is
    // why its show is "away" and not "dnd".
    EXPECT_EQ(prefs.PresenceTagAt(2), prefs.FindPresenceTag(QStringLiteral("Lunch")));
    EXPECT_EQ(prefs.PresenceTagAt(2)->GetBasicText(QStringLiteral("show")), QStringLiteral("away"));
    EXPECT_EQ(prefs.PresenceTagAt(1)->GetAttribute(QStringLiteral("name")), QStringLiteral("Meeting"));
    // An index past the end or below zero gives null, so callers must check before they use the
    // tag.
    EXPECT_EQ(prefs.PresenceTagAt(3), nullptr);
    EXPECT_EQ(prefs.PresenceTagAt(-1), nullptr);
}

TEST(TPrefController, WindowPositionsAreNotKept)
{
    ImRoot root;
    const QString file = root.File(QStringLiteral("ZarnIM.xml"));
    TPrefController prefs(file);
    QObject window;
    prefs.SavePosition(&window);
    prefs.SavePositionAs(&window, QStringLiteral("chat"));
    prefs.RestorePosition(&window);
    // Restoring reports false even though a position was just saved under the same name, and none
    // of the calls creates the file.
    EXPECT_FALSE(prefs.RestorePositionAs(&window, QStringLiteral("chat")));
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST(TPrefController, WebProxyByApproach)
{
    ImRoot root;
    TPrefController prefs(root.File(QStringLiteral("ZarnIM.xml")));
    const QByteArray saved = qgetenv("http_proxy");
    QNetworkProxy proxy(QNetworkProxy::NoProxy);

    // No approach has been set yet, and the proxy comes from the environment. Host and port are
    // taken out of the URL: proxy.example and 3128.
    qputenv("http_proxy", "http://proxy.example:3128/");
    EXPECT_TRUE(prefs.SetupHTTPProxy(proxy));
    EXPECT_EQ(proxy.hostName(), QStringLiteral("proxy.example"));
    EXPECT_EQ(proxy.port(), 3128);

    // Inside a batch the new values can be read at once, though they are not yet in the file.
    prefs.BeginUpdate();
    // Approach 2 takes the proxy from the preferences. The environment variable is still set, so
    // getting p2 shows that it is no longer used.
    prefs.SetInt(QStringLiteral("http_proxy_approach"), 2);
    prefs.SetString(QStringLiteral("http_proxy_host"), QStringLiteral("p2"));
    // Stored as text; the proxy receives it as the number 8081.
    prefs.SetString(QStringLiteral("http_proxy_port"), QStringLiteral("8081"));
    prefs.SetBool(QStringLiteral("http_proxy_auth"), true);
    prefs.SetString(QStringLiteral("http_proxy_user"), QStringLiteral("u"));
    prefs.SetString(QStringLiteral("http_proxy_password"), QStringLiteral("pw"));
    EXPECT_TRUE(prefs.SetupHTTPProxy(proxy));
    EXPECT_EQ(proxy.hostName(), QStringLiteral("p2"));
    EXPECT_EQ(proxy.port(), 8081);
    EXPECT_EQ(proxy.user(), QStringLiteral("u"));
    EXPECT_EQ(proxy.password(), QStringLiteral("pw"));

    prefs.SetInt(QStringLiteral("http_proxy_approach"), 1);
    // A fresh object, because the one above is already filled. Approach 1 succeeds without
    // changing it, even though host and port are still in the preferences.
    QNetworkProxy untouched(QNetworkProxy::NoProxy);
    EXPECT_TRUE(prefs.SetupHTTPProxy(untouched));
    EXPECT_EQ(untouched.type(), QNetworkProxy::NoProxy);
    // A null array means the variable was not set before. It is then removed, since setting it to
    // empty text would leave it defined.
    if (saved.isNull())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", saved);
}

TEST(TPrefController, WebProxyPasswordGoesToTheKeyring)
{
    ImRoot root;
    MemorySecretStore keyring;
    // Installed before the password is set, so that the setter finds this store and the test can
    // look inside it.
    TSecretStore::Install(&keyring);
    const QString file = root.File(QStringLiteral("ZarnIM.xml"));
    TPrefController prefs(file);
    prefs.SetString(QStringLiteral("http_proxy_password"), QStringLiteral("pw"));
    // The key's own name does not contain "pw", so only the stored value could match.
    EXPECT_FALSE(ReadAll(file).contains("pw"));
    EXPECT_EQ(keyring.secrets.value(QStringLiteral("prefs/http_proxy_password")), QStringLiteral("pw"));
    // A new controller on the same file has to fetch the password from the keyring, as the file
    // does not hold it.
    EXPECT_EQ(TPrefController(file).GetString(QStringLiteral("http_proxy_password")), QStringLiteral("pw"));
}

// The state of the disk before the call, and the folder that must be picked. The last two flags
// default to false, so ordinary rows can leave them out.
struct FolderCase
{
    const char* name;
    bool configMissing;  // the installation's config/ folder is gone
    bool configHasFile;
    bool currentHasFile;
    // Picking the current directory is reported by GetUserConfigPath as an empty path, while
    // "config" stands for the full path with a slash at the end.
    const char* expected;  // "config", "current"
    // "plugins/IM" is gone too (a root made by an older version), or is a
    // file, so that no folder can be made there.
    bool imMissing = false;
    bool imIsFile = false;
};

class UserConfigPath : public ::testing::TestWithParam<FolderCase> {};

TEST_P(UserConfigPath, PicksTheFolder)
{
    ImRoot root;
    const FolderCase& c = GetParam();
    const QString config = root.windows.pluginsFolder + QStringLiteral("config/");
    // A folder of its own serves as the current directory, so what is found or left there is known
    // exactly.
    QDir().mkpath(root.File(QStringLiteral("cwd")));
    if (c.configMissing)
        ASSERT_TRUE(QDir(config).removeRecursively());
    // Takes the config folder away with it. For imIsFile the path must be free before a file of
    // that name can be written.
    if (c.imMissing || c.imIsFile)
        ASSERT_TRUE(QDir(root.windows.pluginsFolder).removeRecursively());
    if (c.imIsFile)
        root.root.writeFile(QStringLiteral("plugins/IM"), "not a folder");
    if (c.configHasFile)
        root.root.writeFile(QStringLiteral("plugins/IM/config/ZarnIM.xml"), "<Zarn/>");
    if (c.currentHasFile)
        root.root.writeFile(QStringLiteral("cwd/ZarnIM.xml"), "<Zarn/>");
    const QString saved = QDir::currentPath();
    // The current directory belongs to the whole process, so it is switched for this one call and
    // put back before the results are checked.
    QDir::setCurrent(root.File(QStringLiteral("cwd")));
    const QString path = GetUserConfigPath();
    QDir::setCurrent(saved);
    EXPECT_EQ(path, QString::fromUtf8(c.expected) == u"config" ? config : QString());
    // The folder must exist afterwards, having been made if it was gone. The exceptions are the
    // case that picks the current directory and the one where a file stands in the way.
    EXPECT_TRUE(QFileInfo(config).isDir() || QString::fromUtf8(c.expected) == u"current" || c.imIsFile);
    // The call must not leave a test.xml behind in the folder.
    EXPECT_FALSE(QFileInfo::exists(config + QStringLiteral("test.xml")));
    // Nothing is ever put in the current directory.
    const QStringList left = QDir(root.File(QStringLiteral("cwd"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    EXPECT_EQ(left, c.currentHasFile ? QStringList{QStringLiteral("ZarnIM.xml")} : QStringList()) << left.join(u' ').toStdString();
}

// The order of choice: a file in config wins, then a file in the current directory, and with
// neither the config folder is used, made if need be. In the last row it cannot be made, and its
// path is returned all the same.
const FolderCase kFolders[] = {
    {"config_folder_with_file", false, true, false, "config"},
    {"config_folder_wins_over_current", false, true, true, "config"},
    {"current_directory_file", false, false, true, "current"},
    {"empty_config_folder", false, false, false, "config"},
    {"nothing_creates_config_folder", true, false, false, "config"},
    {"root_without_messaging_folder_gets_the_whole_path", true, false, false, "config", true, false},
    {"unmakeable_config_folder_is_still_the_folder", true, false, false, "config", false, true},
};

INSTANTIATE_TEST_SUITE_P(Prefs, UserConfigPath, ::testing::ValuesIn(kFolders),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrefDefaults, ExpandEnvStr)
{
    qputenv("ZARN_TEST_VAR", "/x/y");
    // Three spellings are expanded: $NAME, which ends at the slash here, ${NAME}, which lets a
    // letter follow directly, and %NAME%.
    EXPECT_EQ(ExpandEnvStr(QStringLiteral("$ZARN_TEST_VAR/a")), QStringLiteral("/x/y/a"));
    EXPECT_EQ(ExpandEnvStr(QStringLiteral("${ZARN_TEST_VAR}b")), QStringLiteral("/x/yb"));
    EXPECT_EQ(ExpandEnvStr(QStringLiteral("%ZARN_TEST_VAR%\\c")), QStringLiteral("/x/y\\c"));
    // An unknown variable stays in the text as written instead of becoming empty.
    EXPECT_EQ(ExpandEnvStr(QStringLiteral("$ZARN_NO_SUCH_VAR/a")), QStringLiteral("$ZARN_NO_SUCH_VAR/a"));
    // The result is cut at 1023 characters, even when there is nothing to expand.
    EXPECT_EQ(ExpandEnvStr(QString(2000, u'a')).size(), 1023);
}

} // namespace
