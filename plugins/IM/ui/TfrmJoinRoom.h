#pragma once

#include "TPendingIQ.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TJabberSession;
class TXMLTag;

// Both windows below go with the connection, as the room windows do: a
// request sent after it ended would never be answered. Opened without one,
// they say so at once instead of waiting for the request's time limit.

// One room of a conference service's browse answer.
struct TBrowsedRoom
{
    QString JID;
    QString Name;
    QString Type;
};
// The rooms of a browse reply: the children of its first child, "ns"
// children skipped. Empty for an error or a reply without children.
bool ParseBrowsedRooms(const TXMLTag* reply, QList<TBrowsedRoom>& rooms);

// The window that joins a room the conference service lists.
class TfrmJoinRoom : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmJoinRoom(TJabberSession& session, QWidget* parent = nullptr);
    ~TfrmJoinRoom() override;
    void OKClick();
    bool Pending() const { return m_pending.Pending(); }

    QLineEdit* txtRoom() const { return m_room; }
    QComboBox* txtServer() const { return m_server; }
    QLineEdit* txtNick() const { return m_nick; }
    QLineEdit* txtPassword() const { return m_password; }
    QString RoomJID;

private:
    void Reply(const QString& event, TXMLTag* reply);

    TJabberSession& m_session;
    QLineEdit* m_room = nullptr;
    QComboBox* m_server = nullptr;
    QLineEdit* m_nick = nullptr;
    QLineEdit* m_password = nullptr;
    TPendingIQ m_pending;
    int m_sessionListener = -1;
};

// The window that lists the rooms of a conference service.
class TfmFindRoom : public QDialog
{
    Q_OBJECT
public:
    explicit TfmFindRoom(TJabberSession& session, bool forJoin, QWidget* parent = nullptr);
    ~TfmFindRoom() override;
    void FindClick();
    void JoinClick();
    bool Pending() const { return m_pending.Pending(); }

    QLineEdit* lbledtRoomName() const { return m_name; }
    QLineEdit* lbledtSubject() const { return m_subject; }
    QLineEdit* lbledtServer() const { return m_server; }
    QTreeWidget* lvResult() const { return m_result; }
    QPushButton* btnFind() const { return m_find; }
    QPushButton* btnJoin() const { return m_join; }

private:
    void Reply(const QString& event, TXMLTag* reply);

    TJabberSession& m_session;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_subject = nullptr;
    QLineEdit* m_server = nullptr;
    QTreeWidget* m_result = nullptr;
    QPushButton* m_find = nullptr;
    QPushButton* m_join = nullptr;
    QLabel* m_busy = nullptr;
    TPendingIQ m_pending;
    int m_sessionListener = -1;
};

TfrmJoinRoom* ShowJoinRoom(const QString& roomJid, const QString& nick, const QString& password);
// The find window, not modal here: the caller decides (the menus run it modally).
TfmFindRoom* ShowFindRoom(bool forJoin);
