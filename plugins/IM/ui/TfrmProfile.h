#pragma once

#include "TPendingIQ.h"
#include "TfrmDockable.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class TVCardPages;

// "联系人资料": a contact's vCard, read-only, with the contact's roster
// entry, whose group the user may change; on OK the entry's name and
// mobile number follow the card.
class TfrmProfile : public TfrmDockable
{
    Q_OBJECT
public:
    explicit TfrmProfile(const QString& jid, QWidget* parent = nullptr);
    ~TfrmProfile() override;

    void Start();
    void VCardCallback(const QString& event, TXMLTag* reply);
    void btnAddGroupClick();
    void GrpListBoxClickCheck(int row);
    void Ok();

    const QString& Jid() const { return m_jid; }
    TVCardPages* Pages() const { return m_pages; }
    QListWidget* GrpListBox() const { return m_groups; }
    QLineEdit* txtNewGrp() const { return m_newGroup; }
    QPushButton* btnOK() const { return m_ok; }
    bool CardArrived() const { return m_cardArrived; }
    bool VCardPending() const { return m_request.Pending(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_jid;
    TVCardPages* m_pages;
    QListWidget* m_groups;
    QLineEdit* m_newGroup;
    QPushButton* m_ok;
    TPendingIQ m_request;
    bool m_cardArrived = false;
    QString m_cardMobile;
    bool m_checking = false;
};

TfrmProfile* ShowProfile(const QString& jid);
