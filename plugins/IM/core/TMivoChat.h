#pragma once

#include "ZODIZID.h"

#include <QPointer>
#include <QObject>
#include <utility>
#include <vector>

class TChatController;

// The automation object of one chat, room or message window (or of a
// broadcast window, bound to nothing): it carries the chat plug-ins that
// plug-ins register for that window and the menu items they add to it, and
// the window calls its hooks. Reaches plug-ins in the process only.
class TMivoChat : public IMIVOChat
{
public:
    TMivoChat();
    ~TMivoChat() override;
    TMivoChat(const TMivoChat&) = delete;
    TMivoChat& operator=(const TMivoChat&) = delete;

    // Bind the object to one window or controller and clear the others.
    void SetMsgWindow(QObject* window);
    void SetRoom(QObject* window);
    void SetChatController(TChatController* controller);
    // Frees the menu items and closes the chat plug-ins, last first. Done by
    // the destructor when not before; the owner calls it while the plug-ins
    // may still be called.
    void Close();

    // Hooks: every chat plug-in in registration order; a failure throws
    // EAutomationError and stops the loop.
    void FireKeyPress(QChar key);
    void FireBeforeMessage(QString& body);
    QString FireAfterMessage(QString& body);
    void FireRecvMessage(const QString& body, const QString& xml);
    void FireAfterRecvMessage(const QString& body, const QString& xml);
    void FireNewWindow(qint64 handle);
    void FireMenu(const QObject* item);

    int PluginCount() const { return int(m_plugins.size()); }

    TAutoResult Get_jid(QString& Value) override;
    TAutoResult AddContextMenu(const QString& Caption, QString& ID) override;
    TAutoResult Get_MsgOutText(QString& Value) override;
    TAutoResult RegisterPlugin(std::shared_ptr<IMIVOChatPlugin> Plugin, int& ID) override;
    TAutoResult UnRegister(int ID, bool& Success) override;
    TAutoResult getMagicInt(int Part, qint64& Value) override;
    TAutoResult RemoveContextMenu(const QString& ID) override;
    TAutoResult AddMsgOut(const QString& Value) override;
    TAutoResult AddMsgOutMenu(const QString& Caption, QString& MenuID) override;
    TAutoResult RemoveMsgOutMenu(const QString& MenuID) override;
    TAutoResult SendMsg(const QString& txt, const QByteArray& rtf) override;

private:
    enum class Kind { None, MsgWindow, Room, Chat };
    QObject* Window() const;
    QString AddMenu(const QString& caption, bool inputMenu);
    void RemoveMenu(const QString& id);

    Kind m_kind = Kind::None;
    QPointer<QObject> m_window;
    TChatController* m_controller = nullptr;
    std::vector<std::shared_ptr<IMIVOChatPlugin>> m_plugins;
    // The menu items by id; ids are never given twice, so a plug-in that
    // removes its item cannot hit another's.
    std::vector<std::pair<QString, QPointer<QObject>>> m_menus;
    int m_nextMenu = 0;
    bool m_closed = false;
};
