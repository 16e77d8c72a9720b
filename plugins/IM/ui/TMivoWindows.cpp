/*
 * Answers the core's window requests by finding the form concerned and passing the call on to it.
 * Windows travel as plain QObject pointers and are narrowed with qobject_cast, so a null pointer
 * or an unsuitable window usually ends in an empty value, zero or no action. Many requests first
 * test for the main window or the main session and do nothing or return false without it. The
 * object itself keeps little: the host frame's platform values, recent debug lines, a weak pointer
 * to the registration controller, and the installed hooks and history viewer.
 */
#include "TMivoWindows.h"

#include "TInstantForm.h"
#include "TMivoMedia.h"

#include "IdleSource.h"

#include "IMRoutines.h"
#include "NativeHandle.h"
#include "TExRichEdit.h"
#include "TRegController.h"
#include "TfrmChat.h"
#include "TfrmInvite.h"
#include "TfrmJoinRoom.h"
#include "TfrmRoom.h"
#include "TJabberSession.h"
#include "TfmOptions.h"
#include "TfrmCustomPres.h"
#include "TfrmDebug.h"
#include "TfrmDockable.h"
#include "TfrmMivo.h"
#include "TfrmRosterWindow.h"
#include "TfrmInvalidRoster.h"
#include "TJabberSession.h"
#include "TfrmRiser.h"
#include "TfrmSubscribe.h"
#include "TfrmAdd.h"
#include "TfrmBrowse.h"
#include "TfrmJUD.h"
#include "TfrmProfile.h"
#include "TfrmRegister.h"
#include "TfrmXData.h"
#include "TfrmMsgQueue.h"
#include "TfrmMsgRecv.h"
#include "TJabberEvent.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace {
constexpr int kDebugLines = 2000;

// Null for a null object and for one that is no widget.
QWidget* Widget(QObject* object)
{
    return qobject_cast<QWidget*>(object);
}
} // namespace

TMivoWindows& TMivoWindows::Install()
{
    // The static object lives until the process ends, so the pointer registered on the next line
    // stays valid.
    static TMivoWindows windows;
    TMessagingWindows::Install(&windows);
    TMivoMedia::Install();
    return windows;
}

const TMivoWindows::TMediaHooks* TMivoWindows::InstalledMediaHooks()
{
    // The cast tells this class from other installed implementations; those give nullptr.
    const auto* windows = dynamic_cast<const TMivoWindows*>(&TMessagingWindows::Current());
    return windows ? &windows->MediaHooks() : nullptr;
}

void TMivoWindows::ReceiveAttachmentMessage(const TXMLTag& message)
{
    // The test must come first: IBBController ends the process with qFatal when there is no main
    // session.
    if (MainSession)
        TInstantForm::ReceiveAttachmentMessage(*MainSession, TMivoMedia::Install().IBBController(), message);
}

void TMivoWindows::SetPlatformValues(const QString& serverName, const PlatformConnection& connection)
{
    m_serverName = serverName;
    m_connection = connection;
}

void TMivoWindows::ClearPlatformValues()
{
    m_serverName.clear();
    // After the reset PlatformConnectionValues returns no value rather than a stale connection.
    // m_smsUrl is left as it was.
    m_connection.reset();
    m_platformUserName.clear();
}

TRegController* TMivoWindows::RegController() const
{
    // The QPointer turns null when the controller's owner destroys it, so callers must expect
    // nullptr.
    return qobject_cast<TRegController*>(m_regController.data());
}

QString TMivoWindows::IMServerName() const
{
    return m_serverName;
}

std::optional<TMessagingWindows::PlatformConnection> TMivoWindows::PlatformConnectionValues() const
{
    return m_connection;
}

void TMivoWindows::ShowToast(const QString& text, int image)
{
    TfrmRiser::ShowToastFor(TfrmMivo::Instance(), 0, text, image);
}

bool TMivoWindows::ShowToastHwnd(const QString& text, qint64 window, int image)
{
    // A toast is tied either to a widget or to a native handle; the one not used is passed as
    // nullptr or 0.
    TfrmRiser::ShowToastFor(nullptr, window, text, image);
    return true;
}

QStringList TMivoWindows::SubscribeGroups() const
{
    const TfrmSubscribe* dialog = TfrmSubscribe::Instance();
    // Queries take Instance() without the argument and accept that there is no dialog; the calls
    // that fill or show it use Instance(true) and rely on getting one.
    return dialog ? dialog->Groups() : QStringList();
}

