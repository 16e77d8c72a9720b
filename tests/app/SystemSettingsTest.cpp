// The configuration window, the preference pages and the backup page on a
// seeded installation root: real widgets offscreen, the back-end fixture and
// a closed loopback port for the address test, real archives and files.
// With ZARN_SETTINGS_SHOTS naming a folder, each window is saved there.
#include "AppClasses.h"
#include "ConfigGridRows.h"
#include "DataFolderArchive.h"
#include "FileLocks.h"
#include "IMStartup.h"
#include "ModalDriver.h"
#include "ReadOnlyMount.h"
#include "ServerProcess.h"
#include "ShellFixture.h"
#include "SystemRoutines.h"
#include "TJabberProfile.h"
#include "TJabberSession.h"
#include "TOSCUConsoleForm.h"
#include "TPrefController.h"
#include "TSystemBackupFrame.h"
#include "TSystemPrefsFrame.h"
#include "TSystemPrefsIMExtFrame.h"
#include "TZarnException.h"
#include "TZarnIMFrame.h"
#include "TZarnModule.h"
#include "TZarnModuleHelper.h"
#include "TZarnMainForm.h"
#include "TZarnSystemConfigForm.h"
#include "TableDatabase.h"
#include "TableDbError.h"
#include "TableQuery.h"
#include "TempRoot.h"
#include "ZarnSecrets.h"
#include "Registry.h"
#include "ZarnEntrySequence.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

// A guard whose destructor ends the messaging session and empties the start arguments. Declare it
// before the widgets that start the client: locals are destroyed in reverse order, so it then runs
// after them. It also runs when a fatal assertion returns from the test early.
struct EndMessagingClient
{
    ~EndMessagingClient()
    {
        // Both are free functions, so what they reset is not held by a test object and would
        // otherwise still be there for the next test in the same process.
        TeardownSession();
        SetStartArguments({});
    }
};

namespace {

using Editor = ZarnPropertyGrid::Editor;

// Grabs the widget into a PNG named after the given name. With the variable unset or empty it
// returns at once, so a normal run writes no pictures and the tests can call it freely.
void shoot(QWidget* widget, const char* name)
{
    const QString folder = qEnvironmentVariable("ZARN_SETTINGS_SHOTS");
    if (folder.isEmpty())
        return;
    // Creates missing parent folders too and succeeds when the folder is already there, so
    // repeated calls need no check.
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(QStringLiteral("%1.png").arg(QLatin1String(name))));
}

// Reads a folder tree into a map from relative path to content. Comparing two such maps shows an
// added, a removed or a changed file in one step. Empty folders leave no trace, because the walk
// asks for files.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Without the Hidden flag names starting with a dot would be passed over, and a change in one
    // of them would go unnoticed.
    QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        QFile file(walk.filePath());
        // A fatal ASSERT needs a function returning void, so this is an EXPECT. A file that cannot
        // be opened marks the test failed and goes into the map with empty content.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // Relative keys, such as "6F1C/business.dat", keep the map independent of where the
        // temporary root lies.
        files.insert(QDir(folder).relativeFilePath(walk.filePath()), file.readAll());
    }
    return files;
}

// The text of the message box last recorded, or an empty string when none was recorded since the
// last clear. A test comparing it with an expected text then fails normally instead of reading an
// empty optional.
QString lastText()
{
    const auto shown = ZarnMessageBox::LastShown();
    return shown ? shown->text : QString();
}

// Points the process-wide objects at a temporary installation for one test and puts them back
// afterwards. The pages find the configuration and the installation root through singletons, so
// the fixture must set these before a window is built and withdraw them before its own objects go.
class SystemSettingsTest : public ShellFixture {
protected:
    void SetUp() override
    {
        // The base part goes first: config, dm and root, used below and in the tests, are
        // inherited from it.
        ShellFixture::SetUp();
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs with the
        // autorun entry going to the real configuration folder.
        ASSERT_TRUE(configHome.isValid());
        // XDG_CONFIG_HOME is the base folder for a user's configuration on Linux desktops.
        // Redirecting it sends the autorun entry into the temporary folder, away from the desktop
        // session of whoever runs the tests.
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
        TZarnGlobals& process = TZarnGlobals::Instance();
        // The globals object outlives the test, so its root is remembered here and restored in
        // TearDown.
        savedRoot = process.InstallRoot;
        process.InstallRoot = root.path();
        process.CurrentUserId = 1;
        config->Load();
        // The singleton is given a raw pointer to an object the fixture owns. A test that replaces
        // config must call this again, or the pages would use the destroyed one.
        TZarnSytemConfig::SetInstance(config.get());
        // The records of shown boxes and file dialogs are static and survive a test. They are
        // cleared so that a check for "nothing was shown" cannot see a box from an earlier test.
        ZarnMessageBox::ClearLastShown();
        ZarnFileDialog::ClearLastShown();
        // SetUp runs once per test, but a function-local static is initialised once per process,
        // so the classes are registered a single time.
        static const bool registered = [] {
            RegisterAppClasses();
            return true;
        }();
        (void)registered;
    }
    void TearDown() override
    {
        // The configuration object goes away with the fixture. Leaving its address in the
        // singleton would hand the next user of it a dangling pointer.
        TZarnSytemConfig::SetInstance(nullptr);
        TZarnGlobals::Instance().InstallRoot = savedRoot;
        TZarnGlobals::Instance().CurrentUserId = -1;
    }
    // Reads one value straight from the table, past the configuration cache and the grids, so it
    // tells what was really saved. A missing row gives "<no row>", which keeps it apart from a row
    // with an empty or null value: that one compares equal to QString().
    QString stored(qint32 userId, const QString& category, const QString& name)
    {
        tabledb::Query q(dm->Database(), QStringLiteral("select Value from SystemConfig where UserID=:u and "
                                                        "Category=:c and Name=:n"));
        q.bind(QStringLiteral("u"), userId).bind(QStringLiteral("c"), category).bind(QStringLiteral("n"), name);
        return q.next() ? q.value(0).toString() : QStringLiteral("<no row>");
    }
    // Callers append relative names directly, as in data() + "later.txt", so this depends on the
    // folder path ending with a separator.
    QString data() const { return root.folder(QStringLiteral("data")); }
    // The stored proxy type, host and port.
    QStringList storedProxy()
    {
        // The list has three entries even when a row is missing, since stored() then gives its
        // marker text. Tests can therefore compare the whole list in one expectation.
        return {stored(0, QStringLiteral("PROXY"), QStringLiteral("PROXYTYPE")),
                stored(0, QStringLiteral("PROXY"), QStringLiteral("HOST")),
                stored(0, QStringLiteral("PROXY"), QStringLiteral("PORT"))};
    }

    // Deleted with the fixture, together with the autorun entry a test may have left in it.
    QTemporaryDir configHome;
    QString savedRoot;
};

// A grid holding the six proxy rows of the configuration window.
struct ProxyGrid {
    // Uses the same helper and row names as the window, so the rule and the check can be tested on
    // a bare grid, with no window and no database.
    ProxyGrid() { AddProxyRows(grid, QStringLiteral("p"), QStringLiteral("网络代理设置"), names); }
    // Fills all six rows. A null pointer becomes a null QVariant, meaning a row without a value,
    // which differs from a row holding blanks. It does not call the connection type rule; a test
    // that wants the rule calls it afterwards.
    void set(int type, const char* host, const char* port, bool need, const char* user, const char* password)
    {
        grid.SetValue(names.type, type);
        grid.SetValue(names.host, host ? QVariant(QString::fromUtf8(host)) : QVariant());
        grid.SetValue(names.port, port ? QVariant(QString::fromUtf8(port)) : QVariant());
        grid.SetValue(names.needPassword, need);
        grid.SetValue(names.userName, user ? QVariant(QString::fromUtf8(user)) : QVariant());
        grid.SetValue(names.password, password ? QVariant(QString::fromUtf8(password)) : QVariant());
    }
    ZarnPropertyGrid grid;
    // A reference to the window's static names, so the grid here and the window cannot drift
    // apart.
    const ProxyRowNames& names = TZarnSystemConfigForm::kProxyRows;
};

} // namespace

// Rows taken off a grid take their editors with them: an editor left on the
// viewport paints its value ("1", "0") over the rows that come after.
TEST(PropertyGrid, RemovedRowsLeaveNoEditorBehind)
{
    ZarnPropertyGrid grid;
    grid.resize(400, 300);
    grid.show();
    // Rebuilds the grid as a reload would: it takes off the rows carrying tag 1, then adds the
    // given number of categories with three text rows each. On the first call there is nothing to
    // take off.
    const auto fill = [&grid](int categories) {
        grid.RemoveRowsWithTag(1);
        for (int c = 0; c < categories; ++c) {
            const QString category = QStringLiteral("C%1").arg(c);
            grid.AddCategory(category, category, 1);
            for (int r = 0; r < 3; ++r) {
                const QString name = category + QStringLiteral("_R%1").arg(r);
                grid.AddEditor(category, name, name, ZarnPropertyGrid::Editor::Text, 1);
                // The values alternate "0", "1", "0" within a category, the kind of text that
                // would show through if an old editor stayed behind.
                grid.SetValue(name, QString::number(r % 2));
            }
        }
    };
    // Counts the line editors under the viewport that would be visible if the grid were, so the
    // result does not depend on the window really being on a screen.
    const auto visibleEditors = [&grid] {
        // An object released with deleteLater stays a child until its deferred delete event is
        // handled. Sending these events now lets the count see the final state without running an
        // event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int count = 0;
        for (const QLineEdit* edit : grid.viewport()->findChildren<QLineEdit*>())
            count += edit->isVisibleTo(&grid) ? 1 : 0;
        return count;
    };
    // Three categories of three rows give 9 editors. The second fill has two categories, so 6 are
    // expected; if the first 9 were left behind the count would be 15.
    fill(3);
    EXPECT_EQ(visibleEditors(), 9);
    fill(2);
    EXPECT_EQ(visibleEditors(), 6);
    // Removing a category must take its rows along: of the 6 editors the 3 under C1 go and the 3
    // under C0 stay.
    grid.RemoveCategory(QStringLiteral("C1"));
    EXPECT_EQ(visibleEditors(), 3);
}

// Checks the rule that ties the other proxy rows to the type. Types 0 and 5 lock and empty the
// five dependent rows. Types 1 to 4 open the address, the port and the password box, while user
// name and password open only with the box ticked. For type 4 without the box, the user name is
// locked but keeps its "u".
TEST(ConnectionTypeRule, LocksAndEmptiesByTypeAndPasswordBox)
{
    struct Case {
        int type;
        bool need;
        bool hostEditable;
        bool userEditable;
        bool emptied;
    } cases[] = {
        {0, true, false, false, true},  {5, true, false, false, true},  {1, false, true, false, false},
        {2, true, true, true, false},   {3, false, true, false, false}, {4, true, true, true, false},
        {4, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " need " << c.need);
        ProxyGrid p;
        // All rows get a value before the rule runs. A null afterwards can therefore only come
        // from the rule, not from a row that never held anything.
        p.set(c.type, "proxy.local", "3128", c.need, "u", "p");
        ApplyConnectionTypeRule(p.grid, p.names);
        EXPECT_EQ(!p.grid.IsReadOnly(p.names.host), c.hostEditable);
        EXPECT_EQ(!p.grid.IsReadOnly(p.names.port), c.hostEditable);
        EXPECT_EQ(!p.grid.IsReadOnly(p.names.needPassword), c.hostEditable);
        EXPECT_EQ(!p.grid.IsReadOnly(p.names.userName), c.userEditable);
        EXPECT_EQ(!p.grid.IsReadOnly(p.names.password), c.userEditable);
        EXPECT_EQ(p.grid.Value(p.names.host).isNull(), c.emptied);
        EXPECT_EQ(p.grid.Value(p.names.port).isNull(), c.emptied);
        EXPECT_EQ(p.grid.Value(p.names.userName).isNull(), c.emptied);
        EXPECT_EQ(p.grid.Value(p.names.password).isNull(), c.emptied);
        // Both emptying cases start with the box ticked, so a false here shows that the rule
        // cleared it.
        if (c.emptied) {
            EXPECT_FALSE(p.grid.Value(p.names.needPassword).toBool());
        }
    }
}

