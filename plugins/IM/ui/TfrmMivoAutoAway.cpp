// Auto-away: after away_time idle minutes (seconds with the test switch) the
// user becomes "away", after xa_time "xa"; the first input brings back the
// presence the user had and the events that arrived meanwhile.
#include "TfrmMivo.h"

#include "IdleSource.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

namespace {

void Console(const QString& text)
{
    TMessagingWindows::Current().DebugMsg(text);
}

} // namespace

// IdleAvailable records whether an idle source was opened, and SetAutoAvailable restarts the timer
// only when it is true. Without a source, and with no LastInputSource set, GetLastInputTick
// returns 0 and each check ends there.
void TfrmMivo::SetupAutoAway()
{
    IdleAvailable = false;
    Console(QStringLiteral("Trying to setup the Auto Away timer."));
    // Only an X11 desktop tells the idle time; elsewhere the client stays available.
    if (QGuiApplication::platformName() == u"xcb")
        m_idleSource = idle::OpenX11IdleSource();
    if (!m_idleSource) {
        Console(QStringLiteral("AutoAway Setup FAILED!"));
    } else {
        Console(QStringLiteral("Using the X11 screen saver extension for Autoaway checks!!"));
        IdleAvailable = true;
    }
    LastInput = TickClock ? TickClock() : idle::TickCount();
}

// LastInputSource, when set, takes precedence over the real idle source. A result of 0 means that
// there is no reading, and timAutoAwayTimer then leaves the presence alone.
quint64 TfrmMivo::GetLastInputTick() const
{
    if (LastInputSource)
        return LastInputSource();
    return m_idleSource ? m_idleSource->LastInputTick() : 0;
}

void TfrmMivo::timAutoAwayTimer()
{
    if (!MainSession || !MainSession->Active() || MainSession->Invisible() || !AutoAwaySwitch)
        return;
    LastInput = GetLastInputTick();
    if (LastInput == 0)
        return;
    const quint64 now = TickClock ? TickClock() : idle::TickCount();
    // The ticks are unsigned, so an input stamped later than now would wrap to a huge idle time;
    // it counts as 0 instead.
    quint64 idle = now > LastInput ? now - LastInput : 0;
    // Whole units only: 125000 ms become 125 seconds, then 2 minutes without the test switch.
    // Anything below one unit is 0, which is what tells the branch below that the user is back.
    idle /= 1000;
    if (!AutoAwayTestSwitch)
        idle /= 60;
    const TPrefController& prefs = MainSession->Prefs();
    const QString show = MainSession->Show();
    const bool plain = show != u"dnd" && show != u"xa" && show != u"away";
    if (idle == 0 && (AutoAway || AutoXA)) {
        SetAutoAvailable();
    } else if (!AutoXA) {
        // Extended away is reached only through auto-away. With away_time 5, xa_time 30 and 40
        // idle minutes, the first check sets "away" and the next one "xa". A "dnd", "away" or "xa"
        // that the user chose is not plain, so it is never replaced.
        if (qint64(idle) >= prefs.GetInt(QStringLiteral("xa_time")) && AutoAway)
            SetAutoXA();
        else if (qint64(idle) >= prefs.GetInt(QStringLiteral("away_time")) && !AutoAway && plain)
            SetAutoAway();
    }
}

void TfrmMivo::SetAutoAway()
{
    Console(QStringLiteral("Setting AutoAway"));
    if (!MainSession)
        return;
    TJabberSession& session = *MainSession;
    // What was posted before the user went away is handled before the pause.
    QCoreApplication::sendPostedEvents();
    session.Pause();
    const QString show = session.Show();
    // Only a presence that is not already away-like is remembered, so SetAutoAvailable cannot
    // bring back an "away" as the user's own state.
    if (show != u"away" && show != u"xa" && show != u"dnd") {
        SavedShow = show;
        SavedStatus = session.Status();
        SavedPriority = session.Priority();
    }
    AutoAway = true;
    AutoXA = false;
    const TPrefController& prefs = session.Prefs();
    const int priority = prefs.GetBool(QStringLiteral("aa_reduce_pri")) ? 0 : SavedPriority;
    session.SetPresence(QStringLiteral("away"), prefs.GetString(QStringLiteral("away_status")), priority);
    // The return is noticed within a second.
    m_timAutoAway->setInterval(1000);
}

// Does not pause the session or save the presence: the timer comes here only while AutoAway is
// set, so SetAutoAway has done both.
void TfrmMivo::SetAutoXA()
{
    Console(QStringLiteral("Setting AutoXA"));
    if (!MainSession)
        return;
    AutoAway = false;
    AutoXA = true;
    MainSession->SetPresence(QStringLiteral("xa"), MainSession->Prefs().GetString(QStringLiteral("xa_status")),
                             MainSession->Priority());
}

// Undoes SetAutoAway in a fixed order. The timer stands still and gets its slower interval back
// while the saved presence is restored, then the flags fall. Play comes last, so the session
// resumes under the restored presence.
void TfrmMivo::SetAutoAvailable()
{
    Console(QStringLiteral("Setting Auto Available"));
    m_timAutoAway->stop();
    m_timAutoAway->setInterval((AutoAwayTestSwitch ? 1 : 10) * 1000);
    if (MainSession)
        MainSession->SetPresence(SavedShow, SavedStatus, SavedPriority);
    AutoAway = false;
    AutoXA = false;
    if (IdleAvailable)
        m_timAutoAway->start();
    if (MainSession)
        MainSession->Play();
}
