// The contact list connecting to a settled roster: log in to a loopback
// Prosody whose 500 or 2,000 contacts in 20 groups are all present (the
// fixture's always-present contacts answer the server's probes), fetch the
// roster, send the first presence and wait until the contact list window
// shows every contact online; log out; 9 times. Against a Python script
// doing the same exchange over raw sockets without parsing: each client
// connect is followed by one of the script's, so both sides meet the same
// moments of the machine and of the server. The ratio of the sums and that
// of the medians (which a single pause of the server's collector does not
// move) are printed at the end, with the time per contact: with nothing in
// the login growing faster than the list, it is the same at both sizes.
// Both sides first connect once untimed: what the process or the server
// does once (the first window, fonts, the account's first load) falls on
// no timed connect.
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
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <numeric>
#include <vector>

namespace {

constexpr int kSizes[] = {500, 2000};
constexpr int kGroups = 20;
constexpr int kConnects = 9;
const QString kPassword = QStringLiteral("b3nch");
const QString kScript = QStringLiteral(ZARN_SOURCE_DIR "/bench/contactlist/raw_contactlist.py");

ProsodyServer* g_prosody = nullptr;

// What one size measured: the seconds of each connect, both sides.
struct Rounds
{
    std::vector<double> client;
    std::vector<double> anchor;
};
std::map<int, Rounds> g_rounds;  // by contact count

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

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Sum(const std::vector<double>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0);
}

// One session and one contact list that connect again and again, as the
// client does; the login steps are the main window's.
class ContactList
{
public:
    explicit ContactList(int contacts) : m_contacts(contacts), m_session(m_dir.filePath(QStringLiteral("ZarnIM.xml"))), m_window(m_session)
    {
        PrepareBenchSession(m_session, UserFor(contacts), kPassword, g_prosody->C2SPort(), g_prosody->Domain());
        m_window.resize(240, 600);
        m_window.show();
        m_session.RegisterCallback(IMConst::SessionEvent, [this](const QString& event, TXMLTag*) {
            if (event == IMConst::EvAuthenticated) {
                m_session.Roster().Fetch();
                m_session.LastRoster().Fetch();
                m_session.SetPresence(QString(), QString(), 1);
            }
            m_failed |= event == IMConst::EvAuthError || event == IMConst::EvNoAccount;
        });
    }

    // Connects until every contact shows online, then logs out: the seconds
    // it took, or -1.
    double Connect()
    {
        QElapsedTimer timer;
        timer.start();
        if (!m_session.Connect())
            return -1;
        const bool settled = WaitFor(
            [&] { return m_failed || (!m_window.ConnectPanelVisible() && OnlineContacts(m_window.Model()) == m_contacts); }, 60000);
        if (!settled || m_failed) {
            std::fprintf(stderr, "not settled: %d online\n", OnlineContacts(m_window.Model()));
            return -1;
        }
        m_session.Disconnect();
        if (!WaitFor([&] { return !m_session.Active(); }, 10000))
            return -1;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return timer.nsecsElapsed() / 1e9;
    }

private:
    int m_contacts;
    QTemporaryDir m_dir;
    TJabberSession m_session;
    TfrmRosterWindow m_window;
    bool m_failed = false;
};

// One connect of the raw-socket script: the seconds it took, or -1.
double AnchorConnect(int contacts)
{
    QByteArray error;
    const double seconds = RunAnchorScript(kScript,
                                           {QStringLiteral("127.0.0.1"), QString::number(g_prosody->C2SPort()), g_prosody->Domain(),
                                            UserFor(contacts), kPassword, QString::number(contacts), QStringLiteral("1")},
                                           &error);
    if (seconds <= 0)
        std::fprintf(stderr, "%s\n", error.constData());
    return seconds;
}

// The client's connects alternate with the script's, one each a round, so
// that what the machine and the server do meanwhile falls on both sides
// alike; the iteration's time is the client's.
void BM_ContactListConnect(benchmark::State& state)
{
    const int contacts = int(state.range(0));
    Rounds& rounds = g_rounds[contacts];
    ContactList list(contacts);
    if (list.Connect() < 0 || AnchorConnect(contacts) < 0) {
        state.SkipWithError("the warm-up connect did not settle");
        return;
    }
    for (auto _ : state) {
        rounds = {};
        for (int i = 0; i < kConnects; ++i) {
            const double client = list.Connect();
            const double anchor = client < 0 ? -1 : AnchorConnect(contacts);
            if (client < 0 || anchor < 0) {
                state.SkipWithError("a connect did not settle");
                return;
            }
            rounds.client.push_back(client);
            rounds.anchor.push_back(anchor);
        }
        state.SetIterationTime(Sum(rounds.client));
    }
    state.counters["connects_per_s"] = kConnects / Sum(rounds.client);
    state.counters["us_per_contact"] = Median(rounds.client) * 1e6 / contacts;
    state.counters["anchor_us_per_contact"] = Median(rounds.anchor) * 1e6 / contacts;
}

BENCHMARK(BM_ContactListConnect)->Arg(500)->Arg(2000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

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
    for (const auto& [contacts, rounds] : g_rounds) {
        if (rounds.client.size() != size_t(kConnects))
            continue;
        const double client = Sum(rounds.client);
        const double anchor = Sum(rounds.anchor);
        std::printf("%d connects to %d present contacts, alternating with the script's (after one untimed warm-up connect "
                    "each): contact list %.3f s (median %.1f us a contact), raw-socket script %.3f s (median %.1f us), "
                    "ratio %.2f, of the medians %.2f (goal 1.2)\n",
                    kConnects, contacts, client, Median(rounds.client) * 1e6 / contacts, anchor,
                    Median(rounds.anchor) * 1e6 / contacts, client / anchor, Median(rounds.client) / Median(rounds.anchor));
    }
    benchmark::Shutdown();
    return 0;
}
