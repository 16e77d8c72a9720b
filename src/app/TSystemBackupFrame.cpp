/*
 * Two buttons drive the page: one writes the data folder to a zip archive, the other replaces the
 * folder from such an archive. Each click slot first gets past its refusals and the file dialog,
 * then hands the work to a helper as a callback together with its progress bar. Failures end in a
 * message box inside the slot. A successful restore goes further: it logs out the login forms,
 * asks for a restart and queues the main window's exit, so that the program comes up again on the
 * replaced data.
 */
#include "TSystemBackupFrame.h"

#include "DataFolderActions.h"
#include "DataFolderArchive.h"
#include "TZarnDM.h"
#include "TZarnGlobals.h"
#include "TZarnLoginForm.h"
#include "TZarnMainForm.h"
#include "ZarnEntrySequence.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"
#include "TableDatabase.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kBackupCaption = QStringLiteral("数据备份");
const QString kRestoreCaption = QStringLiteral("数据恢复");

// Creates the bar hidden and without a parent; adding it to the layout of pnlClient() later gives
// it an owner.
QProgressBar* makeProgress(const QString& name)
{
    auto* bar = new QProgressBar;
    bar->setObjectName(name);
    // Equal minimum and maximum of 0 put a QProgressBar into its busy state, which moves without
    // showing a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->hide();
    return bar;
}

QPushButton* makeButton(const QString& name, const QString& text)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setMinimumHeight(40);
    button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 12px;"));
    return button;
}

// The chosen name with the default extension when it has none.
QString withZipExtension(const QString& name)
{
    // suffix() is the text after the last dot, so "backup" becomes "backup.zip" while "data.bak"
    // stays as typed.
    return QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".zip") : name;
}

} // namespace

TSystemBackupFrame::TSystemBackupFrame(QWidget* parent)
    : TZarnCustomFrame(parent),
      btnBackup_(makeButton(QStringLiteral("btnBackup"),
                            QStringLiteral("进行数据备份：将所有系统数据备份到指定位置。"))),
      btnRestore_(makeButton(QStringLiteral("btnRestore"),
                             QStringLiteral("进行数据恢复：用之前备份文件中的数据替换当前系统数据。"))),
      pbBackup_(makeProgress(QStringLiteral("pbBackup"))), pbRestore_(makeProgress(QStringLiteral("pbRestore")))
{
    setObjectName(QStringLiteral("TSystemBackupFrame"));
    auto* intro = new QLabel(QStringLiteral(
        "您可以在这里进行系统数据的备份和恢复。将系统数据备份到一个安全的地方，能够使您在出现意外的时候快速的恢复系统，"
        "也能帮助您更方便的迁移到另外一台计算机。我们推荐您使用专门的文件服务器或者安全的移动介质（例如USB存储设备）"
        "来做备份；不要在把备份文件保存在本机。"));
    intro->setWordWrap(true);
    // The layout sits on pnlClient(), so the widgets created without a parent above become
    // children of that panel.
    auto* layout = new QVBoxLayout(pnlClient());
    layout->addWidget(intro);
    layout->addSpacing(12);
    layout->addWidget(new QLabel(QStringLiteral("选择下面的按钮进行数据备份或者恢复。")));
    layout->addWidget(btnBackup_);
    layout->addWidget(pbBackup_);
    layout->addWidget(btnRestore_);
    layout->addWidget(pbRestore_);
    layout->addStretch();

    connect(btnBackup_, &QPushButton::clicked, this, [this] { btnBackupClick(); });
    connect(btnRestore_, &QPushButton::clicked, this, [this] { btnRestoreClick(); });
}

