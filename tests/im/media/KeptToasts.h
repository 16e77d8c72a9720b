#pragma once

// What two clients in one test process show, and the multi-file road of
// tests that end a send under way.
#include "CallProsodyFixture.h"
#include "TFrmMutiFileSend.h"
#include "TMediaContext.h"
#include "TMessagingWindows.h"

#include <QStringList>

// The toasts of both clients, kept as they show: a chat window puts the
// program's toast window back in place as it updates its commands, so what
// shows is taken before anything replaces it.
class KeptToasts
{
public:
    void Keep()
    {
        if (const QString shown = ToastText(); !shown.isEmpty() && !toasts.contains(shown))
            toasts << shown;
        if (&TMessagingWindows::Current() != &log)
            TMessagingWindows::Install(&log);
    }
    bool Seen(const QString& text) const { return toasts.contains(text) || log.toasts.contains(text); }
    QString All() const { return (toasts + log.toasts).join(u'|'); }

private:
    ToastLog log;
    QStringList toasts;
};

// Slow enough that the files are still on their way when the test ends them.
inline TMutiFileRoad SlowMultiFileRoad(TMediaContext& context)
{
    TMutiFileRoad road = TMutiFileRoad::FromContext(context);
    road.Timing.PacketPauseMs = 20;
    return road;
}
