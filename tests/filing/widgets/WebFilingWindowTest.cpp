// The web filing window against the back-end fixture's filing page, which
// decrypts the login token with its own code and shows what it read.
#include "LoginToken.h"
#include "ServerProcess.h"
#include "ShellFixture.h"
#include "TAccountDM.h"
#include "TSubmitBrowserPopupFrame.h"
#include "TSubmitPopupBrowserForm.h"
#include "TZarnAccountHelper.h"
#include "TZarnModule.h"
#include "WebEngineTestSetup.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <map>
#include <memory>

namespace {

// Upper limit for a page load or an answer from the page. The waits return as soon as the event
// comes, so only a failing test takes this long.
constexpr int kWaitMs = 20000;

// Takes the place of the editing side: it supplies the GUID that goes into the page address and
// counts the result queries, so a test can tell one query from none or two.
class RecordingHost : public TWebFilingHost {
public:
    QString SubmittedFormGUID() const override { return Guid; }
    void QuerySubmitResult() override { ++Queries; }
    QString Guid = QStringLiteral("{6F1A2B3C-0000-4D5E-8F90-ABCDEF012345}");
    int Queries = 0;
};

// Sets up one account, a module address with two placeholders and the local back end as tax
// service. open() loads the page and echoed() reads back what the page made of the token, so the
// comparison covers the whole way through address and encryption.
class WebFilingWindowTest : public ShellFixture {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no window is opened
        // without a prepared web engine.
        ASSERT_TRUE(WebEngineTestPrepared());
        ShellFixture::SetUp();
        accountDM = std::make_unique<TAccountDM>(dm->Database());
        accounts = std::make_unique<TZarnAccountHelper>(*accountDM, *config);
        // The login and password contain characters that have a meaning in markup or in an
        // address: <, >, &, +, / and =. If one step on the way missed its escaping, the page would
        // show a different value.
        account = accounts->InsertAccount(QStringLiteral("演示企业"), QStringLiteral("914400001234567X"),
                                          QStringLiteral("TAX"), QStringLiteral("demo<login>"),
                                          QStringLiteral("p&w+/=d"));
        accounts->SetAccountProp(account, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("USER_TYPE"),
                                 QStringLiteral("一般纳税人"));
        globals->CurrentAccountId = account;
        setTaxService(server.BaseUrl() + QStringLiteral("/zarn"));
        module.ModuleName = QStringLiteral("FILING");
        // The first placeholder takes the token, the second the host's GUID. The address is
        // relative and is joined to the tax service address.
        module.URL = QStringLiteral("filing/declare?token=%s&guid=%s");
    }

    // Destroys the window while the objects it was given as bare pointers by sources() still
    // exist.
    void TearDown() override { form.reset(); }

    void setTaxService(const QString& url)
    {
        // Writing the row is not enough: the configuration has to be loaded again before the
        // window sees the new address.
        setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLTAX"), url, QString());
        config->Load();
    }

    TWebFilingSources sources()
    {
        TWebFilingSources s;
        s.Accounts = accounts.get();
        s.Config = config.get();
        s.Globals = globals.get();
        s.FindCertificate = [](const QString& login) { return QStringLiteral("CN=") + login + QStringLiteral(",O=Z"); };
        return s;
    }

    // Opens the window and waits for its page.
    void open(TWebFilingHost* host, const QString& urlId = QStringLiteral("zzs&ybnsr"))
    {
        // Creates the window only once, so a second open() in a test uses the same window again.
        if (!form)
            form = std::make_unique<TSubmitPopupBrowserForm>(sources());
        QSignalSpy loaded(form->SubmitFrame(), &TZarnBrowserFrame::documentCompleted);
        form->Open(&module, urlId, host);
        // The wait counts only signals that arrive while it runs, so open() suits only pages that
        // really start loading. A test that expects no load calls Open() itself.
        ASSERT_TRUE(loaded.wait(kWaitMs));
        QCoreApplication::processEvents();
    }

    // What the page read from the token, by input id.
    std::map<QString, QString> echoed()
    {
        std::map<QString, QString> values;
        int pending = 0;
        for (const char* id : {"voclass", "nsbm", "password", "userType", "dn", "urlId", "guid"}) {
            // Counted before the request, so the balance is right even if the answer comes at
            // once.
            ++pending;
            form->SubmitFrame()->GetPageFieldValue(QLatin1String(id), [&values, &pending, id](const QString& v) {
                values[QLatin1String(id)] = v;
                --pending;
            });
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending == 0; }, kWaitMs));
        return values;
    }

    BackendServer server;
    std::unique_ptr<TAccountDM> accountDM;
    std::unique_ptr<TZarnAccountHelper> accounts;
    QString account;
    TZarnModule module;
    std::unique_ptr<TSubmitPopupBrowserForm> form;
};

TEST_F(WebFilingWindowTest, ThePageReadsTheCurrentAccountFromTheToken)
{
    RecordingHost host;
    open(&host);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("联网申报"));
    const auto values = echoed();
    EXPECT_EQ(values.at(QStringLiteral("voclass")), QString::fromLatin1(TLoginVO::kVoClass));
    EXPECT_EQ(values.at(QStringLiteral("nsbm")), QStringLiteral("demo<login>"));
    EXPECT_EQ(values.at(QStringLiteral("password")), QStringLiteral("p&w+/=d"));
    EXPECT_EQ(values.at(QStringLiteral("userType")), QStringLiteral("一般纳税人"));
    EXPECT_EQ(values.at(QStringLiteral("dn")), QString());  // SYSTEM.CHECKCA is off
    EXPECT_EQ(values.at(QStringLiteral("urlId")), QStringLiteral("zzs&ybnsr"));
    EXPECT_EQ(values.at(QStringLiteral("guid")), host.Guid);
    // Opening and reading the page must not trigger a query; that belongs to closing.
    EXPECT_EQ(host.Queries, 0);
}

