#pragma once

#include "TZarnCustomForm.h"

#include <QString>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;

// The page wizard behind every multi-step dialog. Each page has a flag in
// PageFlags (1: shown, anything else or no entry: passed over). Subclasses add
// their pages and override the five steps; Execute runs the wizard.
class TZarnWizrdForm : public TZarnCustomForm {
    Q_OBJECT
public:
    explicit TZarnWizrdForm(QWidget* parent = nullptr);

    // mrOk when the wizard finished, mrCancel when cancelled, mrNone when an
    // error interrupted it. An error of InitWizard reaches the caller.
    int Execute();

    std::vector<int> PageFlags;

    // Appends a page; returns its index.
    int AddPage(QWidget* page);
    int PageCount() const;
    int CurrentPage() const;
    QStackedWidget* pagesMain() const { return pagesMain_; }
    QPushButton* btnPrev() const { return btnPrev_; }
    QPushButton* btnNext() const { return btnNext_; }
    QPushButton* btnCancel() const { return btnCancel_; }

    void btnNextClick();
    void btnPrevClick();
    void btnCancelClick();

    void reject() override;

protected:
    virtual bool InitWizard() { return true; }
    virtual bool LeavePage(int /*index*/) { return true; }
    virtual bool EnterPage(int /*index*/) { return true; }
    virtual bool Finish() { return true; }
    virtual bool CanFinish(int /*index*/) { return true; }

private:
    bool isShownPage(int index) const;
    bool hasShownPageAfter(int index) const;
    bool hasShownPageBefore(int index) const;
    // Leaves the current page for `index`; false when either side refuses.
    bool pagesMainPageChanging(int index);
    void next();
    void updateButtons();
    // Runs a navigation step; an error ends the wizard with mrNone.
    template <typename Step>
    void guarded(Step&& step);

    QStackedWidget* pagesMain_;
    QPushButton* btnPrev_;
    QPushButton* btnNext_;
    QPushButton* btnCancel_;
    QLabel* lblStartupWelcome_;
    QCheckBox* chkSkipStartup_;
    int result_ = 0;
    bool failed_ = false;
};
