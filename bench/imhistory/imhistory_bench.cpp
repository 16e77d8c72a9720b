// The message histories at scale: a contact's XML log of 10,000 messages
// shown by the history window (transformed with its style sheet, loaded into
// the page view and laid out) against `xsltproc` on the same log and style
// sheet; and the same log loaded and paged by the contact message manager
// against `xmllint --stream`. The ratios are printed at the end (goals: below
// 2 and below 3).
#include "BrowserClasses.h"
#include "BenchSession.h"
#include "IMConstants.h"
#include "LogTransform.h"
#include "ManualTiming.h"
#include "TFrmUserMsgHistory.h"
#include "TJabberMessage.h"
#include "TJabberProfile.h"
#include "TJabberSession.h"
#include "TMessageLog.h"
#include "TMsgPageView.h"
#include "TPrefController.h"
#include "TZarnGlobals.h"
#include "TfmMsgHistory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Split evenly over ten conversations, so it should stay a multiple of 10. The report in main
// spells the number out in its text and has to change with it.
constexpr int kMessages = 10000;
const QString kPeer = QStringLiteral("bob@localhost");

TJabberSession* g_session = nullptr;
QString g_log;
// The measured times are in seconds, and main multiplies them by 1e3 for its report. A value stays
// 0 when its benchmark is filtered out.
double g_window = 0;
double g_transform = 0;
double g_xsltproc = 0;
double g_manager = 0;
double g_xmllint = 0;

// Runs an external tool to its end, at most two minutes, and tells whether it finished with exit
// code 0. Its output goes to the null device, so neither a terminal nor a pipe adds to the time; a
// tool that cannot be started also gives false.
bool RunTool(const QString& program, const QStringList& args)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, args);
    return process.waitForFinished(120000) && process.exitCode() == 0;
}

void BM_HistoryWindow(benchmark::State& state)
{
    // As ShowMsgHistory does: a new window each time.
    qint64 htmlBytes = 0;
    g_window = TimeIterations(state, [&] {
        TfmMsgHistory form(*g_session);
        form.show();
        // Shown: the page has loaded and been laid out, which makes it taller
        // than the view (its height counts every row).
        QEventLoop loop;
        bool loaded = false;
        bool done = false;
        QWebEnginePage* page = form.HisBrowser()->page();
        // Called from both signals, since the end of loading and the growth of the contents may
        // come in either order; whichever completes the condition ends the wait. done keeps later
        // size changes from quitting again.
        const auto check = [&] {
            if (!done && loaded && page->contentsSize().height() > form.HisBrowser()->height()) {
                done = true;
                loop.quit();
            }
        };
        QObject::connect(&form, &TfmMsgHistory::pageLoaded, &loop, [&](bool ok) {
            // Counts only a successful load of the form's own local page; the finish of another
            // load, such as a blank page, leaves loaded false.
            loaded = ok && form.PageUrl().isLocalFile() && form.HisBrowser()->url() == form.PageUrl();
            check();
        });
        // Both signals are connected before SetJid starts the work, so an early one is not missed.
        // The loop is the context object, which ends the connections when it is destroyed, before
        // the form.
        QObject::connect(page, &QWebEnginePage::contentsSizeChanged, &loop, check);
        form.SetJid(kPeer);
        // quit has no effect on a loop that is not running yet. If the page was already complete
        // when SetJid returned, exec would wait for a signal that may not come again.
        if (!done)
            loop.exec();
        htmlBytes = form.PageHtml().size();
    });
    state.counters["html_bytes"] = double(htmlBytes);
}

void BM_TransformOnly(benchmark::State& state)
{
    // The transformation without window, loading or layout, to show its share of the window's
    // time. DoNotOptimize keeps the unused result from being optimized away.
    g_transform = TimeIterations(state, [&] { benchmark::DoNotOptimize(TransformLog(g_log)); });
}