TEST_F(WebFilingWindowTest, WithCertificatesCheckedTheTokenCarriesTheCertificate)
{
    // Switched on and reloaded before the window opens, because the token is built on opening.
    // With the setting off, the same field comes back empty.
    setRow(0, QStringLiteral("SYSTEM.CHECKCA"), QStringLiteral("1"), QStringLiteral("0"));
    config->Load();
    RecordingHost host;
    open(&host);
    EXPECT_EQ(echoed().at(QStringLiteral("dn")), QStringLiteral("CN=demo<login>,O=Z"));
}

TEST_F(WebFilingWindowTest, ClosingClearsThePageHidesTheWindowAndQueriesTheResultOnce)
{
    RecordingHost host;
    open(&host);
    ASSERT_TRUE(form->isVisible());
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(host.Queries, 1);
    // The window lets go of its host on closing, so it keeps no pointer to an editing side that
    // may be gone by the next opening.
    EXPECT_EQ(form->EditFrame(), nullptr);
    EXPECT_FALSE(form->SubmitFrame()->Active());
    // Leaving the page is a navigation of its own and finishes later, so this needs a wait where
    // the checks above do not.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return form->SubmitFrame()->wbMain()->page()->url() == QUrl(QStringLiteral("about:blank")); },
        kWaitMs));
}

TEST_F(WebFilingWindowTest, EscapeClosesThroughTheResultQueryToo)
{
    RecordingHost host;
    open(&host);
    // QDialog turns the Escape key into reject(), a different way in than close(). The query has
    // to happen here as well, and once.
    form->reject();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(host.Queries, 1);
}

// Opens one window twice with different hosts and addresses. The second page must show only the
// new values, and each host must be queried once: a first host still held would reach 2.
TEST_F(WebFilingWindowTest, TheWindowIsReusedForTheNextFiling)
{
    RecordingHost first;
    open(&first, QStringLiteral("first"));
    form->close();
    RecordingHost second;
    second.Guid = QStringLiteral("G-2");
    open(&second, QStringLiteral("second"));
    const auto values = echoed();
    EXPECT_EQ(values.at(QStringLiteral("urlId")), QStringLiteral("second"));
    EXPECT_EQ(values.at(QStringLiteral("guid")), QStringLiteral("G-2"));
    form->close();
    EXPECT_EQ(first.Queries, 1);
    EXPECT_EQ(second.Queries, 1);
}

TEST_F(WebFilingWindowTest, WithoutAnEditingFrameTheTokenEndsThePattern)
{
    // This address has no placeholder, so the token is appended after "token=". Without a host
    // there is no GUID, and the page finds that field empty.
    module.URL = QStringLiteral("filing/plain?token=");
    open(nullptr);
    const auto values = echoed();
    EXPECT_EQ(values.at(QStringLiteral("nsbm")), QStringLiteral("demo<login>"));
    EXPECT_EQ(values.at(QStringLiteral("guid")), QString());
    form->close();  // no editing frame: nothing to query
}

TEST_F(WebFilingWindowTest, AnUnreachableFilingPageSaysSo)
{
    // Nothing listens on a free port, so the connection is refused at once. The window still
    // reports documentCompleted, which open() waits for.
    setTaxService(QStringLiteral("http://127.0.0.1:%1/").arg(FreeLoopbackPort()));
    RecordingHost host;
    open(&host);
    EXPECT_TRUE(form->SubmitFrame()->pnlTitle()->isVisible());
    EXPECT_EQ(form->SubmitFrame()->lblWebTitle()->text(), TSubmitBrowserPopupFrame::UnreachableMessage());
    form->close();
    // Even a filing page that never appeared leads to the query on closing.
    EXPECT_EQ(host.Queries, 1);
}

TEST_F(WebFilingWindowTest, NoTaxServiceAddressSaysSoAndLoadsNothing)
{
    setTaxService(QString());
    RecordingHost host;
    form = std::make_unique<TSubmitPopupBrowserForm>(sources());
    // Called directly because nothing gets loaded: open() would wait the full 20 seconds for a
    // signal and then fail.
    form->Open(&module, QStringLiteral("x"), &host);
    EXPECT_EQ(form->SubmitFrame()->lblWebTitle()->text(), TSubmitBrowserPopupFrame::NoServiceAddressMessage());
    EXPECT_TRUE(form->SubmitFrame()->URL().isEmpty());
    form->close();
    EXPECT_EQ(host.Queries, 1);
}

TEST_F(WebFilingWindowTest, TheModalWindowReturnsAfterTheResultQuery)
{
    RecordingHost host;
    form = std::make_unique<TSubmitPopupBrowserForm>(sources());
    bool closed = false;
    // OpenModal() does not return until the window is closed, so the closing has to be arranged
    // beforehand. The queued connection lets the signal's sender finish before close() runs inside
    // the modal loop.
    QObject::connect(
        form->SubmitFrame(), &TZarnBrowserFrame::documentCompleted, form.get(),
        [this, &closed] {
            // Closing navigates to a blank page, which may report completion again; the flag keeps
            // that from closing a second time.
            if (!closed) {
                closed = true;
                form->close();
            }
        },
        Qt::QueuedConnection);
    form->OpenModal(&module, QStringLiteral("m"), &host);
    EXPECT_TRUE(closed);
    // Checked straight after the return, so the query must have been made before OpenModal() gave
    // control back.
    EXPECT_EQ(host.Queries, 1);
    EXPECT_FALSE(form->isVisible());
}

} // namespace
