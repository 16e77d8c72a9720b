#pragma once

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QRect>

#include <functional>

// What screen capture needs of the X11 desktop. Capture, the screen image
// editor and its hot key work only where the toolkit runs on X11 (on Wayland
// without XWayland, or offscreen, they stay disabled).
namespace x11desktop {

// Whether the application talks to an X server.
bool Available();

// The whole primary screen as it is now; a null image without X11.
QImage GrabScreen();

// The rectangle (root coordinates) of the top-level window under the point,
// its border included: the window the point lies in is walked up to the
// child of the root. The whole screen when the point is on the desktop
// itself; an empty rectangle without X11.
QRect TopLevelWindowRect(const QPoint& point);

} // namespace x11desktop

// The system-wide hot key Ctrl+Alt+S: a passive grab of the key on the root
// window, whatever Caps Lock and Num Lock are. Presses are taken out of the
// toolkit's event stream and reported to `pressed`.
class TScreenHotKey : public QAbstractNativeEventFilter
{
public:
    explicit TScreenHotKey(std::function<void()> pressed);
    ~TScreenHotKey() override;
    TScreenHotKey(const TScreenHotKey&) = delete;
    TScreenHotKey& operator=(const TScreenHotKey&) = delete;

    // Whether the key is grabbed (false without X11, or when another
    // program holds it).
    bool Registered() const { return m_keycode != 0; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void()> m_pressed;
    unsigned char m_keycode = 0;
    unsigned int m_root = 0;
};
