/*
 * Runs a private PulseAudio server from a temporary folder and drives it with the pactl and paplay
 * tools. The constructor builds the command line, one pair of modules per sink plus the socket,
 * and waits for the startup message. The server and both tools start from the same cleaned
 * environment; the tools then get the socket address added. Export() instead changes the
 * environment of the test process itself.
 */
#include "PulseAudioServer.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

// Longest life of the server: beyond any test's own time limit.
constexpr int LifeSeconds = 300;
constexpr int StartMs = 15000;
constexpr int ToolMs = 15000;

QProcessEnvironment ServerEnvironment(const QString& root)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), root + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), root + QStringLiteral("/state"));
    environment.insert(QStringLiteral("HOME"), root);
    // Drops an address inherited from the caller, including one set by an earlier Export().
    // Pactl() and Play() must therefore insert theirs after this call.
    environment.remove(QStringLiteral("PULSE_SERVER"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DISPLAY"));
    return environment;
}

} // namespace

PulseAudioServer::PulseAudioServer(const QStringList& sinks)
{
    // Without a folder nothing is started and started_ stays false.
    if (!dir_.isValid())
        return;
    const QString root = dir_.path();
    // The command is run by timeout: after 300 seconds it sends the terminate signal, and 5
    // seconds later it kills what is left. The info log level is needed too, as the startup
    // message awaited below is logged at that level.
    QStringList arguments{QStringLiteral("--kill-after=5"), QString::number(LifeSeconds), QStringLiteral("pulseaudio"),
                          // No default script: only the modules named here.
                          QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                          QStringLiteral("--use-pid-file=no"), QStringLiteral("--disallow-exit=no"),
                          QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=info")};
    // The null sink comes first because its monitor is the master of the remapped source. For
    // "zarn_mic" the second module reads zarn_mic.monitor and offers it as zarn_mic_in.
    for (const QString& sink : sinks)
        arguments << QStringLiteral("-L")
                  << QStringLiteral("module-null-sink sink_name=%1 rate=8000 channels=1 sink_properties=device.description=%1")
                         .arg(sink)
                  << QStringLiteral("-L")
                  << QStringLiteral("module-remap-source master=%1 source_name=%2 source_properties=device.description=%2")
                         .arg(Monitor(sink), Capture(sink));
    // Anonymous access: the socket lies in the test's own folder.
    arguments << QStringLiteral("-L")
              << QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=%1/native").arg(root);
    // The server warns that it runs as root outside system mode; a private
    // per-test server is what it warns against, so the warning is expected.
    process_.SetEnvironment(ServerEnvironment(root));
    // An empty result means the startup message did not come within StartMs.
    started_ = !process_
                    .Start(QStringLiteral("timeout"), arguments,
                           QStringLiteral("I: [pulseaudio] main.c: Daemon startup complete."), StartMs)
                    .isEmpty();
}

QString PulseAudioServer::Address() const
{
    return QStringLiteral("unix:%1/native").arg(dir_.path());
}

// Changes the environment of the whole process, and nothing here restores it when the server goes.
void PulseAudioServer::Export() const
{
    qputenv("PULSE_SERVER", Address().toUtf8());
    // The client library keeps its own files beside the server's.
    qputenv("PULSE_RUNTIME_PATH", (dir_.path() + QStringLiteral("/client")).toUtf8());
}

bool PulseAudioServer::Pactl(const QStringList& arguments, QByteArray* output) const
{
    QProcess tool;
    QProcessEnvironment environment = ServerEnvironment(dir_.path());
    environment.insert(QStringLiteral("PULSE_SERVER"), Address());
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("pactl"), arguments);
    // A tool that cannot be started, overruns ToolMs, crashes or exits with an error gives false,
    // and output is then left untouched.
    if (!tool.waitForFinished(ToolMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return false;
    if (output)
        *output = tool.readAllStandardOutput();
    return true;
}

bool PulseAudioServer::Play(const QString& sink, const QString& file) const
{
    QProcess tool;
    QProcessEnvironment environment = ServerEnvironment(dir_.path());
    environment.insert(QStringLiteral("PULSE_SERVER"), Address());
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, file});
    // Waits for playback to end, so a file that takes longer than the 15 seconds of ToolMs counts
    // as failed.
    return tool.waitForFinished(ToolMs) && tool.exitCode() == 0;
}

void ExportNoSoundServer()
{
    qputenv("PULSE_SERVER", QByteArray("unix:") + QDir::tempPath().toUtf8() + "/zarn-no-sound-server");
}
