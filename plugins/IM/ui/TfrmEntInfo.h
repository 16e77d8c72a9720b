#pragma once

#include "TEnterpriseInfo.h"
#include "TPendingIQ.h"
#include "TfrmDockable.h"

class EnterpriseChoices;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;

// "企业信息": one entry of the enterprise directory. As the own entry it is
// refreshed and saved, as the registration of a new enterprise only saved,
// and as another enterprise's entry only read.
class TfrmEntInfo : public TfrmDockable
{
    Q_OBJECT
public:
    enum class Mode { Own, Register, View };
    explicit TfrmEntInfo(Mode mode, const QString& tradeFile, QWidget* parent = nullptr);
    ~TfrmEntInfo() override;

    // Asks the directory for the entry of the record's jid.
    void Refresh();
    void RefreshCallback(const QString& event, TXMLTag* reply);
    // Stores the own entry; refused with a toast without a company name.
    void btnModifyClick();
    void SaveCallback(const QString& event, TXMLTag* reply);
    void ShowInfo(const TEnterpriseInfo& entry);

    TEnterpriseInfo& Info() { return m_info; }
    Mode FormMode() const { return m_mode; }
    QLineEdit* Edit(const QString& name) const;
    QTextEdit* TntMemContent() const { return m_content; }
    EnterpriseChoices* Choices() const { return m_choices; }
    QTabWidget* Pages() const { return m_pages; }
    QPushButton* btnModify() const { return m_modify; }
    QPushButton* btnClose() const { return m_close; }
    QPushButton* btnRefresh() const { return m_refresh; }
    bool Pending() const { return m_request.Pending(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void EnableButtons(bool on);

    Mode m_mode;
    TEnterpriseInfo m_info;
    TPendingIQ m_request;
    QTabWidget* m_pages;
    QTextEdit* m_content;
    EnterpriseChoices* m_choices;
    QPushButton* m_modify;
    QPushButton* m_close;
    QPushButton* m_refresh;
};

// The own enterprise's entry ("本企业信息"), refreshed at once.
TfrmEntInfo* ShowMyEntInfo();
// "请注册企业信息": the new enterprise's entry, saved by "确定".
TfrmEntInfo* ShowRegisterEnt();
// Another enterprise's entry, read-only; its refresh re-reads it.
TfrmEntInfo* ShowEntInfo(const TEnterpriseInfo& entry);
