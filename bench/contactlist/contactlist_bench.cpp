// The contact list connecting to a settled roster: log in to a loopback
// Prosody whose 2,000 contacts in 20 groups are all present (the fixture's
// always-present contacts answer the server's probes), fetch the roster,
// send the first presence and wait until the contact list window shows
// every contact online; log out; 5 times. Against a Python script doing
// the same exchange over raw sockets without parsing, in the same run; the
// ratio is printed at the end.
#include "BenchSession.h"
#include "IMConstants.h"
#include "ProsodyServer.h"
#include "TJabberLastRoster.h"
#include "TJabberRoster.h"
#include "TJabberSession.h"
#include "TRosterModel.h"
#include "TfrmRosterWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int kContacts = 2000;
constexpr int kGroups = 20;
constexpr int kConnects = 5;
const QString kUser = QStringLiteral("bench");
const QString kPassword = QStringLiteral("b3nch");
const QString kScript = QStringLiteral(ZARN_SOURCE_DIR "/bench/contactlist/raw_contactlist.py");

ProsodyServer* g_prosody = nullptr;
double g_clientSeconds = 0;
double g_anchorSeconds = 0;

int OnlineContacts(const TRosterModel& model)
{
    int online = 0;
    for (int g = 0; g < kGroups; ++g)
        online += model.GroupCount(QStringLiteral("Group %1").arg(g), true);
    return online;
}

// One session and one contact list, connected `count` times as the client
// connects again; the login steps are the main window's.
bool ConnectTimes(int count)
{
    QTemporaryDir dir;
    TJabberSession session(dir.filePath(QStringLiteral("ZarnIM.xml")));
    PrepareBenchSession(session, kUser, kPassword, g_prosody->C2SPort(), g_prosody->Domain());
    TfrmRosterWindow window(session);
    window.resize(240, 600);
    window.show();
    bool failed = false;
    session.RegisterCallback(IMConst::SessionEvent, [&](const QString& event, TXMLTag*) {
        if (event == IMConst::EvAuthenticated) {
            session.Roster().Fetch();
            session.LastRoster().Fetch();
            session.SetPresence(QString(), QString(), 1);
        }
        failed |= event == IMConst::EvAuthError || event == IMConst::EvNoAccount;
    });
    for (int i = 0; i < count; ++i) {
        if (!session.Connect())
            return false;
        const bool settled = WaitFor([&] { return failed || (!window.ConnectPanelVisible() && OnlineContacts(window.Model()) == kContacts); },
                                     60000);
        if (!settled || failed) {
            std::fprintf(stderr, "not settled: %d online\n", OnlineContacts(window.Model()));
            return false;
        }
        session.Disconnect();
        if (!WaitFor([&] { return !session.Active(); }, 10000))
            return false;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void BM_ContactListConnect(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!ConnectTimes(kConnects)) {
            state.SkipWithError("a connect did not settle");
            return;
        }
        g_clientSeconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(g_clientSeconds);
    }
    state.counters["connects_per_s"] = kConnects / g_clientSeconds;
}

void BM_RawContactListConnect(benchmark::State& state)
{
    for (auto _ : state)
        if (!RunAnchorIteration(state, kScript,
                                {QStringLiteral("127.0.0.1"), QString::number(g_prosody->C2SPort()), g_prosody->Domain(), kUser, kPassword,
                                 QString::number(kContacts), QString::number(kConnects)},
                                g_anchorSeconds))
            return;
    state.counters["connects_per_s"] = kConnects / g_anchorSeconds;
}

BENCHMARK(BM_ContactListConnect)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawContactListConnect)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ProsodyServer prosody({{kUser, kPassword}});
    if (!prosody.Started()) {
        std::fprintf(stderr, "Prosody did not start\n");
        return 1;
    }
    std::vector<ProsodyServer::Contact> contacts;
    for (int i = 0; i < kContacts; ++i)
        contacts.push_back({QStringLiteral("c%1@present.%2").arg(i).arg(prosody.Domain()), QStringLiteral("Contact %1").arg(i),
                            {QStringLiteral("Group %1").arg(i % kGroups)}});
    prosody.SeedRoster(kUser, contacts);
    g_prosody = &prosody;
    benchmark::RunSpecifiedBenchmarks();
    if (g_clientSeconds > 0 && g_anchorSeconds > 0)
        std::printf("\n%d connects to %d present contacts: contact list %.3f s, raw-socket script %.3f s, ratio %.2f (goal 2)\n",
                    kConnects, kContacts, g_clientSeconds, g_anchorSeconds, g_clientSeconds / g_anchorSeconds);
    benchmark::Shutdown();
    return 0;
}
