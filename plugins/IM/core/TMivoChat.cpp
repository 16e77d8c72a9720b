/*
 * Connects one messaging window with the chat plug-ins registered for it. Calls run in two
 * directions: the window side calls the Fire hooks, which pass the event to the plug-ins in
 * m_plugins, and plug-ins call the TAutoResult members, which run inside Guard and reach the
 * window through TMessagingWindows::Current(). One of the Set methods has to bind the object
 * first; unbound, it has no window, so getters answer empty and AddMsgOut and SendMsg fail.
 * Close() ends the object's work by freeing the menu items and telling the plug-ins, and it takes
 * effect once.
 */
#include "TMivoChat.h"

#include "AutomationGuard.h"
#include "TChatController.h"
#include "TMessagingWindows.h"

using Automation::Check;
using Automation::Guard;

TMivoChat::TMivoChat() = default;

TMivoChat::~TMivoChat()
{
    // Close() throws when a plug-in reports failure, and an exception leaving a destructor would
    // end the program, so it is logged instead. The owner that wants to see the failure calls
    // Close() itself beforehand.
    try {
        Close();
    } catch (const EAutomationError& e) {
        qWarning("chat plug-in failed to close: %s", qUtf8Printable(e.Text()));
    }
}

void TMivoChat::SetMsgWindow(QObject* window)
{
    m_kind = Kind::MsgWindow;
    m_window = window;
    m_controller = nullptr;
}

void TMivoChat::SetRoom(QObject* window)
{
    m_kind = Kind::Room;
    m_window = window;
    m_controller = nullptr;
}

// The window is not stored here but asked of the controller each time, see Window(). The
// controller is held as a plain pointer, unlike the QPointer for windows, so it must outlive this
// binding or be replaced through another Set call first.
void TMivoChat::SetChatController(TChatController* controller)
{
    m_kind = Kind::Chat;
    m_window = nullptr;
    m_controller = controller;
}

void TMivoChat::Close()
{
    if (m_closed)
        return;
    // Set before any plug-in is called: a plug-in that leads back here from onClose returns at
    // once, and the destructor does not repeat a close that failed half-way.
    m_closed = true;
    // An item already deleted along with its window has a null QPointer, and deleting null does
    // nothing.
    for (auto& [id, item] : m_menus)
        delete item.data();
    m_menus.clear();
    // The list is moved out first, so a plug-in that unregisters itself from onClose works on the
    // empty member and not on the list being walked. If one fails, those registered before it get
    // no onClose, since the walk runs backwards.
    auto plugins = std::move(m_plugins);
    m_plugins.clear();
    for (auto it = plugins.rbegin(); it != plugins.rend(); ++it)
        Check((*it)->onClose());
}

// Null has several causes: nothing bound, a chat whose controller has no window, or a bound window
// that has since been destroyed and cleared its QPointer. Callers must handle it every time.
QObject* TMivoChat::Window() const
{
    switch (m_kind) {
    case Kind::Chat:
        return m_controller ? m_controller->Window() : nullptr;
    case Kind::MsgWindow:
    case Kind::Room:
        return m_window;
    case Kind::None:
        break;
    }
    return nullptr;
}

void TMivoChat::FireKeyPress(QChar key)
{
    // The loop walks a copy, because a plug-in may register or unregister during the call and so
    // change m_plugins. The copied shared pointers also keep each plug-in alive; one removed
    // midway is still called in this round. The other hooks do the same.
    const auto plugins = m_plugins;
    for (const auto& plugin : plugins)
        Check(plugin->onKeyPress(QString(key)));
}

// The same string passes from plug-in to plug-in, so each sees the changes of those registered
// before it and the caller gets the final text.
void TMivoChat::FireBeforeMessage(QString& body)
{
    const auto plugins = m_plugins;
    for (const auto& plugin : plugins)
        Check(plugin->onBeforeMessage(body));
}

// The extra texts are joined in registration order without a separator: "x" and then "y" return
// "xy". If a plug-in fails, the exception discards what was gathered, though changes already made
// to body remain.
QString TMivoChat::FireAfterMessage(QString& body)
{
    QString all;
    const auto plugins = m_plugins;
    for (const auto& plugin : plugins) {
        QString extra;
        Check(plugin->onAfterMessage(body, extra));
        all += extra;
    }
    return all;
}

void TMivoChat::FireRecvMessage(const QString& body, const QString& xml)
{
    const auto plugins = m_plugins;
    for (const auto& plugin : plugins)
        Check(plugin->onRecvMessage(body, xml));
}

void TMivoChat::FireAfterRecvMessage(const QString& body, const QString& xml)
{
    const auto plugins = m_plugins;
    for (const auto& plugin : plugins)
        Check(plugin->onAfterRecvMessage(body, xml));
}

void TMivoChat::FireNewWindow(qint64 handle)
{
    const auto plugins = m_plugins;
    for (const auto& plugin : plugins)
        Check(plugin->onNewWindow(handle));
}

void TMivoChat::FireMenu(const QObject* item)
{
    for (const auto& [id, menuItem] : m_menus) {
        if (menuItem == item) {
            // The id is copied because a plug-in may remove this very item from onMenu, which
            // destroys the entry it refers to. For the same reason the method returns after the
            // inner loop and does not step on through m_menus. Each plug-in gets the id and must
            // recognise its own.
            const QString which = id;
            const auto plugins = m_plugins;
            for (const auto& plugin : plugins)
                Check(plugin->onMenu(which));
            return;
        }
    }
}

