/*
 * Runs the messaging client without its windows and reports its activity on standard output. The
 * window object is installed before the session is set up, so that toasts, questions and window
 * requests from then on become printed lines. Session callbacks are registered before the plug-ins
 * load and the connection opens; what follows is driven by the event loop until the deadline ends
 * it. Teardown then goes backwards: plug-ins, connection, session, windows.
 */
#include "ProbeSetup.h"

#include "IMConstants.h"
#include "IMStartup.h"
#include "TJabberProfile.h"
#include "TJabberRoster.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPluginHost.h"
#include "TPrefController.h"
#include "TXMLTag.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

namespace {

void Print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    // Stdout is block-buffered when it goes to a pipe, so without the flush a script reading it
    // would see lines late.
    std::fflush(stdout);
}

// The messaging windows of the probe: every call becomes a line.
class ProbeWindows : public TMessagingWindows
{
public:
    void ShowToast(const QString& text, int image) override
    {
        QString shown = text;
        // A line break in a toast is printed as a visible backslash and n, which keeps each toast
        // on one line.
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
        Print(QStringLiteral("toast %1 %2").arg(image).arg(shown));
    }
    void MivoMessage() override { Print(QStringLiteral("Mivo_MESSAGE")); }
    bool Confirm(const QString& text, const QString& caption, bool) override
    {
        Print(QStringLiteral("confirm %1 %2").arg(caption, text));
        // Unset, or anything but exactly "yes", declines the question.
        return qEnvironmentVariable("ZARN_PROBE_CONFIRM") == QLatin1String("yes");
    }
    bool StartChatNamed(const QString& jid, const QString&, const QString&) override { return Action("chat", jid); }
    bool StartRoom(const QString& jid, const QString& nick, const QString&) override { return Action("groupchat", jid + u' ' + nick); }
    bool ShowAddContact(const QString& jid) override { return Action("subscribe", jid); }
    bool StartMsg(const QString& jid) override { return Action("message", jid); }
    bool ShowProfile(const QString& jid) override { return Action("vcard", jid); }
    bool StartRegistration(const QString& jid) override { return Action("register", jid); }

private:
    static bool Action(const char* name, const QString& jid)
    {
        Print(QStringLiteral("action %1 %2").arg(QLatin1String(name), jid));
        return true;
    }
};

} // namespace

int RunSetup(const QStringList& arguments)
{
    static ProbeWindows windows;
    TMessagingWindows::Install(&windows);
    SetStartArguments(arguments);
    // A value that is set but not a number reads as 0, which ends the run as soon as the event
    // loop starts.
    const int deadline = qEnvironmentVariableIsSet("ZARN_PROBE_DEADLINE_MS") ? qEnvironmentVariableIntValue("ZARN_PROBE_DEADLINE_MS") : 60000;
    if (!SetupSession()) {
        Print(QStringLiteral("setup false"));
        TeardownSession();
        TMessagingWindows::Install(nullptr);
        return 3;
    }
    TJabberSession& session = *MainSession;
    const TExStartParams& params = *ExStartParams();
    Print(QStringLiteral("setup true"));
    const TJabberProfile* profile = session.ActiveProfile();
    Print(QStringLiteral("profile %1 autologin=%2 priority=%3 show=%4 status=%5 debug=%6 minimized=%7")
              .arg(profile ? profile->Name : QString())
              .arg(params.AutoLogin)
              .arg(params.Priority)
              .arg(params.Show, params.Status)
              .arg(params.Debug)
              .arg(params.Minimized));

    session.RegisterCallback(IMConst::SessionEvent, [&](const QString& event, TXMLTag*) {
        Print(event);
        if (event == IMConst::EvAuthenticated) {
            // As the main window does: the roster, the first presence, then the start actions.
            session.Roster().Fetch();
            // A priority of -1 is sent as 0; any other value goes out unchanged.
            session.SetPresence(params.Show, params.Status, params.Priority == -1 ? 0 : params.Priority);
            ExecuteXMPPAction();
        }
    });
    session.RegisterCallback(QStringLiteral("/packet/message"), [](const QString&, TXMLTag* tag) {
        if (tag->TagExists(QStringLiteral("body")))
            Print(QStringLiteral("message %1 %2").arg(tag->GetAttribute(QStringLiteral("from")), tag->GetBasicText(QStringLiteral("body"))));
    });
    LoadSelectedPlugins();
    if (params.AutoLogin)
        session.Connect();
    Print(QStringLiteral("ready"));

    // The deadline counts from here, after setup and plug-in loading, and reaching it is a normal
    // end with status 0.
    QTimer::singleShot(deadline, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    const int status = QCoreApplication::exec();
    UnloadPlugins();
    if (session.Active())
        session.Disconnect();
    TeardownSession();
    TMessagingWindows::Install(nullptr);
    return status;
}
