/*
 * Checks where an account profile takes its values from, how it is read from and written to XML,
 * and whether its passwords end up in the file or in a keyring. The small helpers chain into a
 * round trip: text is parsed and loaded into a profile, and a profile is saved into a fresh
 * element and compared as text. Tests set up an ImRoot before they make a profile, because the
 * branding and the platform's server name are set through it. The last test runs the same path
 * through the preferences file with several profiles.
 */
#include "ImTestSupport.h"
#include "JabberUtils.h"
#include "TJabberProfile.h"
#include "TPrefController.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The parser hands the finished element over, so it outlives the parser. Callers dereference the
// result unchecked, so the text must hold one complete element.
std::unique_ptr<TXMLTag> Parse(const QString& xml)
{
    TXMLTagParser parser;
    parser.ParseString(xml, QString());
    return parser.PopTag();
}

TJabberProfile Loaded(const QString& xml)
{
    // The constructor fills in the defaults first, so whatever loading leaves alone keeps them.
    // That is how a branded password survives an element that has none.
    TJabberProfile profile{QString()};
    profile.Load(*Parse(xml));
    return profile;
}

TEST(TJabberProfile, NewProfileTakesTheBrandDefaults)
{
    ImRoot root;
    // These differ from what loading assumes for absent elements: here priority is 1, the poll
    // interval 1000, the proxy port 1080 and the password is not saved, while an empty element
    // gives 0, 10, 0 and true.
    const TJabberProfile p(QStringLiteral("new"));
    EXPECT_EQ(p.Name, QStringLiteral("new"));
    EXPECT_EQ(p.Server, QStringLiteral("im.zarn.example"));
    EXPECT_EQ(p.Resource, QStringLiteral("Zarn"));
    EXPECT_EQ(p.Priority, 1);
    EXPECT_FALSE(p.SavePasswd);
    EXPECT_EQ(p.Port, 5222);
    EXPECT_FALSE(p.ssl);
    EXPECT_EQ(p.SocksType, 0);
    EXPECT_EQ(p.SocksPort, 1080);
    EXPECT_EQ(p.Poll, 1000);
    EXPECT_EQ(p.NumPollKeys, 256);
    EXPECT_TRUE(p.Groups.isEmpty());
}

