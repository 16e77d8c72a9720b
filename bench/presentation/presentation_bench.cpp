// From the received file to the first page shown (conversion in a fresh
// profile, the PDF loaded, the first page drawn) against `soffice --headless
// --convert-to pdf` of the same file alone, in the same run. The deck is a
// three-slide flat ODF presentation turned into .ppt first.
#include "ManualTiming.h"
#include "PresentationDeck.h"
#include "PresentationTexts.h"
#include "TFrmPPTExt.h"
#include "TJabberIBBController.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TfrmPPT.h"
#include "TSlideConverter.h"
#include "TSlideShowWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>

namespace {


QString g_deck;
double g_ours = 0, g_anchor = 0;
bool g_shot = false;

// Sleeps in the event loop until `done` holds or `ms` passed; the check runs
// after each event, so the loop never spins while LibreOffice works.
bool Wait(const std::function<bool()>& done, int ms)
{
    QTimer tick;
    tick.start(100);
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

void BM_ReceivedFileToFirstPage(benchmark::State& state)
{
    g_ours = TimeIterations(state, [&] {
        TSlideConverter converter;
        TSlideShowWindow show;
        bool shown = false, failed = false;
        QObject::connect(&show, &TSlideShowWindow::FirstPageShown, [&] { shown = true; });
        QObject::connect(&converter, &TSlideConverter::Failed, [&](const QString&) { failed = true; });
        QObject::connect(&converter, &TSlideConverter::Converted, [&](const QString& pdf) {
            show.setGeometry(show.screen()->geometry());
            if (!show.Load(pdf))
                failed = true;
            show.show();
        });
        converter.Start(g_deck);
        if (!Wait([&] { return shown || failed; }, 180000) || failed)
            state.SkipWithError("no first page");
        const QByteArray shots = qgetenv("ZARN_SHOT_DIR");
        if (shown && !g_shot && !shots.isEmpty()) {
            g_shot = true;
            bool painted = false;
            QTimer::singleShot(300, [&] { painted = true; });
            Wait([&] { return painted; }, 1000);
            show.screen()->grabWindow(0).save(QString::fromLocal8Bit(shots) + QStringLiteral("/slideshow-xvfb.png"));
        }
    });
}

void BM_SofficeConvertAlone(benchmark::State& state)
{
    g_anchor = TimeIterations(state, [&] {
        QTemporaryDir dir;
        QProcess soffice;
        soffice.start(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("p")),
                                                  QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                                  QStringLiteral("pdf"), QStringLiteral("--outdir"), dir.path(), g_deck});
        if (!soffice.waitForFinished(180000) || !QFile::exists(dir.filePath(QStringLiteral("deck.pdf"))))
            state.SkipWithError("soffice failed");
    });
}

// Under Xvfb: the console and the navigation bar as the window system shows
// them (a session that never connects is enough to build them).
void ShootConsoleAndBar(const QString& folder)
{
    QTemporaryDir dir;
    TJabberSession session(dir.filePath(QStringLiteral("ZarnIM.xml")));
    TMediaContext context(session, TMediaContext::Options{0, {}, {}, 9, dir.path() + u'/'});
    TJabberIBBController ibb(session);
    auto* console = new TfrmPPT(context, ibb);
    console->move(20, 20);
    console->show();
    QWidget host;
    host.setGeometry(20, 120, 900, TFrmPPTExt::BarHeight);
    auto* bar = new TFrmPPTExt(console, &host);
    bar->setGeometry(0, 0, 900, TFrmPPTExt::BarHeight);
    bar->FillPages(3);
    bar->SetStatus(PptText::Synced);
    host.show();
    bool painted = false;
    QTimer::singleShot(500, [&] { painted = true; });
    Wait([&] { return painted; }, 2000);
    console->screen()->grabWindow(0, 0, 0, 960, 200).save(folder + QStringLiteral("/console-bar-xvfb.png"));
    delete console;
}

BENCHMARK(BM_ReceivedFileToFirstPage)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SofficeConvertAlone)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_deck = dir.filePath(QStringLiteral("deck.ppt"));
    MakePptDeck(g_deck);
    if (!QFile::exists(g_deck)) {
        std::fprintf(stderr, "could not make the deck\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (const QByteArray shots = qgetenv("ZARN_SHOT_DIR"); !shots.isEmpty())
        ShootConsoleAndBar(QString::fromLocal8Bit(shots));
    if (g_anchor > 0)
        std::printf("\nreceived file to first page %.3f s, soffice alone %.3f s, ratio %.3f (goal at most 1.2)\n", g_ours,
                    g_anchor, g_ours / g_anchor);
    return 0;
}