void TMivoWindows::SetSubscribeGroups(const QStringList& groups)
{
    TfrmSubscribe::Instance(true)->SetGroups(groups);
}

bool TMivoWindows::SubscribeHasRow(const QString& jid) const
{
    const TfrmSubscribe* dialog = TfrmSubscribe::Instance();
    return dialog && dialog->HasRow(jid);
}

void TMivoWindows::AddSubscribeRow(const QString& caption, const QString& jid, const TJabberRosterItem* item)
{
    TfrmSubscribe::Instance(true)->AddRow(caption, jid, item);
}

void TMivoWindows::ShowSubscribe(const QString& caption)
{
    TfrmSubscribe* dialog = TfrmSubscribe::Instance(true);
    dialog->setWindowTitle(caption);
    // Only a hidden dialog is centred, so one the user has moved stays in place when another
    // request arrives.
    if (!dialog->isVisible())
        CenterOverMainWindow(dialog);
    dialog->show();
}

void TMivoWindows::DoNotify(QObject* window, int bits, const QString& text, const QString&, int image)
{
    TfrmMivo* main = TfrmMivo::Instance();
    // Without a usable window the main window is notified; target is still null when that is
    // missing too.
    QWidget* target = Widget(window) ? Widget(window) : main;
    // The bits are independent and may be combined: 0x05 shows a toast and marks the window, 0x14
    // marks it and starts the tray alert.
    if (bits & 0x01)
        TfrmRiser::ShowToastFor(target, 0, text, image);
    if (bits & 0x04) {
        // A docked window marks its tab, a conversation flashes, any other
        // window asks for attention.
        auto* dockable = qobject_cast<TfrmDockable*>(target);
        // A docked window whose tab is already in front is not marked here; it falls through to
        // the flash or the alert below.
        if (dockable && dockable->Docked() && main && main->Tabs()->currentWidget() != dockable->TabSheet())
            main->SetPageImage(dockable->TabSheet(), image);
        else if (auto* chat = qobject_cast<TfrmBaseChat*>(target))
            chat->Flash();
        else if (target)
            QApplication::alert(target->window());
    }
    // The tray alert belongs to the main window, whichever window the notice is for.
    if ((bits & 0x10) && main)
        main->StartTrayAlert();
    // A null target is fine here, as ForceForegroundWindow returns false for it.
    if (bits & 0x20)
        ForceForegroundWindow(target);
}

bool TMivoWindows::ApplicationActive() const
{
    // Both must hold: the application has the active state, and one of its own Qt windows is the
    // active one.
    return QGuiApplication::applicationState() == Qt::ApplicationActive && QApplication::activeWindow();
}

QObject* TMivoWindows::MainWindow() const
{
    return TfrmMivo::Instance();
}

QObject* TMivoWindows::UserActiveWindow(QObject*) const
{
    QWidget* active = QApplication::activeWindow();
    TfrmMivo* main = TfrmMivo::Instance();
    // The comparison is with main->window(), the top-level window around the main form, because
    // that is what activeWindow() returns even if the form is embedded in another.
    if (main && active && active == main->window()) {
        // With the main window active, a form docked in the current tab counts as the active
        // window, so callers get the form the user is looking at.
        if (QWidget* docked = TfrmMivo::GetDockedForm(main->Tabs()->currentWidget()))
            return docked;
        return main;
    }
    return active;
}

bool TMivoWindows::Confirm(const QString& text, const QString& caption, bool okCancel)
{
    const auto buttons = okCancel ? (QMessageBox::Ok | QMessageBox::Cancel) : (QMessageBox::Yes | QMessageBox::No);
    const auto answer = ZarnMessageBox::Show(TfrmMivo::Instance(), text, caption, ZarnMessageBox::Icon::Question, buttons);
    // Just one of the two is offered, depending on okCancel; an answer other than these counts as
    // a refusal.
    return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
}

void TMivoWindows::DebugMsg(const QString& text)
{
    m_debugLines << text;
    if (m_debugLines.size() > kDebugLines)
        m_debugLines.removeFirst();
    DebugConsoleMsg(text);
}

bool TMivoWindows::ForceForegroundWindow(QObject* window)
{
    QWidget* widget = Widget(window);
    if (!widget)
        return false;
    // Raising and activating work on top-level windows, so a docked form brings up the window that
    // contains it.
    QWidget* top = widget->window();
    // showNormal is kept for minimized or hidden windows; on a visible maximized one it would undo
    // the maximizing.
    if (top->isMinimized() || !top->isVisible())
        top->showNormal();
    top->raise();
    top->activateWindow();
    // The window system may refuse or delay activation, so false can also mean not yet active.
    return top->isActiveWindow();
}