TAutoResult TMivoChat::Get_jid(QString& Value)
{
    return Guard([&] {
        if (m_kind == Kind::Chat && m_controller)
            Value = m_controller->JID();
        else if (m_window)
            Value = TMessagingWindows::Current().WindowJid(m_window);
        else
            Value.clear();
    });
}

// With no window the answer is an empty id and no failure; a window that cannot supply the item
// makes the call fail. The kind picks the menu: for a room, a context item goes to "popRoom" and
// an input item to "popOut". The counter moves on even after a failure, which merely leaves a gap
// in the ids.
QString TMivoChat::AddMenu(const QString& caption, bool inputMenu)
{
    QObject* window = Window();
    if (m_kind == Kind::None || !window)
        return {};
    QString menu;
    if (inputMenu)
        menu = m_kind == Kind::MsgWindow ? QStringLiteral("popClipboard") : QStringLiteral("popOut");
    else
        menu = m_kind == Kind::Room ? QStringLiteral("popRoom") : QStringLiteral("popContact");
    const QString id = QStringLiteral("plugin_") + QString::number(m_nextMenu++);
    QObject* item = TMessagingWindows::Current().AddWindowMenuItem(window, menu, id, caption);
    Automation::RequireWindow(item != nullptr);
    m_menus.emplace_back(id, item);
    return id;
}

// Context and input items share one list, so either remove member accepts an id from either add
// member. An unknown id is ignored.
void TMivoChat::RemoveMenu(const QString& id)
{
    for (auto it = m_menus.begin(); it != m_menus.end(); ++it) {
        if (it->first == id) {
            delete it->second.data();
            m_menus.erase(it);
            return;
        }
    }
}

TAutoResult TMivoChat::AddContextMenu(const QString& Caption, QString& ID)
{
    return Guard([&] { ID = AddMenu(Caption, false); });
}

TAutoResult TMivoChat::AddMsgOutMenu(const QString& Caption, QString& MenuID)
{
    return Guard([&] { MenuID = AddMenu(Caption, true); });
}

TAutoResult TMivoChat::RemoveContextMenu(const QString& ID)
{
    return Guard([&] { RemoveMenu(ID); });
}

TAutoResult TMivoChat::RemoveMsgOutMenu(const QString& MenuID)
{
    return Guard([&] { RemoveMenu(MenuID); });
}

TAutoResult TMivoChat::Get_MsgOutText(QString& Value)
{
    return Guard([&] {
        QObject* window = Window();
        Value = window ? TMessagingWindows::Current().MsgOutText(window) : QString();
    });
}

TAutoResult TMivoChat::RegisterPlugin(std::shared_ptr<IMIVOChatPlugin> Plugin, int& ID)
{
    return Guard([&] {
        if (!Plugin)
            throw EAutomationError(Automation::NoChatPluginText);
        m_plugins.push_back(std::move(Plugin));
        ID = int(m_plugins.size()) - 1;
    });
}

TAutoResult TMivoChat::UnRegister(int ID, bool& Success)
{
    return Guard([&] {
        // An id outside the list gives Success false and no error; with two plug-ins, 0 and 1 are
        // accepted. The plug-in removed here gets no onClose.
        Success = ID >= 0 && ID < int(m_plugins.size());
        if (Success)
            m_plugins.erase(m_plugins.begin() + ID);
    });
}

TAutoResult TMivoChat::getMagicInt(int Part, qint64& Value)
{
    return Guard([&] {
        // This value remains when there is no window or Part is not one of the cases below, so -1
        // means "no answer", while 0 comes from a control that was not found.
        Value = -1;
        QObject* window = Window();
        if (!window)
            return;
        const TMessagingWindows& windows = TMessagingWindows::Current();
        const QString output = m_kind == Kind::MsgWindow ? QStringLiteral("txtMsg") : QStringLiteral("MsgList");
        switch (Part) {
        case HWND_MsgInput:
            Value = windows.ControlHandle(window, QStringLiteral("MsgOut"));
            break;
        case HWND_MsgOutput:
            Value = windows.ControlHandle(window, output);
            break;
        case Ptr_MsgInput:
            // findChild searches the window's whole object tree by object name, and the address
            // means something inside this process alone. It does not keep the control alive.
            Value = qint64(reinterpret_cast<quintptr>(window->findChild<QObject*>(QStringLiteral("MsgOut"))));
            break;
        case Ptr_MsgOutput:
            Value = qint64(reinterpret_cast<quintptr>(window->findChild<QObject*>(output)));
            break;
        default:
            break;
        }
    });
}

TAutoResult TMivoChat::AddMsgOut(const QString& Value)
{
    return Guard([&] {
        QObject* window = Window();
        Automation::RequireWindow(window != nullptr);
        TMessagingWindows::Current().AddMsgOut(window, Value);
    });
}

TAutoResult TMivoChat::SendMsg(const QString& txt, const QByteArray& rtf)
{
    return Guard([&] {
        // Tested before the window is required, so for a message window the call succeeds without
        // sending anything, even when that window is already gone.
        if (m_kind == Kind::MsgWindow)
            return;
        QObject* window = Window();
        Automation::RequireWindow(window != nullptr);
        TMessagingWindows::Current().SendChatText(window, txt, rtf);
    });
}
