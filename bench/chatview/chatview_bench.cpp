// The message view at speed. 1,000 entries written with DisplayMsg (plain
// body, body with emoticon codes, rich-text body) against the anchor
// QTextEdit::append of the same 1,000 plain texts; and TRtfReader loading
// a 1 MB RTF against `unrtf --text` on the same file. The ratios are
// printed at the end, from the fastest run of each.
#include "MsgDisplay.h"
#include "TExRichEdit.h"
#include "TJabberMessage.h"
#include "TRtfReader.h"
#include "TRtfWriter.h"
#include "TZarnGlobals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace {

constexpr int kEntries = 1000;
std::map<std::string, double> g_seconds;
QTemporaryDir* g_dir = nullptr;
QString g_rtfFile;
QByteArray g_rtf;

QByteArray MakeRtf();

// The 1 MB file, made when a benchmark first needs it.
bool PrepareRtf()
{
    if (!g_rtf.isEmpty())
        return true;
    g_rtf = MakeRtf();
    g_rtfFile = g_dir->filePath(QStringLiteral("text.rtf"));
    QFile file(g_rtfFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(g_rtf) != g_rtf.size())
        return false;
    std::printf("RTF file: %lld bytes\n", static_cast<long long>(g_rtf.size()));
    return true;
}

QString PlainText(int i)
{
    return QStringLiteral("第 %1 条: the quick brown fox jumps over the lazy dog").arg(i);
}

enum class Body { Plain, Emoticon, Rtf };

TJabberMessage Message(int i, Body body)
{
    TJabberMessage msg;
    msg.Nick = QStringLiteral("bob");
    msg.Time = QDateTime::currentDateTime();
    switch (body) {
    case Body::Plain: msg.SetBody(PlainText(i)); break;
    case Body::Emoticon: msg.SetBody(PlainText(i) + QStringLiteral(" :) (L) ok")); break;
    case Body::Rtf:
        msg.SetBody(PlainText(i));
        msg.SetRTF("{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
                   "{\\colortbl ;\\red0\\green0\\blue255;}\\pard\\f0\\fs20 {\\b \\'b5\\'da " + QByteArray::number(i)
                   + " \\'cc\\'f5}: {\\cf1 the quick brown fox} :) {\\i jumps over the lazy dog}}");
        break;
    }
    return msg;
}

// CPU time of this thread: the in-process runs (the anchor QTextEdit and
// ours) are timed so, so that the neighbours on a shared machine weigh
// less. unrtf runs in its own process and is timed by the wall clock, and
// so is our reader beside it.
class ThreadCpuTimer
{
public:
    ThreadCpuTimer() : m_start(Now()) {}
    double Seconds() const { return Now() - m_start; }

private:
    static double Now()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    }
    double m_start;
};

// The fastest run counts: the machine is shared, and a slower run
// measures the neighbours.
void Record(benchmark::State& state, const std::string& name, double seconds)
{
    state.SetIterationTime(seconds);
    const auto it = g_seconds.find(name);
    if (it == g_seconds.end() || seconds < it->second)
        g_seconds[name] = seconds;
}

void BM_QTextEditAppend(benchmark::State& state)
{
    for (auto _ : state) {
        QTextEdit view;
        view.resize(500, 400);
        const ThreadCpuTimer timer;
        for (int i = 0; i < kEntries; ++i)
            view.append(PlainText(i));
        Record(state, "append", timer.Seconds());
    }
}

void DisplayEntries(benchmark::State& state, Body body, const std::string& name)
{
    std::vector<TJabberMessage> messages;
    for (int i = 0; i < kEntries; ++i)
        messages.push_back(Message(i, body));
    for (auto _ : state) {
        TExRichEdit view;
        TExRichEdit scratch;
        view.setReadOnly(true);
        view.resize(500, 400);
        const ThreadCpuTimer timer;
        for (const TJabberMessage& msg : messages)
            DisplayMsg(msg, &view, &scratch);
        Record(state, name, timer.Seconds());
    }
}

void BM_DisplayPlain(benchmark::State& state) { DisplayEntries(state, Body::Plain, "plain"); }
void BM_DisplayEmoticons(benchmark::State& state) { DisplayEntries(state, Body::Emoticon, "emoticon"); }
void BM_DisplayRtf(benchmark::State& state) { DisplayEntries(state, Body::Rtf, "rtf"); }

void BM_ReadRtf1MB(benchmark::State& state)
{
    if (!PrepareRtf()) {
        state.SkipWithError("cannot write the RTF file");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QTextDocument document;
        TRtfReader().Load(g_rtf, document);
        Record(state, "read", timer.nsecsElapsed() / 1e9);
        state.counters["chars"] = document.characterCount();
    }
}

void BM_Unrtf1MB(benchmark::State& state)
{
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (unrtf.isEmpty() || !PrepareRtf()) {
        state.SkipWithError("unrtf is not installed");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        process.start(unrtf, {QStringLiteral("--text"), g_rtfFile});
        process.waitForFinished(120000);
        (void)process.readAllStandardOutput();
        Record(state, "unrtf", timer.nsecsElapsed() / 1e9);
    }
}

BENCHMARK(BM_QTextEditAppend)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayPlain)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayEmoticons)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayRtf)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRtf1MB)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unrtf1MB)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A 1 MB RTF of formatted Chinese and Latin text as our writer makes it.
QByteArray MakeRtf()
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat blue;
    blue.setForeground(QColor(0, 0, 255));
    blue.setFontPointSize(12);
    QTextCharFormat plain;
    for (int i = 0; TRtfWriter::Write(document).size() < 1024 * 1024; ++i) {
        for (int j = 0; j < 500; ++j) {
            cursor.insertText(QStringLiteral("第 %1 段 ").arg(i * 500 + j), bold);
            cursor.insertText(QStringLiteral("the quick brown fox "), blue);
            cursor.insertText(QStringLiteral("jumps over the lazy dog, 你好世界。"), plain);
            cursor.insertBlock();
        }
    }
    return TRtfWriter::Write(document);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    TZarnGlobals::Instance().InstallRoot = dir.path() + u'/';
    ConfigEmoticons();
    g_dir = &dir;
    benchmark::RunSpecifiedBenchmarks();
    if (g_seconds.count("append")) {
        for (const char* name : {"plain", "emoticon", "rtf"})
            if (g_seconds.count(name))
                std::printf("1,000 %s entries / QTextEdit::append: %.2f (goal 3)\n", name,
                            g_seconds[name] / g_seconds["append"]);
    }
    if (g_seconds.count("read") && g_seconds.count("unrtf"))
        std::printf("reading 1 MB RTF / unrtf: %.2f (goal 1)\n", g_seconds["read"] / g_seconds["unrtf"]);
    return 0;
}