TEST(TJabberProfile, BrandingChangesTheDefaults)
{
    ImRoot root;
    // The blanks and the tab around the branded password are dropped, which leaves "pw".
    root.Brand("<brand><brand_profile_password>  pw \t</brand_profile_password><brand_profile_ssl>yes</brand_profile_ssl>"
               "<brand_profile_port>5223</brand_profile_port></brand>");
    const TJabberProfile p(QStringLiteral("b"));
    EXPECT_EQ(p.Password(), QStringLiteral("pw"));
    EXPECT_TRUE(p.ssl);
    EXPECT_EQ(p.Port, 5223);
    // An element without password keeps it.
    EXPECT_EQ(Loaded(QStringLiteral("<profile name='x'/>")).Password(), QStringLiteral("pw"));
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of letters, digits and underscores.
struct LoadCase
{
    const char* name;
    const char* xml;
    std::function<void(const TJabberProfile&)> check;
};

// An empty password element and a missing one are different cases: the empty one clears the
// password. In the groups row "a?" and "c？" fall out because of their question marks, half or full
// width, the rest is sorted, and "其他联系人" goes last although it sorts nowhere special in the input.
// It is added even when there is no groups element.
const LoadCase kLoads[] = {
    {"save_passwd_absent_means_true", "<profile name='a'/>", [](const TJabberProfile& p) { EXPECT_TRUE(p.SavePasswd); }},
    {"empty_password_element_gives_empty", "<profile><save_passwd>false</save_passwd><password/></profile>",
     [](const TJabberProfile& p) { EXPECT_EQ(p.Password(), QString()); }},
    {"encoded_password", "<profile><password encoded='yes'>MTIzNDU2</password></profile>",
     [](const TJabberProfile& p) { EXPECT_EQ(p.Password(), QStringLiteral("123456")); }},
    {"plain_password_trimmed", "<profile><password>  abc  </password></profile>",
     [](const TJabberProfile& p) { EXPECT_EQ(p.Password(), QStringLiteral("abc")); }},
    {"poll_absent_is_10", "<profile/>", [](const TJabberProfile& p) { EXPECT_EQ(p.Poll, 10); }},
    {"poll_1000", "<profile><poll>1000</poll></profile>", [](const TJabberProfile& p) { EXPECT_EQ(p.Poll, 1000); }},
    {"port_abc_is_5222", "<profile><port>abc</port></profile>", [](const TJabberProfile& p) { EXPECT_EQ(p.Port, 5222); }},
    {"port_absent_is_5222", "<profile/>", [](const TJabberProfile& p) { EXPECT_EQ(p.Port, 5222); }},
    {"socks_port_absent_is_0", "<profile/>", [](const TJabberProfile& p) { EXPECT_EQ(p.SocksPort, 0); }},
    {"socks_type_bad_is_0", "<profile><socks_type>x</socks_type></profile>",
     [](const TJabberProfile& p) { EXPECT_EQ(p.SocksType, 0); }},
    {"num_poll_keys_absent_is_256", "<profile/>", [](const TJabberProfile& p) { EXPECT_EQ(p.NumPollKeys, 256); }},
    {"priority_absent_is_0", "<profile/>", [](const TJabberProfile& p) { EXPECT_EQ(p.Priority, 0); }},
    {"empty_name_is_untitled", "<profile/>",
     [](const TJabberProfile& p) { EXPECT_EQ(p.Name, QStringLiteral("Untitled Profile")); }},
    {"empty_resource_is_zarn", "<profile><resource/></profile>",
     [](const TJabberProfile& p) { EXPECT_EQ(p.Resource, QStringLiteral("Zarn")); }},
    {"empty_server_is_the_platform_server", "<profile/>",
     [](const TJabberProfile& p) { EXPECT_EQ(p.Server, QStringLiteral("platform.example")); }},
    {"groups_sorted_filtered_other_last",
     "<profile><groups><s>b</s><s>其他联系人</s><s>a?</s><s>a</s><s>c？</s></groups></profile>",
     [](const TJabberProfile& p) { EXPECT_EQ(p.Groups, (QStringList{"a", "b", "其他联系人"})); }},
    {"no_groups_element", "<profile/>",
     [](const TJabberProfile& p) { EXPECT_EQ(p.Groups, (QStringList{"其他联系人"})); }},
    {"all_fields",
     "<profile name='w'><username>bob</username><server>s.example</server><save_passwd>yes</save_passwd>"
     "<resource>Home</resource><priority>-3</priority><connection_type>1</connection_type><host>h</host>"
     "<port>5223</port><ssl>1</ssl><socks_type>4</socks_type><socks_host>ph</socks_host><socks_port>3128</socks_port>"
     "<socks_auth>true</socks_auth><socks_username>pu</socks_username><socks_password>pp</socks_password>"
     "<url>http://x/</url><num_poll_keys>16</num_poll_keys></profile>",
     [](const TJabberProfile& p) {
         // The values are chosen to differ from the fallbacks, for example port 5223 against 5222
         // and 16 poll keys against 256, so a field that was never read shows up.
         EXPECT_EQ(p.Name, QStringLiteral("w"));
         EXPECT_EQ(p.Username, QStringLiteral("bob"));
         EXPECT_EQ(p.Server, QStringLiteral("s.example"));
         EXPECT_EQ(p.Resource, QStringLiteral("Home"));
         EXPECT_EQ(p.Priority, -3);
         EXPECT_EQ(p.ConnectionType, 1);
         EXPECT_EQ(p.Host, QStringLiteral("h"));
         EXPECT_EQ(p.Port, 5223);
         EXPECT_TRUE(p.ssl);
         EXPECT_EQ(p.SocksType, 4);
         EXPECT_EQ(p.SocksHost, QStringLiteral("ph"));
         EXPECT_EQ(p.SocksPort, 3128);
         EXPECT_TRUE(p.SocksAuth);
         EXPECT_EQ(p.SocksUsername, QStringLiteral("pu"));
         EXPECT_EQ(p.SocksPassword, QStringLiteral("pp"));
         EXPECT_EQ(p.URL, QStringLiteral("http://x/"));
         EXPECT_EQ(p.NumPollKeys, 16);
     }},
};

class ProfileLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ProfileLoad, Reads)
{
    ImRoot root;
    // Must be set before loading: a profile without a server takes the platform's name, not the
    // branded one that a new profile gets.
    root.windows.serverName = QStringLiteral("platform.example");
    GetParam().check(Loaded(QString::fromUtf8(GetParam().xml)));
}

// The generator puts the row's name in place of the index, so a failure names its case.
INSTANTIATE_TEST_SUITE_P(Profiles, ProfileLoad, ::testing::ValuesIn(kLoads),
                         [](const auto& info) { return std::string(info.param.name); });

