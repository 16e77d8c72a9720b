/*
 * Declares the user search window, its search steps and read access to its controls. A search
 * moves the state string from get_fields to xitems when it is sent and to add when rows arrive; a
 * failure or an empty result leads back to get_fields.
 */
#pragma once

#include "TJUDItem.h"
#include "TMivoBaseForm.h"
#include "TPendingIQ.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TJUDResultView;

// "查找用户": one keyword searched in the own server's user directory with a
// fixed data form; the matches in the shared result list.
class TFrmUserSearch : public TMivoDialog
{
    Q_OBJECT
public:
    explicit TFrmUserSearch(const QString& serviceJid, QWidget* parent = nullptr);
    ~TFrmUserSearch() override;

    void Search();
    // The caller owns the returned tag; Search passes it on into the request's query.
    std::unique_ptr<TXMLTag> BuildSearchForm() const;
    void ResultsCallback(const QString& event, TXMLTag* reply);
    void ResetSearch();
    void EnableConditions(bool on);

    const QString& State() const { return m_state; }
    QLineEdit* EdtInput() const { return m_input; }
    QCheckBox* cbUserName() const { return m_userName; }
    QCheckBox* cbName() const { return m_name; }
    QCheckBox* cbEmail() const { return m_email; }
    QPushButton* btnSearch() const { return m_search; }
    QPushButton* btnAddUser() const { return m_addUser; }
    TJUDResultView* lstContacts() const { return m_list; }
    bool Pending() const { return m_request.Pending(); }
    const QString& ServiceJid() const { return m_service; }

    static TJUDResults::SortState& Sort();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_service;
    QString m_state = QStringLiteral("get_fields");
    // The single request of the window; its callback points back here, so closeEvent cancels it.
    TPendingIQ m_request;
    // These controls belong to their Qt parents and must not be deleted by hand.
    QGroupBox* m_conditions;
    QLineEdit* m_input;
    QCheckBox* m_userName;
    QCheckBox* m_name;
    QCheckBox* m_email;
    TJUDResultView* m_list;
    QPushButton* m_search;
    QPushButton* m_addUser;
    QLabel* m_wait;
};

// The window on the service, modal; freed afterwards.
void ShowUserSearch(const QString& serviceJid);
