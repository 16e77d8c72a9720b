/*
 * Lets a test drive the messaging core without a desktop and then compare what the core asked for.
 * Actions on the fake windows become text lines in the order they arrive, while queries are
 * answered from public fields that the test fills beforehand. Events handed over by the core are
 * kept alive beside their lines. ImRoot ties this to the process-wide state: it redirects the
 * install root, installs the fake windows and reloads the defaults, then undoes this on
 * destruction. It doesn't install a secret store; a test does that itself, and the destructor
 * uninstalls it.
 */
#pragma once

// Test stand-ins of what the messaging core gets from outside it: the
// messaging windows and the desktop keyring; and a fresh installation root
// per test.
#include "PrefDefaults.h"
#include "QtPrinters.h"
#include "TMessagingWindows.h"
#include "TChatController.h"
#include "TJabberChatList.h"
#include "TJabberEvent.h"
#include "TJabberMessage.h"
#include "TJabberSession.h"
#include "TSecretStore.h"
#include "TempRoot.h"
#include "TZarnGlobals.h"

#include <QDir>
#include <QMap>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>

// The const queries leave no line in calls, so the list shows actions and not how often the core
// looked something up. Tests can therefore compare the whole list without depending on the number
// of queries.
class FakeMessagingWindows : public TMessagingWindows
{
public:
    QString GetIMPluginsFolder() const override { return pluginsFolder; }
    QString IMServerName() const override { return serverName; }
    std::optional<PlatformConnection> PlatformConnectionValues() const override { return platform; }
    // The text goes in last, so a "%1" inside it isn't taken for a place marker. Toasts are kept
    // apart from calls, which means their order relative to other calls isn't recorded.
    void ShowToast(const QString& text, int image) override { toasts << QStringLiteral("%1 %2").arg(image).arg(text); }

    // The windows of the models, recorded one line a call. A chat window
    // binds itself to its controller and takes the queued messages, as the
    // real one does.
    ChatWindow StartChat(const QString& jid, const QString& resource, bool show) override
    {
        // Recorded before the lookup, so a request for a chat that doesn't exist still leaves its
        // line.
        calls << QStringLiteral("StartChat %1/%2 %3").arg(jid, resource, show ? QStringLiteral("shown") : QStringLiteral("hidden"));
        TChatController* chat = chatSession ? chatSession->ChatList().FindChat(jid, resource) : nullptr;
        // With no session set, or no controller for this jid and resource, the caller gets an
        // empty ChatWindow and no messages are taken.
        if (!chat)
            return {};
        chat->SetWindow(&chatWindow);
        // The handler captures this, so the fake must outlive any message the controller still
        // delivers. Live messages land in the same list as the queued ones below, which keeps one
        // sequence for the test to check.
        chat->OnMessage = [this](TXMLTag* tag) { chatMessages << tag->XML(); };
        while (!chat->Queue.empty()) {
            // The XML is read before the pop, because the front element leaves the queue with it.
            chatMessages << chat->Queue.front()->XML();
            chat->Queue.pop_front();
        }
        // Every chat gets the same window object, so tests can tell chats apart by the recorded
        // lines but not by the window pointer.
        return {&chatWindow, TJabberID(jid).User()};
    }
    void ShowEvent(std::unique_ptr<TJabberEvent> event) override { Keep(QStringLiteral("ShowEvent"), std::move(event)); }
    void LogEvent(std::unique_ptr<TJabberEvent> event, const QString& text, int image) override
    {
        Keep(QStringLiteral("LogEvent %1 %2").arg(image).arg(text), std::move(event));
    }
    bool MsgQueueVisible() const override { return queueVisible; }
    void ShowDockable() override
    {
        calls << QStringLiteral("ShowDockable");
        // MsgQueueVisible reports true from here on; nothing in the fake sets it back.
        queueVisible = true;
    }
    // A jid matches only as the exact string listed in recvWindows, and the listed ones share one
    // window object. The const_cast is needed because the method is const but hands out a mutable
    // pointer.
    QObject* FindRecvWindow(const QString& jid) const override { return recvWindows.contains(jid) ? const_cast<QObject*>(&recvWindow) : nullptr; }
    void PushEvent(QObject*, std::unique_ptr<TJabberEvent> event) override { Keep(QStringLiteral("PushEvent"), std::move(event)); }
    void ShowInvalidRoster() override { calls << QStringLiteral("ShowInvalidRoster"); }
    void AddPacket(const TXMLTag& packet) override { calls << QStringLiteral("AddPacket ") + packet.GetAttribute(QStringLiteral("from")); }
    QStringList SubscribeGroups() const override { return subscribeGroups; }
    void SetSubscribeGroups(const QStringList& groups) override
    {
        // Stored as well as recorded, so the next SubscribeGroups returns what was set. Groups A
        // and B give the line "SetSubscribeGroups A,B".
        subscribeGroups = groups;
        calls << QStringLiteral("SetSubscribeGroups ") + groups.join(u',');
    }
    bool SubscribeHasRow(const QString& jid) const override { return subscribeRows.contains(jid); }
    void AddSubscribeRow(const QString& caption, const QString& jid, const TJabberRosterItem* item) override
    {
        // From now on SubscribeHasRow is true for this jid. The item pointer is tested for null
        // and not kept.
        subscribeRows << jid;
        calls << QStringLiteral("AddSubscribeRow %1 %2 %3").arg(caption, jid, item ? QStringLiteral("contact") : QStringLiteral("stranger"));
    }
    void ShowSubscribe(const QString& caption) override { calls << QStringLiteral("ShowSubscribe ") + caption; }
    void ReceiveAttachmentMessage(const TXMLTag& message) override
    {
        calls << QStringLiteral("ReceiveAttachmentMessage ") + message.GetAttribute(QStringLiteral("from"));
    }
    void DoNotify(QObject* window, int bits, const QString& text, const QString& eventName, int image) override
    {
        // The line's order differs from the parameters: event name, bits, image, text. Bits 3,
        // image 21 and text "Hi" for event "E" with a window give "DoNotify E 3 21 Hi (window)".
        // Text and suffix are filled in by one arg call, so markers inside the text stay as they
        // are.
        calls << QStringLiteral("DoNotify %1 %2 %3 %4%5").arg(eventName).arg(bits).arg(image).arg(text, window ? QStringLiteral(" (window)") : QString());
    }

