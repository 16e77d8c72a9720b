/*
 * Edits the current user's configuration in a property grid and can reset the installation to its
 * delivered data. LoadPrefs, SavePrefs and ConfigSavedElsewhere share loaded_, a snapshot of the
 * grid that serves as the baseline for telling user edits from stored values. It must therefore be
 * renewed after each load and each successful save. The system reset is independent of the grid:
 * it replaces the data folder with the delivered archive, reloads the configuration and then
 * queues a return to the login screen.
 */
#include "TSystemPrefsFrame.h"

#include "ConfigGridRows.h"
#include "DataFolderActions.h"
#include "DataFolderArchive.h"
#include "SystemRoutines.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"
#include "TZarnLoginForm.h"
#include "TZarnMainForm.h"
#include "TZarnSytemConfig.h"
#include "ZarnMessageBox.h"
#include "ZarnPropertyGrid.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kPrefsCaption = QStringLiteral("系统选项");
const QString kResetCaption = QStringLiteral("系统重置");

} // namespace

// Only builds the widgets. The grid stays empty until activation, because LoadPrefs is virtual and
// a call from this constructor would not reach a subclass's override.
TSystemPrefsFrame::TSystemPrefsFrame(QWidget* parent)
    : TZarnCustomFrame(parent), groupSystemReset_(new QGroupBox(QStringLiteral("系统重置"))),
      groupPrefs_(new QGroupBox(QStringLiteral("系统选项"))),
      btnSystemReset_(new QPushButton(QStringLiteral("系统重置"))), abmReset_(new QProgressBar),
      vgPrefs_(new ZarnPropertyGrid),
      lblGlobalRows_(new QLabel(QStringLiteral(
          "服务地址对本机所有用户生效，这里只能查看；请在“系统配置”中修改（菜单 → 修改系统配置）。"))),
      btnApply_(new QPushButton(QStringLiteral("应用"))),
      btnReset_(new QPushButton(QStringLiteral("重置")))
{
    setObjectName(QStringLiteral("TSystemPrefsFrame"));
    groupSystemReset_->setObjectName(QStringLiteral("groupSystemReset"));
    groupPrefs_->setObjectName(QStringLiteral("groupPrefs"));
    btnSystemReset_->setObjectName(QStringLiteral("btnSystemReset"));
    abmReset_->setObjectName(QStringLiteral("abmReset"));
    vgPrefs_->setObjectName(QStringLiteral("vgPrefs"));
    lblGlobalRows_->setObjectName(QStringLiteral("lblGlobalRows"));
    lblGlobalRows_->setWordWrap(true);
    // Hidden until a load finds rows that have to be read-only.
    lblGlobalRows_->hide();
    btnApply_->setObjectName(QStringLiteral("btnApply"));
    btnReset_->setObjectName(QStringLiteral("btnReset"));
    btnApply_->setDefault(true);
    // A range of 0 to 0 selects the busy display, as the length of a reset is not known.
    abmReset_->setRange(0, 0);
    abmReset_->setTextVisible(false);
    abmReset_->hide();

    auto* resetText = new QLabel(
        QStringLiteral("点击右边的按钮将系统重置为原始状态。这个操作会清除所有业务数据，让系统恢复到初次安装的状态。"));
    resetText->setWordWrap(true);
    auto* resetLayout = new QGridLayout(groupSystemReset_);
    resetLayout->addWidget(resetText, 0, 0);
    resetLayout->addWidget(btnSystemReset_, 0, 1, Qt::AlignTop);
    // Row 1 spans both columns, so the bar runs beneath the text and the button.
    resetLayout->addWidget(abmReset_, 1, 0, 1, 2);
    resetLayout->setColumnStretch(0, 1);

    auto* prefsLayout = new QVBoxLayout(groupPrefs_);
    prefsLayout->addWidget(new QLabel(QStringLiteral("从下表中选择和编辑各类系统属性。")));
    prefsLayout->addWidget(vgPrefs_, 1);
    prefsLayout->addWidget(lblGlobalRows_);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnApply_);
    buttons->addWidget(btnReset_);

    auto* layout = new QVBoxLayout(pnlClient());
    layout->addWidget(groupSystemReset_);
    layout->addWidget(groupPrefs_, 1);
    layout->addWidget(line);
    layout->addLayout(buttons);

    connect(btnApply_, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnReset_, &QPushButton::clicked, this, [this] { btnResetClick(); });
    connect(btnSystemReset_, &QPushButton::clicked, this, [this] { btnSystemResetClick(); });
}

// Loads on activation only; leaving the page does not touch the grid.
void TSystemPrefsFrame::SetActive(bool active)
{
    TZarnCustomFrame::SetActive(active);
    if (active)
        LoadPrefs();
}

// The order matters: the rows must exist before they can be locked, and the snapshot comes last so
// that it describes the finished grid.
void TSystemPrefsFrame::LoadPrefs()
{
    TZarnSytemConfig& config = *TZarnSytemConfig::Instance();
    FillConfigGrid(*vgPrefs_, config, TZarnGlobals::Instance().CurrentUserId);
    // The return value says whether any row was locked, which decides whether the explanatory
    // label is needed.
    lblGlobalRows_->setVisible(LockGloballyReadRows(*vgPrefs_, config));
    loaded_ = GridSnapshot(*vgPrefs_);
}

