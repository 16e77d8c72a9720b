// The tax data service against the back-end fixture: submitFormData round
// trips, a changed address, the HTTP proxy, faults and time-outs, and the
// worker that submits.
#include "ProxyFixtures.h"
#include "QtPrinters.h"
#include "ServerProcess.h"
#include "ShellFixture.h"
#include "SoapClient.h"
#include "TZarnProxy.h"
#include "TaxDataService.h"

#include <QSignalSpy>
#include <QTimeZone>

namespace {

// The configuration, the HTTP proxy and the service client are reached through singletons, so each
// test starts from known values and TearDown resets what it may have changed.
class DataServiceTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        TZarnSytemConfig::SetInstance(config.get());
        // Assigning a fresh object drops proxy settings left by an earlier test, which would
        // otherwise reroute these calls.
        TZarnProxy::Instance() = TZarnProxy();
        useDataService(backend.BaseUrl());
    }
    void TearDown() override
    {
        TZarnProxy::Instance() = TZarnProxy();
        // 0 stands for the client's own limit. Resetting it here matters when a test stops early
        // with a short limit still set.
        TZarnTaxServiceProxy::Instance().SetTimeout(0);
        TZarnSytemConfig::SetInstance(nullptr);
    }
    void useDataService(const QString& url)
    {
        setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLDATA"), url, QString());
        config->Load();
    }
    // Each call builds an equal object, so tests can call it again for the expected values.
    static FormData sample()
    {
        FormData data;
        data.PID = QStringLiteral("P-1");
        data.bizDateBegin = QStringLiteral("2026-01-01");
        data.bizDateEnd = QStringLiteral("2026-03-31");
        // The length is given because the content starts with a zero byte, at which a plain C
        // string would end. It counts 2 control bytes and 6 bytes of UTF-8 for the two characters.
        data.fileContent = QByteArray("\x00\x01表单", 8);
        data.fileName = QStringLiteral("增值税.zfd");
        data.formID = 12;
        data.formType = 3;
        data.modifiedDate = QDateTime(QDate(2026, 4, 2), QTime(9, 30), Qt::UTC);
        data.SetPropValue(QStringLiteral("SidPath"), QStringLiteral("/tax/vat/2026Q1"));
        return data;
    }
    // The login also steers the fixture: "fault" draws a SOAP fault and "slow" a late answer.
    static Principal principal(const QString& login = QStringLiteral("tp-demo"))
    {
        Principal p;
        p.loginName = login;
        p.password = QStringLiteral("tp123");
        return p;
    }

    // A member, so it already exists when SetUp asks for its address.
    BackendServer backend;
};

TEST_F(DataServiceTest, SubmitFormDataRoundTripsWithTheSidPath)
{
    const FormDataResponse response =
        TZarnTaxServiceProxy::Instance().SubmitFormData(*config, principal(), sample());
    EXPECT_EQ(response.errCode, QStringLiteral("0"));
    EXPECT_EQ(response.errMsg, QStringLiteral("已接收"));
    EXPECT_EQ(response.GetPropValue(QStringLiteral("SidPath")), QStringLiteral("/tax/vat/2026Q1"));
    EXPECT_EQ(response.PID, QStringLiteral("P-1"));
    EXPECT_EQ(response.bizDateBegin, QStringLiteral("2026-01-01"));
    EXPECT_EQ(response.bizDateEnd, QStringLiteral("2026-03-31"));
    EXPECT_EQ(response.fileName, QStringLiteral("增值税.zfd"));
    EXPECT_EQ(response.formType, 3);
    // The server puts ACK: before what it received, so 4 + 8 = 12 bytes come back. This shows that
    // the zero byte survived both directions.
    EXPECT_EQ(response.fileContent, QByteArray("ACK:") + sample().fileContent);
    EXPECT_FALSE(response.opDate.isEmpty());
}

TEST_F(DataServiceTest, FormDataKeepsEveryFieldThroughItsSoapForm)
{
    // Converts to SOAP and back without a server, so a failure here lies in the conversion and not
    // in the transport.
    const FormData back = FormDataFromSoap(ToSoap(sample(), QStringLiteral("data")));
    const FormData data = sample();
    EXPECT_EQ(back.PID, data.PID);
    EXPECT_EQ(back.fileContent, data.fileContent);
    EXPECT_EQ(back.formID, 12);
    EXPECT_EQ(back.formType, 3);
    ASSERT_TRUE(back.modifiedDate.has_value());
    EXPECT_EQ(*back.modifiedDate, *data.modifiedDate);
    EXPECT_EQ(back.GetPropValue(QStringLiteral("SidPath")), QStringLiteral("/tax/vat/2026Q1"));
    FormData noDate = data;
    // A missing date must stay missing and not return as some default date.
    noDate.modifiedDate.reset();
    EXPECT_FALSE(FormDataFromSoap(ToSoap(noDate, QStringLiteral("data"))).modifiedDate.has_value());
}

