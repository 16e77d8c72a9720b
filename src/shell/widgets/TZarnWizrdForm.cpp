/*
 * Runs a multi-step dialog whose pages sit in one stack, while PageFlags decides which of them the
 * user sees. Execute resets the outcome, calls InitWizard, moves to the first shown page and opens
 * the dialog modally. Each move by the next and previous buttons goes through
 * pagesMainPageChanging, which asks LeavePage and EnterPage before the stack changes. Both buttons
 * run inside guarded, so an exception ends the wizard instead of reaching the event loop. result_
 * and failed_ carry the outcome back to Execute, even when the wizard ends before its window is
 * visible.
 */
#include "TZarnWizrdForm.h"

#include "ModalResult.h"
#include "TZarnSytemConfig.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

TZarnWizrdForm::TZarnWizrdForm(QWidget* parent)
    : TZarnCustomForm(parent), pagesMain_(new QStackedWidget(this)),
      btnPrev_(new QPushButton(QStringLiteral("上一步"), this)),
      btnNext_(new QPushButton(QStringLiteral("下一步"), this)),
      btnCancel_(new QPushButton(QStringLiteral("取消"), this)), lblStartupWelcome_(nullptr),
      chkSkipStartup_(nullptr)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(591, 388);
    pagesMain_->setObjectName(QStringLiteral("pagesMain"));
    btnPrev_->setObjectName(QStringLiteral("btnPrev"));
    btnNext_->setObjectName(QStringLiteral("btnNext"));
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    btnNext_->setDefault(true);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgWizard"));
    picture->setFixedWidth(140);
    picture->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                          "stop:0 #3a6fc4, stop:1 #9cc0ef);"));

    auto* startup = new QWidget(pagesMain_);
    startup->setObjectName(QStringLiteral("sheetStartup"));
    startup->setWindowTitle(QStringLiteral("欢迎使用向导"));
    auto* startupLayout = new QVBoxLayout(startup);
    lblStartupWelcome_ = new QLabel(QStringLiteral("欢迎使用向导！"), startup);
    lblStartupWelcome_->setObjectName(QStringLiteral("lblStartupWelcome"));
    QFont bold = lblStartupWelcome_->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 3);
    lblStartupWelcome_->setFont(bold);
    lblStartupWelcome_->setWordWrap(true);
    auto* note = new QLabel(QStringLiteral("这个简洁方便的设计能够帮助您快速完成特定的任务，复杂的任务被分解成若干步骤，"
                                           "您只需要按照屏幕提示一步步操作即可。请点击“下一步”继续。"),
                            startup);
    note->setObjectName(QStringLiteral("lblStartupNote"));
    note->setWordWrap(true);
    chkSkipStartup_ = new QCheckBox(QStringLiteral("跳过此页"), startup);
    chkSkipStartup_->hide();
    startupLayout->addWidget(lblStartupWelcome_);
    startupLayout->addWidget(note);
    startupLayout->addStretch();
    startupLayout->addWidget(chkSkipStartup_);
    // The welcome page takes index 0, so PageFlags[0] belongs to it and the first page a subclass
    // adds gets index 1.
    pagesMain_->addWidget(startup);

    // FormCreate: the configured welcome text.
    if (const TZarnSytemConfig* config = TZarnSytemConfig::Instance()) {
        const QString memo = config->Text(ConfigKey::WizardMemo);
        if (!memo.isEmpty())
            lblStartupWelcome_->setText(memo);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPrev_);
    buttons->addWidget(btnNext_);
    buttons->addWidget(btnCancel_);
    auto* right = new QVBoxLayout;
    right->addWidget(pagesMain_, 1);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 8);
    layout->addWidget(picture);
    layout->addLayout(right, 1);

    connect(btnNext_, &QPushButton::clicked, this, &TZarnWizrdForm::btnNextClick);
    connect(btnPrev_, &QPushButton::clicked, this, &TZarnWizrdForm::btnPrevClick);
    connect(btnCancel_, &QPushButton::clicked, this, &TZarnWizrdForm::btnCancelClick);
}

int TZarnWizrdForm::AddPage(QWidget* page)
{
    return pagesMain_->addWidget(page);
}

int TZarnWizrdForm::PageCount() const
{
    return pagesMain_->count();
}