// SavePasswd stays at its default of false, so a test that wants the passwords kept has to set it.
TJabberProfile Sample()
{
    TJabberProfile p(QStringLiteral("work"));
    p.Username = QStringLiteral("alice");
    p.Server = QStringLiteral("localhost");
    p.SetPassword(QStringLiteral("s3cret"));
    p.SocksType = TJabberProfile::ProxySocks5;
    p.SocksHost = QStringLiteral("127.0.0.1");
    p.SocksPassword = QStringLiteral("proxypw");
    // The empty group in the middle is there to be skipped on saving.
    p.Groups = {"同事", "", "家人"};
    return p;
}

// Saving also acts on the installed keyring, storing or removing secrets, so some tests call this
// for that effect and not just for the text.
QString Saved(const TJabberProfile& p)
{
    TXMLTag element(QStringLiteral("profile"));
    p.Save(element);
    return element.XML();
}

TEST(TJabberProfile, SaveWritesTheFieldsInOrder)
{
    ImRoot root;
    TJabberProfile p = Sample();
    p.SavePasswd = true;
    // No keyring is installed in this test, so both passwords stay in the element, the account's
    // in encoded form. Comparing the whole text also fixes the order of the children. The empty
    // group is gone, and "其他联系人" is not added, since that happens on loading.
    EXPECT_EQ(Saved(p),
              QStringLiteral("<profile name=\"work\"><username>alice</username><server>localhost</server>"
                             "<save_passwd>true</save_passwd><password encoded=\"yes\">czNjcmV0</password>"
                             "<resource>Zarn</resource><priority>1</priority><connection_type>0</connection_type>"
                             "<host/><port>5222</port><ssl>false</ssl><socks_type>3</socks_type>"
                             "<socks_host>127.0.0.1</socks_host><socks_port>1080</socks_port><socks_auth>false</socks_auth>"
                             "<socks_username/><socks_password>proxypw</socks_password><url/><poll>1000</poll>"
                             "<num_poll_keys>256</num_poll_keys><groups><s>同事</s><s>家人</s></groups></profile>"));
}

TEST(TJabberProfile, UnsavedPasswordsAreWrittenNowhere)
{
    ImRoot root;
    MemorySecretStore keyring;
    // The store is passed as a pointer to a local object, so the test keeps ownership and declares
    // it before anything that uses it.
    TSecretStore::Install(&keyring);
    const QString xml = Saved(Sample());
    // The element is written empty, not left out: on loading, a missing one would keep the default
    // password, an empty one clears it.
    EXPECT_TRUE(xml.contains(QStringLiteral("<password/>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<socks_password/>")));
    EXPECT_FALSE(xml.contains(QStringLiteral("proxypw")));
    EXPECT_TRUE(keyring.secrets.isEmpty());
    EXPECT_EQ(Loaded(xml).Password(), QString());
}

TEST(TJabberProfile, SavedPasswordsGoToTheKeyringWhenOneRuns)
{
    ImRoot root;
    MemorySecretStore keyring;
    TSecretStore::Install(&keyring);
    TJabberProfile p = Sample();
    p.SavePasswd = true;
    const QString xml = Saved(p);
    EXPECT_FALSE(xml.contains(QStringLiteral("s3cret")));
    EXPECT_FALSE(xml.contains(QStringLiteral("czNjcmV0")));
    EXPECT_FALSE(xml.contains(QStringLiteral("proxypw")));
    // One secret for the account and one for the proxy. The file has neither, not even the encoded
    // form, so the values loaded below come from the keyring.
    EXPECT_EQ(keyring.secrets.size(), 2);
    const TJabberProfile back = Loaded(xml);
    EXPECT_EQ(back.Password(), QStringLiteral("s3cret"));
    EXPECT_EQ(back.SocksPassword, QStringLiteral("proxypw"));
    // Unticking the box removes them from the keyring.
    p.SavePasswd = false;
    // Called for its effect on the keyring; the text is of no interest.
    Saved(p);
    EXPECT_TRUE(keyring.secrets.isEmpty());
}

