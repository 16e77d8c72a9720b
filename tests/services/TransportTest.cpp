// Bean calls and SOAP calls against the back-end fixture on 127.0.0.1.
#include "ProxyFixtures.h"
#include "ServerProcess.h"
#include "ShellFixture.h"
#include "SoapClient.h"
#include "TCustomServiceThread.h"
#include "TZarnCommonThreadExecutor.h"
#include "TZarnProxy.h"
#include "TZarnServiceProxy.h"
#include "TZarnXMLBeanParser.h"
#include "TZarnXMLBeanServiceInvoker.h"

#include <QSignalSpy>
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// The password goes into the bean exactly as given. Nothing is hashed here, so a test passes the
// very text it wants to see in User.Password.
TZarnCommonXmlBean loginBean(const QString& password)
{
    TZarnCommonXmlBean bean;
    bean.Service.Handler = QStringLiteral("zarn.securityService");
    bean.Service.Action = QStringLiteral("loginCheck");
    bean.User.LoginName = QStringLiteral("demo");
    bean.User.Password = password;
    bean.User.LoginType = QStringLiteral("0");
    return bean;
}

// The action picks what the fixture does, while the same two parameters travel with every request.
// The "error" action answers with the message text, which is how EachFailureEndsInItsStatus can
// expect it back as the status message.
TZarnCommonXmlBean testBean(const QString& action)
{
    TZarnCommonXmlBean bean;
    bean.Service.Handler = QStringLiteral("test.service");
    bean.Service.Action = action;
    bean.Request.SetParam(QStringLiteral("message"), QStringLiteral("后端拒绝了请求"));
    bean.Request.SetParam(QStringLiteral("seconds"), QStringLiteral("3"));
    return bean;
}

// GoogleTest builds a new fixture object for each test, so each test starts with its own server
// and an empty capture. CapturedBean(1) therefore means the bean of that test's own call.
class TransportTest : public ::testing::Test {
protected:
    BackendServer backend;
};

} // namespace

TEST_F(TransportTest, LoginCheckReachesTheBackEndByteForByte)
{
    TZarnXMLBeanServiceInvoker invoker;
    invoker.SetBaseURL(backend.BaseUrl());
    // Kept in a variable because the same bean is serialized again below to compare it with what
    // the server received.
    const TZarnCommonXmlBean request = loginBean(QStringLiteral("FE01CE2A7FBAC8FAFAED7C982A04E229"));
    EXPECT_TRUE(invoker.Call(request));
    EXPECT_EQ(invoker.Status, bcsSuccess);
    // ASSERT rather than EXPECT, since the next line dereferences the bean and a null pointer
    // would crash the whole test program.
    ASSERT_NE(invoker.GetResponseBean(), nullptr);
    EXPECT_EQ(invoker.GetResponseBean()->GetResponseItem(QStringLiteral("ZarnUser"), QStringLiteral("userName"))->Text,
              QStringLiteral("demo"));
    // The bean the fixture captured must equal the output of WriteBean for the same request, so a
    // change anywhere on the way, in encoding, line ends or element order, shows up here.
    EXPECT_EQ(backend.CapturedBean(1), TZarnXMLBeanParser::WriteBean(request));
    EXPECT_EQ(invoker.GetStatusMessage(), QString());

    // Taking the reply moves it out of the invoker: GetResponseBean returns null from then on,
    // while the bean stays usable through the local variable.
    auto reply = invoker.TakeResponseBean();
    EXPECT_EQ(invoker.GetResponseBean(), nullptr);
    EXPECT_EQ(reply->Service.ReplyCode, QStringLiteral("0"));
}

