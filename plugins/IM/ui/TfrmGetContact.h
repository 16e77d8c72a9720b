#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class TJabberSession;

// Asks for one contact: from a list of the roster ("我的联系人(&C)") or as
// a typed ID ("其他(&O)"). Made and freed by ShowGetContact.
class TfrmGetContact : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmGetContact(TJabberSession& session, QWidget* parent = nullptr);

    void FillRoster();
    void SetOnlineOnly(bool onlineOnly) { m_onlineOnly = onlineOnly; }
    const QString& Jid() const { return m_jid; }

    QTabWidget* Pages() const { return m_pages; }
    QListWidget* lvRoster() const { return m_lvRoster; }
    QLineEdit* lbedtSID() const { return m_lbedtSID; }
    QLabel* lbContact() const { return m_lbContact; }
    QLabel* lbOther() const { return m_lbOther; }
    QPushButton* OkButton() const { return m_ok; }

private:
    void PageShown();

    TJabberSession& m_session;
    QTabWidget* m_pages = nullptr;
    QListWidget* m_lvRoster = nullptr;
    QLineEdit* m_lbedtSID = nullptr;
    QLabel* m_lbContact = nullptr;
    QLabel* m_lbOther = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_onlineOnly = false;
    QString m_jid;
};

// Modal; true when it ended with OK. The JID is set in any case (empty
// when none was chosen).
bool ShowGetContact(TJabberSession& session, const QString& caption, const QString& rosterPrompt, const QString& idPrompt,
                    bool onlineOnly, QString& jid, QWidget* parent = nullptr);
