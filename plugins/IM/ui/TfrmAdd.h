#pragma once

#include "TMivoBaseForm.h"
#include "TPendingIQ.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;

// "添加联系人": adds one contact with a subscription request, named after
// the contact's vCard (NICKNAME, else FN).
class TfrmAdd : public TMivoBaseForm
{
    Q_OBJECT
public:
    explicit TfrmAdd(QWidget* parent = nullptr);
    ~TfrmAdd() override;

    void FillGroups();
    void txtJIDExit();
    void lblAddGrpClick();
    // OK: checks the address and asks for the contact's card.
    void Ok();
    void LookupVCard();
    void VCardCallback(const QString& event, TXMLTag* reply);

    // Files a contact's e-mail address in the companion mail client's
    // address book (jid, nickname, e-mail); called before the roster request.
    std::function<void(const QString&, const QString&, const QString&)> UpdateAddressBook;

    QLineEdit* txtJID() const { return m_jid; }
    QLineEdit* txtNickname() const { return m_nickname; }
    QComboBox* cboGroup() const { return m_group; }
    QLabel* lblAddGrp() const { return m_addGroup; }
    const QString& Address() const { return m_address; }
    bool VCardPending() const { return m_request.Pending(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_jid;
    QLineEdit* m_nickname;
    QComboBox* m_group;
    QLabel* m_addGroup;
    QString m_address;
    QString m_groupName;
    TPendingIQ m_request;
};

TfrmAdd* ShowAddContact();
