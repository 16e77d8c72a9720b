// The bean codec against the same layers done by the standard tools, and
// sequential bean calls against curl posting the same envelope, in one run.
#include "BeanWireCodec.h"
#include "BenchSupport.h"
#include "ManualTiming.h"
#include "ServiceEndpoints.h"
#include "SoapClient.h"
#include "TZarnXMLBeanParser.h"
#include "TZarnXMLBeanServiceInvoker.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>

namespace {

// Runs two comparisons: encoding and decoding a bean in process against a shell pipeline, and a
// thousand service calls against as many curl posts. Each benchmark stores seconds in g_seconds
// under a name that main looks up again, so the names on both sides must agree. The codec pair
// shares beanText as input, and the call pair sends the same bean, each to a backend of its own.
const QByteArray kKey("37259146");
// Keys are "codec/" or "tools/" followed by the size in bytes, and "calls" and "curl".
std::map<std::string, double> g_seconds;

// Bean-like text: repetitive markup with varying values, as real beans are.
QByteArray beanText(qsizetype size)
{
    // The size is a lower bound: the loop stops once it is reached, and the closing tags come on
    // top. The fixed seed gives the codec and the tools identical text for the same size.
    QByteArray text("<?xml version=\"1.0\"?><root><head/><body><request><items><item name=\"data\">");
    QRandomGenerator random(42);
    while (text.size() < size)
        text += "<prop name=\"cell" + QByteArray::number(random.bounded(100000)) + "\">" +
                QByteArray::number(random.generateDouble() * 1e6, 'f', 2) + "</prop>";
    text += "</item></items></request></body></root>";
    return text;
}

double timeShell(const QString& script, const QString& input)
{
    // The time includes starting the shell and every program in the pipeline, which weighs most on
    // the 10 KiB input.
    const auto begin = std::chrono::steady_clock::now();
    QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script.arg(input)});
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_Codec(benchmark::State& state)
{
    const QByteArray xml = beanText(state.range(0));
    g_seconds["codec/" + std::to_string(state.range(0))] = TimeIterations(state, [&] {
        // The request's output is fed straight back as a reply, so the same two flags and the same
        // key must be given to both calls.
        const QByteArray wire = beanwire::EncodeRequest(xml, true, true, kKey);
        benchmark::DoNotOptimize(beanwire::DecodeReply(wire, true, true, kKey));
    });
}

// gzip -6 | base64 | openssl enc -des-ecb | base64, then the way back.
void BM_Tools(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString input = dir.path() + QStringLiteral("/in.xml");
    QFile file(input);
    file.open(QIODevice::WriteOnly);
    file.write(beanText(state.range(0)));
    // Closing flushes the buffered text to disk before the shell opens the file.
    file.close();
    // The second half undoes the first in reverse order. The option -w0 keeps base64 from breaking
    // lines. OpenSSL 3 keeps single DES in its legacy provider, and naming a provider explicitly
    // stops the default one from loading by itself, hence both.
    const QString script = QStringLiteral(
        "K=3337323539313436; gzip -6 -c %1 | base64 -w0 | openssl enc -des-ecb -K $K -provider legacy "
        "-provider default | base64 -w0 | base64 -d | openssl enc -d -des-ecb -K $K -provider legacy "
        "-provider default | base64 -d | gzip -dc > /dev/null");
    double total = 0;
    for (auto _ : state) {
        const double s = timeShell(script, input);
        state.SetIterationTime(s);
        total += s;
    }
    // The library chooses the iteration count here and may call the function several times while
    // settling on it; the last call's mean is the one that stays.
    g_seconds["tools/" + std::to_string(state.range(0))] = total / double(state.iterations());
}

// These arguments become 10240, 1048576 and 10485760 in the keys. The list in main has to change
// with them, or a size silently drops out of the printout.
BENCHMARK(BM_Codec)->Arg(10 << 10)->Arg(1 << 20)->Arg(10 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tools)->Arg(10 << 10)->Arg(1 << 20)->Arg(10 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Calls per iteration on both sides; the printed figures are for the whole batch, not for one
// call.
constexpr int kCalls = 1000;

void BM_BeanCalls(benchmark::State& state)
{
    BenchBackend backend;
    TZarnCommonXmlBean bean;
    bean.Service.Handler = QStringLiteral("test.service");
    bean.Service.Action = QStringLiteral("echo");
    bean.Request.SetParam(QStringLiteral("name"), QStringLiteral("value"));
    g_seconds["calls"] = TimeIterations(state, [&] {
        for (int i = 0; i < kCalls; ++i) {
            // A new invoker for every call, so nothing held by the object carries over to the next
            // one.
            TZarnXMLBeanServiceInvoker invoker;
            invoker.SetBaseURL(backend.url);
            if (!invoker.Call(bean))
                state.SkipWithError("call failed");
        }
    });
}

// curl posting the same envelope, each call a new connection as ours.
void BM_CurlCalls(benchmark::State& state)
{
    BenchBackend backend;
    TZarnCommonXmlBean bean;
    bean.Service.Handler = QStringLiteral("test.service");
    bean.Service.Action = QStringLiteral("echo");
    bean.Request.SetParam(QStringLiteral("name"), QStringLiteral("value"));
    SoapClient client(backend.url + QLatin1String(endpoints::kCoreServicePath),
                      QLatin1String(endpoints::kCoreServiceNamespace));
    // Encoded once, ahead of the timing, so the curl figure covers posting alone and not the
    // making of the envelope.
    const QByteArray wire = beanwire::EncodeRequest(TZarnXMLBeanParser::WriteBean(bean), true, true, kKey);
    QTemporaryDir dir;
    QFile body(dir.path() + QStringLiteral("/envelope.xml"));
    body.open(QIODevice::WriteOnly);
    body.write(client.Envelope(QStringLiteral("invoke"),
                               {SoapValue::String(QStringLiteral("xml"), QString::fromLatin1(wire)),
                                SoapValue::String(QStringLiteral("encryptType"), QStringLiteral("DES")),
                                SoapValue::String(QStringLiteral("compressType"), QStringLiteral("ZIP"))}));
    body.close();
    // The first arg call fills %1 with the count, and the second fills %2 and %3 with the body
    // file and the address. One shell runs the loop but starts a curl process for each post.
    const QString script = QStringLiteral("for i in $(seq %1); do curl -s -o /dev/null -H 'Content-Type: text/xml' "
                                          "-H 'SOAPAction: \"\"' --data-binary @%2 %3; done")
                               .arg(kCalls)
                               .arg(body.fileName(), client.Endpoint());
    g_seconds["curl"] = TimeIterations(state, [&] {
        QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    });
}

// One iteration is enough, as it already holds 1,000 calls.
BENCHMARK(BM_BeanCalls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CurlCalls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // A benchmark that did not run reads as 0 here, and its size is then left out.
    for (const char* size : {"10240", "1048576", "10485760"}) {
        const double ours = g_seconds[std::string("codec/") + size];
        const double tools = g_seconds[std::string("tools/") + size];
        if (ours > 0 && tools > 0)
            std::printf("codec %s bytes: ours / tools = %.3f (%.2f ms vs %.2f ms)\n", size, ours / tools, ours * 1e3,
                        tools * 1e3);
    }
    if (g_seconds["curl"] > 0)
        std::printf("%d calls: ours / curl = %.3f (%.0f ms vs %.0f ms)\n", kCalls, g_seconds["calls"] / g_seconds["curl"],
                    g_seconds["calls"] * 1e3, g_seconds["curl"] * 1e3);
    benchmark::Shutdown();
    return 0;
}
