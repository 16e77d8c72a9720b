// From the hot key to the frozen screen shown: xdotool sends Ctrl+Alt+S to
// an Xvfb display this program starts, and the clock stops when the screen
// image editor has drawn the frozen screen. The anchor dumps the same
// display with `xwd -root` in the same run. Both include starting one small
// X client.
#include "ManualTiming.h"
#include "TfrmGetSreenImage.h"
#include "XvfbDisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

double g_editorSeconds = 0;
double g_xwdSeconds = 0;

void BM_HotKeyToFrozenScreen(benchmark::State& state)
{
    TfrmGetSreenImage* editor = TfrmGetSreenImage::Instance();
    if (!editor->HotKeyRegistered()) {
        state.SkipWithError("the hot key is not registered");
        return;
    }
    bool shown = false;
    QObject::connect(editor, &TfrmGetSreenImage::ScreenShown, editor, [&] {
        shown = true;
        QTimer::singleShot(0, editor, [editor] { editor->Cancel(); });
    });
    g_editorSeconds = TimeIterations(state, [&] {
        shown = false;
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+s")});
        QElapsedTimer limit;
        limit.start();
        while (!shown && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        xdotool.waitForFinished(5000);
    });
    // Untimed: the editor closes before the next round.
    QElapsedTimer limit;
    limit.start();
    while (editor->isVisible() && limit.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QObject::disconnect(editor, &TfrmGetSreenImage::ScreenShown, editor, nullptr);
}

void BM_XwdRoot(benchmark::State& state)
{
    g_xwdSeconds = TimeIterations(state, [] {
        QProcess xwd;
        xwd.start(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent"), QStringLiteral("-out"),
                                          QStringLiteral("/dev/null")});
        xwd.waitForFinished(10000);
    });
}

BENCHMARK(BM_XwdRoot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_HotKeyToFrozenScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    QProcess xvfb;
    const QString display = StartXvfb(xvfb, QStringLiteral("1280x1024x24"));
    if (display.isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", ":" + display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    {
        QApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        if (g_xwdSeconds > 0)
            std::printf("hot key to frozen screen / xwd -root: %.2f (%.1f ms vs %.1f ms; goal at most 2)\n",
                        g_editorSeconds / g_xwdSeconds, g_editorSeconds * 1000, g_xwdSeconds * 1000);
        benchmark::Shutdown();
        delete TfrmGetSreenImage::Instance();
    }
    StopXvfb(xvfb);
    return 0;
}
