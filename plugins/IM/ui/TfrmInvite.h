#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

class QComboBox;
class QPlainTextEdit;
class QRadioButton;
class QTreeWidget;
class TExRichEdit;
class TJabberEvent;
class TJabberRosterItem;
class TJabberSession;
class TXMLTag;

// "会议邀请": invites a list of contacts into a room.
class TfrmInvite : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmInvite(TJabberSession& session, QWidget* parent = nullptr);

    // Adds a row for the JID unless one exists.
    void AddJid(const QString& jid);
    void AddItems(const QList<TJabberRosterItem*>& items);
    // "添加": the contact picker; each picked contact is added.
    void AddClick();
    void RemoveClick();
    // OK: checks the room, joins it when needed and sends the invitations.
    void OKClick();

    QComboBox* cboRoom() const { return m_cboRoom; }
    QTreeWidget* lstJIDS() const { return m_lstJIDS; }
    QPlainTextEdit* memReason() const { return m_memReason; }

protected:
    // Contacts dragged from the contact list onto lstJIDS are added.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TJabberSession& m_session;
    QComboBox* m_cboRoom = nullptr;
    QTreeWidget* m_lstJIDS = nullptr;
    QPlainTextEdit* m_memReason = nullptr;
};

// "会议邀请通知": an invitation the user accepts (joins) or declines.
class TfrmInviteMsg : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmInviteMsg(TJabberSession& session, QWidget* parent = nullptr);
    void ShowInvitation(const TJabberEvent& event);
    void OKClick();

    QString RoomJID;
    TExRichEdit* txtMsg() const { return m_txtMsg; }
    QRadioButton* RadioButton1() const { return m_accept; }
    QRadioButton* RadioButton2() const { return m_decline; }

private:
    TJabberSession& m_session;
    TExRichEdit* m_txtMsg = nullptr;
    QRadioButton* m_accept = nullptr;
    QRadioButton* m_decline = nullptr;
};

// Sends one invitation: through the room when its window knows the room
// speaks the multi-user chat extension, else directly to the invitee.
void SendRoomInvitation(TJabberSession& session, const QString& roomJid, const QString& inviteeJid, const QString& reason);
// A bare room name completed with "@conference." and the own server.
QString CompleteRoomJid(const TJabberSession& session, const QString& room);
TfrmInvite* ShowInvite(const QString& roomJid, const QStringList& jids = {});
TfrmInvite* ShowInviteContacts(const QString& roomJid, const QList<TJabberRosterItem*>& items);
// An incoming invitation: ignored for an open room, joined at once with
// "invite_treatment" 2, else delivered as an event.
void HandleInvite(TJabberSession& session, const TXMLTag& message);