TEST_F(TransportTest, EachFailureEndsInItsStatus)
{
    // Each row gives the fixture's action, the status expected and the message the user would
    // read. Decoding failures and unknown errors share one text, so the status is what tells
    // "garbage" from "soap-fault". The success rows expect an empty message, and "no-such-action"
    // expects the text that the back end itself supplies.
    struct Case {
        const char* action;
        int status;
        const char* message;
    } cases[] = {
        {"error", bcsServiceError, "后端拒绝了请求"},
        {"inner-linebreak", bcsDecodingFailure, "系统出现未知错误，请重试"},
        {"garbage", bcsDecodingFailure, "系统出现未知错误，请重试"},
        {"wrong-key", bcsDecodingFailure, "系统出现未知错误，请重试"},
        {"empty", bcsDecodingFailure, "系统出现未知错误，请重试"},
        {"soap-fault", bcsUnknownError, "系统出现未知错误，请重试"},
        {"not-soap", bcsUnknownError, "系统出现未知错误，请重试"},
        {"zero-padded", bcsSuccess, ""},
        {"split-lines", bcsSuccess, ""},
        {"no-such-action", bcsServiceError, "未知服务"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // A new invoker for each row, so that a status or reply left by one case can't make the
        // next one pass.
        TZarnXMLBeanServiceInvoker invoker;
        invoker.SetBaseURL(backend.BaseUrl());
        invoker.Call(testBean(QString::fromLatin1(c.action)));
        EXPECT_EQ(invoker.Status, c.status);
        // The expected texts are Chinese and need fromUtf8. The action names above are plain
        // ASCII, for which fromLatin1 is enough.
        EXPECT_EQ(invoker.GetStatusMessage(), QString::fromUtf8(c.message));
    }
}

TEST_F(TransportTest, ServiceErrorWithoutMessageGivesTheStatusText)
{
    TZarnXMLBeanServiceInvoker invoker;
    invoker.SetBaseURL(backend.BaseUrl());
    TZarnCommonXmlBean bean = testBean(QStringLiteral("error"));
    // Two blanks replace the message that testBean set. A message of nothing but white space has
    // to count as missing, or the user would be shown an empty error.
    bean.Request.SetParam(QStringLiteral("message"), QStringLiteral("  "));
    invoker.Call(bean);
    EXPECT_EQ(invoker.Status, bcsServiceError);
    EXPECT_EQ(invoker.GetStatusMessage(), QStringLiteral("调用服务返回错误"));
    ASSERT_NE(invoker.GetResponseBean(), nullptr);
    // The static ReplyErrorMessage works from the reply bean alone and adds its reply code, here
    // 9, to the text that GetStatusMessage gives without a code.
    EXPECT_EQ(TZarnXMLBeanServiceInvoker::ReplyErrorMessage(*invoker.GetResponseBean()),
              QStringLiteral("调用服务返回错误（错误代码：9）"));
}

TEST_F(TransportTest, ClosedPortAndTimeOutAreNetworkFailures)
{
    TZarnXMLBeanServiceInvoker closed;
    // The port comes from FreeLoopbackPort and no server is started on it, so the connection
    // itself fails and no reply is involved.
    closed.SetBaseURL(QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort()));
    EXPECT_FALSE(closed.Call(loginBean(QStringLiteral("x"))));
    EXPECT_EQ(closed.Status, bcsNetworkFailure);
    EXPECT_EQ(closed.GetStatusMessage(), QStringLiteral("网络连接失败，请检查网络设置或稍候再试"));

    TZarnXMLBeanServiceInvoker slow;
    slow.SetBaseURL(backend.BaseUrl());
    // Half a second has to be shorter than the time the "slow" action takes. Running out of time
    // ends in the same status as the refused connection above, so callers can't tell the two apart
    // by Status.
    slow.TimeoutMs = 500;
    slow.Call(testBean(QStringLiteral("slow")));
    EXPECT_EQ(slow.Status, bcsNetworkFailure);
}

TEST_F(TransportTest, UnencodedBeansTravelThroughThePlainInvoke)
{
    TZarnXMLBeanServiceInvoker invoker;
    invoker.SetBaseURL(backend.BaseUrl());
    // Both types have to be empty for the bean to travel as plain XML. They are set before Call,
    // which chooses the way of sending from them.
    invoker.CompressType.clear();
    invoker.EncryptType.clear();
    TZarnCommonXmlBean bean = testBean(QStringLiteral("echo"));
    bean.Request.SetParam(QStringLiteral("name"), QStringLiteral("中文"));
    EXPECT_TRUE(invoker.Call(bean));
    EXPECT_EQ(invoker.GetResponseBean()->Response.GetParam(QStringLiteral("name")), QStringLiteral("中文"));
    // Compared with the serialized bean once more, so the Chinese parameter is checked on the way
    // out as well as in the echoed reply.
    EXPECT_EQ(backend.CapturedBean(1), TZarnXMLBeanParser::WriteBean(bean));
}

// A reply that declares UTF-8 is read as UTF-8, encoded or plain.
TEST_F(TransportTest, AUtf8ReplyIsReadAsUtf8)
{
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain" : "encoded");
        TZarnXMLBeanServiceInvoker invoker;
        invoker.SetBaseURL(backend.BaseUrl());
        if (plain) {
            invoker.CompressType.clear();
            invoker.EncryptType.clear();
        }
        TZarnCommonXmlBean bean = testBean(QStringLiteral("echo-utf8"));
        bean.Request.SetParam(QStringLiteral("name"), QStringLiteral("深圳示例贸易有限公司"));
        EXPECT_TRUE(invoker.Call(bean));
        ASSERT_NE(invoker.GetResponseBean(), nullptr);
        EXPECT_EQ(invoker.GetResponseBean()->Response.GetParam(QStringLiteral("name")),
                  QStringLiteral("深圳示例贸易有限公司"));
        // Makes sure that the reply really declared UTF-8. Without this line the test would also
        // pass on a reply in another encoding that happened to be read correctly.
        EXPECT_TRUE(invoker.GetResponseText().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    }
}

