#pragma once

#include "TPendingIQ.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class TJabberSession;
class TXMLTag;

// One of a room's lists: the occupants with a role (the voice list) or the
// users with an affiliation (ban list, members, administrators, owners).
// It fetches the list, lets the user uncheck entries to remove them and type
// or pick JIDs to add, and submits every row in one request.
class TfrmRoomAdminList : public QDialog
{
    Q_OBJECT
public:
    TfrmRoomAdminList(TJabberSession& session, const QString& roomJid, const QString& role, const QString& affiliation,
                      QWidget* parent = nullptr);

    // Sends the fetch; the reply fills the list or closes the window.
    void Fetch();
    // "添加": the contact picker; the picked contact is added unless listed.
    void AddClick();
    // Adds a checked row unless a row with that JID exists; false when it does.
    bool AddRow(const QString& nick, const QString& jid);
    // OK: one item per row and per new JID, sent in one request.
    void OKClick();

    QTreeWidget* lstItems() const { return m_lstItems; }
    QPlainTextEdit* memNew() const { return m_memNew; }
    QPushButton* btnAdd() const { return m_btnAdd; }
    bool FetchPending() const { return m_fetch.Pending(); }

    QString RoomJID;
    // A role list (else an affiliation list) and the value it stands for.
    bool RoleList = false;
    QString Value;
    static inline const QString RemovalValue = QStringLiteral("none");

private:
    void SendFetch(const QString& ns);
    void FetchReply(const QString& event, TXMLTag* reply, const QString& ns);

    TJabberSession& m_session;
    QTreeWidget* m_lstItems = nullptr;
    QPlainTextEdit* m_memNew = nullptr;
    QPushButton* m_btnAdd = nullptr;
    TPendingIQ m_fetch;
};

// A new list window for the room (role given: a role list, else an
// affiliation list), captioned when a caption is given, fetching at once.
TfrmRoomAdminList* ShowRoomAdminList(const QString& roomJid, const QString& role, const QString& affiliation,
                                     const QString& caption);