    void ShowXDataForm(TXMLTag& message) override { calls << QStringLiteral("ShowXDataForm ") + message.GetAttribute(QStringLiteral("id")); }
    void HandleInvite(TXMLTag& message) override { calls << QStringLiteral("HandleInvite ") + message.GetAttribute(QStringLiteral("id")); }
    qint64 IdleMilliseconds() const override { return idleMs; }
    bool ApplicationActive() const override { return applicationActive; }
    QObject* MainWindow() const override { return mainWindow; }
    QObject* UserActiveWindow(QObject*) const override { return activeWindow; }
    bool Confirm(const QString& text, const QString& caption, bool okCancel) override
    {
        calls << QStringLiteral("Confirm %1 %2 %3").arg(caption, text, okCancel ? QStringLiteral("ok") : QStringLiteral("yes"));
        // The answer is yes unless the test sets confirm to false before the core asks.
        return confirm;
    }
    void DebugMsg(const QString& text) override { calls << QStringLiteral("DebugMsg ") + text; }
    bool IsRoom(const QString& jid) const override { return rooms.contains(jid); }
    void QueryReply(const QString& event, TXMLTag* reply) override
    {
        // A null reply is allowed and gives an empty id, so the line then ends in a space.
        calls << QStringLiteral("QueryReply %1 %2").arg(event, reply ? reply->GetAttribute(QStringLiteral("id")) : QString());
    }

    // Start actions, automation members and the chat object's window calls.
    bool StartChatNamed(const QString& jid, const QString& resource, const QString& nickname) override
    {
        return Record(QStringLiteral("StartChatNamed %1/%2 %3").arg(jid, resource, nickname));
    }
    bool StartRoom(const QString& jid, const QString& nick, const QString& password) override
    {
        return Record(QStringLiteral("StartRoom %1 %2 %3").arg(jid, nick, password));
    }
    bool ShowAddContact(const QString& jid) override { return Record(QStringLiteral("ShowAddContact ") + jid); }
    bool StartMsg(const QString& jid) override { return Record(QStringLiteral("StartMsg ") + jid); }
    bool ShowProfile(const QString& jid) override { return Record(QStringLiteral("ShowProfile ") + jid); }
    bool StartRegistration(const QString& jid) override { return Record(QStringLiteral("StartRegistration ") + jid); }
    void MivoMessage() override { calls << QStringLiteral("Mivo_MESSAGE"); }
    QObject* AddPluginMenuItem(PluginMenu menu, const QString& id, const QString& caption,
                               std::function<void(QObject*)> clicked) override
    {
        // Without a main window there is no parent for the item, so the call fails and leaves no
        // line.
        if (!mainWindow)
            return nullptr;
        auto* item = new QObject(mainWindow);
        item->setObjectName(id);
        item->setProperty("caption", caption);
        // The item belongs to the main window; the map holds a bare pointer to it. A test plays a
        // click by calling the stored function.
        menuClicks[item] = std::move(clicked);
        calls << QStringLiteral("AddPluginMenuItem %1 %2 %3").arg(menu == PluginMenu::Tools ? 0 : 1).arg(id, caption);
        return item;
    }
    QObject* AddWindowMenuItem(QObject* window, const QString& menuName, const QString& id, const QString& caption) override
    {
        auto* item = new QObject(window);
        item->setObjectName(id);
        calls << QStringLiteral("AddWindowMenuItem %1 %2 %3").arg(menuName, id, caption);
        return item;
    }
    QString MsgOutText(const QObject*) const override { return msgOutText; }
    // Two fixed, different values are enough to show which control was asked for; the window is
    // ignored.
    qint64 ControlHandle(const QObject*, const QString& controlName) const override { return controlName == QLatin1String("MsgOut") ? 101 : 202; }
    void AddMsgOut(QObject*, const QString& text) override { calls << QStringLiteral("AddMsgOut ") + text; }
    // Returns true so that the start actions can record themselves and report success in one
    // statement.
    bool Record(const QString& call)
    {
        calls << call;
        return true;
    }
    std::map<QObject*, std::function<void(QObject*)>> menuClicks;
    QString msgOutText;

