#pragma once

#include "TJUDItem.h"
#include "TPendingIQ.h"
#include "TfrmDockable.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QVBoxLayout;
class TJUDResultView;

// "查找联系人": the wizard that finds people in the enterprise user
// directories (quick searches) or in any search service (legacy fields or a
// data form) and adds them as contacts.
class TfrmJUD : public TfrmDockable
{
    Q_OBJECT
public:
    explicit TfrmJUD(QWidget* parent = nullptr);
    ~TfrmJUD() override;

    enum Page { tbsType, tbsOwner, tbsCustom, tbsResult, TabSheet1 };
    void btnNextClick();
    void btnPrevClick();
    void ShowPage(int page);
    void GetFields();
    void FieldsCallback(const QString& event, TXMLTag* reply);
    void SubmitSearch();
    void ResultsCallback(const QString& event, TXMLTag* reply);
    void QuickSearch(int mode);
    void QuickResultsCallback(const QString& event, TXMLTag* reply);
    void ClearFields();
    void ResetSearch();
    QString SelectedJid() const;
    void FillGroups();
    void lblAddGrpClick();

    const QString& State() const { return m_state; }
    int CurrentPage() const;
    QLineEdit* LabeledEdit(int n) const;
    QRadioButton* Choice(int item) const;
    QComboBox* cboJID() const { return m_cboJID; }
    QComboBox* cboGroup() const { return m_cboGroup; }
    QWidget* pnlFields() const { return m_fieldsPanel; }
    QLabel* lblInstructions() const { return m_instructions; }
    TJUDResultView* lstContacts() const { return m_list; }
    QPushButton* btnPrev() const { return m_prev; }
    QPushButton* btnNext() const { return m_next; }
    bool Pending() const { return m_request.Pending(); }

    static TJUDResults::SortState& Sort();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void SetButtons(int page);
    bool FillResults(const QString& event, TXMLTag* reply);

    QString m_state = QStringLiteral("get_fields");
    QStringList m_legacyFields;
    TPendingIQ m_request;
    int m_backPage = 0;
    QStackedWidget* m_pages;
    QRadioButton* m_inside;
    QRadioButton* m_custom;
    QList<QLineEdit*> m_edits;  // LabeledEdit1..7
    TJUDResultView* m_list;
    QComboBox* m_cboJID;
    QComboBox* m_cboGroup;
    QLabel* m_select;
    QLabel* m_instructions;
    QLabel* m_waitText;
    QLabel* m_wait;
    QWidget* m_fieldsPanel;
    QVBoxLayout* m_fields;
    QPushButton* m_action;
    QPushButton* m_prev;
    QPushButton* m_next;
};

TfrmJUD* ShowContactSearch();
// The wizard on the service search page, asking the service (or the first
// known search service) for its fields at once.
TfrmJUD* StartContactSearch(const QString& serviceJid);