void BM_Xsltproc(benchmark::State& state)
{
    g_xsltproc = TimeIterations(state, [&] {
        // Only the log is named: xsltproc then takes the style sheet from the log's own
        // xml-stylesheet instruction. The --nonet option keeps it from fetching anything over the
        // network.
        if (!RunTool(QStringLiteral("xsltproc"), {QStringLiteral("--nonet"), g_log}))
            state.SkipWithError("xsltproc failed");
    });
}

void BM_ContactManager(benchmark::State& state)
{
    // The host is declared before the form, so the form is destroyed first and leaves its parent;
    // in the other order the host would delete a child that lives on the stack.
    QWidget host;
    TFrmUserMsgHistory form(*g_session, kPeer, &host);
    // The form is built once, outside the timing; each iteration measures a Reload alone.
    g_manager = TimeIterations(state, [&] { form.Reload(); });
    state.counters["pages"] = form.PageView()->Pager().PageCount();
}

void BM_XmllintStream(benchmark::State& state)
{
    g_xmllint = TimeIterations(state, [&] {
        if (!RunTool(QStringLiteral("xmllint"), {QStringLiteral("--stream"), QStringLiteral("--noout"), g_log}))
            state.SkipWithError("xmllint failed");
    });
}

BENCHMARK(BM_HistoryWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformOnly)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xsltproc)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContactManager)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmllintStream)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The environment and the browser engine are prepared before QApplication is constructed,
    // because the platform plugin is chosen there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    PrepareBrowserEngine();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    TZarnGlobals::Instance().InstallRoot = dir.path() + u'/';
    TJabberSession session(dir.filePath(QStringLiteral("ZarnIM.xml")));
    PrepareLogSession(session, dir.path());
    MainSession = &session;
    g_session = &session;
    // Ten conversations of 1,000 messages over ten days, both directions.
    for (int s = 0; s < 10; ++s) {
        QStringList entries;
        for (int i = 0; i < kMessages / 10; ++i) {
            // Odd messages go to the peer with an empty sender; even ones come from the peer's
            // resource /r to alice.
            const bool mine = i % 2;
            auto message = TJabberMessage::CreateMsg(mine ? kPeer : QStringLiteral("alice@localhost"), QString(),
                                                     QStringLiteral("第 %1 条消息: the quick brown fox jumps over the lazy dog").arg(i),
                                                     QStringLiteral("chat"));
            message->FromJID = mine ? QString() : kPeer + QStringLiteral("/r");
            // Each conversation has its own day and starts at 08:00, with 20 s between messages.
            // The last, i = 999, falls 19,980 s later, at 13:33, so no conversation runs past
            // midnight.
            message->Time = QDateTime(QDate(2026, 3, 1 + s), QTime(8, 0)).addSecs(i * 20);
            entries << AddMessageToLog(session, *message);
        }
        // One call per conversation, with its 1,000 entries together.
        WriteXMLLog(session, kPeer, entries);
    }
    g_log = XMLLogFile(session, kPeer);
    benchmark::RunSpecifiedBenchmarks();
    // A tool that was not measured leaves 0, and the ratio is then printed as 0 instead of
    // dividing by it.
    std::printf("history window, 10,000 messages: %.1f ms (transform alone %.1f ms), xsltproc %.1f ms, ratio %.2f (goal < 2)\n",
                g_window * 1e3, g_transform * 1e3, g_xsltproc * 1e3, g_xsltproc > 0 ? g_window / g_xsltproc : 0.0);
    std::printf("contact message manager load and first page: %.1f ms, xmllint --stream %.1f ms, ratio %.2f (goal < 3)\n",
                g_manager * 1e3, g_xmllint * 1e3, g_xmllint > 0 ? g_manager / g_xmllint : 0.0);
    benchmark::Shutdown();
    // The globals are cleared while the session still exists; it is destroyed when main returns.
    MainSession = nullptr;
    g_session = nullptr;
    return 0;
}