int TZarnWizrdForm::CurrentPage() const
{
    return pagesMain_->currentIndex();
}

// PageFlags may be shorter or longer than the stack, so the index is checked against both. With
// three pages and flags {0, 1}, only page 1 is shown.
bool TZarnWizrdForm::isShownPage(int index) const
{
    return index >= 0 && index < int(PageFlags.size()) && index < PageCount() && PageFlags[size_t(index)] == 1;
}

bool TZarnWizrdForm::hasShownPageAfter(int index) const
{
    for (int i = index + 1; i < PageCount(); ++i)
        if (isShownPage(i))
            return true;
    return false;
}

bool TZarnWizrdForm::hasShownPageBefore(int index) const
{
    for (int i = index - 1; i >= 0; --i)
        if (isShownPage(i))
            return true;
    return false;
}

// Has to run after the stack index changes. The caption turns to 完成 under the same condition on
// which next() finishes.
void TZarnWizrdForm::updateButtons()
{
    const int page = CurrentPage();
    btnNext_->setText(hasShownPageAfter(page) ? QStringLiteral("下一步") : QStringLiteral("完成"));
    btnPrev_->setEnabled(hasShownPageBefore(page));
}

bool TZarnWizrdForm::pagesMainPageChanging(int index)
{
    // EnterPage is not asked when LeavePage refuses. When EnterPage refuses, LeavePage has already
    // run and will be asked again for the same page on the next try.
    if (!LeavePage(CurrentPage()) || !EnterPage(index))
        return false;
    pagesMain_->setCurrentIndex(index);
    updateButtons();
    return true;
}

// Moves one index at a time, so LeavePage and EnterPage run for passed-over pages too. With flags
// {1, 0, 1}, one click on page 0 enters page 1, finds it not shown, and goes on to page 2.
void TZarnWizrdForm::next()
{
    for (;;) {
        const int page = CurrentPage();
        if (!hasShownPageAfter(page)) {
            // Finish runs only once CanFinish agrees; a false from either leaves the wizard on its
            // page.
            if (CanFinish(page) && Finish()) {
                // Kept apart from done(), because Execute may call this before the dialog is
                // visible and then reads result_.
                result_ = mrOk;
                if (isVisible())
                    done(mrOk);
            }
            return;
        }
        if (!pagesMainPageChanging(page + 1) || isShownPage(CurrentPage()))
            return;
    }
}

template <typename Step>
void TZarnWizrdForm::guarded(Step&& step)
{
    try {
        step();
    } catch (...) {
        // Nothing may leave an event handler: the wizard ends as interrupted.
        failed_ = true;
        result_ = mrNone;
        if (isVisible())
            done(mrNone);
    }
}

void TZarnWizrdForm::btnNextClick()
{
    guarded([this] { next(); });
}

void TZarnWizrdForm::btnPrevClick()
{
    guarded([this] {
        while (CurrentPage() > 0) {
            if (!pagesMainPageChanging(CurrentPage() - 1) || isShownPage(CurrentPage()))
                return;
        }
    });
}

void TZarnWizrdForm::btnCancelClick()
{
    result_ = mrCancel;
    // Calls done() rather than reject(), which is overridden to come back here and would recurse.
    done(mrCancel);
}

// Escape and the window's close button arrive here, so they count as a cancel.
void TZarnWizrdForm::reject()
{
    btnCancelClick();
}

int TZarnWizrdForm::Execute()
{
    result_ = mrNone;
    failed_ = false;
    setResult(mrNone);
    InitWizard();
    // Without flags there is nothing to show: Finish runs at once, with no dialog and without
    // asking CanFinish.
    if (PageFlags.empty()) {
        try {
            return Finish() ? mrOk : mrNone;
        } catch (...) {
            return mrNone;
        }
    }
    pagesMain_->setCurrentIndex(0);
    updateButtons();
    // Page 0 is passed over, so a next step is taken before the dialog opens. Flags {0, 1} open it
    // on page 1; flags {0, 0} go straight to Finish, and on success Execute returns mrOk without
    // showing a window.
    if (!isShownPage(0)) {
        btnNextClick();
        if (failed_)
            return mrNone;
        if (result_ == mrOk)
            return mrOk;
    }
    const int result = exec();
    return failed_ ? mrNone : result;
}
