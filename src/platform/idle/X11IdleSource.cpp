/*
 * Turns the idle time the X server reports into the tick of the last input on the TickCount()
 * clock. The opener hands out a source only after the display has opened and shown the extension;
 * from then on the source owns that connection and closes it.
 */
#include "IdleSource.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <time.h>

namespace idle {

quint64 TickCount()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return quint64(now.tv_sec) * 1000u + quint64(now.tv_nsec / 1000000);
}

namespace {

// A connection of its own: the toolkit's may belong to another thread or
// not be X11 at all.
class X11IdleSource final : public IdleSource {
public:
    explicit X11IdleSource(Display* display) : display_(display), info_(XScreenSaverAllocInfo()) {}
    ~X11IdleSource() override
    {
        if (info_)
            XFree(info_);
        XCloseDisplay(display_);
    }

    quint64 LastInputTick() override
    {
        if (!info_ || !XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_))
            return 0;
        const quint64 now = TickCount();
        const quint64 idle = info_->idle;
        // Unsigned subtraction would wrap if idle exceeded now, and 0 means unknown, so 1 is the
        // floor: now 5000 and idle 1200 give 3800.
        return idle < now ? now - idle : 1;
    }

private:
    Display* display_;
    XScreenSaverInfo* info_;
};

} // namespace

std::unique_ptr<IdleSource> OpenX11IdleSource()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    int event = 0;
    int error = 0;
    if (!XScreenSaverQueryExtension(display, &event, &error)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11IdleSource>(display);
}

} // namespace idle
