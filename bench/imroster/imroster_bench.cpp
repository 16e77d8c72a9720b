// The contact list at scale, each against a Python script doing the same
// exchange over raw sockets without parsing, in the same run:
//  - log in to a loopback Prosody and fetch a roster of 2,000 contacts in 20
//    groups (TJabberSession, TStandardAuth, TJabberRoster), 10 times;
//  - take the presences of 2,000 and of 8,000 contacts with two resources
//    each, flooded by the scripted XMPP server in one write, into the
//    presence database, the roster and the chat list; the cost per contact
//    at both sizes shows whether any of it grows faster than the list.
// The ratios are printed at the end.
#include "BenchSession.h"
#include "IMConstants.h"
#include "ProsodyServer.h"
#include "ScriptedXmppServer.h"
#include "TJabberPPDB.h"
#include "TJabberProfile.h"
#include "TJabberRoster.h"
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
#include <map>

namespace {

constexpr int kContacts = 2000;
constexpr int kGroups = 20;
constexpr int kFetches = 10;
const QString kUser = QStringLiteral("bench");
const QString kPassword = QStringLiteral("b3nch");
const QString kScript = QStringLiteral(ZARN_SOURCE_DIR "/bench/imroster/raw_roster.py");

ProsodyServer* g_prosody = nullptr;
ScriptedXmppServer* g_scripted = nullptr;
double g_fetchSeconds = 0;
double g_fetchAnchor = 0;
std::map<int, double> g_floodSeconds;  // by contact count
std::map<int, double> g_floodAnchor;

// A new session of the user on that port, logged in; nullptr on failure.
std::unique_ptr<TJabberSession> NewSession(const QTemporaryDir& dir, const QString& user, const QString& password,
                                           quint16 port, const QString& domain)
{
    auto session = std::make_unique<TJabberSession>(dir.filePath(QStringLiteral("ZarnIM.xml")));
    PrepareBenchSession(*session, user, password, port, domain);
    return LogIn(*session) ? std::move(session) : nullptr;
}

// Ends the session's connection and waits for it to close.
void LogOut(TJabberSession& session)
{
    session.Disconnect();
    WaitFor([&] { return !session.Active(); }, 10000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One session logs in `count` times, as the client does when it connects
// again; every logout clears its roster, so each fetch builds it anew.
bool FetchTimes(int count)
{
    QTemporaryDir dir;
    TJabberSession session(dir.filePath(QStringLiteral("ZarnIM.xml")));
    PrepareBenchSession(session, kUser, kPassword, g_prosody->C2SPort(), g_prosody->Domain());
    bool ended = false;
    session.RegisterCallback(IMConst::EvRosterEnd, [&](const QString&, TXMLTag*) { ended = true; });
    for (int i = 0; i < count; ++i) {
        ended = false;
        if (!LogIn(session))
            return false;
        session.Roster().Fetch();
        if (!WaitFor([&] { return ended; }, 30000) || session.Roster().Count() != kContacts + 1)
            return false;
        LogOut(session);
    }
    return true;
}

double RunScript(const QStringList& args)
{
    return RunAnchorScript(kScript, args);
}

void BM_SessionRosterFetch(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!FetchTimes(kFetches)) {
            state.SkipWithError("a login or fetch failed");
            return;
        }
        g_fetchSeconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(g_fetchSeconds);
    }
    state.counters["fetches_per_s"] = kFetches / g_fetchSeconds;
}

void BM_RawRosterFetch(benchmark::State& state)
{
    for (auto _ : state) {
        g_fetchAnchor = RunScript({QStringLiteral("roster"), QStringLiteral("127.0.0.1"), QString::number(g_prosody->C2SPort()),
                                   g_prosody->Domain(), kUser, kPassword, QString::number(kFetches)});
        if (g_fetchAnchor <= 0) {
            state.SkipWithError("the script failed");
            return;
        }
        state.SetIterationTime(g_fetchAnchor);
    }
}

void BM_SessionPresenceFlood(benchmark::State& state)
{
    const int contacts = int(state.range(0));
    const QString user = QStringLiteral("flood%1").arg(contacts);
    for (auto _ : state) {
        QTemporaryDir dir;
        auto session = NewSession(dir, user, ScriptedXmppServer::Password(), g_scripted->Port(), g_scripted->Domain());
        if (!session) {
            state.SkipWithError("login failed");
            return;
        }
        bool done = false;
        session->RegisterCallback(QStringLiteral("/packet/message[@from=\"done@localhost\"]"), [&](const QString&, TXMLTag*) { done = true; });
        QElapsedTimer timer;
        timer.start();
        session->SetPresence(QString(), QString(), 1);
        if (!WaitFor([&] { return done; }, 120000) || session->PPDB().Count() != contacts) {
            state.SkipWithError("the flood did not arrive");
            return;
        }
        g_floodSeconds[contacts] = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(g_floodSeconds[contacts]);
        LogOut(*session);
    }
    state.counters["us_per_contact"] = g_floodSeconds[contacts] * 1e6 / contacts;
}

void BM_RawPresenceFlood(benchmark::State& state)
{
    const int contacts = int(state.range(0));
    for (auto _ : state) {
        const double s = RunScript({QStringLiteral("flood"), QStringLiteral("127.0.0.1"), QString::number(g_scripted->Port()),
                                    g_scripted->Domain(), QStringLiteral("flood%1").arg(contacts)});
        if (s <= 0) {
            state.SkipWithError("the script failed");
            return;
        }
        g_floodAnchor[contacts] = s;
        state.SetIterationTime(s);
    }
    state.counters["us_per_contact"] = g_floodAnchor[contacts] * 1e6 / contacts;
}

BENCHMARK(BM_SessionRosterFetch)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRosterFetch)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionPresenceFlood)->Arg(2000)->Arg(8000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPresenceFlood)->Arg(2000)->Arg(8000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ProsodyServer prosody({{kUser, kPassword}});
    ScriptedXmppServer scripted;
    if (!prosody.Started() || !scripted.Started()) {
        std::fprintf(stderr, "a server did not start\n");
        return 1;
    }
    prosody.SeedContacts(kUser, kContacts, kGroups);
    g_prosody = &prosody;
    g_scripted = &scripted;
    benchmark::RunSpecifiedBenchmarks();
    if (g_fetchSeconds > 0 && g_fetchAnchor > 0)
        std::printf("\n%d logins with a %d-contact roster: session %.3f s, raw-socket script %.3f s, ratio %.2f\n", kFetches,
                    kContacts, g_fetchSeconds, g_fetchAnchor, g_fetchSeconds / g_fetchAnchor);
    for (const auto& [contacts, seconds] : g_floodSeconds)
        if (g_floodAnchor.count(contacts))
            std::printf("presences of %d contacts: session %.2f us/contact, raw script %.2f us/contact, ratio %.2f\n", contacts,
                        seconds * 1e6 / contacts, g_floodAnchor[contacts] * 1e6 / contacts, seconds / g_floodAnchor[contacts]);
    if (g_floodSeconds.count(2000) && g_floodSeconds.count(8000))
        std::printf("per-contact cost, 8000 against 2000: %.2f\n", (g_floodSeconds[8000] / 8000) / (g_floodSeconds[2000] / 2000));
    benchmark::Shutdown();
    return 0;
}
