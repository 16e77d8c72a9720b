#pragma once

#include "TWizardNewForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;

// The new-form wizard of the income-tax windows ("新建报表向导"): run on the
// period page alone, it offers the report types the taxpayer's income-tax
// properties allow, asks for the collection period when the type does not
// fix it, for the consolidated-filing mode of branch returns, for the kind
// of record-filing form and for a memo; it refuses a second form of the same
// type, period and mode, and keeps the mode, the memo and two account
// properties with the form it created.
class TDIVUvoWizardNewForm : public TWizardNewForm {
    Q_OBJECT
public:
    explicit TDIVUvoWizardNewForm(QWidget* parent = nullptr);

    // The four mode names by mode value "0" to "3".
    static QString ModeName(const QString& mode);

    // Forms of the account and type whose period holds `date`, with that mode.
    int CountFormsInPeriod(const QString& accountId, qint32 formTypeId, const QDateTime& date, const QString& mode);

    void FormShow();
    void FillReportTypes();
    void ComboBoxTypePropertiesChange();
    void cbbHzsbmsPropertiesChange();
    void UpdateMemo();

    QComboBox* ComboBoxType() const { return ComboBoxType_; }
    QComboBox* cbbHzsbms() const { return cbbHzsbms_; }
    QComboBox* cbbBbbLx() const { return cbbBbbLx_; }
    QRadioButton* rbZsqYd() const { return rbZsqYd_; }
    QRadioButton* rbZsqJd() const { return rbZsqJd_; }
    QRadioButton* rbZsqNd() const { return rbZsqNd_; }
    QPlainTextEdit* mmMemo() const { return mmMemo_; }
    QLabel* lblNoReportType() const { return lblNoReportType_; }

protected:
    bool InitWizard() override;
    bool EnterPage(int index) override;
    bool CanFinish(int index) override;
    bool Finish() override;
    void AdjustPeriod() override;
    int CheckPeriod(quint8 kind, const QDateTime& begin, const QDateTime& end) override;

private:
    // Takes the selected report type: its ID, name, filing code and version.
    bool takeReportType();
    // The consolidated-filing mode of the form to create: the chosen one when
    // asked, "0" for the resident annual return A, else empty.
    QString currentMode() const;
    QString accountProp(const QString& name) const;
    void refuseWithoutTypes();

    QCheckBox* CheckboxIsNewQuarterForm_;
    QLabel* lblRepprtType_;
    QComboBox* ComboBoxType_;
    QLabel* lblHzsbms_;
    QComboBox* cbbHzsbms_;
    QLabel* lblZsq_;
    QRadioButton* rbZsqYd_;
    QRadioButton* rbZsqJd_;
    QRadioButton* rbZsqNd_;
    QLabel* cxLabel2_;
    QLabel* lblMemo_;
    QPlainTextEdit* mmMemo_;
    QLabel* lblBbbLx_;
    QComboBox* cbbBbbLx_;
    QLabel* lblNoReportType_;
    bool typesFilled_ = false;
};