// Checks the order of the proxy checks: address, port, user name, password. The first failure
// gives the message and an empty text means passed. With the address set and port, user name and
// password all missing, the port is named. Types 0 and 5 pass with everything missing, since they
// use no entered proxy.
TEST(ProxyCheck, NamesTheFirstMissingField)
{
    // A null pointer is a row without a value; " " is a row holding blanks. Both must count as
    // missing.
    struct Case {
        int type;
        const char* host;
        const char* port;
        bool need;
        const char* user;
        const char* password;
        const char* message;
    } cases[] = {
        {0, nullptr, nullptr, true, nullptr, nullptr, ""},
        {5, nullptr, nullptr, false, nullptr, nullptr, ""},
        {4, nullptr, "3128", false, nullptr, nullptr, "请输入地址"},
        {4, "   ", "3128", false, nullptr, nullptr, "请输入地址"},
        {4, "proxy", nullptr, true, nullptr, nullptr, "请输入端口"},
        {4, "proxy", "3128", true, nullptr, "p", "请输入用户名"},
        {4, "proxy", "3128", true, "u", nullptr, "请输入密码"},
        {4, "proxy", "3128", true, "u", " ", "请输入密码"},
        {4, "proxy", "3128", false, nullptr, nullptr, ""},
        {3, "proxy", "1080", true, "u", "p", ""},
        {4, "proxy", "70000", false, nullptr, nullptr, "端口必须是1到65535之间的整数"},
        {4, "proxy", "0", false, nullptr, nullptr, "端口必须是1到65535之间的整数"},
        {4, "proxy", "65535", false, nullptr, nullptr, ""},
        {4, "proxy", "99999999999999999999", false, nullptr, nullptr, "端口必须是1到65535之间的整数"},
        {4, "proxy", "-1", false, nullptr, nullptr, "端口必须是1到65535之间的整数"},
        {4, "proxy", "+80", false, nullptr, nullptr, "端口必须是1到65535之间的整数"},
        {4, "proxy", "abc", false, nullptr, nullptr, "端口必须是1到65535之间的整数"},
        {4, "nil", "3128", false, nullptr, nullptr, "请输入地址"},
    };
    // The port cases probe the edges: 65535 passes, 0 and 70000 do not. The twenty-digit number
    // does not fit even a 64-bit integer and must be refused, not wrapped into range. "+80" is
    // refused although a plain number parser would read 80. The address "nil" counts as missing
    // because it is the stored mark for an emptied field.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.message);
        ProxyGrid p;
        p.set(c.type, c.host, c.port, c.need, c.user, c.password);
        EXPECT_EQ(ProxyCheckMessage(p.grid, p.names), QString::fromUtf8(c.message));
    }
}

// The port row keeps what is typed, sign and letters included, and the save's
// check refuses it: an editor that dropped them turned "-1" into port 1.
TEST(PortRow, KeepsWhatIsTypedForTheCheckToRefuse)
{
    const struct {
        const char* typed;
        const char* message;
    } cases[] = {
        {"-1", "端口必须是1到65535之间的整数"},
        {"80a8-0", "端口必须是1到65535之间的整数"},
        {"+8080", "端口必须是1到65535之间的整数"},
        {"8080", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ProxyGrid p;
        // The port starts without a value, so the keys typed below make up its whole text.
        p.set(4, "proxy", nullptr, false, nullptr, nullptr);
        // The editor widget is fetched because key events pass through a line edit's validator or
        // input mask, while setting a value from code could bypass a validator. A different editor
        // type would give null here and stop the test.
        auto* port = qobject_cast<QLineEdit*>(p.grid.EditorWidget(p.names.port));
        ASSERT_NE(port, nullptr);
        QTest::keyClicks(port, QString::fromUtf8(c.typed));
        EXPECT_EQ(port->text(), QString::fromUtf8(c.typed));
        EXPECT_EQ(ProxyCheckMessage(p.grid, p.names), QString::fromUtf8(c.message));
    }
    // A second grid, for the password row: its editor must mask what is typed.
    ProxyGrid p;
    auto* password = qobject_cast<QLineEdit*>(p.grid.EditorWidget(p.names.password));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
}

// Feeds four rows of which none may be probed: a service row without a value, a key without a
// category, a plain IP address and an https address. The first is answered with a request for
// input and the others are passed over in silence, so the closing line counts 0 tests and nothing
// needs to listen on the port.
TEST(AddressTest, OnlyServiceRowsAndHttpAddressesAreTested)
{
    // The callback collects the report line by line in the order it is produced, so the comparison
    // covers order as well as text.
    QStringList lines;
    const std::vector<AddressTestRow> rows = {
        {QStringLiteral("SYSTEM_SMSURL"), QStringLiteral("短信"), QVariant()},
        {QStringLiteral("NOCATEGORY"), QStringLiteral("无分类"), QStringLiteral("http://127.0.0.1:1/")},
        {QStringLiteral("SERVER_REMOTEIP"), QStringLiteral("底稿服务器地址"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("SYSTEM_SMSURL"), QStringLiteral("短信"), QStringLiteral("https://127.0.0.1:1/")},
    };
    RunAddressTest(rows, AddressTestProxy{}, [&](const QString& l) { lines << l; }, 2000);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("配置项[短信]不能为空，请输入！"), QStringLiteral("测试完成，共测试0项。")}));
}

// The window lists rows of user 0 that are not marked internal, under names built as category,
// underscore, name. The test also walks through the three pages, because the address test button
// belongs to the first page alone.
TEST_F(SystemSettingsTest, ConfigWindowShowsTheVisibleGlobalRows)
{
    TZarnSystemConfigForm form;
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("系统配置"));
    // With visible rows present the window opens on the service page; the next test covers the
    // other case.
    EXPECT_EQ(form.cxPageControlSysConfig()->currentWidget(), form.cxTabSheetSysconfig());
    const QStringList names = form.vgPrefs()->EditorNames();
    EXPECT_TRUE(names.contains(QStringLiteral("SYSTEM_ZARNSERVICEURLTAX")));
    EXPECT_FALSE(names.contains(QStringLiteral("SYSTEM_ZARNMAINAPPID")));  // internal
    EXPECT_FALSE(names.contains(QStringLiteral("LOGIN_LOGINNAME")));        // internal
    // A category whose rows are all internal must not leave an empty heading behind.
    EXPECT_FALSE(form.vgPrefs()->HasRow(QStringLiteral("LOGIN")));          // only internal rows
    EXPECT_EQ(form.vgPrefs()->Caption(QStringLiteral("SYSTEM_ZARNSERVICEURLTAX")), QStringLiteral("税务服务地址"));
    // A blank stored value shows the default.
    EXPECT_EQ(form.vgPrefs()->Value(QStringLiteral("SYSTEM_ZARNSERVICEURLTAX")).toString(),
              QStringLiteral("http://127.0.0.1:8080/zarn"));
    // Secrets are typed into masked editors.
    auto* secret = qobject_cast<QLineEdit*>(form.vgPrefs()->EditorWidget(QStringLiteral("SERVER_REMOTEPSW")));
    ASSERT_NE(secret, nullptr);
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(form.btnTest()->isVisible());
    shoot(&form, "config-service");
    // Changing the page hides the test button, since it works on the rows of the service page.
    form.cxPageControlSysConfig()->setCurrentIndex(1);
    EXPECT_FALSE(form.btnTest()->isVisible());
    shoot(&form, "config-proxy");
    form.cxPageControlSysConfig()->setCurrentIndex(2);
    shoot(&form, "config-general");
}

// With no row left to list, the service page's tab is hidden and the window must choose another
// page to start on. The test button must be hidden as well, though no page change by the user has
// happened.
TEST_F(SystemSettingsTest, WithoutVisibleGlobalRowsTheWindowOpensOnTheProxyPage)
{
    // The rows are changed in the table before the window is built, so its first load already
    // finds them all internal.
    dm->Database().executeScript(QStringLiteral("update SystemConfig set Internal=1 where UserID=0;"));
    TZarnSystemConfigForm form;
    form.show();
    EXPECT_FALSE(form.cxPageControlSysConfig()->isTabVisible(0));
    EXPECT_EQ(form.cxPageControlSysConfig()->currentWidget(), form.cxTabSheetProxy());
    EXPECT_FALSE(form.btnTest()->isVisible());
}