TEST_F(TransportTest, AnotherTransportKeyIsHonoured)
{
    // A second server with an 11-character key. The invoker below is given 8 characters,
    // "12345678", and the two still understand each other because they agree in those first 8.
    BackendServer other(QStringLiteral("12345678abc"));
    TZarnXMLBeanServiceInvoker invoker;
    invoker.SetBaseURL(other.BaseUrl());
    invoker.EncryptKey = "12345678";  // only the first 8 bytes count
    EXPECT_TRUE(invoker.Call(testBean(QStringLiteral("echo"))));
    // The same invoker gets a key that differs within the first 8 bytes. The call has to fail,
    // which also shows that a key changed between two calls takes effect and isn't kept from the
    // first one.
    invoker.EncryptKey = "87654321";
    EXPECT_FALSE(invoker.Call(testBean(QStringLiteral("echo"))));
}

TEST_F(TransportTest, AsynchronousCallReportsThroughTheDoneEvent)
{
    TZarnXMLBeanServiceInvoker invoker;
    invoker.SetBaseURL(backend.BaseUrl());
    // The spy is connected before the call starts, so that a fast reply can't slip past it.
    QSignalSpy done(&invoker, &TZarnXMLBeanServiceInvoker::OnDone);
    // With true as the second argument the call runs in the background. Its return value says
    // nothing final here, so the test waits for OnDone before it reads Status.
    invoker.Call(testBean(QStringLiteral("echo")), true);
    ASSERT_TRUE(done.wait(15000));
    EXPECT_EQ(invoker.Status, bcsSuccess);

    // Behind the (windowless) progress wait, Call returns with the final status.
    invoker.ShowProgress = true;
    // ShowProgress makes the asynchronous Call wait for its own end. The count below is read
    // without another wait: one signal from the first call and one from this, which must have
    // arrived before Call returned.
    EXPECT_TRUE(invoker.Call(testBean(QStringLiteral("echo")), true));
    EXPECT_EQ(done.count(), 2);
}

TEST(Executor, DoneArrivesAlsoWhenTheWorkerFails)
{
    TZarnCommonThreadExecutor executor;
    executor.ShowProgress = false;
    // The exception must not escape from the worker's thread. The executor has to catch it, keep
    // its text for WorkerError and still emit done, or whoever waits for the end would wait
    // forever.
    executor.WorkerMethod = [](QObject*) { throw std::runtime_error("worker failed"); };
    QSignalSpy done(&executor, &TZarnCommonThreadExecutor::done);
    executor.Execute();
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(executor.WorkerError(), QStringLiteral("worker failed"));

    // A worker that ends before the wait begins still ends it.
    executor.ShowProgress = true;
    executor.WorkerMethod = [](QObject*) {};
    executor.Execute();
    // Read straight after Execute with no wait between, so done must have been emitted by the time
    // Execute returned.
    EXPECT_EQ(done.count(), 2);
    // A new run clears the error of the one before. If "worker failed" stayed, a good run would
    // look like a failed one.
    EXPECT_EQ(executor.WorkerError(), QString());
}

using CustomServiceTest = ShellFixture;

