#pragma once

#include "TPendingIQ.h"
#include "TfrmBaseChat.h"

#include <QRegularExpression>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class TJabberSession;
class TMivoChat;
class TXMLTag;
struct TRoomMember;

// The group-chat window: one room, joined by a presence to "room/nick".
// It keeps the occupants from the room's presences, shows the room's
// messages and its comings and goings as lines without nick, logs them,
// notifies on activity and keywords, and leaves the room when it closes.
class TfrmRoom : public TfrmBaseChat
{
    Q_OBJECT
public:
    explicit TfrmRoom(TJabberSession& session, QWidget* parent = nullptr);
    ~TfrmRoom() override;

    // Registers the listeners (once) and reads the room's last log time.
    void SetRoomJID(const QString& jid);
    // Sends the joining presence to "room/nick", with the password when given.
    void Join(const QString& nick, const QString& password);
    // Takes the members of a fixed room of the roster.
    void TakeFixedRoom();

    void SendInput() override;
    void PluginMenuClick(QAction* item) override;
    bool IsRoomWindow() const override { return true; }
    QString PartnerJid() const override { return RoomJID; }
    // For the automation layer: a group-chat message with the rich text.
    void SendText(const QString& text, const QByteArray& rtf);

    // The handlers, public so that stanzas can be fed to them directly.
    void PresenceEvent(TXMLTag& tag);
    void MessageEvent(TXMLTag& tag);
    void SessionEvent(const QString& event);

    // Shows a system line (a group-chat message of the room itself, logged).
    void ShowSystemLine(const QString& text);
    // Tab in the input box: completes a nick, cycling through the matches.
    void CompleteNick();
    // The occupant actions on the list's selection; without one the toast.
    void KickClick();
    void BanClick();
    void VoiceClick();
    void BlockClick();
    // "配置会议室" and "/config": the room's configuration form, shown in the
    // data-form window, which submits it.
    void ConfigClick();
    // Asks for a one-line text (caption and prompt, initial text); false
    // when cancelled. Replaceable for tests.
    std::function<bool(const QString& caption, const QString& prompt, QString& text)> AskText;
    // The rest of the occupant actions and the room menu.
    void ChatClick();
    void MsgClick();
    void SendSIDClick();
    void OwnerClick();
    void NickClick();
    void SubjectClick();
    void BookmarkClick();
    void InviteClick(const QStringList& jids = {});
    void HistoryClick();
    void ClearHistoryClick();
    // "聊天记录另存为...": rich text or text by the chosen name's ending.
    void SaveClick();
    // Writes the view to the file: "rtf" rich text, "txt" Unicode text.
    bool SaveContents(const QString& fileName) const;
    // The list editor for a role (voice list) or an affiliation.
    void AdminListClick(const QString& role, const QString& affiliation, const QString& caption);
    // "关闭会议室": asks twice, then the destroy request.
    void DestroyClick();
    void NotificationOptionsClick();

    // Changes the own nick: a presence to the new occupant JID.
    void ChangeNick(const QString& nick);
    void ChangeSubject(const QString& subject);

    // The occupant of that JID, nullptr when unknown.
    TRoomMember* FindMember(const QString& jid) const;
    // The display list in the occupant list's order.
    const std::vector<TRoomMember*>& DisplayList() const { return m_display; }
    // Image and tip of an occupant row.
    static int MemberImage(const TRoomMember& member);
    static QString MemberTip(const TRoomMember& member);
    // Whether a comes before b in the occupant list.
    static bool MemberLess(const TRoomMember& a, const TRoomMember& b);
    // The pattern of the preference "keywords" (none when empty).
    static std::optional<QRegularExpression> KeywordPattern(const QStringList& keywords, bool regex);

    QListWidget* lstRoster() const { return m_lstRoster; }
    QLabel* lblSubject() const { return m_lblSubject; }
    QLabel* lblSubjectURL() const { return m_lblSubjectURL; }
    QPushButton* btnClose() const { return m_btnClose; }
    QMenu* popRoster() const { return m_popRoster; }
    QAction* Item(const QString& name) const;
    TMivoChat* ChatObject() const { return m_chat.get(); }
    std::shared_ptr<TMivoChat> ChatObjectRef() const { return m_chat; }
    // Writes the queued log entries to the room's log.
    void WriteLog();

