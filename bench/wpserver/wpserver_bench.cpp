// Uploading and downloading a 50 MB file through the working-paper server
// fixture, against a raw-socket Python script doing the same exchange
// against the same server in the same run (bench/wpserver/raw_client.py).
// The protocol's 100 ms pauses are set to 0 on both sides.
#include "ManualTiming.h"
#include "TWpServerClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>

using namespace std::chrono_literals;

namespace {

// 50 << 20 is 52,428,800 bytes. It must stay a multiple of 4, because the payload is filled as
// 32-bit words.
constexpr qint64 kFileSize = 50LL << 20;
// Handed to the server at its start and to both clients, so the three must agree.
const QString kPassword = QStringLiteral("bench-secret");
std::map<std::string, double> g_seconds;
// A side that failed has no time worth comparing; the ratio is then not printed.
bool g_failed = false;

// SkipWithError marks only the one benchmark, so the flag carries the failure on to main, which
// then prints no ratio and returns 1.
void Fail(benchmark::State& state, const char* why)
{
    g_failed = true;
    state.SkipWithError(why);
}

struct Server {
    // The folders are declared before the process, so they are removed after it; file needs work
    // to exist already.
    QTemporaryDir state;
    QTemporaryDir work;
    QProcess process;
    quint16 port = 0;
    QString file = work.filePath(QStringLiteral("payload.bin"));

    Server()
    {
        // Left uninitialised because the next line overwrites every byte: 52,428,800 / 4 =
        // 13,107,200 words. The fixed seed 5 gives the same payload in each run.
        QByteArray bytes(kFileSize, Qt::Uninitialized);
        QRandomGenerator(5).fillRange(reinterpret_cast<quint32*>(bytes.data()), kFileSize / 4);
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        // The data must be flushed before the copy below reads the file.
        out.close();
        QDir().mkpath(state.filePath(QStringLiteral("files")));
        // Puts the payload in the server's state folder before it starts, under the name both
        // sides later download.
        QFile::copy(file, state.filePath(QStringLiteral("files/payload.bin")));
        // The server knows only registered logins: "bench" is registered under the name "bench".
        process.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(WP_SERVER), QStringLiteral("--state"), state.path(), QStringLiteral("--password"),
                       kPassword, QStringLiteral("--user"), QStringLiteral("bench=bench")});
        // The server's first output is the sign that it is up. Without it neither side can be
        // measured, so the whole program ends.
        if (!process.waitForReadyRead(60000)) {
            std::fprintf(stderr, "the working-paper server did not start\n");
            std::exit(1);
        }
        // Skips the first five characters of that line and reads the rest as the port: five
        // characters followed by 40123 give 40123. Text that is not a number gives 0.
        port = quint16(QString::fromUtf8(process.readLine()).trimmed().mid(5).toUInt());
    }
    ~Server()
    {
        // Waiting after the kill lets the process end before its QProcess and its folders are
        // destroyed.
        process.kill();
        process.waitForFinished(5000);
    }
};

Server& server()
{
    // Started by whichever benchmark runs first, then shared, so both sides talk to the same
    // server process.
    static Server s;
    return s;
}

void BM_ClientUploadDownload(benchmark::State& state)
{
    Server& s = server();
    const TWpServerSettings settings{QStringLiteral("127.0.0.1"), QString::number(s.port), kPassword,
                                     QStringLiteral("bench"), QStringLiteral("bench")};
    TWpServerLimits limits;
    limits.Pause = 0ms;
    QTemporaryDir downloads;
    g_seconds["client"] = TimeIterations(state, [&] {
        // Each direction gets a new client, and making it is part of the time. A failed upload
        // does not stop the download in the same pass.
        TWpServerClient up(settings, limits);
        if (up.SendFile(s.file, QStringLiteral("<Bench>")).Result != TWpOutcome::Ok)
            Fail(state, "upload failed");
        TWpServerClient down(settings, limits);
        if (down.GetFile(QStringLiteral("payload.bin"), downloads.path()).Result != TWpOutcome::Ok)
            Fail(state, "download failed");
    });
}

void BM_RawSocketScript(benchmark::State& state)
{
    Server& s = server();
    QTemporaryDir downloads;
    const QStringList arguments{QStringLiteral(RAW_CLIENT), QString::number(s.port), kPassword, s.file,
                                QStringLiteral("payload.bin"), downloads.filePath(QStringLiteral("payload.bin"))};
    g_seconds["raw"] = TimeIterations(state, [&] {
        // execute() returns a negative value if the program cannot start or crashes, so the test
        // against 0 covers these as well as a failing exit code. Python's own start counts in the
        // time.
        if (QProcess::execute(QStringLiteral("/usr/bin/python3"), arguments) != 0)
            Fail(state, "raw client failed");
    });
}

BENCHMARK(BM_ClientUploadDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawSocketScript)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_failed) {
        std::printf("no ratio: a side failed (see the errors above)\n");
        benchmark::Shutdown();
        return 1;
    }
    // A side left out by a benchmark filter reads as 0 and prints nothing. For example, 600 ms
    // against 500 ms gives 1.200, just at the goal.
    if (g_seconds["client"] > 0 && g_seconds["raw"] > 0)
        std::printf("TWpServerClient / raw-socket script, 50 MB up and down: %.3f (%.0f ms vs %.0f ms), goal 1.2\n",
                    g_seconds["client"] / g_seconds["raw"], g_seconds["client"] * 1e3, g_seconds["raw"] * 1e3);
    benchmark::Shutdown();
    return 0;
}
