// Receiving stanzas: parse + dispatch of a recorded stream fed in 8 KB
// chunks, against expat's own xmlwf on the same bytes in the same run; and
// one 1 MB stanza against 1,000 stanzas of 1 KB, which must cost about the
// same (no re-scanning of what has already arrived).
#include "ManualTiming.h"
#include "TBasicSignal.h"
#include "TPacketSignal.h"
#include "TSignalDispatcher.h"
#include "TXMLTagParser.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <expat.h>

namespace {

constexpr qsizetype kChunk = 8 * 1024;
// RecordedStanza is repeated until this many bytes are reached, so the real stream is slightly
// longer: the last stanza is kept whole, and StreamOf adds the header and the closing tag.
constexpr qsizetype kStreamBytes = 100 * 1000 * 1000;

const char kHeader[] = "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                       "xmlns:stream='http://etherx.jabber.org/streams' from='example.com' id='b1' version='1.0'>";

// A day of traffic as a server sends it: chats with events, presences,
// roster pushes and iq results, mixed ASCII and Chinese text.
QByteArray RecordedStanza(int i)
{
    const QByteArray n = QByteArray::number(i);
    switch (i % 5) {
    case 0:
    case 1:
        return "<message from='user" + n + "@example.com/Zarn' to='me@example.com' type='chat' id='m" + n +
               "'><body>你好，今天的申报表已经提交了吗？ Report " + n +
               " is ready &amp; waiting.</body><x xmlns='jabber:x:event'><composing/></x>"
               "<html xmlns='http://jabber.org/protocol/xhtml-im'><body xmlns='http://www.w3.org/1999/xhtml'>"
               "<p style='font-size:10pt'>你好</p></body></html></message>\n";
    case 2:
        return "<presence from='user" + n + "@example.com/Zarn' to='me@example.com'><show>away</show>"
               "<status>开会中 (meeting)</status><priority>5</priority>"
               "<x xmlns='jabber:x:delay' stamp='20240102T03:04:05'/></presence>\n";
    case 3:
        return "<iq type='set' id='push" + n + "'><query xmlns='jabber:iq:roster'><item jid='contact" + n +
               "@example.com' name='联系人 " + n + "' subscription='both'><group>同事</group></item></query></iq>\n";
    default:
        return "<iq type='result' from='example.com' to='me@example.com/Zarn' id='v" + n +
               "'><query xmlns='jabber:iq:version'><name>Server</name><version>1.0." + n +
               "</version><os>Linux</os></query></iq>\n";
    }
}

QByteArray StreamOf(const QByteArray& stanzas)
{
    // The closing tag makes the bytes one complete XML document, which xmlwf needs to find them
    // well formed.
    return kHeader + stanzas + "</stream:stream>";
}

// Built on the first call and then shared by the benchmarks that use the long stream. They call it
// before their timed part, so generating 100 MB is not measured.
const QByteArray& Recorded()
{
    static const QByteArray bytes = [] {
        QByteArray s;
        // The loop may overshoot the target by part of one stanza. The spare 4096 bytes cover
        // that, so the buffer is not reallocated while it grows.
        s.reserve(kStreamBytes + 4096);
        for (int i = 0; s.size() < kStreamBytes; ++i)
            s += RecordedStanza(i);
        return StreamOf(s);
    }();
    return bytes;
}

// The receiving side in small: Receive pushes bytes into the parser, takes out finished tags and
// hands each to the dispatcher, whose callbacks only count.
struct Receiver
{
    Receiver()
    {
        dispatcher.AddSignal(QStringLiteral("/packet"), std::make_unique<TPacketSignal>());
        dispatcher.AddSignal(QStringLiteral("/session"), std::make_unique<TBasicSignal>());
        dispatcher.AddSignal(QStringLiteral("/unhandled"), std::make_unique<TBasicSignal>());
        // The callbacks capture this, so a Receiver must stay at its address for as long as its
        // dispatcher can call them.
        auto count = [this](const QString&, TXMLTag*) { ++handled; };
        // The paths cover attribute tests, a nested element chosen by namespace and a trailing
        // wildcard. A recorded chat has both type='chat' and a composing event, so it fits more
        // than one of them.
        for (const char* path : {"/packet/message[@type=\"chat\"]", "/packet/message/*[@xmlns=\"jabber:x:event\"]/composing",
                                 "/packet/presence", "/packet/iq[@type=\"set\"]/query[@xmlns=\"jabber:iq:roster\"]",
                                 "/packet/message[@from=\"user7@example.com*\"]", "/unhandled"})
            dispatcher.RegisterCallback(QString::fromLatin1(path), count);
    }

    // Returns the number of stanzas received. The parser lives as long as the
    // receiver, as a connection's parser does.
    qint64 Receive(const QByteArray& bytes)
    {
        // Each call feeds a whole document with its own XML declaration, so the reused parser has
        // to begin a new stream first.
        parser.StartStream();
        qint64 stanzas = 0;
        for (qsizetype at = 0; at < bytes.size(); at += kChunk) {
            // The last chunk is usually shorter, and sliced must not reach past the end. Chunks
            // are cut without regard to content, so a stanza or a multi-byte character may be
            // split between two pushes.
            if (!parser.PushStream(QByteArrayView(bytes).sliced(at, std::min(kChunk, bytes.size() - at))))
                std::fprintf(stderr, "stream failed: %s\n", qPrintable(parser.ErrorText()));
            // One chunk can complete several stanzas or none, so the queue is drained until PopTag
            // returns null. The tag is freed at the end of each pass; the dispatcher gets only a
            // borrowed pointer.
            while (std::unique_ptr<TXMLTag> tag = parser.PopTag()) {
                dispatcher.DispatchSignal(QStringLiteral("/packet"), tag.get());
                ++stanzas;
            }
        }
        return stanzas;
    }