TEST_F(CustomServiceTest, CallServiceThroughAnAuthenticatingProxyAndRebuildOnChange)
{
    BackendServer backend;
    ConnectProxy proxy({}, QStringLiteral("alice"), QStringLiteral("s3cret"));
    setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLDATA"), backend.BaseUrl(), QString());
    setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLTAX"), backend.BaseUrl() + QStringLiteral("/tax"), QString());
    setRow(0, QStringLiteral("PROXY.PROXYTYPE"), QStringLiteral("4"), QString());
    setRow(0, QStringLiteral("PROXY.HOST"), QStringLiteral("127.0.0.1"), QString());
    setRow(0, QStringLiteral("PROXY.PORT"), QString::number(proxy.Port()), QString());
    setRow(0, QStringLiteral("PROXY.USERNAME"), QStringLiteral("alice"), QString());
    setRow(0, QStringLiteral("PROXY.PASSWORD"), QStringLiteral("s3cret"), QString());
    // The order matters: rows are written to the database first, Load brings them into the
    // configuration, and LoadSettings then copies them from there into the proxy singleton.
    config->Load();
    // The singleton outlives a single test, so the flag is set by hand. It makes the first client
    // send the priming GET that is counted below.
    TZarnProxy::Instance().FirstUse = true;
    TZarnProxy::Instance().LoadSettings(*config);
    ASSERT_TRUE(TZarnProxy::Instance().Enabled);

    Principal principal;
    principal.loginName = QStringLiteral("demo");
    CustomEntity param;
    param.content = QByteArray("数据");
    TZarnServiceProxy& service = TZarnServiceProxy::Instance();
    const CustomEntity reply = service.CallService(*config, principal, QStringLiteral("sid-1"), param);
    EXPECT_EQ(reply.errCode, QStringLiteral("0"));
    EXPECT_EQ(reply.GetPropValue(QStringLiteral("served")), QStringLiteral("yes"));
    // The fixture echoes service ID, login name and content joined by bars, so one comparison
    // covers three inputs.
    EXPECT_EQ(reply.content, QByteArray("sid-1|demo|数据"));
    // The first client through the proxy primed it with one GET to the tax service.
    EXPECT_EQ(backend.CapturedGets(), 1);
    // The server sits on the loopback address and could be reached directly as well. The entry's
    // path in the proxy's log is the proof that the call took the way through the proxy.
    const QByteArray log = proxy.Log();
    EXPECT_TRUE(log.contains("/services/ZarnCustomServiceEntry")) << log.toStdString();

    // The address is kept for comparison only. While the configuration is unchanged the same
    // client must come back; after the URL changes below, the pointer isn't used again.
    SoapClient* first = &service.GetCustomService(*config);
    EXPECT_EQ(&service.GetCustomService(*config), first);
    BackendServer moved;
    config->Set(ConfigKey::DataServiceURL, moved.BaseUrl());
    EXPECT_EQ(service.GetCustomService(*config).Endpoint(), moved.BaseUrl() + QStringLiteral("/services/ZarnCustomServiceEntry"));
    EXPECT_EQ(service.CallService(*config, principal, QStringLiteral("sid-2"), param).content, QByteArray("sid-2|demo|数据"));
    // The tax URL still points at the first server, so a second priming GET would be counted
    // there. The rebuilt client must not send one.
    EXPECT_EQ(backend.CapturedGets(), 1);

    // Wrong proxy credentials: the proxy refuses, the call fails as transport.
    TZarnProxy::Instance().Password = QStringLiteral("wrong");
    // With the flag off, creating the client sends no GET, so the refusal of the wrong password
    // comes up in Call, where it is expected.
    TZarnProxy::Instance().FirstUse = false;
    auto client = GetZarnCustomServiceEntry(*config);
    EXPECT_THROW(client->Call(QStringLiteral("callService"), {}), SoapTransportError);
    // Puts the singleton back to its defaults, or tests run later in this process would go through
    // a proxy that is gone.
    TZarnProxy::Instance() = TZarnProxy();
}

TEST_F(CustomServiceTest, CustomServiceThreadCarriesResultOrError)
{
    BackendServer backend;
    config->Set(ConfigKey::DataServiceURL, backend.BaseUrl());
    TZarnProxy::Instance() = TZarnProxy();
    TCustomServiceThread thread(*config);
    thread.SetServiceID(QStringLiteral("sid"));
    thread.start();
    // Result and Error are read after the thread has ended, so they need no lock here.
    thread.wait(15000);
    ASSERT_TRUE(thread.Result().has_value()) << thread.Error().toStdString();
    // No principal and no content were set, so both places after the service ID stay empty:
    // "sid||".
    EXPECT_EQ(thread.Result()->content, QByteArray("sid||"));

    config->Set(ConfigKey::DataServiceURL, QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort()));
    TCustomServiceThread failing(*config);
    failing.start();
    failing.wait(15000);
    // Exactly one side is filled: a result when the call worked, as above, or an error text when
    // it failed.
    EXPECT_FALSE(failing.Result().has_value());
    EXPECT_FALSE(failing.Error().isEmpty());
}

TEST_F(CustomServiceTest, PingEchoesTheText)
{
    BackendServer backend;
    TZarnProxy::Instance() = TZarnProxy();
    EXPECT_TRUE(TZarnUpdateServiceProxy::TestConnection(*config) == false);  // no support service configured
    setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLSUPPORT"), backend.BaseUrl(), QString());
    // The row written above counts only after Load; until then the configuration still has no
    // support service.
    config->Load();
    EXPECT_TRUE(TZarnUpdateServiceProxy::TestConnection(*config));
}