void TMivoWindows::CenterOverMainWindow(QObject* form)
{
    QWidget* widget = Widget(form);
    if (!widget)
        return;
    TfrmMivo* main = TfrmMivo::Instance();
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a visible main window there is nothing to centre over, and the form keeps its
    // position.
    if (!main || !screen || !main->isVisible())
        return;
    // The frame geometry includes the title bar and borders, so the form is centred on the window
    // as the user sees it.
    const QRect over = main->window()->frameGeometry();
    widget->setGeometry(CenterOverRect(widget->geometry(), over, screen->availableGeometry()));
}

std::unique_ptr<QObject> TMivoWindows::CreateRegController(TJabberSession& session)
{
    auto controller = std::make_unique<TRegController>();
    controller->SetSession(session);
    controller->StartWizard = [](const QString& serviceJid) { StartServiceRegistration(serviceJid); };
    // Ownership goes to the caller with the return value; only a weak pointer stays here for
    // RegController and MonitorImplicitRegJID. A later call makes the newest controller the
    // watched one.
    m_regController = controller.get();
    return controller;
}

bool TMivoWindows::MonitorImplicitRegJID(const QString& jid, bool fullJid)
{
    TRegController* controller = RegController();
    // False tells the caller that no controller is there to watch the JID.
    if (!controller)
        return false;
    controller->MonitorImplicitRegJID(jid, fullJid);
    return true;
}

void TMivoWindows::SetApplicationIcon(const QString& fileName)
{
    // Without this test a wrong path would replace the present icon with an empty one.
    if (QFileInfo::exists(fileName))
        QApplication::setWindowIcon(QIcon(fileName));
}

void TMivoWindows::MivoMessage()
{
    if (TfrmMivo* main = TfrmMivo::Instance())
        ForceForegroundWindow(main);
}

bool TMivoWindows::ShowCustomPresDialog()
{
    if (!TfrmMivo::Instance())
        return false;
    ::ShowCustomPresDialog();
    return true;
}

bool TMivoWindows::CreateDockableWindow(qint64 window)
{
    // Wraps a window that already exists, given by its native handle; null means the platform
    // could not wrap it.
    QWindow* foreign = QWindow::fromWinId(WId(window));
    if (!foreign)
        return false;
    auto* form = new TfrmDockable;
    // The form has no parent here, so closing it is what frees it.
    form->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    // The container takes ownership of the foreign QWindow and is itself a child of the form, so
    // the wrapper goes when the form does.
    layout->addWidget(QWidget::createWindowContainer(foreign, form));
    form->setWindowTitle(foreign->title());
    ::ShowDockable(form);
    return true;
}

QObject* TMivoWindows::AddPluginMenuItem(PluginMenu menu, const QString& id, const QString& caption,
                                         std::function<void(QObject*)> clicked)
{
    TfrmMivo* main = TfrmMivo::Instance();
    TfrmRosterWindow* list = TfrmRosterWindow::Instance();
    // Tools items need the main window, and items for the other menu need the roster window;
    // nullptr results when the one needed does not exist.
    QMenu* target = menu == PluginMenu::Tools ? (main ? main->Tools1() : nullptr) : (list ? list->popRoster() : nullptr);
    if (!target)
        return nullptr;
    // The contact menu's plug-in items (pluginClick) go after its own.
    QAction* action = target->addAction(caption);
    action->setObjectName(id);
    // With the action as context the connection ends when the action is destroyed, so the captured
    // pointer is valid whenever the lambda runs. The callback receives the same object that this
    // method returns.
    QObject::connect(action, &QAction::triggered, action, [action, clicked] {
        if (clicked)
            clicked(action);
    });
    return action;
}

qint64 TMivoWindows::WindowHandle(const QObject* window) const
{
    const auto* widget = qobject_cast<const QWidget*>(window);
    return widget ? NativeHandle(*widget) : 0;
}

TMessagingWindows::ChatWindow TMivoWindows::StartChat(const QString& jid, const QString& resource, bool show)
{
    // The leading :: picks the free function; without it the name would resolve to this member and
    // call itself. The same holds for the other calls written this way.
    TfrmChat* window = ::StartChat(jid, resource, show);
    // The nick is read from the window just opened; without a window both parts are empty.
    return {window, window ? window->Nick : QString()};
}