TEST_F(DataServiceTest, AChangedAddressReachesTheOtherServer)
{
    BackendServer second;
    TZarnTaxServiceProxy& proxy = TZarnTaxServiceProxy::Instance();
    // servedBy carries the port of the server that answered. This first call also puts the client
    // to use with the old address, so the change below has something to replace.
    EXPECT_EQ(proxy.SubmitFormData(*config, principal(), sample()).GetPropValue(QStringLiteral("servedBy")),
              QString::number(backend.Port()));
    config->Set(ConfigKey::DataServiceURL, second.BaseUrl());
    // Set alone marks the data service as changed. The next call picks up the new address and
    // clears the mark.
    EXPECT_TRUE(config->ServiceDirty() & TZarnSytemConfig::DataService);
    EXPECT_EQ(proxy.SubmitFormData(*config, principal(), sample()).GetPropValue(QStringLiteral("servedBy")),
              QString::number(second.Port()));
    EXPECT_FALSE(config->ServiceDirty() & TZarnSytemConfig::DataService);
}

TEST_F(DataServiceTest, WithTheProxyOnTheCallGoesThroughTinyproxy)
{
    ConnectProxy tinyproxy({});
    setRow(0, QStringLiteral("PROXY.PROXYTYPE"), QStringLiteral("4"), QString());
    setRow(0, QStringLiteral("PROXY.HOST"), QStringLiteral("127.0.0.1"), QString());
    setRow(0, QStringLiteral("PROXY.PORT"), QString::number(tinyproxy.Port()), QString());
    setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLTAX"), backend.BaseUrl() + QStringLiteral("/tax"), QString());
    // The reload has to come before LoadSettings, which takes the proxy values from the
    // configuration.
    config->Load();
    TZarnProxy::Instance().LoadSettings(*config);
    // With the proxy off the call would go straight to the server and still succeed, so the test
    // must not go on.
    ASSERT_TRUE(TZarnProxy::Instance().Enabled);
    const FormDataResponse response =
        TZarnTaxServiceProxy::Instance().SubmitFormData(*config, principal(), sample());
    EXPECT_EQ(response.GetPropValue(QStringLiteral("SidPath")), QStringLiteral("/tax/vat/2026Q1"));
    // The answer looks the same with or without a proxy. Only the proxy's log shows which way the
    // call went.
    const QByteArray log = tinyproxy.Log();
    EXPECT_TRUE(log.contains("/services/ZarnDataServiceEntry")) << log.toStdString();
}

TEST_F(DataServiceTest, FaultsAndTimeOutsEndTheWorkerAsAFailure)
{
    // Only the time-out case has a short limit: the server answers that
    // login after three seconds, so a second always runs out first, while
    // the other answers may take a busy machine longer than a second.
    struct Case {
        const char* name;
        QString login;
        QString url;  // empty: the fixture
        int timeoutMs;  // 0: the client's own
        // Null means that success is expected, an empty text that some error must be reported
        // whatever its wording, and any other text must occur in FatalError.
        const char* error;
    } cases[] = {
        {"SOAP fault", QStringLiteral("fault"), QString(), 0, "数据服务拒绝了申报"},
        {"time-out", QStringLiteral("slow"), QString(), 1000, ""},
        {"nobody listening", QStringLiteral("tp-demo"), QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort()), 0,
         ""},
        {"success", QStringLiteral("tp-demo"), QString(), 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit and the address outlive a pass through the loop, so both are set again for
        // each case. Otherwise the 1000 ms of the time-out case would carry over to the next ones.
        TZarnTaxServiceProxy::Instance().SetTimeout(c.timeoutMs);
        useDataService(c.url.isEmpty() ? backend.BaseUrl() : c.url);
        TDataServiceThread thread(*config);
        thread.SetPrincipal(principal(c.login));
        thread.SetFormData(sample());
        // Connected before the start, since a worker that ends quickly could otherwise finish
        // unseen.
        QSignalSpy finished(&thread, &QThread::finished);
        thread.start();
        // Response and FatalError are filled in by the worker, so they are read only once it has
        // finished.
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_EQ(thread.Response.has_value(), c.error == nullptr);
        // The pointer is tested before it is dereferenced, because the success case has none.
        if (c.error && *c.error) {
            EXPECT_TRUE(thread.FatalError.contains(QString::fromUtf8(c.error))) << thread.FatalError.toStdString();
        } else if (c.error) {
            EXPECT_FALSE(thread.FatalError.isEmpty());
        }
    }
}

TEST_F(DataServiceTest, TheWsdlLocationNamesTheEndpoint)
{
    // With no address given, the endpoint is the configured base address plus the service path.
    // The second check passes an address, which is used unchanged.
    const auto entry = GetZarnDataServiceEntry(*config, true);
    EXPECT_EQ(entry->Client().Endpoint(), backend.BaseUrl() + QStringLiteral("/services/ZarnDataServiceEntry"));
    EXPECT_EQ(GetZarnDataServiceEntry(*config, false, QStringLiteral("http://h/x"))->Client().Endpoint(),
              QStringLiteral("http://h/x"));
}

TEST_F(DataServiceTest, RealTimeValidationFollowsTheSetting)
{
    // Going from 1 to 0 in one test shows that the value follows each reload and is not kept from
    // the first read.
    for (const auto& [value, expected] : {std::pair{"1", true}, std::pair{"0", false}}) {
        setRow(0, QStringLiteral("TAX.REALTIMEVALIDATEDATA"), QLatin1String(value), QString());
        config->Load();
        EXPECT_EQ(TTaxConfig::Instance().GetRealTimeValidateData(), expected);
    }
}

} // namespace
