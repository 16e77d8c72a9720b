// The room window at speed: 2,000 group-chat messages that a raw-socket
// occupant sends through a loopback Prosody, taken in and shown by the
// room window (TfrmRoom with its view, log queue and notifications),
// against a raw-socket Python occupant receiving the same 2,000 messages
// from Prosody in the same run. Each side is timed from the first message
// sent to the last one taken; the fastest run counts. The ratio is printed
// at the end.
#include "BenchSession.h"
#include "IMConstants.h"
#include "ProsodyServer.h"
#include "TExRichEdit.h"
#include "TJabberSession.h"
#include "TMivoWindows.h"
#include "TPrefController.h"
#include "TZarnGlobals.h"
#include "TfrmRoom.h"
#include "TXMLTag.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Times how long a room window takes to receive and show 2,000 messages, and how long a raw Python
// client takes for as many. In the window benchmark alice's session opens a fresh room, a Python
// process joins as bob, and a ready/go handshake over its pipes starts the clock. A final message
// "done" stops it. Both benchmarks keep their fastest run through Keep, and main() prints the
// ratio of the two.
constexpr int kMessages = 2000;
const QString kPassword = QStringLiteral("b3nch");
const QString kScript = QStringLiteral(ZARN_SOURCE_DIR "/bench/imroom/raw_room.py");

ProsodyServer* g_prosody = nullptr;
double g_window = 0;
double g_anchor = 0;
// Shared by both benchmarks so that no room name comes twice on the server: three runs each give
// window1 to window3, then anchor4 to anchor6.
int g_round = 0;

QString RoomJid(const QString& node)
{
    return node + QStringLiteral("@conference.") + g_prosody->Domain();
}

// Keeps the smaller time, with 0 meaning none yet: 0.9, 0.7 and 0.8 in turn leave 0.9, 0.7 and
// 0.7.
void Keep(double& best, double seconds)
{
    if (best <= 0 || seconds < best)
        best = seconds;
}

void BM_RoomWindow(benchmark::State& state)
{
    QTemporaryDir dir;
    TJabberSession session(dir.filePath(QStringLiteral("ZarnIM.xml")));
    PrepareBenchSession(session, QStringLiteral("alice"), kPassword, g_prosody->C2SPort(), g_prosody->Domain());
    // Sends the room's logs to the temporary directory, and is set before a window can write any.
    session.Prefs().SetString(QStringLiteral("log_path"), dir.filePath(QStringLiteral("Logs")));
    if (!LogIn(session)) {
        state.SkipWithError("login failed");
        return;
    }
    session.SetPresence(QString(), QString(), 0);
    // StartRoom is given no session, so the global is set before the first room opens.
    MainSession = &session;
    for (auto _ : state) {
        const QString room = RoomJid(QStringLiteral("window%1").arg(++g_round));
        TfrmRoom* window = StartRoom(room, QStringLiteral("alice"), QString());
        bool configured = false;
        QObject::connect(window, &TfrmRoom::Configured, [&] { configured = true; });
        // A newly created group-chat room can stay locked to others until its owner has configured
        // it, so bob is not started before this.
        if (!WaitFor([&] { return configured; }, 15000)) {
            state.SkipWithError("the room was not configured");
            break;
        }
        // Registered after the window's listeners: when it sees "done" the
        // window has taken every message before it.
        bool done = false;
        bool started = false;
        QElapsedTimer timer;
        const int listener = session.RegisterCallback(QStringLiteral("/packet/message"), [&](const QString&, TXMLTag* tag) {
            if (tag && tag->GetBasicText(QStringLiteral("body")) == u"done")
                done = true;
        });
        QProcess occupant;
        occupant.start(QStringLiteral("python3"), {kScript, QStringLiteral("occupant"), QStringLiteral("127.0.0.1"),
                                                   QString::number(g_prosody->C2SPort()), g_prosody->Domain(), QStringLiteral("bob"),
                                                   kPassword, room, QString::number(kMessages)});
        // The script reports "ready" and then waits for "go", so starting Python and getting ready
        // stay outside the measured time. The started flag makes sure that the clock is set and
        // "go" is sent only once.
        QObject::connect(&occupant, &QProcess::readyReadStandardOutput, [&] {
            if (!started && occupant.readAllStandardOutput().contains("ready")) {
                started = true;
                timer.start();
                occupant.write("go\n");
            }
        });
        const bool ok = WaitFor([&] { return done; }, 120000);
        // Read before waiting for the process to exit, so its shutdown is not counted. The timer
        // is still invalid if "ready" never came, and the time is then 0.
        const double seconds = timer.isValid() ? timer.nsecsElapsed() / 1e9 : 0;
        // The callback refers to locals of this iteration, so it must be gone before they are.
        session.UnRegisterCallback(listener);
        occupant.waitForFinished(30000);
        // Message numbers start at 0, so the last of 2,000 is 1999. Finding it in the view shows
        // that the text was displayed, not merely received, and it has to be read before the rooms
        // are closed.
        const bool shown = window->MsgList()->toPlainText().contains(QStringLiteral("第 %1 条").arg(kMessages - 1));
        CloseAllRooms();
        if (!ok || !shown) {
            std::fprintf(stderr, "%s\n", occupant.readAllStandardError().constData());
            state.SkipWithError("the messages did not arrive");
            // Leaves by break rather than return, so the session is still disconnected and
            // MainSession cleared after the loop.
            break;
        }
        state.SetIterationTime(seconds);
        Keep(g_window, seconds);
    }
    MainSession = nullptr;
    session.Disconnect();
    WaitFor([&] { return !session.Active(); }, 10000);
}

void BM_RawOccupant(benchmark::State& state)
{
    for (auto _ : state) {
        const QString room = RoomJid(QStringLiteral("anchor%1").arg(++g_round));
        // A local rather than g_anchor, so that Keep can compare this run with the best so far.
        double seconds = 0;
        if (!RunAnchorIteration(state, kScript,
                                {QStringLiteral("pair"), QStringLiteral("127.0.0.1"), QString::number(g_prosody->C2SPort()),
                                 g_prosody->Domain(), QStringLiteral("bob"), QStringLiteral("carol"), kPassword, room,
                                 QString::number(kMessages)},
                                seconds))
            return;
        Keep(g_anchor, seconds);
    }
}

BENCHMARK(BM_RoomWindow)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawOccupant)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir root;
    TZarnGlobals::Instance().InstallRoot = root.path() + u'/';
    // alice owns the window; bob and carol are the two accounts that the raw pair uses.
    ProsodyServer prosody({{QStringLiteral("alice"), kPassword}, {QStringLiteral("bob"), kPassword}, {QStringLiteral("carol"), kPassword}});
    if (!prosody.Started()) {
        std::fprintf(stderr, "Prosody did not start\n");
        return 1;
    }
    g_prosody = &prosody;
    TMivoWindows::Install();
    benchmark::RunSpecifiedBenchmarks();
    if (g_window > 0 && g_anchor > 0)
        std::printf("\n%d group-chat messages: room window %.3f s, raw-socket occupant %.3f s, ratio %.2f (goal below 5)\n", kMessages,
                    g_window, g_anchor, g_window / g_anchor);
    benchmark::Shutdown();
    return 0;
}
