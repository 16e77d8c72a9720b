#pragma once

#include "TMivoBaseForm.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class TJabberSession;

// "删除联系人": takes a contact out of one of its groups, or out of the
// roster ending the subscriptions the user chooses.
class TfrmRemove : public TMivoDialog
{
    Q_OBJECT
public:
    TfrmRemove(TJabberSession& session, const QString& jid, const QString& group, QWidget* parent = nullptr);

    QString RemoveJid;
    QString RemoveGroup;
    QLabel* lblJID() const { return m_lblJID; }
    QRadioButton* optMove() const { return m_optMove; }
    QRadioButton* optRemove() const { return m_optRemove; }
    QCheckBox* chkRemove1() const { return m_chkRemove1; }
    QCheckBox* chkRemove2() const { return m_chkRemove2; }
    void OkClick();

private:
    void OptionClick();

    TJabberSession& m_session;
    QLabel* m_lblJID;
    QRadioButton* m_optMove;
    QRadioButton* m_optRemove;
    QCheckBox* m_chkRemove1;
    QCheckBox* m_chkRemove2;
};

// Asks, then removes the contact at once, or opens the dialog that lets the
// user choose (returned; nullptr otherwise).
TfrmRemove* ShowRemoveContact(TJabberSession& session, const QString& jid, const QString& group, bool groupChoice);
// Asks the server to take the contact out of the roster (ending both
// subscriptions).
void RemoveRosterItem(TJabberSession& session, const QString& jid);
