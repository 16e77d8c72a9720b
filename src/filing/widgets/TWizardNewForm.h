#pragma once

#include "TZarnFormType.h"
#include "TZarnWizrdForm.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <map>

class QDateEdit;
class QLabel;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class QWidget;
class TAccountPropFrame;
class TZarnAccountHelper;
class TZarnFormHelper;
class TZarnGlobals;
class TZarnMiscHelper;
class TZarnSytemConfig;
struct TPropRow;

// The facades the wizard works with; they outlive it. Config may stay null
// (the process's configuration is used then).
struct TWizardNewFormContext {
    TZarnGlobals* Globals = nullptr;
    TZarnSytemConfig* Config = nullptr;
    TZarnAccountHelper* Accounts = nullptr;
    TZarnMiscHelper* Misc = nullptr;
    TZarnFormHelper* Forms = nullptr;
};

// Creates a new saved form for the current taxpayer account: the user picks
// a form type of the module, the business period and the account's
// properties; finishing copies the type's template into the account's folder
// and records the form.
class TWizardNewForm : public TZarnWizrdForm {
    Q_OBJECT
public:
    enum Pages { pgStartup = 0, pgType = 1, pgBizPeriod = 2, pgBizProperties = 3 };

    explicit TWizardNewForm(QWidget* parent = nullptr);
    ~TWizardNewForm() override;

    // Must be set before SetSection and Execute.
    void SetContext(const TWizardNewFormContext& context);
    void SetSection(const QString& category);
    QString GetPropertyValue(const QString& propName) const;

    QString Version;
    QString Build;
    std::function<bool(QObject*)> OnBeforeCreate;
    std::function<bool(QObject*, const TPropRow*)> OnRowCheck;
    std::function<void(QObject*)> OnFormTypeChosen;
    qint32 NewFormID = -1;
    qint32 FormTypeID = -1;
    QString FormTypeName;
    QString Category;
    QString SubCategories;
    QString SavedSubCategory;
    QString PzzlDm;
    QDateTime PeriodEnd;
    QDateTime PeriodBegin;
    quint8 PeriodKind = 0;
    std::function<void(int)> OnPageEntering;
    std::function<void(QObject*)> OnPeriodChosen;
    // The current date and time the periods are reckoned from; the
    // system clock when not set (tests set their own day).
    std::function<QDateTime()> Clock;

    TAccountPropFrame* PropFrame() const { return propFrame_; }
    QTreeWidget* lstType() const { return lstType_; }
    QDateEdit* edtBizDateBegin() const { return edtBizDateBegin_; }
    QDateEdit* edtBizDateEnd() const { return edtBizDateEnd_; }
    QRadioButton* rbMonth() const { return rbMonth_; }
    QRadioButton* rbQuarter() const { return rbQuarter_; }
    QRadioButton* rbYear() const { return rbYear_; }
    QSpinBox* cxSpinEditWZSSND() const { return cxSpinEditWZSSND_; }
    QLabel* lblNoneFormTypeNote() const { return lblNoneFormTypeNote_; }

    void rbMonthClick();
    void rbQuarterClick();
    void rbYearClick();
    void edtBizDateBeginPropertiesEditValueChanged();

protected:
    bool InitWizard() override;
    bool LeavePage(int index) override;
    bool EnterPage(int index) override;
    bool Finish() override;
    bool CanFinish(int index) override;

    virtual void AdjustPeriod();
    virtual std::map<qint32, TZarnFormType> GetFormTypes();
    // 1 when the period keeps the rules, else -1 after saying why.
    virtual int CheckPeriod(quint8 kind, const QDateTime& begin, const QDateTime& end);
    virtual void ExpandPropertyGroup();
    virtual bool SaveAccountProperties();

    void FillFormTypes();
    void SetDefaultPeriod();
    void LoadAccountProperties();
    // Copies the template into the account's folder; returns the bare name.
    QString CreateFormFile(const QString& templateFile, const QDateTime& begin, const QDateTime& end);
    // The template file of the chosen type, empty with a message when it
    // cannot be used.
    QString TemplateFileOrComplain();
    void FormClose();
    void done(int result) override;

    // For derived wizards that lay out the period page their own way.
    QDateTime Now() const;
    const TWizardNewFormContext& Context() const { return context_; }
    QWidget* sheetBizPeriod() const { return sheetBizPeriod_; }
    QLabel* lblBizDateBegin() const { return lblBizDateBegin_; }
    QLabel* lblBizDateEnd() const { return lblBizDateEnd_; }
    // Sets both date editors without running the begin date's change handler.
    void setPeriod(const QDate& begin, const QDate& end);

private:
    void takeType(const TZarnFormType& type, bool keepKindOfMany);
    const TZarnFormType* selectedType() const;
    void warn(const QString& text);
    TZarnSytemConfig* config() const;

    TWizardNewFormContext context_;
    TAccountPropFrame* propFrame_ = nullptr;
    std::map<qint32, TZarnFormType> types_;

    QWidget* sheetType_;
    QWidget* sheetBizPeriod_;
    QWidget* sheetBizProperties_;
    QTreeWidget* lstType_;
    QLabel* lblNoneFormTypeNote_;
    QLabel* lblBizDateBegin_;
    QLabel* lblBizDateEnd_;
    QDateEdit* edtBizDateBegin_;
    QDateEdit* edtBizDateEnd_;
    QRadioButton* rbMonth_;
    QRadioButton* rbQuarter_;
    QRadioButton* rbYear_;
    QLabel* lblwzsssnd_;
    QSpinBox* cxSpinEditWZSSND_;
    QWidget* pnlAccountProp_;
    bool adjusting_ = false;
};