bool TMivoWindows::StartChatNamed(const QString& jid, const QString& resource, const QString& nickname)
{
    return ::StartChat(jid, resource, true, nickname) != nullptr;
}

namespace {
// A plug-in's item in one of the window's menus; its click goes back to
// the window while it lives.
template <typename Window>
QObject* AddPluginItem(Window* window, QMenu* menu, const QString& id, const QString& caption)
{
    // AddWindowMenuItem passes a null menu for a menu name the window does not have.
    if (!menu)
        return nullptr;
    QAction* action = menu->addAction(caption);
    action->setObjectName(id);
    // The weak pointer turns a click into no action if the window has gone before the menu item.
    QPointer<Window> target(window);
    QObject::connect(action, &QAction::triggered, action, [target, action] {
        if (target)
            target->PluginMenuClick(action);
    });
    return action;
}
} // namespace

QObject* TMivoWindows::AddWindowMenuItem(QObject* window, const QString& menuName, const QString& id, const QString& caption)
{
    // Both window kinds have "popContact", but "popClipboard" exists on message windows and
    // "popOut" on chats. Other names or windows give nullptr.
    if (auto* msg = qobject_cast<TfrmMsgRecv*>(window))
        return AddPluginItem(msg, menuName == u"popContact" ? msg->popContact() : menuName == u"popClipboard" ? msg->popClipboard() : nullptr,
                             id, caption);
    auto* chat = qobject_cast<TfrmChat*>(window);
    if (!chat)
        return nullptr;
    return AddPluginItem(chat, menuName == u"popOut" ? chat->popOut() : menuName == u"popContact" ? chat->popContact() : nullptr, id,
                         caption);
}

QString TMivoWindows::WindowJid(const QObject* window) const
{
    // Each window class keeps its address in its own way, hence the separate casts; other windows
    // give an empty string.
    if (const auto* room = qobject_cast<const TfrmRoom*>(window))
        return room->RoomJID;
    if (const auto* msg = qobject_cast<const TfrmMsgRecv*>(window))
        return msg->GetJid();
    const auto* chat = qobject_cast<const TfrmChat*>(window);
    return chat ? chat->Jid : QString();
}

QString TMivoWindows::MsgOutText(const QObject* window) const
{
    if (const auto* msg = qobject_cast<const TfrmMsgRecv*>(window))
        return msg->MsgOut()->toPlainText();
    // The cast is to the base class, so every chat window derived from it is served, not just
    // TfrmChat.
    const auto* chat = qobject_cast<const TfrmBaseChat*>(window);
    return chat ? chat->MsgOut()->toPlainText() : QString();
}

qint64 TMivoWindows::ControlHandle(const QObject* window, const QString& controlName) const
{
    const auto* form = qobject_cast<const QWidget*>(window);
    // findChild searches all levels below the form and matches the object name, so renaming a
    // control breaks callers that ask for it by name.
    QWidget* control = form ? form->findChild<QWidget*>(controlName) : nullptr;
    return control ? NativeHandle(*control) : 0;
}

void TMivoWindows::AddMsgOut(QObject* window, const QString& text)
{
    // Message windows insert the text their own way; in a chat it goes in at the cursor of the
    // input box and leaves the rest of the draft.
    if (auto* msg = qobject_cast<TfrmMsgRecv*>(window))
        msg->AddMsgOut(text);
    else if (auto* chat = qobject_cast<TfrmBaseChat*>(window))
        chat->MsgOut()->insertPlainText(text);
}

void TMivoWindows::SendChatText(QObject* window, const QString& text, const QByteArray& rtf)
{
    // Rooms and chats each have their own SendText; for other windows the text is dropped without
    // a report.
    if (auto* room = qobject_cast<TfrmRoom*>(window))
        room->SendText(text, rtf);
    else if (auto* chat = qobject_cast<TfrmChat*>(window))
        chat->SendText(text, rtf);
}

bool TMivoWindows::StartRoom(const QString& roomJid, const QString& nickname, const QString& password)
{
    return ::StartRoom(roomJid, nickname, password) != nullptr;
}

bool TMivoWindows::IsRoom(const QString& jid) const
{
    return ::IsRoom(jid);
}

bool TMivoWindows::ShowJoinRoom(const QString& roomJid, const QString& nickname, const QString& password)
{
    return ::ShowJoinRoom(roomJid, nickname, password) != nullptr;
}

void TMivoWindows::HandleInvite(TXMLTag& message)
{
    if (MainSession)
        ::HandleInvite(*MainSession, message);
}

