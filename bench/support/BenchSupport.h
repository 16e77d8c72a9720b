#pragma once

#include <QProcess>
#include <QString>
#include <vector>

double Median(std::vector<double> values);

// LibreOffice headless converting a spreadsheet with an isolated profile
// that recalculates every formula on load, the median of `runs` runs; and
// the same for a small file, which is LibreOffice's start alone.
struct LibreOfficeTimes {
    bool ran = false;
    double file = 0;   // seconds
    double start = 0;  // seconds
};
LibreOfficeTimes MeasureLibreOffice(const QString& file, const QString& smallFile, int runs);

// The sqlcipher shell run on a database file with a script on its input,
// waited for: what it wrote and whether it ended cleanly, and its seconds.
struct ShellRun {
    bool ok = false;
    double seconds = 0;
    QByteArray output;
    QByteArray error;
};
ShellRun RunSqlcipher(const QString& database, const QByteArray& script);

// The Python back-end fixture on a free loopback port, for as long as the
// object lives.
struct BenchBackend {
    QProcess process;
    QString url;  // http://127.0.0.1:<port>
    BenchBackend();
    // With further options of the fixture ("--updates", FILE).
    explicit BenchBackend(const QStringList& options);
    ~BenchBackend();
};