// Saves in the order permission, target file, archive. A refusal or a cancelled dialog returns
// before any file is touched.
void TSystemBackupFrame::btnBackupClick()
{
    // An empty refusal text means the user may go on; otherwise the text itself is the message
    // shown.
    if (const QString refusal = SupervisorOnlyRefusal(QStringLiteral("数据备份")); !refusal.isEmpty()) {
        ZarnMessageBox::Show(this, refusal, kBackupCaption, ZarnMessageBox::Icon::Warning);
        return;
    }
    const QString chosen = ZarnFileDialog::SaveFileName(this, QStringLiteral("备份数据"), QString(), kFilter);
    if (chosen.isEmpty())
        return;
    // The completed name is used for both the archive and the final message, so the user reads the
    // name actually written.
    const QString archive = withZipExtension(chosen);
    try {
        // Both lambdas capture locals by reference, so they must have run by the time this slot
        // returns.
        WithDatabaseHeld(pbBackup_, [&archive] {
            // The database goes into the archive as the engine copies it,
            // under the key every installation knows: a backup is restored
            // on another computer too.
            const tabledb::Database& database = TZarnDM::Instance()->Database();
            // Backup passes the callback a path, and the open database writes its own copy there.
            DataFolderArchive::Backup(TZarnGlobals::Instance().DataFolder(), archive, [&database](const QString& copy) {
                database.exportTo(copy, tabledb::Session::rawKeyFor(ZarnSecrets::Current().SharedTablePassword));
            });
        });
    } catch (...) {
        // Must be called inside the handler: it receives no exception object and depends on the
        // one being handled. Catching everything also keeps exceptions out of Qt's event loop.
        ShowCurrentError(this, kBackupCaption);
        return;
    }
    ZarnMessageBox::Show(this, QStringLiteral("备份完毕，请妥善保管备份文件：%1").arg(archive), kBackupCaption,
                         ZarnMessageBox::Icon::Information);
}

// Counts with isTabVisible because count() includes hidden tabs: five tabs of which three are
// hidden give 2. Without a main window of the expected type the result is 0, which does not block
// a restore.
int TSystemBackupFrame::OpenModuleTabs() const
{
    auto* main = qobject_cast<TZarnMainForm*>(GetMainWindow());
    if (!main)
        return 0;
    QTabWidget* pages = main->pagesMain();
    int visible = 0;
    for (int i = 0; i < pages->count(); ++i)
        if (pages->isTabVisible(i))
            ++visible;
    return visible;
}

// Runs its checks from cheapest to most disruptive: open tabs, permission, file choice, archive
// check, question. The data folder is replaced only after all of them have passed.
void TSystemBackupFrame::btnRestoreClick()
{
    // One visible tab is accepted, which leaves room for this page itself; a second one stops the
    // restore.
    if (OpenModuleTabs() >= 2) {
        ZarnMessageBox::Show(
            this, QStringLiteral("在打开其他功能模块的情况下系统无法为您恢复数据，请先关闭其他功能模块。"),
            kRestoreCaption, ZarnMessageBox::Icon::Information);
        return;
    }
    if (const QString refusal = SupervisorOnlyRefusal(QStringLiteral("数据恢复")); !refusal.isEmpty()) {
        ZarnMessageBox::Show(this, refusal, kRestoreCaption, ZarnMessageBox::Icon::Warning);
        return;
    }
    const QString archive = ZarnFileDialog::OpenFileName(this, QStringLiteral("从备份数据恢复"), QString(), kFilter);
    if (archive.isEmpty())
        return;
    // A refused archive is reported before the question and before anything
    // closes.
    try {
        DataFolderArchive::Check(archive);
    } catch (...) {
        ShowCurrentError(this, kRestoreCaption);
        return;
    }
    if (ZarnMessageBox::Show(this,
                             QStringLiteral("为了避免丢失数据，系统建议您在恢复数据之前首先备份数据。确定要继续恢复数据吗？"),
                             kRestoreCaption, ZarnMessageBox::Icon::Question,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    try {
        // The folder is replaced inside the callback, so the swap happens within the helper's
        // handling of the database and not around it.
        WithDatabaseClosed(pbRestore_, [&archive] {
            DataFolderArchive::Replace(TZarnGlobals::Instance().DataFolder(), archive);
        });
    } catch (...) {
        ShowCurrentError(this, kRestoreCaption);
        return;
    }
    ZarnMessageBox::Show(this, QStringLiteral("数据已恢复，现在为您重新启动系统。"), kRestoreCaption,
                         ZarnMessageBox::Icon::Information);
    // Reached only after a successful replacement, since every earlier failure has returned. Login
    // forms are found among the top-level widgets by type.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* login = qobject_cast<TZarnLoginForm*>(widget))
            login->LogoutIfLoggedIn();
    // Requested before the exit is queued, so the request is in place when the main window closes.
    RestartAfterExit();
    // The exit closes this page: it runs after this slot.
    auto* main = qobject_cast<TZarnMainForm*>(GetMainWindow());
    // The main window is the timer's context object: if it is destroyed first, Qt drops the call
    // instead of using a dangling pointer.
    if (main)
        QTimer::singleShot(0, main, [main] { main->Exit(); });
}
