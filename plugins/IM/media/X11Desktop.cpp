/*
 * Talks to the X server through the toolkit's own connection, for screen images, window rectangles
 * and one system-wide key. Without such a connection the functions give empty results and the hot
 * key stays unregistered. The hot key object grabs the key on the root window, then filters the
 * application's native events for it until it is destroyed. Its key code doubles as the sign that
 * the grab and the filter are in place.
 */
#include "X11Desktop.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr xcb_keysym_t kKeyS = 0x0073; // "s"
constexpr uint16_t kHotKeyModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
// Caps Lock and Num Lock do not change the hot key.
constexpr uint16_t kIgnoredModifiers[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

xcb_connection_t* Connection()
{
    // The native interface is null when there is no application yet or the platform plugin is not
    // an X11 one.
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->connection() : nullptr;
}

xcb_window_t RootWindow(xcb_connection_t* connection)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : XCB_NONE;
}

// xcb allocates replies with malloc, so they must be released with free and not with delete.
template <class T>
struct FreeReply
{
    void operator()(T* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply<T>>;

} // namespace

namespace x11desktop {

bool Available()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && Connection();
}

QImage GrabScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!Available() || !screen)
        return {};
    // Window id 0 makes grabWindow take the whole screen.
    return screen->grabWindow(0).toImage();
}

QRect TopLevelWindowRect(const QPoint& point)
{
    xcb_connection_t* connection = Connection();
    if (!Available() || !connection)
        return {};
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->geometry() : QRect();
    // Translating from root to root leaves the coordinates as they are; the request is made for
    // its second result, the child of the root at that point.
    const xcb_window_t root = RootWindow(connection);
    // The child of the root that holds the point is the top-level window
    // (with a window manager: its frame) of whatever lies under it.
    Reply<xcb_translate_coordinates_reply_t> under(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, root, root, int16_t(point.x()), int16_t(point.y())), nullptr));
    if (!under || under->child == XCB_NONE)
        return desktop;
    // The window can vanish between the two requests. The reply is then null and the whole screen
    // is used.
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, under->child), nullptr));
    if (!geometry)
        return desktop;
    // X gives the outer corner as the position but leaves the border out of the size: width 800
    // with a border of 2 makes 804.
    const int border = geometry->border_width;
    return QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
}

} // namespace x11desktop

TScreenHotKey::TScreenHotKey(std::function<void()> pressed) : m_pressed(std::move(pressed))
{
    xcb_connection_t* connection = Connection();
    if (!x11desktop::Available() || !connection)
        return;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    if (!symbols)
        return;
    // The list is allocated by xcb and ends with XCB_NO_SYMBOL. The first code is taken, and the
    // list is freed once that has been copied.
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, kKeyS);
    const xcb_keycode_t code = codes ? codes[0] : XCB_NO_SYMBOL;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    if (code == XCB_NO_SYMBOL)
        return;
    m_root = RootWindow(connection);
    // A grab matches the modifier state exactly, so each combination of the lock keys needs its
    // own.
    for (uint16_t ignored : kIgnoredModifiers) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 1, m_root, kHotKeyModifiers | ignored, code,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // The check waits for the server's answer. The plain combination is first in the list, so
        // giving up on it leaves no other grab behind; a refused lock variant only loses that
        // variant.
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            std::free(error);
            // Another program holds the plain combination: no hot key.
            if (ignored == 0)
                return;
        }
    }
    // Set only after the grabs: Registered and the destructor rely on a non-zero code meaning
    // there is something to undo.
    m_keycode = code;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

TScreenHotKey::~TScreenHotKey()
{
    if (!m_keycode)
        return;
    // The application object may already be gone when the hot key is destroyed late.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    if (xcb_connection_t* connection = Connection()) {
        for (uint16_t ignored : kIgnoredModifiers)
            xcb_ungrab_key(connection, m_keycode, m_root, kHotKeyModifiers | ignored);
        // xcb buffers requests, so without the flush the key could stay grabbed for a while.
        xcb_flush(connection);
    }
}

bool TScreenHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, and is removed before the type is
    // compared.
    const uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Press and release events have the same layout, so one cast serves both.
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    // The lock bits are dropped first: Ctrl, Alt, Caps Lock and Num Lock together are 0x1E, which
    // leaves 0x0C, the hot key's modifiers.
    const uint16_t modifiers = key->state & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
    if (key->detail != m_keycode || key->event != m_root || (modifiers & kHotKeyModifiers) != kHotKeyModifiers)
        return false;
    // The release belongs to the grab as well: taken, not reported.
    if (type == XCB_KEY_PRESS && m_pressed)
        m_pressed();
    return true;
}
