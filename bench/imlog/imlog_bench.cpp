// The XML message log at scale: WriteXMLLog adds 100 entries to a contact's
// log of 10,000 and of 100,000 entries (it reads, numbers and rewrites the
// whole file), against the anchor of the same size: `xmllint --noout` on
// the file plus a copy of it. The ratios are printed at the end.
#include "BenchSession.h"
#include "IMConstants.h"
#include "TJabberMessage.h"
#include "TJabberProfile.h"
#include "TJabberSession.h"
#include "TMessageLog.h"
#include "TPrefController.h"
#include "TZarnGlobals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

constexpr int kAdded = 100;
const QString kPeer = QStringLiteral("bob@localhost");

QTemporaryDir* g_dir = nullptr;
TJabberSession* g_session = nullptr;
// 1,000 ready entries made once in main, before the benchmarks. MakeLog repeats them, so building
// messages is no part of any timing.
QStringList g_entries;
// Each iteration overwrites the value for its size, so the report shows the last iteration and not
// a mean.
std::map<int, double> g_write;   // seconds, by entries in the log
std::map<int, double> g_anchor;

// One chat message from alice to the peer; the number in the text makes the entries differ.
std::unique_ptr<TJabberMessage> Entry(int i)
{
    auto message = TJabberMessage::CreateMsg(kPeer + QStringLiteral("/r"), QString(),
                                             QStringLiteral("第 %1 条消息: the quick brown fox jumps over the lazy dog").arg(i),
                                             QStringLiteral("chat"));
    message->FromJID = QStringLiteral("alice@localhost/Zarn");
    message->Time = QDateTime::currentDateTime();
    return message;
}

// A log of `count` entries in ten conversations, written as WriteXMLLog writes it.
void MakeLog(int count)
{
    const QString file = XMLLogFile(*g_session, kPeer);
    // Starts from no file, so that entries left by an earlier benchmark do not add to the count.
    QFile::remove(file);
    // For 100,000 entries each conversation gets 10,000, so the 1,000 ready entries go round ten
    // times: i = 1000 takes entry 0 again. The count should be a multiple of 10, as the division
    // drops a remainder.
    const int perSession = count / 10;
    for (int s = 0; s < 10; ++s) {
        QStringList entries;
        for (int i = 0; i < perSession; ++i)
            entries << g_entries[i % g_entries.size()];
        WriteXMLLog(*g_session, kPeer, entries);
    }
}

void BM_WriteXMLLog(benchmark::State& state)
{
    const int count = int(state.range(0));
    MakeLog(count);
    const QStringList added = g_entries.mid(0, kAdded);
    // The log is not rebuilt between iterations and grows by 100 each time: with a count of 10,000
    // the second starts at 10,100 and the third at 10,200. The results stay filed under the
    // starting count.
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        WriteXMLLog(*g_session, kPeer, added);
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        g_write[count] = seconds;
    }
    state.counters["bytes"] = double(QFile(XMLLogFile(*g_session, kPeer)).size());
}

void BM_LintAndCopy(benchmark::State& state)
{
    const int count = int(state.range(0));
    // Builds the log afresh, so the tool reads exactly count entries and not those the write
    // benchmark added.
    MakeLog(count);
    const QString file = XMLLogFile(*g_session, kPeer);
    const QString copy = file + QStringLiteral(".copy");
    for (auto _ : state) {
        // QFile::copy does not overwrite an existing file, so the copy of the previous iteration
        // has to go first; this happens before the timer starts.
        QFile::remove(copy);
        QElapsedTimer timer;
        timer.start();
        // The time includes starting the xmllint process as well as its parsing, and then the
        // copy.
        QProcess lint;
        lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
        if (!lint.waitForFinished(120000) || lint.exitCode() != 0) {
            state.SkipWithError("xmllint failed");
            return;
        }
        QFile::copy(file, copy);
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        g_anchor[count] = seconds;
    }
}

// The arguments are the log sizes, and they become the keys of g_write and g_anchor. Both
// benchmarks need the same sizes for main to pair them.
BENCHMARK(BM_WriteXMLLog)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LintAndCopy)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    // Set before the session is created and any log is written; the root ends in a slash.
    TZarnGlobals::Instance().InstallRoot = dir.path() + u'/';
    TJabberSession session(dir.filePath(QStringLiteral("ZarnIM.xml")));
    PrepareLogSession(session, dir.path());
    g_session = &session;
    // Must come before the benchmarks: MakeLog takes an index modulo the size of g_entries, which
    // must not be 0.
    for (int i = 0; i < 1000; ++i)
        g_entries << AddMessageToLog(session, *Entry(i));
    benchmark::RunSpecifiedBenchmarks();
    // Prints only sizes that both benchmarks measured. Without the check, g_anchor[count] would
    // insert a 0 for a missing size and the ratio would be infinite.
    for (const auto& [count, seconds] : g_write)
        if (g_anchor.count(count))
            std::printf("adding %d entries to a log of %d: WriteXMLLog %.1f ms, xmllint --noout + copy %.1f ms, ratio %.2f\n", kAdded,
                        count, seconds * 1e3, g_anchor[count] * 1e3, seconds / g_anchor[count]);
    benchmark::Shutdown();
    g_session = nullptr;
    return 0;
}
