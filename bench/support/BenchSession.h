#pragma once

// What the messaging benchmarks share: a session set up for a loopback
// server, waiting on the event loop, and the raw-socket anchor scripts.
#include "IMConstants.h"
#include "TJabberProfile.h"
#include "TJabberSession.h"
#include "TPrefController.h"
#include "TStandardAuth.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <memory>

// Runs the event loop until the condition holds, at most `ms`; sleeps
// between events instead of polling.
inline bool WaitFor(const std::function<bool()>& condition, int ms)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(ms);
    while (!condition() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return condition();
}

// A temporary profile of user@domain on 127.0.0.1:port over a plain
// socket, made the session's own, with the standard login agent.
inline void PrepareBenchSession(TJabberSession& session, const QString& user, const QString& password, quint16 port,
                                const QString& domain)
{
    TJabberProfile* profile = session.Prefs().CreateProfile(QStringLiteral("bench"));
    profile->Username = user;
    profile->SetPassword(password);
    profile->Server = domain;
    profile->Host = QStringLiteral("127.0.0.1");
    profile->Port = port;
    profile->Resource = QStringLiteral("Zarn");
    profile->SocksType = TJabberProfile::ProxyNone;
    profile->Temp = true;
    session.ActivateProfile(session.Prefs().ProfileCount() - 1);
    session.SetAuthAgent(std::make_unique<TStandardAuth>(session));
}

// Connects the session and waits for its login: whether it logged in.
inline bool LogIn(TJabberSession& session)
{
    bool authenticated = false;
    bool over = false;
    const int listener = session.RegisterCallback(IMConst::SessionEvent, [&](const QString& event, TXMLTag*) {
        authenticated |= event == IMConst::EvAuthenticated;
        over |= event == IMConst::EvAuthError || event == IMConst::EvDisconnected || event == IMConst::EvNoAccount;
    });
    const bool ok = session.Connect() && WaitFor([&] { return authenticated || over; }, 15000) && authenticated;
    session.UnRegisterCallback(listener);  // it refers to this frame
    return ok;
}

// A Python anchor script that prints the seconds it took: those seconds,
// or -1 when it failed (its error output then in `error`).
inline double RunAnchorScript(const QString& script, const QStringList& args, QByteArray* error = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("python3"), QStringList{script} + args);
    if (!process.waitForFinished(300000) || process.exitCode() != 0) {
        if (error)
            *error = process.readAllStandardError();
        return -1;
    }
    return process.readAllStandardOutput().trimmed().toDouble();
}

// The user alice@localhost without a server, whose message logs go to the
// folder "Logs" of `dir`: what the message-log benchmarks read and write.
inline void PrepareLogSession(TJabberSession& session, const QString& dir)
{
    TJabberProfile* profile = session.Prefs().CreateProfile(QStringLiteral("bench"));
    profile->Username = QStringLiteral("alice");
    profile->Server = QStringLiteral("localhost");
    profile->Temp = true;
    session.ActivateProfile(session.Prefs().ProfileCount() - 1);
    session.Prefs().SetString(QStringLiteral("log_path"), dir + QStringLiteral("/Logs"));
}

// One manually timed iteration of a benchmark that runs the anchor script:
// its seconds go to `seconds` and to the iteration; a failure skips the
// benchmark with the script's error output.
inline bool RunAnchorIteration(benchmark::State& state, const QString& script, const QStringList& args, double& seconds)
{
    QByteArray error;
    seconds = RunAnchorScript(script, args, &error);
    if (seconds <= 0) {
        std::fprintf(stderr, "%s\n", error.constData());
        state.SkipWithError("the script failed");
        return false;
    }
    state.SetIterationTime(seconds);
    return true;
}
