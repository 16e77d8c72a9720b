#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A server a test starts on 127.0.0.1 and stops when it goes: the back-end
// fixture, a proxy. Start-up and stop are bounded in time.
class ServerProcess {
public:
    ~ServerProcess();
    // Starts the program and waits (at most `timeoutMs`) for a line of its
    // standard output that starts with `readyPrefix`; returns that line.
    QString Start(const QString& program, const QStringList& arguments, const QString& readyPrefix,
                  int timeoutMs = 15000);
    void Stop();
    // The environment of the next Start (the test's own by default).
    void SetEnvironment(const QProcessEnvironment& environment) { process_.setProcessEnvironment(environment); }
    QByteArray Output();  // what it wrote since the last call (stdout and stderr)
    // Waits at most `timeoutMs` for more output, which Output() then returns.
    void WaitForOutput(int timeoutMs) { process_.waitForReadyRead(timeoutMs); }
    bool Running() const { return process_.state() == QProcess::Running; }

private:
    QProcess process_;
    QByteArray output_;
};

// The back end of tests/fixtures/backend, with a capture folder.
class BackendServer {
public:
    explicit BackendServer(const QString& key = QStringLiteral("37259146"));
    // With the tax services' own key beside the transport key.
    BackendServer(const QString& key, const QString& taxKey);
    // With further options of the fixture ("--updates", FILE).
    BackendServer(const QString& key, const QString& taxKey, const QStringList& options);
    QString BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    quint16 Port() const { return port_; }
    // The n-th request bean it decoded (1-based), as the client sent it.
    QByteArray CapturedBean(int n) const;
    // Another file of the capture folder by name; empty when there is none.
    QByteArray CapturedFile(const QString& name) const;
    int CapturedGets() const;

private:
    QTemporaryDir captures_;
    ServerProcess process_;
    quint16 port_ = 0;
};

// A port nobody listens on right now.
quint16 FreeLoopbackPort();