// Merges newly stored values into a grid that may hold unsaved edits. A row loaded as "A" and
// still "A" takes the stored "C", while one the user changed to "B" keeps "B".
void TSystemPrefsFrame::ConfigSavedElsewhere()
{
    if (loaded_.isEmpty())
        return;  // never loaded: the next activation reads everything
    TZarnSytemConfig& config = *TZarnSytemConfig::Instance();
    // A temporary grid that is not shown; it is filled and locked like the real one so that the
    // two snapshots can be compared row by row.
    ZarnPropertyGrid fresh;
    FillConfigGrid(fresh, config, TZarnGlobals::Instance().CurrentUserId);
    LockGloballyReadRows(fresh, config);
    RefreshUneditedRows(*vgPrefs_, loaded_, GridSnapshot(fresh));
    // The visible grid is locked again after the refresh, and the label follows the new result.
    lblGlobalRows_->setVisible(LockGloballyReadRows(*vgPrefs_, config));
}

// Throws when a port row is refused, so nothing is written and the caller skips its success
// message.
void TSystemPrefsFrame::SavePrefs()
{
    if (!CheckPortRows(this, *vgPrefs_))
        throw TSilentAbort();
    SaveConfigGrid(*vgPrefs_, *TZarnSytemConfig::Instance(), TZarnGlobals::Instance().CurrentUserId);
    // The baseline moves only after the write went through; if saving throws, the edits still
    // count as unsaved.
    loaded_ = GridSnapshot(*vgPrefs_);
}

void TSystemPrefsFrame::btnApplyClick()
{
    try {
        SavePrefs();
        // Reloads the user's settings after the save, so that the running program works with the
        // values just written.
        TZarnSytemConfig::Instance()->LoadUserSettings();
    } catch (...) {
        // TSilentAbort arrives here too, along with real errors; the handler passes on whatever
        // exception is current.
        ShowCurrentError(this, kPrefsCaption);
        return;
    }
    ZarnMessageBox::Show(this, QStringLiteral("系统选项保存成功。"), kPrefsCaption, ZarnMessageBox::Icon::Information);
}

void TSystemPrefsFrame::btnResetClick()
{
    if (ZarnMessageBox::Show(this, QStringLiteral("放弃所有未保存的修改？"), kPrefsCaption,
                             ZarnMessageBox::Icon::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Reads the stored rows again, which also renews the baseline used by later merges.
    LoadPrefs();
    ZarnMessageBox::Show(this, QStringLiteral("系统选项已恢复为上次保存的状态。"), kPrefsCaption,
                         ZarnMessageBox::Icon::Information);
}

void TSystemPrefsFrame::btnSystemResetClick()
{
    // What refuses the reset is said before the question: the user who may
    // run it, then the delivered archive, checked before the database closes.
    if (const QString refusal = SupervisorOnlyRefusal(kResetCaption); !refusal.isEmpty()) {
        ZarnMessageBox::Show(this, refusal, kResetCaption, ZarnMessageBox::Icon::Warning);
        return;
    }
    try {
        // A damaged or absent delivered archive has to be noticed while the present data is still
        // in place.
        DataFolderArchive::Check(DeliveredDataArchive());
    } catch (...) {
        ShowCurrentError(this, kResetCaption);
        return;
    }
    if (ZarnMessageBox::Show(
            this, QStringLiteral("系统重置将清除所有用户和业务数据，注意这个操作是不可逆的。确认进行系统重置？"),
            kResetCaption, ZarnMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    try {
        // The lambda captures nothing: both paths are looked up when it runs.
        WithDatabaseClosed(abmReset_, [] {
            DataFolderArchive::Replace(TZarnGlobals::Instance().DataFolder(), DeliveredDataArchive());
        });
        // The first-install state holds for what lives outside the database
        // too: every page reads the stored rows anew, and the desktop's
        // autostart entry follows the delivered switch now, not at a later save.
        TZarnSytemConfig& config = *TZarnSytemConfig::Instance();
        // Load comes after WithDatabaseClosed has returned, and before the flag is read; otherwise
        // autostart would follow the value from before the reset.
        config.Load();
        SetAutoRun(config.Flag(ConfigKey::RunOnOSStartup), TZarnGlobals::Instance().BinFolder());
    } catch (...) {
        ShowCurrentError(this, kResetCaption);
        return;
    }
    ZarnMessageBox::Show(this, QStringLiteral("系统初始化完成。现在返回登录画面。"), kResetCaption,
                         ZarnMessageBox::Icon::Information);
    // Closing the main window closes this page too: it happens after this slot.
    auto* main = qobject_cast<TZarnMainForm*>(GetMainWindow());
    // The context object drops the call if it is destroyed first. The application object stands in
    // when there is no main window, and the cast gives both branches of the conditional one common
    // type.
    QTimer::singleShot(0, main ? static_cast<QObject*>(main) : qApp, [main] {
        if (main)
            main->Logout();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* login = qobject_cast<TZarnLoginForm*>(widget))
                login->LogoutIfLoggedIn();
    });
}