    TXMLTagParser parser;
    TSignalDispatcher dispatcher;
    qint64 handled = 0;
};

// Results in seconds, written by the benchmarks and read by main. Zero means the benchmark did not
// run, for example because of a filter or a missing xmlwf, and main then leaves out the ratio.
double g_client = 0, g_xmlwf = 0, g_expat = 0, g_big = 0, g_small = 0;

template <typename Run>
void Timed(benchmark::State& state, double* seconds, qsizetype bytes, Run run)
{
    *seconds = TimeIterations(state, [&] {
        run();
    });
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_ParseAndDispatch(benchmark::State& state)
{
    const QByteArray& bytes = Recorded();
    Receiver receiver;
    qint64 stanzas = 0;
    // The count is overwritten by each iteration, so the counter shows the stanzas of one pass,
    // not the sum.
    Timed(state, &g_client, bytes.size(), [&] { stanzas = receiver.Receive(bytes); });
    state.counters["stanzas"] = double(stanzas);
}

void BM_Xmlwf(benchmark::State& state)
{
    const QByteArray& bytes = Recorded();
    const QString xmlwf = QStandardPaths::findExecutable(QStringLiteral("xmlwf"));
    if (xmlwf.isEmpty()) {
        state.SkipWithError("xmlwf not found (package expat)");
        return;
    }
    QTemporaryFile file;
    file.open();
    file.write(bytes);
    // The child process opens the file by name. Without the flush, bytes still in Qt's buffer
    // would be missing and xmlwf would see a cut-off document.
    file.flush();
    // The time includes starting the process and reading the file, not only parsing.
    Timed(state, &g_xmlwf, bytes.size(), [&] {
        QProcess p;
        p.start(xmlwf, {file.fileName()});
        p.waitForFinished(-1);
        // xmlwf is silent on a well-formed document and prints errors to standard output, so any
        // output means a fault.
        if (!p.readAllStandardOutput().isEmpty())
            std::fprintf(stderr, "xmlwf reported a fault\n");
    });
}

void BM_ExpatInProcess(benchmark::State& state)
{
    const QByteArray& bytes = Recorded();
    Timed(state, &g_expat, bytes.size(), [&] {
        XML_Parser p = XML_ParserCreate("UTF-8");
        // With deferral on, expat may put off parsing an unfinished token until more data has
        // come. Turning it off makes it try on each chunk.
        XML_SetReparseDeferralEnabled(p, XML_FALSE);
        for (qsizetype at = 0; at < bytes.size(); at += kChunk)
            XML_Parse(p, bytes.constData() + at, int(std::min(kChunk, bytes.size() - at)), XML_FALSE);
        XML_ParserFree(p);
    });
}

void BM_OneMegabyteStanza(benchmark::State& state)
{
    // The phrase is 34 bytes in UTF-8 and 1000 * 1000 / 36 gives 27,777 repeats, so the body is
    // about 944 KB and spreads over more than a hundred chunks.
    static const QByteArray bytes =
        StreamOf("<message type='chat'><body>" + QByteArray("Lorem ipsum dolor sit amet 你好 ").repeated(1000 * 1000 / 36) +
                 "</body></message>");
    Receiver receiver;
    Timed(state, &g_big, bytes.size(), [&] { receiver.Receive(bytes); });
}

void BM_ThousandSmallStanzas(benchmark::State& state)
{
    // 1000 / 36 gives 27 repeats, or 918 bytes, and the tags add 44. A thousand such stanzas make
    // 962,000 bytes, close enough to the single large one for the times to be compared directly.
    static const QByteArray bytes = StreamOf(
        ("<message type='chat'><body>" + QByteArray("Lorem ipsum dolor sit amet 你好 ").repeated(1000 / 36) + "</body></message>")
            .repeated(1000));
    Receiver receiver;
    Timed(state, &g_small, bytes.size(), [&] { receiver.Receive(bytes); });
}

// With manual time the library reports the durations handed to it rather than its own clock, and
// the fixed counts replace its search for a suitable number of iterations.
BENCHMARK(BM_Xmlwf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExpatInProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParseAndDispatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OneMegabyteStanza)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_ThousandSmallStanzas)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_xmlwf > 0 && g_client > 0)
        std::printf("parse+dispatch / xmlwf on %.0f MB in 8 KB chunks: %.2f (%.0f ms vs %.0f ms; goal <= 3)\n",
                    Recorded().size() / 1e6, g_client / g_xmlwf, g_client * 1000, g_xmlwf * 1000);
    if (g_expat > 0 && g_client > 0)
        std::printf("parse+dispatch / expat in process without handlers: %.2f\n", g_client / g_expat);
    if (g_small > 0 && g_big > 0)
        std::printf("one 1 MB stanza / 1,000 x 1 KB stanzas: %.2f (%.2f ms vs %.2f ms)\n", g_big / g_small,
                    g_big * 1000, g_small * 1000);
    benchmark::Shutdown();
    return 0;
}