// The keyring (and the bus behind it) is woken only for a password the user
// keeps: a profile that keeps none is loaded and saved without it.
TEST(TJabberProfile, KeyringIsMadeOnlyForAKeptPassword)
{
    ImRoot root;
    MemorySecretStore keyring;
    int made = 0;
    // The factory counts its calls and hands out a copy of the local store. Secrets therefore go
    // into the copy, and the test can see them only by loading again.
    TSecretStore::InstallFactory([&]() -> std::unique_ptr<TSecretStore> {
        ++made;
        return std::make_unique<MemorySecretStore>(keyring);
    });
    const QString plain = Saved(Sample());
    Loaded(plain);
    EXPECT_EQ(made, 0);
    TJabberProfile kept = Sample();
    kept.SavePasswd = true;
    const QString xml = Saved(kept);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(Loaded(xml).Password(), QStringLiteral("s3cret"));
    // The store made for saving has to serve the loading as well. A second one would be a fresh
    // copy of the empty local store and would not know the password.
    EXPECT_EQ(made, 1);
}

TEST(TJabberProfile, RefusingKeyringFallsBackToTheFile)
{
    ImRoot root;
    MemorySecretStore keyring;
    keyring.refuse = true;
    TSecretStore::Install(&keyring);
    TJabberProfile p = Sample();
    p.SavePasswd = true;
    const QString xml = Saved(p);
    // When the keyring turns the password down, it is written to the file in encoded form as if
    // there were no keyring, and loading finds it there.
    EXPECT_TRUE(xml.contains(QStringLiteral("czNjcmV0")));
    EXPECT_EQ(Loaded(xml).Password(), QStringLiteral("s3cret"));
}

TEST(TJabberProfile, TemporaryProfileWritesNothing)
{
    ImRoot root;
    TJabberProfile p = Sample();
    p.Temp = true;
    // Not even the name attribute is written.
    EXPECT_EQ(Saved(p), QStringLiteral("<profile/>"));
}

TEST(TJabberProfile, IsValid)
{
    ImRoot root;
    TJabberProfile p = Sample();
    EXPECT_TRUE(p.IsValid());
    // A password of blanks alone counts as none.
    p.SetPassword(QStringLiteral("   "));
    EXPECT_FALSE(p.IsValid());
    // Start again from a valid profile, so that the port is the one thing wrong with it.
    p = Sample();
    p.Port = 0;
    EXPECT_FALSE(p.IsValid());
}

TEST(TJabberProfile, ProfileRoundTrip)
{
    ImRoot root;
    TJabberProfile p = Sample();
    p.SavePasswd = true;
    p.Poll = 1000;
    p.Groups = {QStringLiteral("同事"), QStringLiteral("家人"), QStringLiteral("其他联系人")};  // as loading leaves them
    const QString first = Saved(p);
    // The text matches the second time only if loading changes nothing. The sample's own groups
    // would not do, since loading would add "其他联系人" to them.
    EXPECT_EQ(Saved(Loaded(first)), first);
}

TEST(TPrefControllerProfiles, ListSaveLoadAndTemporaryProfiles)
{
    ImRoot root;
    const QString file = root.File(QStringLiteral("ZarnIM.xml"));
    QFile seed(file);
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    // Two of the profiles differ just in the case of their names, and the "log" setting is there
    // to show that saving profiles keeps the other entries of the file.
    seed.write("<Zarn><log>true</log><profile name='Home'><username>a</username></profile>"
               "<profile name='Temp'><username>t</username></profile><profile name='home'/></Zarn>");
    seed.close();
    TPrefController prefs(file);
    prefs.LoadProfiles();
    ASSERT_EQ(prefs.ProfileCount(), 3);
    // The lookup ignores case and the first match wins: "HOME" gives 0, not the "home" at 2.
    EXPECT_EQ(prefs.IndexOfProfile(QStringLiteral("HOME")), 0);
    EXPECT_EQ(prefs.IndexOfProfile(QStringLiteral("nope")), -1);
    prefs.Profile(1)->Temp = true;
    TJabberProfile* added = prefs.CreateProfile(QStringLiteral("New"));
    EXPECT_EQ(prefs.ProfileCount(), 4);
    EXPECT_EQ(added->Server, QStringLiteral("im.zarn.example"));
    // Index 2 is the lower-case "home"; the new profile sits behind it at 3.
    prefs.RemoveProfile(prefs.Profile(2));
    prefs.SaveProfiles();

    // A second controller reads the file afresh, so the result is that of the saving and not of
    // the first one's memory. Of four profiles one was removed and one is temporary, which leaves
    // Home and New.
    TPrefController again(file);
    again.LoadProfiles();
    ASSERT_EQ(again.ProfileCount(), 2);
    EXPECT_EQ(again.Profile(0)->Name, QStringLiteral("Home"));
    EXPECT_EQ(again.Profile(1)->Name, QStringLiteral("New"));
    EXPECT_TRUE(again.GetBool(QStringLiteral("log")));
}

} // namespace
