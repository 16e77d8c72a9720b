/*
 * Times outside programs and runs the back-end fixture, all as QProcess children, for the
 * benchmarks to compare against. A LibreOffice measurement goes through a helper that times one
 * headless conversion, and the collected seconds are then reduced to medians. The back-end object
 * owns its server process from constructor to destructor, while the sqlcipher call starts a new
 * shell each time and keeps nothing between calls.
 */
#include "BenchSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    // The vector is a by-value copy, so sorting leaves the caller's order alone. An even count
    // gives the upper of the two middle values: 1, 2, 3, 4 gives index 2, so 3.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

namespace {

// Seconds of wall time, or -1 when the conversion failed.
double convertSeconds(const QString& profile, const QString& file, const QString& outDir)
{
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=file://") + profile, QStringLiteral("--headless"),
                                        QStringLiteral("--norestore"), QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                                        QStringLiteral("--outdir"), outDir, file});
    // The limit is five minutes. After a timeout the process is killed and waited for, so that it
    // has ended before its QProcess is destroyed.
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

LibreOfficeTimes MeasureLibreOffice(const QString& file, const QString& smallFile, int runs)
{
    QTemporaryDir dir;
    const QString profile = dir.filePath(QStringLiteral("profile"));
    QDir().mkpath(profile + QStringLiteral("/user"));
    QFile xcu(profile + QStringLiteral("/user/registrymodifications.xcu"));
    if (!xcu.open(QIODevice::WriteOnly))
        return {};
    xcu.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)");
    xcu.close();
    convertSeconds(profile, smallFile, dir.filePath(QStringLiteral("warm")));  // the first start fills the profile
    // Both files are converted in turn within each round, so a slow spell of the machine touches
    // both medians. `runs` must be at least 1, since the minimum is read from both vectors below.
    std::vector<double> full, start;
    for (int i = 0; i < runs; ++i) {
        start.push_back(convertSeconds(profile, smallFile, dir.filePath(QStringLiteral("small"))));
        full.push_back(convertSeconds(profile, file, dir.filePath(QStringLiteral("full"))));
    }
    // A failed conversion is recorded as -1, so one negative minimum drops the whole measurement
    // and `ran` stays false.
    if (*std::min_element(full.begin(), full.end()) < 0 || *std::min_element(start.begin(), start.end()) < 0)
        return {};
    return {true, Median(full), Median(start)};
}

BenchBackend::BenchBackend() : BenchBackend(QStringList{}) {}

BenchBackend::BenchBackend(const QStringList& options)
{
    process.start(QStringLiteral("/usr/bin/python3"),
                  QStringList{QStringLiteral(ZARN_SOURCE_DIR "/tests/fixtures/backend/zarn_backend.py")} + options);
    process.waitForReadyRead(15000);
    // The fixture's first output line carries the port after a five-character prefix, which mid(5)
    // cuts off.
    url = QStringLiteral("http://127.0.0.1:%1").arg(QString::fromLatin1(process.readLine().trimmed().mid(5)));
}

BenchBackend::~BenchBackend()
{
    process.kill();
    process.waitForFinished();
}

ShellRun RunSqlcipher(const QString& database, const QByteArray& script)
{
    ShellRun run;
    QProcess shell;
    const auto begin = std::chrono::steady_clock::now();
    shell.start(QStringLiteral("sqlcipher"), {database});
    shell.write(script);
    // Closing the input gives the shell its end of file, on which it finishes.
    shell.closeWriteChannel();
    shell.waitForFinished(60000);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    run.output = shell.readAllStandardOutput();
    run.error = shell.readAllStandardError();
    // Text on the error output counts as a failure even when the exit code is 0.
    run.ok = shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0 && run.error.isEmpty();
    return run;
}
