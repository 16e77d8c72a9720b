// Connect and log in 200 times against a loopback Prosody with TJabberSession
// and its login agent (stream header, jabber:iq:auth query, plain-password
// login, unavailable presence, close), against a Python script doing the
// same exchange over raw sockets without parsing, in the same run. The
// ratio is printed at the end.
#include "BenchSession.h"
#include "IMConstants.h"
#include "ProsodyServer.h"
#include "TJabberProfile.h"
#include "TJabberSession.h"
#include "TPrefController.h"
#include "TStandardAuth.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>

namespace {

// Times one TJabberSession logging in and out 200 times, then a Python script doing 200 logins
// against the same Prosody. main() starts the server and publishes it through g_prosody before the
// benchmarks run. Each benchmark leaves its total seconds in a global, which main() turns into the
// ratio. LoginTimes drives the session by flags that its event callback sets while WaitFor waits
// on them.
constexpr int kLogins = 200;
const QString kUser = QStringLiteral("bench");
const QString kPassword = QStringLiteral("b3nch");

ProsodyServer* g_prosody = nullptr;
double g_clientSeconds = 0;
double g_anchorSeconds = 0;
// Summed over all logins and never reset, so login_share relies on the single iteration registered
// below.
double g_loginPart = 0;  // of the session's time: connect to authenticated

// One session, logging in and out `count` times; false at the first failure.
bool LoginTimes(int count)
{
    // Declared before the session so that the directory holding its preferences file is removed
    // only after the session is destroyed.
    QTemporaryDir dir;
    TJabberSession session(dir.filePath(QStringLiteral("ZarnIM.xml")));
    PrepareBenchSession(session, kUser, kPassword, g_prosody->C2SPort(), g_prosody->Domain());
    bool authenticated = false;
    bool failed = false;
    bool disconnected = false;
    session.RegisterCallback(IMConst::SessionEvent, [&](const QString& event, TXMLTag*) {
        if (event == IMConst::EvAuthenticated)
            authenticated = true;
        else if (event == IMConst::EvAuthError || event == IMConst::EvNoAccount)
            failed = true;
        else if (event == IMConst::EvDisconnected)
            disconnected = true;
    });
    for (int i = 0; i < count; ++i) {
        // Cleared before Connect(): a flag left from the previous round would end the next wait at
        // once.
        authenticated = failed = disconnected = false;
        if (!session.Connect())
            return false;
        // Started after Connect() returns, so time spent inside that call counts in
        // g_clientSeconds but not in g_loginPart.
        QElapsedTimer timer;
        timer.start();
        // A refusal or a dropped connection also ends the wait, so a failure is seen without
        // waiting for the timeout.
        WaitFor([&] { return authenticated || failed || disconnected; }, 10000);
        if (!authenticated)
            return false;
        g_loginPart += timer.nsecsElapsed() / 1e9;
        session.Disconnect();
        if (!WaitFor([&] { return disconnected; }, 10000))
            return false;
        // main() never enters exec(), so objects released with deleteLater() could pile up over
        // the rounds; this deletes them now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void BM_SessionLogin(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // On failure g_clientSeconds keeps its 0 and main() prints no ratio.
        if (!LoginTimes(kLogins)) {
            state.SkipWithError("a login failed");
            return;
        }
        g_clientSeconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(g_clientSeconds);
    }
    // With 200 logins in 4 s this gives 50 per second.
    state.counters["logins_per_s"] = kLogins / g_clientSeconds;
    state.counters["login_share"] = g_loginPart / g_clientSeconds;
}

void BM_RawSocketScript(benchmark::State& state)
{
    for (auto _ : state) {
        QByteArray error;
        g_anchorSeconds = RunAnchorScript(QStringLiteral(ZARN_SOURCE_DIR "/bench/imlogin/raw_login.py"),
                                          {QStringLiteral("127.0.0.1"), QString::number(g_prosody->C2SPort()),
                                           g_prosody->Domain(), kUser, kPassword, QString::number(kLogins)},
                                          &error);
        // A result of zero or less means the script failed, and error then holds the text to
        // report.
        if (g_anchorSeconds <= 0) {
            state.SkipWithError(error.constData());
            return;
        }
        state.SetIterationTime(g_anchorSeconds);
    }
    state.counters["logins_per_s"] = kLogins / g_anchorSeconds;
}

BENCHMARK(BM_SessionLogin)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSocketScript)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ProsodyServer prosody({{kUser, kPassword}});
    if (!prosody.Started()) {
        std::fprintf(stderr, "Prosody did not start\n");
        return 1;
    }
    // The server is a local of main(), so the pointer is good only while the benchmarks run inside
    // this function.
    g_prosody = &prosody;
    benchmark::RunSpecifiedBenchmarks();
    // Both are positive only when both benchmarks ran and succeeded; a name filter that leaves one
    // out also suppresses the line.
    if (g_clientSeconds > 0 && g_anchorSeconds > 0)
        std::printf("\n%d logins: session %.3f s, raw-socket script %.3f s, ratio %.2f\n", kLogins, g_clientSeconds,
                    g_anchorSeconds, g_clientSeconds / g_anchorSeconds);
    benchmark::Shutdown();
    return 0;
}
