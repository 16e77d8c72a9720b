/*
 * Holds the state of a wizard that moves over three pages. Each Search method sends a query
 * through m_request, and its Callback takes the answer, which ends up in m_entries or in the user
 * view. The steps are public and can be called without the buttons.
 */
#pragma once

#include "TEnterpriseInfo.h"
#include "TJUDItem.h"
#include "TPendingIQ.h"
#include "TfrmDockable.h"

class EnterpriseChoices;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class TJUDResultView;

// "查找企业": finds enterprises in the enterprise directory by name,
// products and the four choices, then lists the users of the one chosen.
class TfrmFindEnt : public TfrmDockable
{
    Q_OBJECT
public:
    explicit TfrmFindEnt(const QString& tradeFile, QWidget* parent = nullptr);
    ~TfrmFindEnt() override;

    // The values are page indices, 0 to 2, and have to follow the order in which the constructor
    // adds the pages; btnPrvClick also counts down by one.
    enum Page { tabSearch, tabResult, tabUsers };
    void btnNextClick();
    void btnPrvClick();
    bool CheckConditions();
    void SearchEnterprises();
    void EnterpriseCallback(const QString& event, TXMLTag* reply);
    void SearchUsers(const QString& domain);
    void UsersCallback(const QString& event, TXMLTag* reply);
    // The read-only entry of an enterprise row.
    void ShowRowInfo(int row);

    int CurrentPage() const;
    const QString& State() const { return m_state; }
    const std::vector<TEnterpriseInfo>& Entries() const { return m_entries; }
    QLineEdit* lbledtCompany() const { return m_company; }
    QLineEdit* lbledtService() const { return m_service; }
    EnterpriseChoices* Choices() const { return m_choices; }
    QTreeWidget* lvEnt() const { return m_enterprises; }
    TJUDResultView* lvUsers() const { return m_users; }
    QPushButton* btnPrv() const { return m_prev; }
    QPushButton* btnNext() const { return m_next; }
    QPushButton* Button3() const { return m_addUsers; }
    QLabel* Animate() const { return m_wait; }
    bool Pending() const { return m_request.Pending(); }

    static TJUDResults::SortState& Sort();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Empty until the first user search, then "items".
    QString m_state;
    // In the order of the table's rows: the index of a row is the index of its entry.
    std::vector<TEnterpriseInfo> m_entries;
    TPendingIQ m_request;
    QStackedWidget* m_pages;
    QLineEdit* m_company;
    QLineEdit* m_service;
    EnterpriseChoices* m_choices;
    QTreeWidget* m_enterprises;
    TJUDResultView* m_users;
    QPushButton* m_addUsers;
    QLabel* m_wait;
    QPushButton* m_prev;
    QPushButton* m_next;
};

TfrmFindEnt* ShowFindEnt();
