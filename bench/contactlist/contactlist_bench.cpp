// The contact list connecting to a settled roster: log in to a loopback
// Prosody whose 500 or 2,000 contacts in 20 groups are all present (the
// fixture's always-present contacts answer the server's probes), fetch the
// roster, send the first presence and wait until the contact list window
// shows every contact online; log out; 5 times. Against a Python script
// doing the same exchange over raw sockets without parsing, in the same
// run; the ratios and the time per contact are printed at the end: with
// nothing in the login growing faster than the list, the time per contact
// is the same at both sizes. Each case, on both sides, first connects once
// untimed (its own contact list for the client): what the process or the
// server does once (the first window, fonts, the account's first load)
// falls on no timed case.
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
#include <map>

namespace {

constexpr int kSizes[] = {500, 2000};
constexpr int kGroups = 20;
constexpr int kConnects = 5;
const QString kPassword = QStringLiteral("b3nch");
const QString kScript = QStringLiteral(ZARN_SOURCE_DIR "/bench/contactlist/raw_contactlist.py");

ProsodyServer* g_prosody = nullptr;
std::map<int, double> g_clientSeconds;  // by contact count
std::map<int, double> g_anchorSeconds;

// The account whose roster holds `contacts` contacts.
QString UserFor(int contacts)
{
    return QStringLiteral("bench%1").arg(contacts);
}

int OnlineContacts(const TRosterModel& model)
{
    int online = 0;
    for (int g = 0; g < kGroups; ++g)
        online += model.GroupCount(QStringLiteral("Group %1").arg(g), true);
    return online;
}

// One session and one contact list, connected `count` times as the client
// connects again; the login steps are the main window's.
bool ConnectTimes(int contacts, int count)
{
    QTemporaryDir dir;
    TJabberSession session(dir.filePath(QStringLiteral("ZarnIM.xml")));
    PrepareBenchSession(session, UserFor(contacts), kPassword, g_prosody->C2SPort(), g_prosody->Domain());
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
        const bool settled = WaitFor([&] { return failed || (!window.ConnectPanelVisible() && OnlineContacts(window.Model()) == contacts); },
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
    const int contacts = int(state.range(0));
    double& seconds = g_clientSeconds[contacts];
    if (!ConnectTimes(contacts, 1)) {
        state.SkipWithError("the warm-up connect did not settle");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!ConnectTimes(contacts, kConnects)) {
            state.SkipWithError("a connect did not settle");
            return;
        }
        seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
    }
    state.counters["connects_per_s"] = kConnects / seconds;
    state.counters["us_per_contact"] = seconds * 1e6 / (kConnects * contacts);
}

void BM_RawContactListConnect(benchmark::State& state)
{
    const int contacts = int(state.range(0));
    double& seconds = g_anchorSeconds[contacts];
    const auto arguments = [&](int connects) {
        return QStringList{QStringLiteral("127.0.0.1"), QString::number(g_prosody->C2SPort()), g_prosody->Domain(),
                           UserFor(contacts), kPassword, QString::number(contacts), QString::number(connects)};
    };
    QByteArray error;
    if (RunAnchorScript(kScript, arguments(1), &error) <= 0) {
        std::fprintf(stderr, "%s\n", error.constData());
        state.SkipWithError("the warm-up connect of the script failed");
        return;
    }
    for (auto _ : state)
        if (!RunAnchorIteration(state, kScript, arguments(kConnects), seconds))
            return;
    state.counters["connects_per_s"] = kConnects / seconds;
    state.counters["us_per_contact"] = seconds * 1e6 / (kConnects * contacts);
}

BENCHMARK(BM_ContactListConnect)->Arg(500)->Arg(2000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawContactListConnect)->Arg(500)->Arg(2000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::vector<ProsodyServer::User> users;
    for (const int size : kSizes)
        users.push_back({UserFor(size), kPassword});
    ProsodyServer prosody(users);
    if (!prosody.Started()) {
        std::fprintf(stderr, "Prosody did not start\n");
        return 1;
    }
    for (const int size : kSizes) {
        std::vector<ProsodyServer::Contact> contacts;
        for (int i = 0; i < size; ++i)
            contacts.push_back({QStringLiteral("c%1@present.%2").arg(i).arg(prosody.Domain()), QStringLiteral("Contact %1").arg(i),
                                {QStringLiteral("Group %1").arg(i % kGroups)}});
        prosody.SeedRoster(UserFor(size), contacts);
    }
    g_prosody = &prosody;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n");
    for (const auto& [contacts, client] : g_clientSeconds) {
        const double anchor = g_anchorSeconds.count(contacts) ? g_anchorSeconds[contacts] : 0;
        if (client > 0 && anchor > 0)
            std::printf("%d connects to %d present contacts (after one untimed warm-up connect each): contact list %.3f s "
                        "(%.1f us a contact), raw-socket script %.3f s, ratio %.2f (goal 1.3)\n",
                        kConnects, contacts, client, client * 1e6 / (kConnects * contacts), anchor, client / anchor);
    }
    benchmark::Shutdown();
    return 0;
}
