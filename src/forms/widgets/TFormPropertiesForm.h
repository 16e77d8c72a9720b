#pragma once

#include "TAccountPropFrame.h"
#include "TZarnCustomForm.h"

#include <QPointer>

class QPushButton;
class TZarnAccountHelper;
class TZarnGlobals;
class TZarnMiscHelper;
class TZarnTemplate;

// "报表设置": the business properties of the open form (mostly the
// taxpayer's initial data) in the account property grid; they are saved into
// the form, copied from the account, or stored back into it. One window for
// the process, made on first use and kept; each showing rebuilds the grid.
class TFormPropertiesForm : public TZarnCustomForm {
    Q_OBJECT
public:
    explicit TFormPropertiesForm(QWidget* parent = nullptr);

    static TFormPropertiesForm* Instance();

    // The facades the grid reads and writes through; they outlive the showing.
    void SetSources(TZarnAccountHelper* accounts, TZarnMiscHelper* misc, TZarnGlobals* globals);

    // Shows the window modally over `engine`'s business properties; true
    // when a value of the form changed. "保存到企业初始数据" writes to
    // `accountId`.
    bool ShowProperties(const QString& accountId, TZarnTemplate* engine, bool editable,
                        const QString& subCategories, const QString& categories);
    // Everything ShowProperties does before waiting for the user.
    void PrepareProperties(const QString& accountId, TZarnTemplate* engine, bool editable,
                           const QString& subCategories, const QString& categories);

    // One value per business property of the form, by name.
    TPropValueList GetTemplateValues() const;
    // Writes the changed values of the grid into the form in one workbook
    // update; true when a value of the form changed.
    bool SaveToTemplate();

    void btnSaveClick();
    void btnSaveToAccountClick();
    void btnGetFromAccountClick();

    TAccountPropFrame* PropFrame() const { return propFrame_; }
    QPushButton* btnSave() const { return btnSave_; }
    QPushButton* btnSaveToAccount() const { return btnSaveToAccount_; }
    QPushButton* btnGetFromAccount() const { return btnGetFromAccount_; }
    QPushButton* btnCancel() const { return btnCancel_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString currentAccount() const;
    // Runs a button's work; the grid's refusal (its message shown) ends it.
    void guarded(const std::function<void()>& work);

    QPointer<TAccountPropFrame> propFrame_;
    QWidget* pnlFormProperties_;
    QPushButton* btnSave_;
    QPushButton* btnSaveToAccount_;
    QPushButton* btnGetFromAccount_;
    QPushButton* btnCancel_;
    TZarnAccountHelper* accounts_ = nullptr;
    TZarnMiscHelper* misc_ = nullptr;
    TZarnGlobals* globals_ = nullptr;
    QString accountId_;
    TZarnTemplate* template_ = nullptr;
    QString categories_;
    QString subCategories_;
    bool editable_ = false;
};