    QString RoomJID;
    QString MyNick;
    // The nick before a change the room has not confirmed yet.
    QString PrevNick;
    QString Password;
    QString Subject;
    bool InviteOnly = false;
    bool FixedRoom = false;
    bool MUC = false;
    // A new room: the subject to set once the room is configured.
    bool NewRoom = false;
    qint64 LastLogTime = 0;
    int RoomActivityNotify = 0;
    int KeywordNotify = 0;

signals:
    // A new room accepted its configuration.
    void Configured();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool KeyTyped(QChar key) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPanels();
    void BuildMenus();
    // A room-menu item in the view's pop-up menu and its tool-bar twin
    // (object name + "1"); the twin is left out when bar is nullptr.
    QAction* AddTwin(const QString& name, const QString& text, QMenu* pop, QMenu* bar, const std::function<void()>& slot);
    void SetItemsVisible(const QStringList& names, bool visible);
    void SetItemsEnabled(const QStringList& names, bool enabled);
    void RemoveListeners();
    bool IsOwnOccupant(const QString& from, const TRoomMember* member) const;
    void AddMember(std::unique_ptr<TRoomMember> member);
    void RemoveMember(const QString& jid);
    void RefreshList();
    void SetAdminMenus(bool owner);
    void HideFixedRoomItems();
    void JoinError(const TXMLTag& tag);
    void LeftRoom(const TXMLTag& tag, const QStringList& codes, const QString& reason);
    void SendNewRoomConfig();
    bool TryCommand(const QString& text);
    QList<TRoomMember*> SelectedMembers() const;
    void SelectNicks(const QStringList& nicks);
    // One admin request with an item per occupant that `fill` accepts.
    void SendAdminItems(const QList<TRoomMember*>& members, const std::function<bool(const TRoomMember&, TXMLTag&)>& fill);
    void KickOrBan(bool ban);
    void Notify(const QString& body);

    TJabberSession& m_session;
    QListWidget* m_lstRoster = nullptr;
    QLabel* m_lblSubjectURL = nullptr;
    QLabel* m_lblSubject = nullptr;
    QPushButton* m_btnClose = nullptr;
    QMenu* m_popRoster = nullptr;
    QMenu* m_mnuAdmin = nullptr;
    std::optional<QRegularExpression> m_keywords;
    std::shared_ptr<TMivoChat> m_chat;
    // Keyed by occupant JID, in arrival order; the owned ones are freed here.
    std::vector<std::pair<QString, TRoomMember*>> m_members;
    std::vector<std::unique_ptr<TRoomMember>> m_owned;
    std::vector<TRoomMember*> m_display;
    int m_messageListener = -1;
    int m_presenceListener = -1;
    int m_sessionListener = -1;
    bool m_closing = false;
    bool m_configSent = false;
    TPendingIQ m_configRequest;
    // Nick completion.
    QString m_completePrefix;
    int m_completeNext = 0;
    int m_completeStart = 0;
    int m_completeLength = 0;
    bool m_completing = false;
};

// An "iq" of type "set" to the room with a fresh id and a "query" of the
// namespace, returned in `query`; not sent.
std::unique_ptr<TXMLTag> RoomSetRequest(TJabberSession& session, const QString& roomJid, const QString& ns, TXMLTag*& query);

// The rooms' refusals and confirmations as toasts.
void ShowRoomToast(const QString& text);

// The process's room windows, by bare room JID.
TfrmRoom* FindRoomWindow(const QString& roomJid);
bool IsRoom(const QString& roomJid);
// The room JIDs of the open windows.
QStringList OpenRoomJids();
// Joins the room or brings its open window forward.
TfrmRoom* StartRoomEx(const QString& roomJid, const QString& nick, bool show, const QString& password);
TfrmRoom* StartRoom(const QString& roomJid, const QString& nick, const QString& password);
// Creates and joins a new room; its configuration and subject follow.
TfrmRoom* StartNewRoom(const QString& roomJid, const QString& subject, const QString& nick, const QString& password,
                       bool inviteOnly);
// Closes every room window (logout).
void CloseAllRooms();
// The nick of the occupant JID in its room's window, empty when unknown.
QString GetOccupantNick(const QString& occupantJid);
// Takes the window off the room list (its destruction).
void ForgetRoomWindow(const TfrmRoom* window);
