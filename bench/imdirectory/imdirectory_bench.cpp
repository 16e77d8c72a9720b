// The user search showing a large directory result: log in to a loopback
// Prosody, search the directory component for a keyword that answers with
// 5,000 data-form rows, wait until the window lists them, and sort them by
// a column; 5 searches. Against a Python script sending the same search over
// raw sockets and reading the reply without parsing, in the same run; the
// ratio is printed at the end.
#include "BenchSession.h"
#include "IMConstants.h"
#include "ProsodyServer.h"
#include "TFrmUserSearch.h"
#include "TJUDResultView.h"
#include "TJabberSession.h"
#include "TMivoWindows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int kRows = 5000;
constexpr int kSearches = 5;
const QString kUser = QStringLiteral("bench");
const QString kPassword = QStringLiteral("b3nch");
const QString kScript = QStringLiteral(ZARN_SOURCE_DIR "/bench/imdirectory/raw_directory.py");

ProsodyServer* g_prosody = nullptr;
double g_clientSeconds = 0;
double g_anchorSeconds = 0;

bool SearchTimes(int count, double& seconds)
{
    QTemporaryDir dir;
    TJabberSession session(dir.filePath(QStringLiteral("ZarnIM.xml")));
    PrepareBenchSession(session, kUser, kPassword, g_prosody->C2SPort(), g_prosody->Domain());
    MainSession = &session;
    bool ready = false;
    session.RegisterCallback(IMConst::SessionEvent, [&](const QString& event, TXMLTag*) { ready |= event == IMConst::EvAuthenticated; });
    if (!session.Connect() || !WaitFor([&] { return ready; }, 30000))
        return false;
    TFrmUserSearch window(QStringLiteral("user.") + g_prosody->Domain());
    window.show();
    window.EdtInput()->setText(QStringLiteral("many:%1").arg(kRows));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        window.Search();
        if (!WaitFor([&] { return window.State() == QStringLiteral("add"); }, 60000))
            return false;
        TJUDResultView* list = window.lstContacts();
        if (list->model()->rowCount() != kRows)
            return false;
        list->SortByColumn(1);
        // The rows are drawn as the window would show them.
        list->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    seconds = timer.nsecsElapsed() / 1e9;
    session.Disconnect();
    WaitFor([&] { return !session.Active(); }, 10000);
    MainSession = nullptr;
    return true;
}

void BM_UserSearchResult(benchmark::State& state)
{
    for (auto _ : state) {
        if (!SearchTimes(kSearches, g_clientSeconds)) {
            state.SkipWithError("a search did not finish");
            return;
        }
        state.SetIterationTime(g_clientSeconds);
    }
    state.counters["rows_per_s"] = kRows * kSearches / g_clientSeconds;
}

void BM_RawSearchResult(benchmark::State& state)
{
    for (auto _ : state)
        if (!RunAnchorIteration(state, kScript,
                                {QStringLiteral("127.0.0.1"), QString::number(g_prosody->C2SPort()), g_prosody->Domain(), kUser, kPassword,
                                 QString::number(kRows), QString::number(kSearches)},
                                g_anchorSeconds))
            return;
    state.counters["rows_per_s"] = kRows * kSearches / g_anchorSeconds;
}

BENCHMARK(BM_UserSearchResult)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSearchResult)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TMivoWindows::Install();
    ProsodyServer prosody({{kUser, kPassword}});
    if (!prosody.Started()) {
        std::fprintf(stderr, "Prosody did not start\n");
        return 1;
    }
    XmppComponent component(prosody);
    if (!component.Started()) {
        std::fprintf(stderr, "the directory component did not start\n");
        return 1;
    }
    g_prosody = &prosody;
    benchmark::RunSpecifiedBenchmarks();
    if (g_clientSeconds > 0 && g_anchorSeconds > 0)
        std::printf("\n%d searches of %d rows: user search %.3f s, raw-socket script %.3f s, ratio %.2f (goal 4)\n", kSearches, kRows,
                    g_clientSeconds, g_anchorSeconds, g_clientSeconds / g_anchorSeconds);
    benchmark::Shutdown();
    return 0;
}