// Saves the service page and then resets it. What is typed, what is emptied and what was shown as
// a default must all end up in the rows of user 0, and the rows of other users must stay as they
// were.
TEST_F(SystemSettingsTest, ServicePageSavesTheGlobalRowsWithValues)
{
    TZarnSystemConfigForm form;
    form.show();
    form.vgPrefs()->SetValue(QStringLiteral("SYSTEM_SMSURL"), QStringLiteral("http://sms.local/"));
    // A null value empties the row. The save must keep the row with an empty value: a deleted row
    // would read as "<no row>" below.
    form.vgPrefs()->SetValue(QStringLiteral("SYSTEM_REGIONID"), QVariant());
    // The answer is set before the click because the message box appears inside it, and the test
    // gets control back only after the box is gone.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    form.btnApply()->click();
    EXPECT_EQ(lastText(), QStringLiteral("系统配置保存成功。"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("系统配置"));
    EXPECT_EQ(stored(0, QStringLiteral("SYSTEM"), QStringLiteral("SMSURL")), QStringLiteral("http://sms.local/"));
    EXPECT_EQ(stored(0, QStringLiteral("SYSTEM"), QStringLiteral("REGIONID")), QString());
    // The blank URL rows now hold the default they showed.
    EXPECT_EQ(stored(0, QStringLiteral("SYSTEM"), QStringLiteral("ZARNSERVICEURLTAX")),
              QStringLiteral("http://127.0.0.1:8080/zarn"));
    // User 1 has a row with the same category and name. It is still blank, so the save wrote the
    // default for user 0 without touching the copy.
    EXPECT_EQ(stored(1, QStringLiteral("SYSTEM"), QStringLiteral("ZARNSERVICEURLTAX")), QString());

    // Reset brings back what is stored.
    form.vgPrefs()->SetValue(QStringLiteral("SYSTEM_SMSURL"), QStringLiteral("typed"));
    // No to the question must leave the typed text alone; Yes then reads the table again.
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    form.btnReset()->click();
    EXPECT_EQ(form.vgPrefs()->Value(QStringLiteral("SYSTEM_SMSURL")).toString(), QStringLiteral("typed"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    // A reset shows two boxes: the prepared answer serves the question, and this watch closes the
    // message after it. It has to be armed before the click, which does not return while a box is
    // open.
    WhenModal([](QWidget* modal) { modal_driver::Refuse(modal); });  // the box that follows
    form.btnReset()->click();
    EXPECT_EQ(form.vgPrefs()->Value(QStringLiteral("SYSTEM_SMSURL")).toString(), QStringLiteral("http://sms.local/"));
    EXPECT_EQ(lastText(), QStringLiteral("系统配置已恢复为上次保存的状态。"));
}

// An address changed in the configuration window counts from the next use,
// without a restart: the web module 网上申报查询 opens at the new tax
// service address, and its row keeps the placeholder.
TEST_F(SystemSettingsTest, AChangedServiceAddressIsUsedAtOnce)
{
    TZarnModuleHelper helper(dm->Database(), *config);
    helper.LoadModules();
    TZarnModule* query = helper.FindModule(QStringLiteral("M_FILING_PORTAL"));
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->CurrentURL(), QStringLiteral("http://127.0.0.1:8080/zarn/"));

    // Two addresses in turn, so a value expanded once and then kept would be caught on the second
    // round.
    for (const QString& address : {QStringLiteral("http://tax.example:9090/zarn"), QStringLiteral("https://b.example/z")}) {
        SCOPED_TRACE(address.toStdString());
        TZarnSystemConfigForm form;
        form.show();
        form.vgPrefs()->SetValue(QStringLiteral("SYSTEM_ZARNSERVICEURLTAX"), address);
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        form.btnApply()->click();
        ASSERT_EQ(lastText(), QStringLiteral("系统配置保存成功。"));
        // The module object is the one loaded before the change. Its address must follow the
        // configuration without the modules being loaded again.
        EXPECT_EQ(query->CurrentURL(), address + QLatin1Char('/'));
        EXPECT_EQ(config->Text(ConfigKey::TaxServiceURL), address);
    }
    // The expansion must not be written back into URL. Otherwise the placeholder would be lost and
    // the next change of address would have no effect.
    EXPECT_EQ(query->URL, QStringLiteral("<GC:SYSTEM.ZARNSERVICEURLTAX>/"));
}

// Takes the proxy page through a failing save, a good one and a return to a direct connection. The
// checks must all pass before the first row is written, so a refused save leaves the table as it
// was while the page keeps the typed values.
TEST_F(SystemSettingsTest, ProxyPageStoresNothingWhenACheckFails)
{
    TZarnSystemConfigForm form;
    form.show();
    form.cxPageControlSysConfig()->setCurrentWidget(form.cxTabSheetProxy());
    ZarnPropertyGrid& grid = *form.cxVerticalGridProxy();
    const ProxyRowNames& n = TZarnSystemConfigForm::kProxyRows;
    // Choosing a type applies the rule at once.
    EXPECT_TRUE(grid.IsReadOnly(n.host));
    // The index is set on the combo box itself, so its change signal runs the rule as a user's
    // choice would. The index equals the stored type: index 4 is saved as "4".
    qobject_cast<QComboBox*>(grid.EditorWidget(n.type))->setCurrentIndex(4);
    EXPECT_FALSE(grid.IsReadOnly(n.host));
    EXPECT_TRUE(grid.IsReadOnly(n.userName));
    qobject_cast<QCheckBox*>(grid.EditorWidget(n.needPassword))->setChecked(true);
    EXPECT_FALSE(grid.IsReadOnly(n.userName));
    grid.SetValue(n.host, QStringLiteral("proxy.local"));
    grid.SetValue(n.userName, QStringLiteral("u"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    form.btnApply()->click();
    EXPECT_EQ(lastText(), QStringLiteral("请输入端口"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("系统提示"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Warning);
    // The type on the page is already 4, but the row is still blank: not even the valid fields are
    // written when the port is missing.
    EXPECT_EQ(stored(0, QStringLiteral("PROXY"), QStringLiteral("PROXYTYPE")), QString());
    EXPECT_EQ(stored(0, QStringLiteral("PROXY"), QStringLiteral("HOST")), QStringLiteral("nil"));
    EXPECT_EQ(grid.Value(n.host).toString(), QStringLiteral("proxy.local"));  // kept as typed

    // With the port given, the next missing field is reported. The user name was filled in above,
    // so the password is asked for.
    grid.SetValue(n.port, QStringLiteral("3128"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    form.btnApply()->click();
    EXPECT_EQ(lastText(), QStringLiteral("请输入密码"));
    grid.SetValue(n.password, QStringLiteral("secret"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    form.btnApply()->click();
    EXPECT_EQ(lastText(), QStringLiteral("系统配置保存成功。"));
    EXPECT_EQ(storedProxy(), (QStringList{QStringLiteral("4"), QStringLiteral("proxy.local"), QStringLiteral("3128")}));
    EXPECT_EQ(stored(0, QStringLiteral("PROXY"), QStringLiteral("NEEDPROXYAUTHENTICATION")), QStringLiteral("1"));
    // The save must reach the configuration cache too, since the program reads its proxy from
    // there and not from the table.
    EXPECT_EQ(config->Text(ConfigKey::ProxyUserName), QStringLiteral("u"));

    // Back to a direct connection: the fields are emptied and stored as "nil".
    qobject_cast<QComboBox*>(grid.EditorWidget(n.type))->setCurrentIndex(5);
    EXPECT_TRUE(grid.Value(n.host).isNull());
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    form.btnApply()->click();
    EXPECT_EQ(stored(0, QStringLiteral("PROXY"), QStringLiteral("PROXYTYPE")), QStringLiteral("5"));
    EXPECT_EQ(stored(0, QStringLiteral("PROXY"), QStringLiteral("HOST")), QStringLiteral("nil"));
    EXPECT_EQ(stored(0, QStringLiteral("PROXY"), QStringLiteral("PASSWORD")), QStringLiteral("nil"));
}

// The autorun switch lives in two places, the table row and an entry file for the desktop. A save
// must change both together, in both directions.
TEST_F(SystemSettingsTest, AutorunEntryIsWrittenAndRemoved)
{
    TZarnSystemConfigForm form;
    form.show();
    form.cxPageControlSysConfig()->setCurrentWidget(form.cxTabSheetComConfig());
    EXPECT_EQ(form.checkboxAutoRun()->text(), QStringLiteral("  开机自动运行程序"));
    EXPECT_FALSE(QFile::exists(AutoRunEntryPath()));
    form.checkboxAutoRun()->setChecked(true);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    form.btnApply()->click();
    EXPECT_TRUE(QFile::exists(AutoRunEntryPath()));
    // Confirms that the redirected configuration folder is in use, so the test did not touch the
    // real one.
    EXPECT_TRUE(AutoRunEntryPath().startsWith(configHome.path()));
    EXPECT_EQ(stored(0, QStringLiteral("SYSTEM"), QStringLiteral("RUNONOSSTARTUP")), QStringLiteral("1"));
    form.checkboxAutoRun()->setChecked(false);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    form.btnApply()->click();
    EXPECT_FALSE(QFile::exists(AutoRunEntryPath()));
    EXPECT_EQ(stored(0, QStringLiteral("SYSTEM"), QStringLiteral("RUNONOSSTARTUP")), QStringLiteral("0"));
}

// The autorun switch shows on two pages (常规设置, and its row on 服务配置):
// a save of the one page never writes back the other page's old copy, and
// every page of the window keeps what another page stored.
TEST_F(SystemSettingsTest, ASaveOnOnePageKeepsWhatAnotherPageStored)
{
    const QString autoRunRow = QStringLiteral("SYSTEM_RUNONOSSTARTUP");
    // ReturnInARow presses Return in a service row before the button is clicked, to show that
    // ending a cell's edit does not change what the save stores.
    enum class Save { Button, ReturnInARow };
    // The page is given as a pointer to a member function because each case builds its own window,
    // and the page object does not exist when the table is set up.
    struct Case {
        const char* name;
        QWidget* (TZarnSystemConfigForm::*secondPage)() const;
        Save save;
    } const cases[] = {
        {"服务配置 保存", &TZarnSystemConfigForm::cxTabSheetSysconfig, Save::Button},
        {"服务配置 Return", &TZarnSystemConfigForm::cxTabSheetSysconfig, Save::ReturnInARow},
        {"代理配置 保存", &TZarnSystemConfigForm::cxTabSheetProxy, Save::Button},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left autorun on. The row, the desktop entry and the cache are all put
        // back before the window is built, so each case starts from off.
        config->Set(ConfigKey::RunOnOSStartup, false);
        SetAutoRun(false, TZarnGlobals::Instance().BinFolder());
        config->Load();
        TZarnSystemConfigForm form;
        form.show();
        form.cxPageControlSysConfig()->setCurrentWidget(form.cxTabSheetComConfig());
        form.checkboxAutoRun()->setChecked(true);
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        form.btnApply()->click();
        ASSERT_EQ(lastText(), QStringLiteral("系统配置保存成功。"));
        // Fatal, because the rest of the case makes sense only when the first page really stored
        // the switch as on.
        ASSERT_EQ(stored(0, QStringLiteral("SYSTEM"), QStringLiteral("RUNONOSSTARTUP")), QStringLiteral("1"));
        // The other page shows what was stored.
        EXPECT_EQ(form.vgPrefs()->Value(autoRunRow).toString(), QStringLiteral("1"));

        form.cxPageControlSysConfig()->setCurrentWidget((form.*c.secondPage)());
        // Clears the record of the first save. Its text is the same as that of the second, so a
        // second save that showed nothing would otherwise pass.
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        // Return in a row commits the row only; the page is stored by 保存.
        if (c.save == Save::ReturnInARow)
            QTest::keyClick(form.vgPrefs()->EditorWidget(QStringLiteral("SYSTEM_SMSURL")), Qt::Key_Return);
        form.btnApply()->click();
        EXPECT_EQ(lastText(), QStringLiteral("系统配置保存成功。"));
        EXPECT_EQ(stored(0, QStringLiteral("SYSTEM"), QStringLiteral("RUNONOSSTARTUP")), QStringLiteral("1"));
        EXPECT_TRUE(QFile::exists(AutoRunEntryPath()));
        // Showing the window again reloads the pages from the table, so the box is checked against
        // what is stored and not against the state the widget happened to keep.
        form.hide();
        form.show();
        EXPECT_TRUE(form.checkboxAutoRun()->isChecked());
    }

    // The other way round: the proxy typed and stored on the service page
    // survives a save of the proxy page and of the general page.
    TZarnSystemConfigForm form;
    // The service page shows the proxy as plain text rows, so the type is entered as "4" there and
    // not chosen from a list.
    form.show();
    form.vgPrefs()->SetValue(QStringLiteral("PROXY_PROXYTYPE"), QStringLiteral("4"));
    form.vgPrefs()->SetValue(QStringLiteral("PROXY_HOST"), QStringLiteral("proxy.local"));
    form.vgPrefs()->SetValue(QStringLiteral("PROXY_PORT"), QStringLiteral("3128"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    form.btnApply()->click();
    const QStringList proxy{QStringLiteral("4"), QStringLiteral("proxy.local"), QStringLiteral("3128")};
    ASSERT_EQ(storedProxy(), proxy);
    // Each of the other two pages is saved without an edit. If one held the values from before the
    // service page's save, its save would overwrite the new proxy.
    for (QWidget* page : {form.cxTabSheetProxy(), form.cxTabSheetComConfig()}) {
        form.cxPageControlSysConfig()->setCurrentWidget(page);
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        form.btnApply()->click();
        EXPECT_EQ(lastText(), QStringLiteral("系统配置保存成功。"));
        EXPECT_EQ(storedProxy(), proxy);
    }
    // What the user typed on a page and has not saved stays as typed when
    // another page is saved.
    form.cxPageControlSysConfig()->setCurrentWidget(form.cxTabSheetComConfig());
    // Two rows of the same page are treated differently by the save of another page: the address
    // was edited here and must stay as typed, while the autorun row was not and must follow the
    // stored value to "0".
    form.vgPrefs()->SetValue(QStringLiteral("SYSTEM_SMSURL"), QStringLiteral("http://typed/"));
    form.checkboxAutoRun()->setChecked(false);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    form.btnApply()->click();
    EXPECT_EQ(form.vgPrefs()->Value(QStringLiteral("SYSTEM_SMSURL")).toString(), QStringLiteral("http://typed/"));
    EXPECT_EQ(form.vgPrefs()->Value(autoRunRow).toString(), QStringLiteral("0"));
    EXPECT_FALSE(QFile::exists(AutoRunEntryPath()));
}

// A port out of 1 to 65535 is refused with its reason on every page that
// holds one, and the stored value stays.
TEST_F(SystemSettingsTest, APortOutOfRangeIsRefusedAndTheOldValueKept)
{
    struct Case {
        const char* row;      // the row of the service page, or none for the proxy page
        const char* key;      // CATEGORY.NAME
        const char* typed;
        const char* message;  // empty: stored
    } const cases[] = {
        {"SYSTEM_IMSERVERPORT", "SYSTEM.IMSERVERPORT", "70000", "即时通讯端口必须是1到65535之间的整数"},
        {"SERVER_REMOTEPORT", "SERVER.REMOTEPORT", "0", "底稿服务器端口必须是1到65535之间的整数"},
        {"PROXY_PORT", "PROXY.PORT", "65536", "代理端口必须是1到65535之间的整数"},
        {"SERVER_REMOTEPORT", "SERVER.REMOTEPORT", "9926", ""},
        {nullptr, "PROXY.PORT", "70000", "端口必须是1到65535之间的整数"},
        {nullptr, "PROXY.PORT", "3128", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.typed);
        const QString key = QString::fromUtf8(c.key);
        // The key is split at its dot: "PROXY.PORT" gives the category "PROXY" and the name
        // "PORT", the form in which the table holds them.
        const QString category = key.section(QLatin1Char('.'), 0, 0);
        const QString name = key.section(QLatin1Char('.'), 1);
        const QString before = stored(0, category, name);
        // A fresh window for each case, so text refused in one case is not still on the page in
        // the next.
        TZarnSystemConfigForm form;
        form.show();
        if (c.row) {
            form.vgPrefs()->SetValue(QString::fromUtf8(c.row), QString::fromUtf8(c.typed));
        } else {
            ZarnPropertyGrid& grid = *form.cxVerticalGridProxy();
            form.cxPageControlSysConfig()->setCurrentWidget(form.cxTabSheetProxy());
            // A type using an entered proxy is needed, since types 0 and 5 pass the check whatever
            // the port holds. The address below is needed as well, because it is checked before
            // the port and would otherwise supply the message.
            qobject_cast<QComboBox*>(grid.EditorWidget(TZarnSystemConfigForm::kProxyRows.type))->setCurrentIndex(4);
            grid.SetValue(TZarnSystemConfigForm::kProxyRows.host, QStringLiteral("proxy.local"));
            grid.SetValue(TZarnSystemConfigForm::kProxyRows.port, QString::fromUtf8(c.typed));
        }
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        form.btnApply()->click();
        // Tests the first character: an empty message means the case expects a save. For a refusal
        // the table must still hold the value read before the window was opened, for example when
        // 65536, the first number above the range, is typed.
        if (*c.message) {
            EXPECT_EQ(lastText(), QString::fromUtf8(c.message));
            EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("系统提示"));
            EXPECT_EQ(stored(0, category, name), before);
        } else {
            EXPECT_EQ(lastText(), QStringLiteral("系统配置保存成功。"));
            EXPECT_EQ(stored(0, category, name), QString::fromUtf8(c.typed));
        }
    }

    // The preferences page refuses one as well and writes nothing.
    dm->Database().executeScript(QStringLiteral(
        "insert into SystemConfig (UserID, Category, Name, Label, Description, Value, DefaultValue, Internal) "
        "values (1, 'SYSTEM', 'IMSERVERPORT', '即时通讯端口', '', '5222', '5222', 0);"));
    // The page is built and activated after the row was inserted, so its load finds it. The row
    // belongs to user 1 and is not one of the globally read addresses, which is why it can be
    // edited here.
    TSystemPrefsFrame page;
    page.SetActive(true);
    ZarnPropertyGrid& grid = *page.vgPrefs();
    const QString row = QStringLiteral("SYSTEM_IMSERVERPORT");
    ASSERT_TRUE(grid.HasRow(row));
    ASSERT_FALSE(grid.IsReadOnly(row));
    grid.SetValue(row, QStringLiteral("70000"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    page.btnApply()->click();
    EXPECT_EQ(lastText(), QStringLiteral("即时通讯端口必须是1到65535之间的整数"));
    EXPECT_EQ(stored(1, QStringLiteral("SYSTEM"), QStringLiteral("IMSERVERPORT")), QStringLiteral("5222"));
}

// Runs the address test of the window against one address with no listener and two rows pointing
// to a live server. The console is modal, so its state while running is recorded by a watch and
// its final text by a second handler; the results are compared after the click returns.
TEST_F(SystemSettingsTest, AddressTestAgainstTheBackEndAndAClosedPort)
{
    BackendServer backend;
    // A loopback port with no listener: the connection fails and gives the "cannot connect" result
    // without any outside network.
    const QString closed = QStringLiteral("http://127.0.0.1:%1/zarn").arg(FreeLoopbackPort());
    // Three service rows and one empty row stay visible.
    dm->Database().executeScript(QStringLiteral(
        "update SystemConfig set Internal=1 where UserID=0 and not (Category='SYSTEM' and Name in "
        "('ZARNSERVICEURLSECURITY','ZARNSERVICEURLDATA','ZARNSERVICEURLTAX','SMSURL'));"));
    setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLSECURITY"), closed, QString());
    setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLDATA"), backend.BaseUrl() + QStringLiteral("/zarn"), QString());
    setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLTAX"), backend.BaseUrl() + QStringLiteral("/zarn"), QString());
    // The rows were changed directly in the table, so the cache is loaded again to agree with
    // them.
    config->Load();

    TZarnSystemConfigForm form;
    form.ProbeTimeoutMs = 5000;
    form.show();
    QStringList lines;
    // These are set inside the handlers and checked after the click, so a handler that never ran
    // also fails the test.
    bool closeWasDisabled = false;
    bool animated = false;
    // Read when the console shows: a fast test may be over before the modal
    // watch below gets its turn.
    bool heldOpen = false;
    ShowWatch<TOSCUConsoleForm> consoleShown([&](TOSCUConsoleForm* console) {
        closeWasDisabled = !console->btnClose()->isEnabled();
        animated = console->gifLoader()->isVisible();
        // close() returns false when the window turns the close event down, which is what the
        // console must do while the test runs.
        heldOpen = !console->close();  // as Esc or the title bar would try
    });
    // Armed before the click, because the console's own event loop runs inside it. This handler
    // waits for the end, takes the text and closes the console, which lets the click return.
    WhenModal([&](QWidget* modal) {
        auto* console = qobject_cast<TOSCUConsoleForm*>(modal);
        ASSERT_NE(console, nullptr);
        EXPECT_EQ(console->windowTitle(), QStringLiteral("测试系统配置"));
        QElapsedTimer clock;
        clock.start();
        // The button is enabled when the test is over. The wait keeps handling events, so the
        // probes can go on, and it is limited to 30 seconds.
        while (!console->btnClose()->isEnabled() && clock.elapsed() < 30000)
            QTest::qWait(20);
        EXPECT_FALSE(console->gifLoader()->isVisible());
        lines = console->memoInfo()->toPlainText().split(QLatin1Char('\n'));
        shoot(console, "config-address-test");
        console->btnClose()->click();
    });
    form.btnTest()->click();
    EXPECT_TRUE(closeWasDisabled);
    EXPECT_TRUE(heldOpen);
    EXPECT_TRUE(animated);
    // Two rows hold this address and one the closed port, so 3 are tested and 1 fails. The empty
    // SMS row gets its request for input but is not counted.
    const QString url = backend.BaseUrl() + QStringLiteral("/zarn");
    // Rows come in the table's key order.
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("配置项[短信网关地址]不能为空，请输入！"),
                         QStringLiteral("正在测试[数据服务地址]："), url, QStringLiteral("测试成功。"), QString(),
                         QStringLiteral("正在测试[安全服务地址]："), closed, QStringLiteral("测试失败，无法连接地址！"), QString(),
                         QStringLiteral("正在测试[税务服务地址]："), url, QStringLiteral("测试成功。"), QString(),
                         QStringLiteral("测试完成，共测试3项。"),
                         QStringLiteral("有1项测试失败，请仔细检查是否填写有误！"),
                     }));
    // One GET or more for each of the two rows with the live address shows that the probes reached
    // the server and success was not assumed.
    EXPECT_GE(backend.CapturedGets(), 2);
}

// Esc on the console while an address is being tested leaves it open (the
// test goes on and says when it is done); once done, Esc closes it.
TEST_F(SystemSettingsTest, EscDoesNotCloseTheConsoleWhileATestRuns)
{
    // Takes the connection and never answers: the probe waits its full time.
    QTcpServer silent;
    // No port is given, so the system picks a free one, which is read back with serverPort()
    // below.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held;
    // Accepted sockets are kept open without a reply. The list also serves as a signal: once it is
    // not empty, the probe is known to be waiting.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection())
            held << socket;
    });
    dm->Database().executeScript(QStringLiteral(
        "update SystemConfig set Internal=1 where UserID=0 and not (Category='SYSTEM' and Name='ZARNSERVICEURLSECURITY');"));
    setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLSECURITY"),
           QStringLiteral("http://127.0.0.1:%1/zarn").arg(silent.serverPort()), QString());
    config->Load();

    TZarnSystemConfigForm form;
    // Long enough for the keys to be sent while the probe waits, short enough for the test to end
    // soon after.
    form.ProbeTimeoutMs = 3000;
    form.show();
    bool openAfterEsc = false;
    bool closedAfterEnd = false;
    WhenModal([&](QWidget* modal) {
        auto* console = qobject_cast<TOSCUConsoleForm*>(modal);
        ASSERT_NE(console, nullptr);
        // The probe has reached the silent server: the test is under way.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !held.isEmpty(); }, 10000));
        ASSERT_FALSE(console->btnClose()->isEnabled());
        // The key is sent to the console and to its text field, since a user's focus may be in
        // either. An unhandled key goes on from a child widget to its parent.
        QTest::keyClick(console, Qt::Key_Escape);
        QTest::keyClick(console->memoInfo(), Qt::Key_Escape);
        openAfterEsc = console->isVisible();
        // If Esc did close the console there is nothing left to wait for. The handler stops here
        // and the expectation after the click reports it.
        if (!openAfterEsc)
            return;
        // The probe gives up after its 3 seconds, which ends the test and enables the button. The
        // longer limit here leaves room for a slow machine.
        ASSERT_TRUE(QTest::qWaitFor([&] { return console->btnClose()->isEnabled(); }, 30000));
        QTest::keyClick(console, Qt::Key_Escape);
        closedAfterEnd = !console->isVisible();
        // Closes the console by its button if Esc did not, so the click on the test button returns
        // and the test fails instead of hanging.
        if (!closedAfterEnd)
            console->btnClose()->click();
    });
    form.btnTest()->click();
    EXPECT_TRUE(openAfterEsc);
    EXPECT_TRUE(closedAfterEnd);
    // The sockets are children of the server. Deleting one takes it out of its parent, so the
    // server's destructor does not delete it again.
    qDeleteAll(held);
}

// The preference page works on the rows of the current user. Three copies of the same option are
// compared after the save: user 1 has the new value, while the global row and the copy of user 2
// stay blank.
TEST_F(SystemSettingsTest, PreferencesSaveOnlyTheCurrentUsersRows)
{
    // Gives a second user rows of the same names, so a save that forgot the user in its condition
    // would be noticed.
    config->CopyUserConfig(2);
    TSystemPrefsFrame frame;
    frame.SetActive(true);
    ZarnPropertyGrid& grid = *frame.vgPrefs();
    EXPECT_TRUE(grid.HasRow(QStringLiteral("ZFD_DYNAROW")));
    EXPECT_FALSE(grid.HasRow(QStringLiteral("SYSTEM_SMSURL")));  // a global row only
    grid.SetValue(QStringLiteral("ZFD_DYNAROW"), QStringLiteral("0"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    frame.btnApply()->click();
    EXPECT_EQ(lastText(), QStringLiteral("系统选项保存成功。"));
    EXPECT_EQ(stored(1, QStringLiteral("ZFD"), QStringLiteral("DYNAROW")), QStringLiteral("0"));
    EXPECT_EQ(stored(0, QStringLiteral("ZFD"), QStringLiteral("DYNAROW")), QString());
    EXPECT_EQ(stored(2, QStringLiteral("ZFD"), QStringLiteral("DYNAROW")), QString());
    frame.resize(640, 480);
    shoot(&frame, "prefs");

    // After the save the table holds "0". The reset must bring that back and not the value from
    // before the save.
    grid.SetValue(QStringLiteral("ZFD_DYNAROW"), QStringLiteral("typed"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    WhenModal([](QWidget* modal) { modal_driver::Refuse(modal); });
    frame.btnReset()->click();
    EXPECT_EQ(grid.Value(QStringLiteral("ZFD_DYNAROW")).toString(), QStringLiteral("0"));
    EXPECT_EQ(lastText(), QStringLiteral("系统选项已恢复为上次保存的状态。"));
}

// The program reads the service addresses from the global rows whoever is
// logged in: the page shows those values read only and points to the
// configuration window; the user's own options still take effect.
TEST_F(SystemSettingsTest, PreferencesShowGloballyReadRowsReadOnly)
{
    const QString global = QStringLiteral("http://global.example:8080/zarn");
    setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLTAX"), global, QString());
    globals->CurrentUserId = 1;  // the cache's user, as the page's
    config->Load();
    // A copy the user's row kept from before.
    setRow(1, QStringLiteral("SYSTEM.ZARNSERVICEURLTAX"), QStringLiteral("http://stale.example/zarn"), QString());
    TSystemPrefsFrame frame;
    frame.resize(640, 480);
    frame.show();
    frame.SetActive(true);
    ZarnPropertyGrid& grid = *frame.vgPrefs();
    const QString tax = QStringLiteral("SYSTEM_ZARNSERVICEURLTAX");
    // The four service addresses are locked, while another row of the same SYSTEM category,
    // checked below, stays editable. The lock goes by key, not by category.
    for (const char* row : {"SYSTEM_ZARNSERVICEURLTAX", "SYSTEM_ZARNSERVICEURLDATA", "SYSTEM_ZARNSERVICEURLSUPPORT",
                            "SYSTEM_ZARNSERVICEURLSECURITY"})
        EXPECT_TRUE(grid.IsReadOnly(QLatin1String(row))) << row;
    EXPECT_FALSE(grid.IsReadOnly(QStringLiteral("ZFD_DYNAROW")));
    EXPECT_FALSE(grid.IsReadOnly(QStringLiteral("SYSTEM_QUERYCREATEACCOUNT")));
    // What the program uses, not the user's stale copy.
    EXPECT_EQ(grid.Value(tax).toString(), global);
    EXPECT_TRUE(frame.lblGlobalRows()->isVisible());
    EXPECT_TRUE(frame.lblGlobalRows()->text().contains(QStringLiteral("系统配置")));

    // Keys typed on the address change nothing.
    auto* edit = qobject_cast<QLineEdit*>(grid.EditorWidget(tax));
    ASSERT_NE(edit, nullptr);
    // The keys go to the editor as from a user. End moves the cursor behind the address, so a row
    // that took input would show the added text.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, QStringLiteral("/changed"));
    EXPECT_EQ(grid.Value(tax).toString(), global);

    // The user's own option is saved and read by the program.
    auto* dynaRow = qobject_cast<QLineEdit*>(grid.EditorWidget(QStringLiteral("ZFD_DYNAROW")));
    ASSERT_NE(dynaRow, nullptr);
    // Selecting all makes the typed "0" replace the old value instead of being added to it.
    dynaRow->selectAll();
    QTest::keyClicks(dynaRow, QStringLiteral("0"));
    // The cache is loaded while the row on the page is already changed but not saved. The flag is
    // still true, so the false after the save shows that the save itself refreshed the cache.
    config->LoadUserSettings();
    ASSERT_TRUE(config->Flag(ConfigKey::DynaRow));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    frame.btnApply()->click();
    EXPECT_EQ(lastText(), QStringLiteral("系统选项保存成功。"));
    EXPECT_EQ(stored(1, QStringLiteral("ZFD"), QStringLiteral("DYNAROW")), QStringLiteral("0"));
    EXPECT_FALSE(config->Flag(ConfigKey::DynaRow));
    // Neither copy of the address was written.
    EXPECT_EQ(stored(1, QStringLiteral("SYSTEM"), QStringLiteral("ZARNSERVICEURLTAX")),
              QStringLiteral("http://stale.example/zarn"));
    // The save covers the user's options and must skip the locked rows. Writing them would replace
    // the user's copy with the shown value or change the global row for everyone.
    EXPECT_EQ(stored(0, QStringLiteral("SYSTEM"), QStringLiteral("ZARNSERVICEURLTAX")), global);
    EXPECT_EQ(config->Text(ConfigKey::TaxServiceURL), global);
    shoot(&frame, "prefs-read-only");
}

// A row refuses at the save what its key cannot hold, as the proxy rows do,
// and what was stored stays.
TEST_F(SystemSettingsTest, PreferencesRefuseWhatARowCannotHold)
{
    // Sets the user on the globals object that the configuration is built with, then loads again
    // so the cache belongs to that user.
    globals->CurrentUserId = 1;
    config->Load();
    struct Case {
        const char* row;
        const char* typed;
        const char* said;  // null: saved
    } const cases[] = {
        {"ZFD_DYNAROW", "abc", "允许插入行必须是0或1"},
        {"ZFD_DYNAROW", "2", "允许插入行必须是0或1"},
        {"TAX_USEWIZARD", "是", "使用向导必须是0或1"},
        {"SYSTEM_QUERYCREATEACCOUNT", "0", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " = " + c.typed);
        TSystemPrefsFrame frame;
        frame.show();
        frame.SetActive(true);
        ZarnPropertyGrid& grid = *frame.vgPrefs();
        const QString row = QString::fromLatin1(c.row);
        // The row name is split at its first underscore: "ZFD_DYNAROW" gives the category "ZFD"
        // and the name "DYNAROW", which stored() needs separately.
        const qsizetype split = row.indexOf(QLatin1Char('_'));
        const QString before = stored(1, row.left(split), row.mid(split + 1));
        grid.SetValue(row, QString::fromUtf8(c.typed));
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        frame.btnApply()->click();
        // A null text in the case means the value is accepted. "2" and "abc" are both refused: the
        // row takes 0 or 1, not just any number.
        EXPECT_EQ(lastText(), c.said ? QString::fromUtf8(c.said) : QStringLiteral("系统选项保存成功。"));
        EXPECT_EQ(stored(1, row.left(split), row.mid(split + 1)), c.said ? before : QString::fromUtf8(c.typed));
    }
}

// The configuration window shows an emptied proxy text empty, never the
// stored mark "nil".
TEST_F(SystemSettingsTest, EmptiedProxyRowsShowEmpty)
{
    for (const char* key : {"HOST", "PORT", "USERNAME", "PASSWORD"})
        setRow(0, QStringLiteral("PROXY.") + QLatin1String(key), QStringLiteral("nil"), QStringLiteral("nil"));
    config->Load();
    TZarnSystemConfigForm form;
    form.show();
    for (const char* row : {"PROXY_HOST", "PROXY_PORT", "PROXY_USERNAME", "PROXY_PASSWORD"}) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(form.vgPrefs()->HasRow(QLatin1String(row)));
        // A null is expected, not an empty text. The mark must become "no value" on the page, so
        // the proxy checks treat the row as missing.
        EXPECT_TRUE(form.vgPrefs()->Value(QLatin1String(row)).isNull()) << form.vgPrefs()->Value(QLatin1String(row)).toString().toStdString();
    }
    // Saving the page leaves the stored mark as it was.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    // The round trip has to be closed: "nil" is shown as no value, and no value is written back as
    // "nil".
    form.btnApply()->click();
    EXPECT_EQ(lastText(), QStringLiteral("系统配置保存成功。"));
    EXPECT_EQ(stored(0, QStringLiteral("PROXY"), QStringLiteral("HOST")), QStringLiteral("nil"));
}

// Return in a cell ends the cell's edit; only 保存 stores the page.
TEST_F(SystemSettingsTest, ReturnInACellCommitsTheCellOnly)
{
    TZarnSystemConfigForm form;
    form.show();
    // Focus and key handling need a window that is really shown, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QString before = stored(0, QStringLiteral("SYSTEM"), QStringLiteral("SMSURL"));
    struct Case {
        QString row;
        bool service;  // on the service page, else on the proxy page
    } const cases[] = {
        {QStringLiteral("SYSTEM_SMSURL"), true},
        {QStringLiteral("UI_CATEGORYPAGELEFTTAB"), true},
        {TZarnSystemConfigForm::kProxyRows.host, false},
        {TZarnSystemConfigForm::kProxyRows.type, false},
        {TZarnSystemConfigForm::kProxyRows.needPassword, false},
    };
    // The cases cover different editors: text lines on both pages, the type's combo box and the
    // password check box. Each may treat Return in its own way, and none may pass it on to the
    // save button.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        ZarnPropertyGrid* grid = c.service ? form.vgPrefs() : form.cxVerticalGridProxy();
        form.cxPageControlSysConfig()->setCurrentWidget(c.service ? form.cxTabSheetSysconfig() : form.cxTabSheetProxy());
        QWidget* editor = grid->EditorWidget(c.row);
        ASSERT_NE(editor, nullptr);
        editor->setFocus();
        ZarnMessageBox::ClearLastShown();
        // Return on the main keys and Enter on the keypad are different key codes in Qt, and a
        // dialog's default button reacts to both.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(editor, key);
        // A save shows a message whether it succeeds or is refused, so no recorded box means no
        // save was started.
        EXPECT_FALSE(ZarnMessageBox::LastShown().has_value()) << lastText().toStdString();
        EXPECT_TRUE(form.isVisible());
    }
    auto* sms = qobject_cast<QLineEdit*>(form.vgPrefs()->EditorWidget(QStringLiteral("SYSTEM_SMSURL")));
    ASSERT_NE(sms, nullptr);
    form.cxPageControlSysConfig()->setCurrentWidget(form.cxTabSheetSysconfig());
    sms->setFocus();
    // The text is changed and ended with Return. The grid must then hold the new value and the
    // table the old one, until the save button is clicked.
    sms->setText(QStringLiteral("http://typed/"));
    QTest::keyClick(sms, Qt::Key_Return);
    EXPECT_EQ(stored(0, QStringLiteral("SYSTEM"), QStringLiteral("SMSURL")), before);
    EXPECT_EQ(form.vgPrefs()->Value(QStringLiteral("SYSTEM_SMSURL")).toString(), QStringLiteral("http://typed/"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    form.btnApply()->click();
    EXPECT_EQ(lastText(), QStringLiteral("系统配置保存成功。"));
    EXPECT_EQ(stored(0, QStringLiteral("SYSTEM"), QStringLiteral("SMSURL")), QStringLiteral("http://typed/"));
}

// Every show reloads the pages from the table: a close with anything typed
// and not saved, on any page, asks first; 否 keeps the window and the edits,
// 是 drops them. A window holding only what is stored closes unasked.
TEST_F(SystemSettingsTest, ClosingWithUnsavedChangesAsksFirst)
{
    const QString sms = QStringLiteral("SYSTEM_SMSURL");
    // Read once at the start and compared after each close. No round in the first part saves, so
    // these values hold for all of them.
    const QString storedSms = stored(0, QStringLiteral("SYSTEM"), QStringLiteral("SMSURL"));
    const QStringList storedProxyBefore = storedProxy();
    const QString storedAutoRun = stored(0, QStringLiteral("SYSTEM"), QStringLiteral("RUNONOSSTARTUP"));
    // One kind of edit for each page, so a page left out of the comparison would show up.
    enum class Edit { ServiceRow, ProxyType, AutoRunBox };
    enum class Road { ExitButton, WindowClose, Escape };
    // Makes one unsaved change through the real widgets and returns the widget that has the focus,
    // which is where the Escape road sends its key.
    const auto edit = [&](TZarnSystemConfigForm& form, Edit e) -> QWidget* {
        switch (e) {
        case Edit::ServiceRow: {
            form.cxPageControlSysConfig()->setCurrentWidget(form.cxTabSheetSysconfig());
            auto* line = qobject_cast<QLineEdit*>(form.vgPrefs()->EditorWidget(sms));
            line->setFocus();
            QTest::keyClicks(line, QStringLiteral("x"));
            return line;
        }
        case Edit::ProxyType: {
            form.cxPageControlSysConfig()->setCurrentWidget(form.cxTabSheetProxy());
            auto* type = qobject_cast<QComboBox*>(form.cxVerticalGridProxy()->EditorWidget(
                TZarnSystemConfigForm::kProxyRows.type));
            type->setFocus();
            // Picks an index that differs from the present one, 3 when it is 4 and otherwise 4.
            // Setting the same index again would be no change, and the window would rightly close
            // without asking.
            type->setCurrentIndex(type->currentIndex() == 4 ? 3 : 4);
            return type;
        }
        case Edit::AutoRunBox:
            form.cxPageControlSysConfig()->setCurrentWidget(form.cxTabSheetComConfig());
            form.checkboxAutoRun()->setFocus();
            QTest::keyClick(form.checkboxAutoRun(), Qt::Key_Space);
            return form.checkboxAutoRun();
        }
        return nullptr;
    };
    // Closes the window in one of three ways. All of them must lead to the same question, so no
    // way out drops the edits silently.
    const auto close = [](TZarnSystemConfigForm& form, QWidget* focus, Road road) {
        switch (road) {
        case Road::ExitButton:
            QTest::mouseClick(form.btnExit(), Qt::LeftButton);
            break;
        case Road::WindowClose:
            form.close();
            break;
        case Road::Escape:
            // Sent to the focused editor and not to the window, to show that the editor does not
            // swallow the key.
            QTest::keyClick(focus, Qt::Key_Escape);
            break;
        }
    };
    // Three edits, three roads and two answers give 18 rounds, each with its own window.
    for (const Edit e : {Edit::ServiceRow, Edit::ProxyType, Edit::AutoRunBox})
        for (const Road road : {Road::ExitButton, Road::WindowClose, Road::Escape})
            for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
                SCOPED_TRACE(testing::Message() << "edit " << int(e) << " road " << int(road) << " answer "
                                                << (answer == QMessageBox::Yes ? "是" : "否"));
                TZarnSystemConfigForm form;
                form.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
                // Taken before the edit, so the reopened window can be compared with what it
                // showed at first.
                const GridValues service = GridSnapshot(*form.vgPrefs());
                const GridValues proxy = GridSnapshot(*form.cxVerticalGridProxy());
                const bool autoRun = form.checkboxAutoRun()->isChecked();
                QWidget* focus = edit(form, e);
                ASSERT_NE(focus, nullptr);
                QWidget* page = form.cxPageControlSysConfig()->currentWidget();
                // Makes sure the edit counts as a change. Without this a missing question could
                // not be told from an edit that did nothing.
                ASSERT_TRUE(form.PageChanged(page));
                ZarnMessageBox::ClearLastShown();
                ZarnMessageBox::SetNextAnswer(answer);
                close(form, focus, road);
                // Exactly one question, even though the closing passes through more than one step
                // and the window has three pages.
                ASSERT_EQ(ZarnMessageBox::Shown().size(), 1);
                EXPECT_EQ(lastText(), QStringLiteral("放弃所有未保存的修改？"));
                EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("系统配置"));
                EXPECT_EQ(form.isVisible(), answer == QMessageBox::No);
                // Nothing was stored either way.
                EXPECT_EQ(stored(0, QStringLiteral("SYSTEM"), QStringLiteral("SMSURL")), storedSms);
                EXPECT_EQ(storedProxy(), storedProxyBefore);
                EXPECT_EQ(stored(0, QStringLiteral("SYSTEM"), QStringLiteral("RUNONOSSTARTUP")), storedAutoRun);
                if (answer == QMessageBox::No) {
                    EXPECT_EQ(form.cxPageControlSysConfig()->currentWidget(), page);
                    EXPECT_TRUE(form.PageChanged(page));
                } else {
                    // The same object is shown again after Yes. The dropped edit must be gone from
                    // it, since showing reloads the pages.
                    form.show();
                    EXPECT_EQ(GridSnapshot(*form.vgPrefs()), service);
                    EXPECT_EQ(GridSnapshot(*form.cxVerticalGridProxy()), proxy);
                    EXPECT_EQ(form.checkboxAutoRun()->isChecked(), autoRun);
                }
            }

    // Unasked: nothing typed, a row typed back to what it held, a page saved,
    // a page reset.
    bool asked = false;
    // From here on any message box that appears is noted and closed, so an unexpected question
    // fails the test instead of blocking it.
    ShowWatch<QMessageBox> box([&](QMessageBox* shown) {
        asked = true;
        // The watch runs while the box is being shown. Queuing the reject lets the box finish
        // opening and enter its loop first.
        QMetaObject::invokeMethod(shown, [shown] { shown->reject(); }, Qt::QueuedConnection);
    });
    enum class Then { Nothing, TypedBack, Saved, Reset };
    for (const Then then : {Then::Nothing, Then::TypedBack, Then::Saved, Then::Reset}) {
        SCOPED_TRACE(int(then));
        TZarnSystemConfigForm form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        if (then != Then::Nothing) {
            QWidget* line = edit(form, Edit::ServiceRow);
            // Backspace removes the "x" again. The window must compare values and not just
            // remember that something was typed.
            if (then == Then::TypedBack)
                QTest::keyClick(line, Qt::Key_Backspace);
            if (then == Then::Saved) {
                ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
                form.btnApply()->click();
            }
            if (then == Then::Reset) {
                // 放弃所有未保存的修改？ 是; the box that follows is closed by the watch.
                ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
                form.btnReset()->click();
            }
        }
        for (QWidget* page : {form.cxTabSheetSysconfig(), form.cxTabSheetProxy(), form.cxTabSheetComConfig()})
            EXPECT_FALSE(form.PageChanged(page));
        // The box after the reset may have set this flag, so it is cleared just before the close
        // that is being checked.
        asked = false;
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_FALSE(asked);
        EXPECT_FALSE(form.isVisible());
    }
}

// Makes an archive of the seeded data, then changes both a table row and the files, and resets.
// Both kinds of change must be undone: the user's name is back and the added file is gone.
TEST_F(SystemSettingsTest, SystemResetRestoresTheDeliveredDataFolder)
{
    // The delivered folder: the fresh seed of this root, as scripts/make-root writes it.
    QDir().mkpath(root.folder(QStringLiteral("init")));
    // The database is closed while its folder is archived, so the files are at rest and the
    // archive holds a complete state.
    dm->CloseDatabase();
    DataFolderArchive::Backup(data(), root.path() + QStringLiteral("init/data.zip"));
    dm->OpenDatabase();
    dm->Database().executeScript(QStringLiteral("update \"User\" set Name='changed' where ID=1;"));
    root.writeFile(QStringLiteral("data/6F1C/business.dat"), "business data");

    TSystemPrefsFrame frame;
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    // No must leave the added file in place. This round also shows that the question comes before
    // any work.
    frame.btnSystemReset()->click();
    EXPECT_TRUE(QFile::exists(data() + QStringLiteral("6F1C/business.dat")));

    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    WhenModal([](QWidget* modal) { modal_driver::Refuse(modal); }, 60000);
    frame.btnSystemReset()->click();
    EXPECT_EQ(lastText(), QStringLiteral("系统初始化完成。现在返回登录画面。"));
    EXPECT_FALSE(QFile::exists(data() + QStringLiteral("6F1C/business.dat")));
    EXPECT_FALSE(frame.abmReset()->isVisible());
    // The database is open again, with the delivered content.
    tabledb::Query user(dm->Database(), QStringLiteral("select Name from \"User\" where ID=1"));
    ASSERT_TRUE(user.next());
    EXPECT_EQ(user.value(0).toString(), QStringLiteral("演示用户"));
    // Delivers events still queued after the reset while the frame and the fixture's objects
    // exist.
    QCoreApplication::processEvents();
}

// The delivered data are under the table password every copy of the
// program knows: the reset database gets the installation's own key at
// once, so a proxy password saved before the next start is not readable
// with the built-in one.
TEST_F(SystemSettingsTest, SystemResetGivesTheDatabaseTheInstallationsKeyAtOnce)
{
    // The delivered folder under the built-in key, as scripts/make-root writes it.
    QDir().mkpath(root.folder(QStringLiteral("init")));
    dm->CloseDatabase();
    DataFolderArchive::Backup(data(), root.path() + QStringLiteral("init/data.zip"));
    // The installation as a start leaves it: a key of its own, its database under it.
    config.reset();
    systemDM.reset();
    dm.reset();
    ASSERT_TRUE(ZarnSecrets::CreateInstallationKey(*registry));
    const ZarnSecrets own = ZarnSecrets::Load(*registry);
    // If both passwords were the same, the attempt with the built-in one below would prove
    // nothing.
    ASSERT_NE(own.TablePassword, own.SharedTablePassword);
    // The existing data folder is opened with the installation's secrets. Key index 0 is required
    // here and again after the reset, so the reset must bring the database back to the same key.
    dm = std::make_unique<TZarnDM>(data(), own);
    ASSERT_EQ(dm->Database().keyIndex(), 0);
    systemDM = std::make_unique<TSystemDM>(dm->Database());
    config = std::make_unique<TZarnSytemConfig>(*systemDM, *globals, *registry);
    config->Load();
    // The singleton still held the address of the configuration destroyed above, and the frame
    // needs the new one.
    TZarnSytemConfig::SetInstance(config.get());

    TSystemPrefsFrame frame;
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    WhenModal([](QWidget* modal) { modal_driver::Refuse(modal); }, 60000);
    frame.btnSystemReset()->click();
    ASSERT_EQ(lastText(), QStringLiteral("系统初始化完成。现在返回登录画面。"));
    EXPECT_EQ(dm->Database().keyIndex(), 0);
    config->Set(ConfigKey::ProxyPassword, QStringLiteral("代理口令"));
    // Closed so that a second database object can try the same files without the first one in the
    // way.
    dm->CloseDatabase();

    // This session knows the built-in passwords and not the installation's own. The open must
    // throw, which shows that the saved proxy password is not readable with them.
    tabledb::Session builtIn;
    builtIn.addPassword(own.SharedTablePassword);
    builtIn.addPassword(own.ExportTablePassword);
    tabledb::Database withBuiltIn(QStringLiteral("ZarnDB"), data(), builtIn);
    EXPECT_THROW(withBuiltIn.open(), tabledb::Error);
    // Opened again with the own key, the value must be intact. This rules out that the failed open
    // above was caused by a damaged file.
    dm->OpenDatabase();
    EXPECT_EQ(dm->Database().keyIndex(), 0);
    EXPECT_EQ(stored(0, QStringLiteral("PROXY"), QStringLiteral("PASSWORD")), QStringLiteral("代理口令"));
    // The next start reads the delivered layout: the main window opens at its
    // standard size, not in the narrow navigation-only style.
    TZarnSytemConfig nextStart(*systemDM, *globals, *registry);
    nextStart.Load();
    EXPECT_FALSE(nextStart.Flag(ConfigKey::SimpleStyle));
    EXPECT_FALSE(config->Flag(ConfigKey::SimpleStyle));
    QCoreApplication::processEvents();
}

// The service page lists the stored proxy rows as text: they are checked as
// the proxy page checks its own, and nothing is stored when they fail.
TEST_F(SystemSettingsTest, TheServicePageChecksTheProxyRows)
{
    // One case may fill several rows, because a later check is reached only when the fields before
    // it are valid. The missing fields give the same texts as on the proxy page, while the range
    // message names the proxy port, since this page also holds other ports.
    const struct {
        std::vector<std::pair<const char*, const char*>> rows;
        const char* message;  // empty: stored
    } cases[] = {
        {{{"PROXY_PROXYTYPE", "abc"}}, "代理类型必须是0到5之间的整数（0 直接连接，1 Socks4，2 Socks4a，3 Socks5，4 HTTP，5 使用浏览器设置）"},
        {{{"PROXY_PROXYTYPE", "-1"}}, "代理类型必须是0到5之间的整数（0 直接连接，1 Socks4，2 Socks4a，3 Socks5，4 HTTP，5 使用浏览器设置）"},
        {{{"PROXY_PROXYTYPE", "6"}}, "代理类型必须是0到5之间的整数（0 直接连接，1 Socks4，2 Socks4a，3 Socks5，4 HTTP，5 使用浏览器设置）"},
        {{{"PROXY_NEEDPROXYAUTHENTICATION", "yes"}}, "代理需要认证必须是0或1"},
        {{{"PROXY_PROXYTYPE", "4"}}, "请输入地址"},
        {{{"PROXY_PROXYTYPE", "4"}, {"PROXY_HOST", "proxy.local"}}, "请输入端口"},
        {{{"PROXY_PROXYTYPE", "4"}, {"PROXY_HOST", "proxy.local"}, {"PROXY_PORT", "-1"}},
         "代理端口必须是1到65535之间的整数"},
        {{{"PROXY_PROXYTYPE", "4"}, {"PROXY_HOST", "proxy.local"}, {"PROXY_PORT", "3128"},
          {"PROXY_NEEDPROXYAUTHENTICATION", "1"}},
         "请输入用户名"},
        {{{"PROXY_PROXYTYPE", "4"}, {"PROXY_HOST", "proxy.local"}, {"PROXY_PORT", "3128"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Read again for each case. The refused cases store nothing, so the type stays as it was
        // until the last case saves "4".
        const QString typeBefore = stored(0, QStringLiteral("PROXY"), QStringLiteral("PROXYTYPE"));
        TZarnSystemConfigForm form;
        form.show();
        for (const auto& [row, value] : c.rows)
            form.vgPrefs()->SetValue(QString::fromUtf8(row), QString::fromUtf8(value));
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        form.btnApply()->click();
        if (*c.message) {
            EXPECT_EQ(lastText(), QString::fromUtf8(c.message));
            EXPECT_EQ(stored(0, QStringLiteral("PROXY"), QStringLiteral("PROXYTYPE")), typeBefore);
        } else {
            EXPECT_EQ(lastText(), QStringLiteral("系统配置保存成功。"));
            EXPECT_EQ(stored(0, QStringLiteral("PROXY"), QStringLiteral("PROXYTYPE")), QStringLiteral("4"));
            // The proxy page shows what was stored.
            form.hide();
            // Showing the window again loads the proxy page from the table, where the text "4"
            // entered on the service page must appear as type 4.
            form.show();
            EXPECT_EQ(form.cxVerticalGridProxy()->Value(TZarnSystemConfigForm::kProxyRows.type).toInt(), 4);
        }
    }
}

// A reset to the first-install state with autorun on: the desktop's entry
// goes at once, and both pages that show the switch read it off.
TEST_F(SystemSettingsTest, SystemResetTurnsAutorunOffEverywhere)
{
    QDir().mkpath(root.folder(QStringLiteral("init")));
    // The archive is made while autorun is still off, so off is the state the reset has to bring
    // back.
    dm->CloseDatabase();
    DataFolderArchive::Backup(data(), root.path() + QStringLiteral("init/data.zip"));
    dm->OpenDatabase();
    {
        TZarnSystemConfigForm form;
        form.show();
        form.cxPageControlSysConfig()->setCurrentWidget(form.cxTabSheetComConfig());
        form.checkboxAutoRun()->setChecked(true);
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        form.btnApply()->click();
        ASSERT_EQ(lastText(), QStringLiteral("系统配置保存成功。"));
    }
    // Both are required before the reset, so the checks after it really see a change.
    ASSERT_TRUE(QFile::exists(AutoRunEntryPath()));
    ASSERT_TRUE(config->Flag(ConfigKey::RunOnOSStartup));

    TSystemPrefsFrame frame;
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    WhenModal([](QWidget* modal) { modal_driver::Refuse(modal); }, 60000);
    frame.btnSystemReset()->click();
    ASSERT_EQ(lastText(), QStringLiteral("系统初始化完成。现在返回登录画面。"));
    // The entry file lies outside the data folder. Replacing that folder does not remove it, so
    // the reset has to do so itself.
    EXPECT_FALSE(QFile::exists(AutoRunEntryPath()));
    EXPECT_FALSE(config->Flag(ConfigKey::RunOnOSStartup));
    TZarnSystemConfigForm form;
    form.show();
    EXPECT_FALSE(form.checkboxAutoRun()->isChecked());
    EXPECT_EQ(form.vgPrefs()->Value(QStringLiteral("SYSTEM_RUNONOSSTARTUP")).toString(), QStringLiteral("0"));
    QCoreApplication::processEvents();
}

// The archive is no archive at all. The reset must find this out before it replaces anything, so
// the folder is compared file by file, and the database must answer queries afterwards.
TEST_F(SystemSettingsTest, SystemResetWithADamagedDeliveryChangesNothing)
{
    root.writeFile(QStringLiteral("init/data.zip"), "not an archive");
    const auto before = snapshot(data());
    TSystemPrefsFrame frame;
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    WhenModal([](QWidget* modal) { modal_driver::Refuse(modal); });
    frame.btnSystemReset()->click();
    EXPECT_TRUE(lastText().contains(QStringLiteral("备份文件已损坏"))) << lastText().toStdString();
    EXPECT_EQ(snapshot(data()), before);
    EXPECT_GT(rowCount(0), 10);  // the database stayed usable
}

// The reset and the backup and restore of the whole data folder reach every
// user's returns and accounts. While another user's data is there, a user
// who is not the supervisor is refused with the reason before any question
// or file dialog, and nothing changes; the same user alone may back up.
TEST_F(SystemSettingsTest, OnlyTheSupervisorResetsBacksUpAndRestoresAnotherUsersData)
{
    QDir().mkpath(root.folder(QStringLiteral("init")));
    dm->CloseDatabase();
    DataFolderArchive::Backup(data(), root.path() + QStringLiteral("init/data.zip"));
    dm->OpenDatabase();
    // A second user who is not the supervisor. The seeded user 1 stays, so from the view of user 2
    // there is another user's data on the machine.
    dm->Database().executeScript(QStringLiteral(
        "insert into \"User\" (ID, UserName, Password, Enabled, Name, Supervisor) "
        "values (2, 'wang', 'E08392BB89DEDB8ED6FB298F8E729C15', 1, '王会计', 0);"));
    TZarnGlobals::Instance().CurrentUserId = 2;
    QTemporaryDir target;
    const QString archive = target.filePath(QStringLiteral("全部.zip"));
    // A real archive under a name the file dialog would return. If the refusal did not come, the
    // restore would have everything it needs to go on, and the test would see the damage.
    DataFolderArchive::Backup(root.folder(QStringLiteral("init")), archive);
    root.writeFile(QStringLiteral("data/6F1C/business.dat"), "another user's return");
    // Closed for the snapshot and opened again, because an open database keeps log files beside it
    // that may change without any command.
    dm->CloseDatabase();
    const auto before = snapshot(data());
    dm->OpenDatabase();

    TSystemPrefsFrame prefs;
    TSystemBackupFrame backup;
    struct Case {
        const char* command;
        QAbstractButton* button;
    } const cases[] = {
        {"系统重置", prefs.btnSystemReset()},
        {"数据备份", backup.btnBackup()},
        {"数据恢复", backup.btnRestore()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ZarnMessageBox::ClearLastShown();
        ZarnFileDialog::ClearLastShown();
        // A file name and a Yes are prepared although neither a question nor a dialog may come. A
        // command that did not refuse would run through and be caught by the checks below.
        ZarnFileDialog::SetNextName(archive);
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        c.button->click();
        // One box in all: the refusal itself, with no question before it and no result after it.
        ASSERT_EQ(ZarnMessageBox::Shown().size(), 1);
        EXPECT_EQ(lastText(), QStringLiteral("本机还保存着其他用户的数据，只有系统管理员才能进行%1。")
                                  .arg(QString::fromUtf8(c.command)));
        EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Warning);
        EXPECT_FALSE(ZarnFileDialog::LastShown().has_value());
        EXPECT_FALSE(RestartRequested());
        // The commands stay where the windows have them.
        EXPECT_TRUE(c.button->isEnabled());
    }
    // The name prepared in the loop was not used, so it is taken back before the next part.
    ZarnFileDialog::SetNextName(QString());
    dm->CloseDatabase();
    EXPECT_EQ(snapshot(data()), before);
    dm->OpenDatabase();

    // Alone in the installation, the same user backs it up.
    dm->Database().executeScript(QStringLiteral("delete from \"User\" where ID<>2;"));
    const QString own = target.filePath(QStringLiteral("自己.zip"));
    ZarnFileDialog::SetNextName(own);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    backup.btnBackup()->click();
    EXPECT_EQ(lastText(), QStringLiteral("备份完毕，请妥善保管备份文件：") + own);
    EXPECT_TRUE(QFile::exists(own));
}

// Makes a backup through the page, changes one file and adds another, then restores. The changed
// file must be back and the added one gone, which shows that the folder is replaced and not
// merged.
TEST_F(SystemSettingsTest, BackupThenRestoreThroughThePage)
{
    QTemporaryDir target;
    root.writeFile(QStringLiteral("data/6F1C/2026/ledger.dat"), QByteArray(100000, 'L'));
    // Compared with the database closed: an open one keeps a write-ahead log
    // beside it. The database itself goes into the archive as the engine
    // copies it: its rows are compared, not its bytes.
    dm->CloseDatabase();
    auto before = snapshot(data());
    before.remove(QLatin1String(tabledb::Database::kFileName));
    dm->OpenDatabase();
    const int rowsBefore = rowCount(0);
    TSystemBackupFrame frame;
    frame.resize(640, 360);
    shoot(&frame, "backup");

    // An empty name stands for a cancelled file dialog. The command must end without a message.
    ZarnFileDialog::SetNextName(QString());
    frame.btnBackup()->click();
    EXPECT_FALSE(ZarnMessageBox::LastShown().has_value());  // cancelled: nothing

    // The name has no extension on purpose: the page adds ".zip", and both the message and the
    // file must carry the full name.
    const QString chosen = target.filePath(QStringLiteral("周末备份"));
    ZarnFileDialog::SetNextName(chosen);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    frame.btnBackup()->click();
    const QString archive = chosen + QStringLiteral(".zip");
    EXPECT_EQ(lastText(), QStringLiteral("备份完毕，请妥善保管备份文件：") + archive);
    EXPECT_EQ(ZarnFileDialog::LastShown()->caption, QStringLiteral("备份数据"));
    EXPECT_EQ(ZarnFileDialog::LastShown()->filter, QStringLiteral("Zarn 备份数据文件(*.zip)"));
    ASSERT_TRUE(QFile::exists(archive));
    EXPECT_GT(rowCount(0), 10);  // reopened

    // Two differences to undo: a file with other content and a file the archive does not know.
    root.writeFile(QStringLiteral("data/6F1C/2026/ledger.dat"), "changed");
    root.writeFile(QStringLiteral("data/later.txt"), "added after the backup");
    // Answering No to the question changes nothing.
    ZarnFileDialog::SetNextName(archive);
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    frame.btnRestore()->click();
    EXPECT_TRUE(QFile::exists(data() + QStringLiteral("later.txt")));
    EXPECT_FALSE(RestartRequested());

    ZarnFileDialog::SetNextName(archive);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    WhenModal([](QWidget* modal) { modal_driver::Refuse(modal); });
    frame.btnRestore()->click();
    EXPECT_EQ(lastText(), QStringLiteral("数据已恢复，现在为您重新启动系统。"));
    EXPECT_EQ(ZarnFileDialog::LastShown()->caption, QStringLiteral("从备份数据恢复"));
    // The restored data are not what the running program has loaded, so a restore must ask for a
    // restart, which the No above must not do.
    EXPECT_TRUE(RestartRequested());
    EXPECT_EQ(rowCount(0), rowsBefore);
    // Closed again to match the state in which the first snapshot was taken. The database file
    // must be present but is left out of the comparison of bytes.
    dm->CloseDatabase();
    auto after = snapshot(data());
    EXPECT_TRUE(after.contains(QLatin1String(tabledb::Database::kFileName)));
    after.remove(QLatin1String(tabledb::Database::kFileName));
    EXPECT_EQ(after, before);
}

// The backup reads the open database through the engine: the program keeps
// every lock it holds on the database's files (a second process would
// otherwise take the log for unused), and the archive's database is the
// committed content under the key every installation knows, so that it is
// restored on another computer too.
TEST_F(SystemSettingsTest, ABackupKeepsTheDatabasesLocksAndMovesToAnotherInstallation)
{
    // The change is committed but may still be in the write-ahead log and not in the main file, so
    // a plain copy of that file could miss it. The archive must have it.
    dm->Database().executeScript(QStringLiteral("update \"User\" set Name='备份之前' where ID=1;"));
    const QString file = tabledb::Database::filePathIn(data());
    // Under POSIX rules a process loses its record locks on a file as soon as it closes any
    // descriptor of that file. Reading the file separately for the archive would thus drop the
    // engine's locks, so they are checked before and after.
    ASSERT_TRUE(ProcessHoldsLockOn(file));
    ASSERT_TRUE(ProcessHoldsLockOn(file + QStringLiteral("-shm")));

    QTemporaryDir target;
    const QString archive = target.filePath(QStringLiteral("锁.zip"));
    TSystemBackupFrame frame;
    ZarnFileDialog::SetNextName(archive);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    frame.btnBackup()->click();
    ASSERT_EQ(lastText(), QStringLiteral("备份完毕，请妥善保管备份文件：") + archive);
    EXPECT_TRUE(ProcessHoldsLockOn(file));
    EXPECT_TRUE(ProcessHoldsLockOn(file + QStringLiteral("-shm")));
    // The log files are in the copy, not beside it.
    const QStringList entries = DataFolderArchive::Check(archive);
    EXPECT_FALSE(entries.contains(QStringLiteral("tables.db-wal")));
    EXPECT_FALSE(entries.contains(QStringLiteral("tables.db-shm")));

    // Another installation, with a key of its own, restores it.
    TempRoot other;
    // The folder is replaced first and the other installation's key is made afterwards, as on a
    // computer that receives the archive. Opening it must work although that key is not the one
    // the backup was made under.
    DataFolderArchive::Replace(other.folder(QStringLiteral("data")), archive);
    registry::Registry hives(other.folder(QStringLiteral("etc")));
    ASSERT_TRUE(ZarnSecrets::CreateInstallationKey(hives));
    TZarnDM restored(other.folder(QStringLiteral("data")), ZarnSecrets::Load(hives));
    tabledb::Query user(restored.Database(), QStringLiteral("select Name from \"User\" where ID=1"));
    ASSERT_TRUE(user.next());
    EXPECT_EQ(user.value(0).toString(), QStringLiteral("备份之前"));
}

// A backup of a data folder gone read-only: the archive is written, and the
// database stays open and usable, also once the folder is writable again.
TEST_F(SystemSettingsTest, ABackupOfAReadOnlyDataFolderKeepsTheDatabaseOpen)
{
    QTemporaryDir target;
    TSystemBackupFrame frame;
    const QString archive = target.filePath(QStringLiteral("只读备份.zip"));
    {
        // The folder is read-only while this object lives. The block ends it, so the checks after
        // it run on a writable folder.
        const ReadOnlyMount readOnly(data());
        // Such a mount may not be permitted where the tests run. The test is then skipped with the
        // reason, since a pass would say nothing.
        if (!readOnly.IsReadOnly())
            GTEST_SKIP() << "no read-only mount: " << readOnly.Why().toStdString();
        ZarnFileDialog::SetNextName(archive);
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        frame.btnBackup()->click();
        EXPECT_EQ(lastText(), QStringLiteral("备份完毕，请妥善保管备份文件：") + archive);
        // The query shows that the database can still be read while its folder is read-only.
        EXPECT_GT(rowCount(0), 10);
    }
    EXPECT_TRUE(DataFolderArchive::Check(archive).contains(QStringLiteral("tables.db")));
    // A write and a read after the folder is writable again: the connection must not have been
    // left in a read-only state.
    dm->Database().executeScript(QStringLiteral("update \"User\" set Name='later' where ID=1;"));
    tabledb::Query user(dm->Database(), QStringLiteral("select Name from \"User\" where ID=1"));
    ASSERT_TRUE(user.next());
    EXPECT_EQ(user.value(0).toString(), QStringLiteral("later"));
}

TEST_F(SystemSettingsTest, RestoreWithACraftedArchiveRefusesAndKeepsTheData)
{
    QTemporaryDir target;
    const QString archive = target.filePath(QStringLiteral("crafted.zip"));
    {
        // The block closes the file and so writes it out before the restore opens it. The first
        // four bytes are the signature of a zip entry, so a check of the beginning alone would
        // accept the file.
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("PK\x03\x04 damaged");
    }
    const auto before = snapshot(data());
    TSystemBackupFrame frame;
    ZarnFileDialog::SetNextName(archive);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    WhenModal([](QWidget* modal) { modal_driver::Refuse(modal); });
    frame.btnRestore()->click();
    EXPECT_TRUE(lastText().contains(QStringLiteral("备份文件已损坏"))) << lastText().toStdString();
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("数据恢复"));
    // The user answered Yes, yet the folder must be the same. The archive has to be checked before
    // the old data are moved or removed.
    EXPECT_EQ(snapshot(data()), before);
}

TEST_F(SystemSettingsTest, RestoreRefusesWhileAnotherModuleIsOpen)
{
    TZarnModuleHelper helper(dm->Database(), *config);
    // The main window finds its modules through this singleton. The helper is a local object, so
    // the pointer must be taken back before the test ends.
    TZarnModuleHelper::SetInstance(&helper);
    {
        // The window lives in its own block so that it and its open modules are gone before the
        // helper is withdrawn.
        TZarnMainForm main;
        main.RefreshAfterLogin();
        main.OpenModuleByCode(QStringLiteral("M_SYS_BACKUP"));
        auto* frame = main.findChild<TSystemBackupFrame*>();
        ASSERT_NE(frame, nullptr);
        // The backup module itself is open too and does not count. The preference module opened
        // here is the other one that holds data the restore would replace.
        main.OpenModuleByCode(QStringLiteral("M_SYS_PREFS"));
        ASSERT_NE(main.findChild<TSystemPrefsFrame*>(), nullptr);
        ZarnFileDialog::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        frame->btnRestore()->click();
        EXPECT_EQ(lastText(), QStringLiteral("在打开其他功能模块的情况下系统无法为您恢复数据，请先关闭其他功能模块。"));
        EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Information);
        EXPECT_FALSE(ZarnFileDialog::LastShown().has_value());  // asked nothing
    }
    TZarnModuleHelper::SetInstance(nullptr);
}

// Every connect takes the installation's proxy, so the messaging proxy page
// shows that one and nothing on it can be changed; a proxy the profile file
// still holds from before is not what the page shows.
TEST_F(SystemSettingsTest, MessagingProxyPageShowsTheProxyEveryConnectUses)
{
    // The page starts the messaging client; it ends with the test.
    const EndMessagingClient endClient;
    QTemporaryDir prefsDir;
    const QString file = prefsDir.filePath(QStringLiteral("ZarnIM.xml"));
    {
        // Writes a profile with a proxy differing in type, address and port from the one set
        // below, so any value taken from the file would be recognised. The block ends the
        // controller before the page reads the file.
        TPrefController prefs(file);
        prefs.CreateProfile(QStringLiteral("公司"))->SocksType = 4;
        prefs.Profile(0)->SocksHost = QStringLiteral("old.proxy");
        prefs.Profile(0)->SocksPort = 8000;
        prefs.SaveProfiles();
    }
    config->Set(ConfigKey::ProxyType, QStringLiteral("3"));
    config->Set(ConfigKey::ProxyHost, QStringLiteral("socks.corp"));
    config->Set(ConfigKey::ProxyPort, QStringLiteral("1080"));
    config->Set(ConfigKey::NeedProxyAuthentication, true);
    config->Set(ConfigKey::ProxyUserName, QStringLiteral("张三"));
    config->Set(ConfigKey::ProxyPassword, QStringLiteral("pw"));

    TSystemPrefsIMExtFrame frame;
    // Set before the page is activated, since activation loads it, and the page must find the
    // prepared file.
    frame.PrefsFileName = file;
    frame.SetActive(true);
    EXPECT_NE(MainSession, nullptr);  // started as the messaging page would
    EXPECT_FALSE(frame.groupSystemReset()->isVisibleTo(&frame));
    ZarnPropertyGrid& grid = *frame.vgPrefs();
    const ProxyRowNames& n = TSystemPrefsIMExtFrame::kProxyRows;
    // Compares one expected proxy with two things at once: the rows of the page and a fresh
    // profile filled as a connect would fill it. If the two drifted apart, the page would be
    // showing something no connection uses.
    const auto shows = [&](int type, const QString& host, int port, bool auth, const QString& user) {
        EXPECT_EQ(grid.Value(n.type).toInt(), type);
        EXPECT_EQ(grid.Value(n.host).toString(), host);
        EXPECT_EQ(grid.Value(n.port).toInt(), port);
        EXPECT_EQ(grid.Value(n.needPassword).toBool(), auth);
        EXPECT_EQ(grid.Value(n.userName).toString(), user);
        for (const QString* row : {&n.type, &n.host, &n.port, &n.needPassword, &n.userName, &n.password})
            EXPECT_TRUE(grid.IsReadOnly(*row)) << row->toStdString();
        // What a connect puts into the profile is what the page shows.
        TJabberProfile profile(QStringLiteral("p"));
        // A temporary frame is enough, because the proxy comes from the shared configuration. The
        // profile starts without the values expected here, so they must come from this call.
        TZarnIMFrame().ApplyProxy(profile);
        EXPECT_EQ(profile.SocksType, type);
        EXPECT_EQ(profile.SocksHost, host);
        EXPECT_EQ(profile.SocksPort, port);
        EXPECT_EQ(profile.SocksUsername, user);
    };
    shows(3, QStringLiteral("socks.corp"), 1080, true, QStringLiteral("张三"));
    EXPECT_TRUE(frame.lblGlobalRows()->isVisibleTo(&frame));
    EXPECT_TRUE(frame.lblGlobalRows()->text().contains(QStringLiteral("代理配置")));
    // Nothing to apply: a "saved" here would keep nothing that is used.
    EXPECT_FALSE(frame.btnApply()->isVisibleTo(&frame));
    EXPECT_FALSE(frame.btnReset()->isVisibleTo(&frame));
    frame.resize(640, 480);
    shoot(&frame, "prefs-im");

    // 系统配置 stores a direct connection: the open page follows.
    {
        // The configuration window gets its own block and is gone before the open page is checked.
        TZarnSystemConfigForm form;
        form.show();
        form.cxPageControlSysConfig()->setCurrentWidget(form.cxTabSheetProxy());
        qobject_cast<QComboBox*>(form.cxVerticalGridProxy()->EditorWidget(TZarnSystemConfigForm::kProxyRows.type))
            ->setCurrentIndex(0);
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        form.btnApply()->click();
        ASSERT_EQ(lastText(), QStringLiteral("系统配置保存成功。"));
    }
    // The page stands alone here, outside the main window, so the test itself tells it that the
    // configuration was saved.
    frame.ConfigSavedElsewhere();
    // A direct connection has no fields: the emptied rows read as an empty text, 0 and false, and
    // the profile must not keep the address from before.
    shows(0, QString(), 0, false, QString());
}
