// Time from process start to the first window shown: the client against a
// bare Qt Widgets program, both started as whole processes in the same run.
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

namespace {

double g_clientSeconds = 0;
double g_bareSeconds = 0;

// Both programs get the same settings, so the ratio does not mix platforms. The offscreen plugin
// needs no display, and the root, runtime and config folders all lie under the caller's temporary
// ones.
QProcessEnvironment environmentFor(const QString& root, const QString& runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               QStringLiteral("offscreen:configfile=" ZARN_SOURCE_DIR "/tests/support/offscreen-screen.json"));
    env.insert(QStringLiteral("ZARN_ROOT"), root);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime + QStringLiteral("/config"));
    env.insert(QStringLiteral("ZARN_EXIT_AFTER_FIRST_SHOW"), QStringLiteral("1"));
    return env;
}

double runOnce(const QString& program, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    // The clock covers the whole process, from start to exit. The exit stands in for the first
    // window, since both programs quit once it is shown.
    const auto begin = std::chrono::steady_clock::now();
    process.start(program, {});
    process.waitForFinished(60000);
    const auto end = std::chrono::steady_clock::now();
    if (process.exitCode() != 0)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
    return std::chrono::duration<double>(end - begin).count();
}

void measure(benchmark::State& state, const QString& program, double* seconds)
{
    // One pair of folders serves the untimed start and the timed ones, so the timed starts find
    // what the first one left. Both are deleted on return.
    QTemporaryDir root, runtime;
    // The XDG rules want the runtime folder open to its owner alone, and Qt checks this.
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QProcessEnvironment env = environmentFor(root.path(), runtime.path());
    runOnce(program, env);  // the first start seeds the root; time the usual start
    double total = 0;
    for (auto _ : state) {
        const double s = runOnce(program, env);
        // The library gets each time for its own report, while total feeds the ratio in main: 20
        // runs adding up to 3 s store 0.15 s.
        state.SetIterationTime(s);
        total += s;
    }
    *seconds = total / double(state.iterations());
}

void BM_ClientFirstWindow(benchmark::State& state)
{
    measure(state, QStringLiteral(ZARN_PROGRAM), &g_clientSeconds);
}
void BM_BareQtFirstWindow(benchmark::State& state)
{
    measure(state, QStringLiteral(BARE_WINDOW), &g_bareSeconds);
}

BENCHMARK(BM_BareQtFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ClientFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Zero means the bare window was not measured, for example because of a filter, and there is
    // nothing to divide by.
    if (g_bareSeconds > 0)
        std::printf("client / bare Qt window start-up: %.2f (%.1f ms vs %.1f ms)\n", g_clientSeconds / g_bareSeconds,
                    g_clientSeconds * 1000, g_bareSeconds * 1000);
    benchmark::Shutdown();
    return 0;
}
