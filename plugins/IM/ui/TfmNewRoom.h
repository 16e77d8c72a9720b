/*
 * Declares the dialog that creates a conference room, with accessors to its controls, and the
 * function that opens it for the main session.
 */
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class TJabberSession;
class TframeTreeRoster;

// "创建会议": creates a room on the own server's conference service, joins
// it and invites the checked contacts.
class TfmNewRoom : public QDialog
{
    Q_OBJECT
public:
    explicit TfmNewRoom(TJabberSession& session, QWidget* parent = nullptr);
    ~TfmNewRoom() override;
    void OKClick();

    QLineEdit* lbledtRoom() const { return m_room; }
    QLineEdit* lbledtSubject() const { return m_subject; }
    QLineEdit* lbledtPass() const { return m_pass; }
    QCheckBox* chkInviteOnly() const { return m_inviteOnly; }
    QPlainTextEdit* txtInviteMsg() const { return m_inviteMsg; }
    TframeTreeRoster* frameTreeRoster() const { return m_tree; }

private:
    // Kept by reference, so the session has to outlive the dialog.
    TJabberSession& m_session;
    QLineEdit* m_room = nullptr;
    QLineEdit* m_subject = nullptr;
    QLineEdit* m_pass = nullptr;
    QCheckBox* m_inviteOnly = nullptr;
    QPlainTextEdit* m_inviteMsg = nullptr;
    TframeTreeRoster* m_tree = nullptr;
};

// Returns null without a main session; the pointer must not be used once the dialog has closed.
TfmNewRoom* ShowNewRoom();
