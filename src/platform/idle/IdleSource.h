#pragma once

#include <QtGlobal>
#include <memory>

namespace idle {

// Milliseconds of a clock that starts at boot and never goes back.
quint64 TickCount();

// When the user last touched the keyboard or the mouse of the desktop.
class IdleSource {
public:
    virtual ~IdleSource() = default;
    // The TickCount() of the last input; 0 when unknown.
    virtual quint64 LastInputTick() = 0;
};

// The X11 screen-saver extension of the display in DISPLAY; nullptr where
// there is none (Wayland, no display, the extension missing).
std::unique_ptr<IdleSource> OpenX11IdleSource();

} // namespace idle