    void Keep(const QString& call, std::unique_ptr<TJabberEvent> event)
    {
        // The line is built before the move, since the event pointer is empty afterwards. It must
        // not be null on entry. Event lines "a" and "b" are joined as "a|b".
        calls << QStringLiteral("%1 [%2 %3 %4]").arg(call).arg(event->EventKind).arg(event->From, event->Lines().join(u'|'));
        events.push_back(std::move(event));
    }

    QString pluginsFolder;
    QString serverName;
    std::optional<PlatformConnection> platform;
    QStringList toasts;  // "<image> <text>"
    QStringList calls;
    std::vector<std::unique_ptr<TJabberEvent>> events;
    // Not owned. StartChat needs it to find controllers, so a test that expects chat messages sets
    // it first.
    TJabberSession* chatSession = nullptr;
    QObject chatWindow;
    QObject recvWindow;
    QStringList recvWindows;
    QStringList chatMessages;
    bool queueVisible = false;
    QStringList subscribeGroups;
    QStringList subscribeRows;
    qint64 idleMs = 0;
    bool applicationActive = false;
    QObject* mainWindow = nullptr;
    QObject* activeWindow = nullptr;
    bool confirm = true;
    QStringList rooms;
};

class MemorySecretStore : public TSecretStore
{
public:
    std::optional<QString> Read(const QString& key) override
    {
        // Asking contains first keeps a stored empty secret apart from a missing one; value alone
        // would give an empty string for both.
        return secrets.contains(key) ? std::optional<QString>(secrets.value(key)) : std::nullopt;
    }
    bool Write(const QString& key, const QString& secret) override
    {
        // Plays a keyring that rejects writes. A secret stored earlier under the key stays as it
        // was, and Read and Remove go on working.
        if (refuse)
            return false;
        secrets.insert(key, secret);
        return true;
    }
    void Remove(const QString& key) override { secrets.remove(key); }

    QMap<QString, QString> secrets;
    bool refuse = false;
};

// A fresh installation root with the fake windows installed and the
// default layers read from it; undone when the test ends.
class ImRoot
{
public:
    ImRoot()
    {
        savedRoot_ = TZarnGlobals::Instance().InstallRoot;
        // Has to precede LoadDefaultPrefs, which reads its layers from this root. The old value is
        // saved first so that the destructor can put it back.
        TZarnGlobals::Instance().InstallRoot = root.path();
        windows.pluginsFolder = root.path() + QStringLiteral("plugins/IM/");
        TMessagingWindows::Install(&windows);
        LoadDefaultPrefs();
    }
    // Both globals are cleared while windows is still alive, so no pointer to a dead fake remains
    // installed. The root is restored before the reload so that later tests get defaults from the
    // original place. Two ImRoot objects must not overlap, because the first one destroyed
    // uninstalls the windows for both.
    ~ImRoot()
    {
        TMessagingWindows::Install(nullptr);
        TSecretStore::Install(nullptr);
        TZarnGlobals::Instance().InstallRoot = savedRoot_;
        LoadDefaultPrefs();
    }
    // Writes branding.xml beside the program and rereads the defaults.
    void Brand(const QByteArray& xml)
    {
        // Written before the reload, or the defaults would be read without it.
        root.writeFile(QStringLiteral("bin/branding.xml"), xml);
        LoadDefaultPrefs();
    }
    // The name is appended directly, so it is relative and has no leading slash.
    QString File(const QString& name) const { return root.path() + name; }

    TempRoot root;
    FakeMessagingWindows windows;

private:
    QString savedRoot_;
};
