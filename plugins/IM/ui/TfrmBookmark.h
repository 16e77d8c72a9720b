#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class TJabberBookmark;
class TJabberSession;

// The properties of a conference bookmark, new or kept in the roster.
class TfrmBookmark : public QDialog
{
    Q_OBJECT
public:
    TfrmBookmark(TJabberSession& session, TJabberBookmark* existing, QWidget* parent = nullptr);
    void OKClick();

    QComboBox* cboType() const { return m_type; }
    QLineEdit* txtName() const { return m_name; }
    QLineEdit* txtJID() const { return m_jid; }
    QLineEdit* txtNick() const { return m_nick; }
    QCheckBox* chkAutoJoin() const { return m_autoJoin; }

private:
    TJabberSession& m_session;
    TJabberBookmark* m_existing = nullptr;
    QComboBox* m_type = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_jid = nullptr;
    QLineEdit* m_nick = nullptr;
    QCheckBox* m_autoJoin = nullptr;
};

// The window for the roster's bookmark of the room (nullptr, nothing opened,
// when it has none), or, with an empty JID, for a new bookmark.
TfrmBookmark* ShowBookmark(const QString& roomJid);