bool TMivoWindows::ShowPrefs(int page)
{
    if (!TfrmMivo::Instance() || !MainSession)
        return false;
    ::ShowPrefs(page);
    return true;
}

bool TMivoWindows::ShowDebug()
{
    if (!MainSession)
        return false;
    ShowDebugConsole();
    // The answer is whether the console really exists after the call, not merely that it was asked
    // for.
    return TfrmDebug::Instance() != nullptr;
}

bool TMivoWindows::ShowMsgHistory(const QString& jid)
{
    // Calling an unset std::function would throw, so the viewer is tested before use.
    if (!m_msgHistoryViewer || jid.isEmpty())
        return false;
    m_msgHistoryViewer(jid);
    return true;
}

qint64 TMivoWindows::IdleMilliseconds() const
{
    // The main window's idle source answers the last-activity query.
    const TfrmMivo* main = TfrmMivo::Instance();
    // Zero stands for no known input, or no main window, and is reported as no idle time.
    const quint64 last = main ? main->GetLastInputTick() : 0;
    if (last == 0)
        return 0;
    // main cannot be null here, because last would then be 0. TickClock, when set, replaces the
    // system's tick count.
    const quint64 now = main->TickClock ? main->TickClock() : idle::TickCount();
    // The ticks are unsigned, so a last input later than now would wrap to a huge value; it gives
    // 0 instead. With now at 65000 and last at 60000 the result is 5000.
    return now > last ? qint64(now - last) : 0;
}

void TMivoWindows::ShowInvalidRoster()
{
    if (MainSession)
        ::ShowInvalidRoster(*MainSession);
}

void TMivoWindows::AddPacket(const TXMLTag& packet)
{
    // Packets are added to a window that is already open; this call does not open one.
    if (TfrmInvalidRoster* window = TfrmInvalidRoster::Instance())
        window->AddPacket(packet);
}

bool TMivoWindows::TrackWindowsMsg(int message)
{
    TfrmMivo* main = TfrmMivo::Instance();
    if (!main)
        return false;
    main->TrackWindowsMsg(quint32(message));
    return true;
}

void TMivoWindows::ShowXDataForm(TXMLTag& message)
{
    ::ShowXDataForm(message);
}

bool TMivoWindows::ShowAddContact(const QString& jid)
{
    // An empty JID opens the dialog without touching its fields.
    TfrmAdd* dialog = ::ShowAddContact();
    if (!jid.isEmpty()) {
        // The start action "subscribe" fills the address and leaves the nickname to the user.
        dialog->txtJID()->setText(jid);
        dialog->txtNickname()->setFocus();
    }
    return true;
}

bool TMivoWindows::ShowProfile(const QString& jid)
{
    ::ShowProfile(jid);
    return true;
}

bool TMivoWindows::StartRegistration(const QString& serviceJid)
{
    StartServiceRegistration(serviceJid);
    return true;
}

bool TMivoWindows::StartContactSearch(const QString& searchJid)
{
    ::StartContactSearch(searchJid);
    return true;
}

bool TMivoWindows::StartBrowser(const QString& jid)
{
    ::StartBrowser(jid);
    return true;
}

void TMivoWindows::ShowEvent(std::unique_ptr<TJabberEvent> event)
{
    ::ShowEvent(std::move(event));
}

void TMivoWindows::LogEvent(std::unique_ptr<TJabberEvent> event, const QString& text, int image)
{
    // A null event is dropped before GetMsgQueue is called.
    if (event)
        GetMsgQueue()->LogEvent(std::move(event), text, image);
}

bool TMivoWindows::MsgQueueVisible() const
{
    // FindMsgQueue may return null, which counts as not visible.
    const TfrmMsgQueue* queue = FindMsgQueue();
    return queue && queue->isVisible();
}

void TMivoWindows::ShowDockable()
{
    ShowMsgQueue();
}

QObject* TMivoWindows::FindRecvWindow(const QString& jid) const
{
    return FindMsgRecvWindow(jid);
}

void TMivoWindows::PushEvent(QObject* window, std::unique_ptr<TJabberEvent> event)
{
    // The event is moved on only when the window is a message window; otherwise it is destroyed
    // when this method returns.
    if (auto* msg = qobject_cast<TfrmMsgRecv*>(window); msg && event)
        msg->PushEvent(std::move(event));
}

bool TMivoWindows::StartMsg(const QString& jid)
{
    return ::StartMsg(jid) != nullptr;
}
