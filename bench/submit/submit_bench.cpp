// A form submission (package built, bean written, encoded and posted, reply
// decoded) against curl posting the same request body to the same back-end
// fixture, in one run.
#include "Base64.h"
#include "BeanWireCodec.h"
#include "BenchSupport.h"
#include "GbkCodec.h"
#include "ManualTiming.h"
#include "ServiceEndpoints.h"
#include "SoapClient.h"
#include "TZFDGenerator.h"
#include "TZarnXMLBeanParser.h"
#include "TZarnXMLBeanServiceInvoker.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>

namespace {

std::map<std::string, double> g_seconds;

// Form-data XML of about `size` bytes: tagged cells with varying amounts.
QByteArray formXml(qsizetype size)
{
    QByteArray xml = gbk::Encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<taxML><nsrmc>演示企业</nsrmc>"));
    QRandomGenerator random(7);
    for (int row = 0; xml.size() < size; ++row)
        xml += "<mx><hc>" + QByteArray::number(row) + "</hc><je>" +
               QByteArray::number(random.generateDouble() * 1e7, 'f', 2) + "</je></mx>\r\n";
    return xml + "</taxML>\r\n";
}

// What the submission step sends for a form, with the package built now.
TZarnCommonXmlBean submitBean(const QByteArray& xml)
{
    TZFDGenerator codec(QStringLiteral("f1.zfd"), QByteArray::fromHex("3F70DE64A1945053"));
    TZarnCommonXmlBean bean;
    bean.Service.Handler = QStringLiteral("Zarn.FormSubmitDataService");
    bean.Service.Synchronize = true;
    bean.User.LoginName = QStringLiteral("demo");
    bean.User.Password = QStringLiteral("PW");
    const QString group = QStringLiteral("FormData");
    auto add = [&](const char* name, const QString& value) {
        bean.Request.AddItemProperty(group, QString::fromLatin1(name), value);
    };
    add("formGUID", QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    add("pID", QStringLiteral("110101000000001"));
    add("bizDateBegin", QStringLiteral("2009-01-01"));
    add("bizDateEnd", QStringLiteral("2009-12-31"));
    add("versionNumber", QStringLiteral("1.0"));
    add("buildNumber", QStringLiteral("1"));
    add("fileName", QStringLiteral("f1.zfd"));
    add("formType", QStringLiteral("1"));
    add("modifiedDate", QStringLiteral("2009-03-01"));
    add("fileContent", QString::fromLatin1(EncodeBase64(codec.Generate({}, xml))));
    add("pzzlDm", QStringLiteral("10101"));
    return bean;
}

int callsFor(qsizetype size)
{
    return size > (256 << 10) ? 10 : 100;
}

void BM_Submit(benchmark::State& state)
{
    BenchBackend backend;
    const QByteArray xml = formXml(state.range(0));
    const int calls = callsFor(state.range(0));
    g_seconds["ours/" + std::to_string(state.range(0))] = TimeIterations(state, [&] {
        for (int i = 0; i < calls; ++i) {
            TZarnXMLBeanServiceInvoker invoker;
            invoker.SetBaseURL(backend.url + QStringLiteral("/zarn"));
            if (!invoker.Call(submitBean(xml))) {
                state.SkipWithError("submission refused");
                return;
            }
        }
    });
}

// curl posting the envelope our client would send, a new connection per call
// (the fixture closes each). Without "Expect:" curl would wait for a
// 100-continue that the fixture never sends.
void BM_Curl(benchmark::State& state)
{
    BenchBackend backend;
    const QByteArray xml = formXml(state.range(0));
    const int calls = callsFor(state.range(0));
    SoapClient client(backend.url + QStringLiteral("/zarn") + QLatin1String(endpoints::kCoreServicePath),
                      QLatin1String(endpoints::kCoreServiceNamespace));
    const QByteArray wire = beanwire::EncodeRequest(TZarnXMLBeanParser::WriteBean(submitBean(xml)), true, true,
                                                    QByteArray("37259146"));
    QTemporaryDir dir;
    QFile body(dir.path() + QStringLiteral("/envelope.xml"));
    body.open(QIODevice::WriteOnly);
    body.write(client.Envelope(QStringLiteral("invoke"),
                               {SoapValue::String(QStringLiteral("xml"), QString::fromLatin1(wire)),
                                SoapValue::String(QStringLiteral("encryptType"), QStringLiteral("DES")),
                                SoapValue::String(QStringLiteral("compressType"), QStringLiteral("ZIP"))}));
    body.close();
    // One curl process posts to the endpoint `calls` times, so that its start-up
    // (about a tenth of a second on a loaded machine) does not hide the exchange.
    QString urls;
    for (int i = 0; i < calls; ++i)
        urls += QLatin1Char(' ') + client.Endpoint();
    const QString script = QStringLiteral("curl -s -H 'Content-Type: text/xml' -H 'SOAPAction: \"\"' -H 'Expect:' "
                                          "--data-binary @%1%2 > /dev/null")
                               .arg(body.fileName(), urls);
    g_seconds["curl/" + std::to_string(state.range(0))] = TimeIterations(state, [&] {
        QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    });
}

BENCHMARK(BM_Submit)->Arg(20 << 10)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Curl)->Arg(20 << 10)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const int size : {20 << 10, 1 << 20}) {
        const double ours = g_seconds["ours/" + std::to_string(size)];
        const double curl = g_seconds["curl/" + std::to_string(size)];
        if (ours > 0 && curl > 0)
            std::printf("%d submissions of %d-byte form XML: ours / curl = %.3f (%.0f ms vs %.0f ms)\n",
                        callsFor(size), size, ours / curl, ours * 1e3, curl * 1e3);
    }
    benchmark::Shutdown();
    return 0;
}
