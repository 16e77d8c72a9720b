// Modes 2 and 3 of the backup and restore window: the working-paper server.
#include "TTaxDataTransForm.h"

#include "FolderPack.h"
#include "FolderRoutines.h"
#include "TFormRightsImport.h"
#include "TProfileIni.h"
#include "TWpServerExchange.h"
#include "TWpServerWording.h"
#include "TZarnException.h"
#include "TZarnSytemConfig.h"
#include "ZarnMessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTreeWidget>

using namespace wpserver;

namespace {

const QString kCaption = QStringLiteral("提示");
const QString kOpenFailed = QStringLiteral("打开文件失败");
// This is the value of ifLock in the server's list that counts as locked. RefreshLockInfo compares
// against it, and a section without the key reads as 否, so an item the list does not know is shown
// as not locked.
const QString kLocked = QStringLiteral("是");
const QString kCommitFailed = QStringLiteral("数据提交不成功");

// Counts the parents above the node: a top-level item gives 0, its child 1 and its grandchild 2.
// btnRemoteDelClick relies on that numbering. The node must not be null.
int depthOf(const QTreeWidgetItem* node)
{
    int depth = 0;
    for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent())
        ++depth;
    return depth;
}

// Climbs until there is no parent, so a top-level item returns itself. The node must not be null.
QTreeWidgetItem* topOf(QTreeWidgetItem* node)
{
    while (node->parent())
        node = node->parent();
    return node;
}

// Runs at the end of its scope whatever happened.
template <class F>
struct Finally {
    F f;
    // A destructor is noexcept by default, so an exception escaping from f would end the program.
    // Keep the actions given to this helper free of throws.
    ~Finally() { f(); }
};
// Lets a lambda be passed in braces without naming its type, which cannot be written out by hand.
template <class F>
Finally(F) -> Finally<F>;

} // namespace

QString TTaxDataTransForm::loginName() const
{
    return services_.Config ? services_.Config->Text(ConfigKey::LoginName) : services_.LoginName;
}

// Runs one job against a fresh client and returns its outcome. Both SendFileToServer and
// GetFileFromServer go through here, so the wait cursor and the button lock are handled in one
// place. Without a Config it throws before anything on the window has changed.
TWpOutcome TTaxDataTransForm::runExchange(const std::function<TWpOutcome(TWpServerClient&)>& job)
{
    if (!services_.Config)
        throw TZarnException(QStringLiteral("No working-paper server is configured"));
    // Read at each exchange: the registration dialog may have changed them.
    const TWpServerSettings settings = StoredWpServerSettings(*services_.Config, services_.UserName);
    const TWpServerLimits limits = serverLimits_;
    // While the worker runs the window keeps painting; no other action may
    // start meanwhile.
    std::vector<std::pair<QPushButton*, bool>> states;
    // The earlier state of each button is remembered rather than simply enabling all of them
    // later. The button that runAction has already disabled is saved as disabled and stays so
    // after the exchange, until runAction itself releases it.
    for (QPushButton* b : buttons_) {
        states.emplace_back(b, b->isEnabled());
        b->setEnabled(false);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Declared after the buttons and the cursor are changed, so it undoes both when the exchange
    // returns and also when it throws.
    Finally restore{[&] {
        QApplication::restoreOverrideCursor();
        for (auto& [b, enabled] : states)
            b->setEnabled(enabled);
    }};
    // The lambda borrows settings, limits and job from this frame. That holds because the call
    // hands back the job's own result, so it cannot return before the job has finished.
    return RunServerExchange<TWpOutcome>([&settings, &limits, &job] {
        TWpServerClient client(settings, limits);
        return job(client);
    });
}

// Sends one file under a command word and returns true only for Ok. A refusal by the server gives
// false, while a login problem throws, so callers need to handle just the two answers.
bool TTaxDataTransForm::SendFileToServer(const QString& file, const QString& command)
{
    const TWpOutcome out =
        runExchange([&file, &command](TWpServerClient& client) { return client.SendFile(file, command); });
    switch (out.Result) {
    case TWpOutcome::Ok:
        return true;
    case TWpOutcome::NotOk:
        // The server's reason is shown for a list check and for a file request. For other commands
        // the caller gets a bare false; CommitToServer, for one, then shows kCommitFailed itself.
        if (command == kSendListCheck || command == kGetFiles)
            ZarnMessageBox::Show(this, out.Text, kCaption, ZarnMessageBox::Icon::Warning);
        return false;
    case TWpOutcome::NoLogin:
        ReportWpLogin(this, out.Login, kTransFormWording);
        // The login problem has been reported by now. TSilentAbort unwinds the action, and a
        // handler can recognise it to avoid a second report, as CommitToServer does.
        throw TSilentAbort();
    case TWpOutcome::Busy:
    case TWpOutcome::Failed:
    case TWpOutcome::Nothing:
    case TWpOutcome::Missing:
        break;
    }
    // Nothing is returned after this call, so it is relied on to leave by throwing.
    ReportWpBreak(this, out.Result == TWpOutcome::Busy, kTransFormWording);
}

// Returns the path of the downloaded file. Callers take an empty path to mean that the server has
// no such file and test for it before unpacking.
QString TTaxDataTransForm::GetFileFromServer(const QString& serverName)
{
    // A local copy is handed to the job, so the job does not reach into the window's members while
    // it runs.
    const QString folder = downloadFolder_;
    return DownloadedFile(
        this,
        runExchange([&serverName, &folder](TWpServerClient& client) { return client.GetFile(serverName, folder); }),
        kTransFormWording);
}

// Does not return: it shows the reason and then throws, so code after a call to it can assume that
// the file was accepted.
void TTaxDataTransForm::refuseFile(const QString& text)
{
    ZarnMessageBox::Show(this, text, kOpenFailed, ZarnMessageBox::Icon::Error);
    throw TSilentAbort();
}

void TTaxDataTransForm::unpackDownload(const QString& file)
{
    // unpackPackage reports failure as text and success as an empty string. Once this method
    // returns, the index folder of package_ can be read, as RefreshLockInfo does.
    if (const QString problem = unpackPackage(file, true); !problem.isEmpty())
        refuseFile(problem);
}

void TTaxDataTransForm::clearExchangeFolder()
{
    DeleteFolderTree(exchangeFolder_, false);
}

// Builds the list of items that accompanies a server command. The exchange folder is emptied
// first, so call this before placing anything else there. The true marks the list, whereas
// CommitToServer passes false when it builds the data package.
bool TTaxDataTransForm::buildList(const QString& file, const QString& failureText)
{
    clearExchangeFolder();
    return BuildPackage(file, true, failureText);
}

// Keeps a button disabled while its action runs and enables it again even if the action throws.
// The name must belong to an existing button, since the result of the lookup is used unchecked.
void TTaxDataTransForm::runAction(const QString& button, const std::function<void()>& action)
{
    QPushButton* b = Button(button);
    b->setEnabled(false);
    Finally enable{[b] { b->setEnabled(true); }};
    action();
}

void TTaxDataTransForm::btnListClick()
{
    const QString file = GetFileFromServer(kListFile);
    if (file.isEmpty()) {
        // A list that is gone must not stay on show: its items are no longer
        // there to import.
        clearTree();
        ZarnMessageBox::Show(this, QStringLiteral("列表为空"), kCaption, ZarnMessageBox::Icon::Information);
        return;
    }
    // The tree has to be filled before the lock information is fetched, because RefreshLockInfo
    // adds no items and just updates those already shown.
    LoadPackageFile(file);
    RefreshLockInfo();
}

// Downloads the list again and copies writer, lock state and time into each tree item, then
// rewrites its label. When the server has no list, the items keep what they had.
void TTaxDataTransForm::RefreshLockInfo()
{
    const QString file = GetFileFromServer(kListFile);
    if (file.isEmpty()) {
        ZarnMessageBox::Show(this, QStringLiteral("当前没有从服务器读取到报表锁定信息"), kCaption,
                             ZarnMessageBox::Icon::Information);
        return;
    }
    unpackDownload(file);
    const TProfileIni ini = TProfileIni::Load(package_.IndexFolder() + QLatin1Char('/') +
                                              TWorkingPaperPackage::kIndexFile);
    ctData_->setUpdatesEnabled(false);
    // setText would otherwise raise itemChanged for each item and run the handlers connected to it
    // in the middle of the walk.
    ctData_->blockSignals(true);
    for (QTreeWidgetItemIterator it(ctData_); *it; ++it) {
        TDBObj* item = ItemOf(*it);
        if (!item)
            continue;
        const QString section = item->PackName();
        item->WhoWrite = ini.Read(section, QStringLiteral("WhoWrite"));
        item->IfLock = ini.Read(section, QStringLiteral("ifLock"), QStringLiteral("否"));
        item->WriteTime = ini.Read(section, QStringLiteral("WriteTime"));
        QString base = ini.Read(section, QStringLiteral("NodeText")).trimmed();
        QString suffix;
        // No NodeText means the server's list has no such item. Its present label is kept and
        // marked as not submitted.
        if (base.isEmpty()) {
            base = (*it)->text(0);
            suffix = QStringLiteral(" 【未提交】");
        }
        // Cuts off the bracketed part added by an earlier refresh, so that suffixes do not pile
        // up. For example "2023 【未提交】" has the bracket at index 5, leaving "2023 ", which is
        // trimmed to "2023" before the new suffix is added.
        const qsizetype bracket = base.indexOf(QStringLiteral("【"));
        if (bracket >= 0)
            base = base.left(bracket).trimmed();
        if (suffix.isEmpty())
            suffix = QStringLiteral(" 【") + item->WhoWrite +
                     (item->IfLock == kLocked ? QStringLiteral(": 锁定;时间: ") : QStringLiteral(": 未锁定;时间: ")) +
                     item->WriteTime + QStringLiteral("】");
        (*it)->setText(0, base + suffix);
    }
    ctData_->blockSignals(false);
    ctData_->setUpdatesEnabled(true);
}

// Sends the list twice: first for a check, then with the command code appended to kSendList. Lock,
// unlock and the lock after an import use code 1, and deletion uses 2.
bool TTaxDataTransForm::SendListCommand(const QString& code)
{
    try {
        const QString list = exchangeFolder_ + kListFile;
        if (!buildList(list) || !SendFileToServer(list, kSendListCheck))
            return false;
        if (!SendFileToServer(list, kSendList + code))
            return false;
        QFile::remove(list);
        ZarnMessageBox::Show(this, QStringLiteral("操作成功"), kCaption, ZarnMessageBox::Icon::Information);
        return true;
    } catch (const std::exception&) {
        // TSilentAbort is also a std::exception and ends here too. Callers therefore carry on with
        // their next step, such as refreshing the tree, after a failed command.
        ZarnMessageBox::Show(this, QStringLiteral("操作失败"), kCaption, ZarnMessageBox::Icon::Information);
        return false;
    }
}

namespace {

bool confirm(QWidget* owner, const QString& text)
{
    return ZarnMessageBox::Show(owner, text, QStringLiteral("提示"), ZarnMessageBox::Icon::Question,
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace

// Shared path of the buttons that act on checked items. With nothing checked, or any answer but
// Yes, the lock box keeps its state and the action does not run.
void TTaxDataTransForm::confirmedAction(const QString& button, const QString& question, bool lock,
                                        const std::function<void()>& action)
{
    runAction(button, [&] {
        if (!HasCheckedItem() || !confirm(this, question))
            return;
        // Must come before the action: ImportFromServer reads this box to decide whether to lock.
        // Lock and unlock send the same command code, so the box is the only difference set up
        // here.
        chkLock_->setChecked(lock);
        action();
    });
}

void TTaxDataTransForm::btnLockClick()
{
    confirmedAction(QStringLiteral("btnLock"), QStringLiteral("请确认锁定服务器上的报表"), true, [this] {
        SendListCommand(QStringLiteral("1"));
        RefreshLockInfo();
    });
}

void TTaxDataTransForm::btnUnlockClick()
{
    confirmedAction(QStringLiteral("btnUnlock"), QStringLiteral("请确认解锁服务器上的项目"), false, [this] {
        SendListCommand(QStringLiteral("1"));
        RefreshLockInfo();
    });
}

void TTaxDataTransForm::btnRemoteDelClick()
{
    runAction(QStringLiteral("btnRemoteDel"), [this] {
        if (!HasCheckedItem() ||
            !confirm(this, QStringLiteral("将删除打勾选择的服务器上的数据（不能恢复，请谨慎操作）, 确认删除操作！?")) ||
            !confirm(this, QStringLiteral("再次确认是否删除服务器的数据（不能恢复，请谨慎操作）！?")))
            return;
        // An account goes only together with everything listed below it.
        for (QTreeWidgetItemIterator it(ctData_); *it; ++it) {
            QTreeWidgetItem* node = *it;
            // Looks for an unchecked node at depth 2 below a checked account. With three such
            // nodes and one unchecked, the account is unchecked, the user is told and nothing is
            // sent. If the account itself is unchecked, a partial choice passes.
            if (depthOf(node) != 2 || node->checkState(0) == Qt::Checked)
                continue;
            QTreeWidgetItem* account = topOf(node);
            if (account->checkState(0) != Qt::Checked)
                continue;
            ctData_->setCurrentItem(account);
            // Blocked so that unchecking the account does not set off itemChanged handlers. Its
            // child items keep their check marks.
            ctData_->blockSignals(true);
            account->setCheckState(0, Qt::Unchecked);
            ctData_->blockSignals(false);
            ctData_->setFocus();
            ZarnMessageBox::Show(this, QStringLiteral("当前企业有业务数据, 不能删除企业信息!"), kCaption,
                                 ZarnMessageBox::Icon::Information);
            return;
        }
        SendListCommand(QStringLiteral("2"));
        // Reloads the tree whether or not the deletion succeeded, so it shows what the server
        // holds now.
        btnListClick();
    });
}

void TTaxDataTransForm::importAction(const QString& button, const QString& question, bool lock)
{
    // The choice is made from the server's list, so an empty tree ends here with a hint to load
    // that list first.
    if (ctData_->topLevelItemCount() == 0) {
        ZarnMessageBox::Show(this, QStringLiteral("请点击【查看列表】列出服务器上可供下载的企业和报表!"), kCaption,
                             ZarnMessageBox::Icon::Information);
        return;
    }
    confirmedAction(button, question, lock, [this] { ImportFromServer(); });
}

void TTaxDataTransForm::btnUpdateClick()
{
    importAction(QStringLiteral("btnUpdate"),
                 QStringLiteral("导入服务器的数据到本地, 将覆盖本地已经存在的数据, 是否继续!"), false);
}

void TTaxDataTransForm::btnUpdateLockClick()
{
    importAction(QStringLiteral("btnUpdateLock"),
                 QStringLiteral("导入服务器的数据到本地, 将覆盖本地已经存在的数据, 并锁定服务器上的数据, 是否继续!"),
                 true);
}

// Sends the list of wanted items, downloads the resulting data package and restores it locally.
// The list check is made only when the items are to be locked as well.
void TTaxDataTransForm::ImportFromServer()
{
    const QString list = exchangeFolder_ + kListFile;
    const bool lock = chkLock_->isChecked();
    if (!buildList(list))
        return;
    if (lock && !SendFileToServer(list, kSendListCheck))
        return;
    if (!SendFileToServer(list, kGetFiles))
        return;
    QFile::remove(list);
    const QString file = GetFileFromServer(kDataPackFile);
    if (file.isEmpty())
        return;
    unpackDownload(file);
    closeYearFolders();
    // Declared once the year folders are closed, so each way out from here reopens the accounts.
    // The returns above need no such step, as nothing was closed yet.
    Finally reopen{[this] { reopenAccounts(); }};
    if (!RestorePackage(nullptr, TWorkingPaperPackage::Source::Server))
        return;
    // Locking waits for a successful restore, so a failed import leaves the server's items as they
    // were. It also precedes the refresh, which then shows the new lock state.
    if (lock)
        SendListCommand(QStringLiteral("1"));
    RefreshLockInfo();
    ImportRightsFromServer();
    ZarnMessageBox::Show(this, QStringLiteral("导入打勾数据成功"), kCaption, ZarnMessageBox::Icon::Information);
}

// Reports its own failures and returns false instead of throwing for them, so the data import that
// came before still finishes normally. A missing rights file is not an error and gives no message.
bool TTaxDataTransForm::ImportRightsFromServer()
{
    QString file;
    try {
        file = GetFileFromServer(kRightsFile);
    } catch (const TSilentAbort&) {
        ZarnMessageBox::Show(this, QStringLiteral("更新权限失败"), kCaption, ZarnMessageBox::Icon::Error);
        return false;
    }
    if (file.isEmpty())
        return false;
    Finally cleanUp{[this, &file] {
        package_.ClearWorkFolder();
        QFile::remove(file);
    }};
    // Not done through unpackDownload, because that throws on a bad file and would abort the
    // import around it.
    if (const QString problem = unpackPackage(file, false); !problem.isEmpty()) {
        ZarnMessageBox::Show(this, problem, kOpenFailed, ZarnMessageBox::Icon::Error);
        return false;
    }
    try {
        ImportFormRights(services_.Database, package_.WorkFolder(), loginName());
    } catch (const std::exception&) {
        ZarnMessageBox::Show(this, QStringLiteral("更新权限失败"), kCaption, ZarnMessageBox::Icon::Error);
        return false;
    }
    return true;
}

void TTaxDataTransForm::btnCommitClick()
{
    confirmedAction(QStringLiteral("btnCommit"), QStringLiteral("请确认提交选择的数据, 将覆盖服务器上相同的数据!"),
                    false, [this] { CommitToServer(); });
}

void TTaxDataTransForm::btnCommitLockClick()
{
    confirmedAction(QStringLiteral("btnCommitLock"),
                    QStringLiteral("请确认提交选择的数据, 将覆盖服务器上相同的数据, 并锁定服务上的数据!"), true,
                    [this] { CommitToServer(); });
}

void TTaxDataTransForm::CommitToServer()
{
    const QString list = exchangeFolder_ + kListFile;
    // The server checks the small list before the data package is built, so a refusal costs no
    // packing and leaves the year folders open.
    if (!buildList(list, kCommitFailed) || !SendFileToServer(list, kSendListCheck))
        return;
    QFile::remove(list);
    const QString data = exchangeFolder_ + kDataPackFile;
    // Set up before the folders are closed, so the accounts are reopened even if closing or
    // packing throws.
    Finally cleanUp{[this, &data] {
        QFile::remove(data);
        reopenAccounts();
    }};
    closeYearFolders();
    clearExchangeFolder();
    if (!BuildPackage(data, false, kCommitFailed))
        return;
    if (SendFileToServer(data, kDataFile)) {
        // The server has stored (and maybe locked) the items by now: a
        // failed refresh of its list must not read as a failed commit.
        try {
            RefreshLockInfo();
        } catch (const std::exception& e) {
            // A TSilentAbort has already been reported to the user; any other exception still
            // needs its text shown.
            if (!dynamic_cast<const TSilentAbort*>(&e))
                ZarnMessageBox::Show(this, QString::fromUtf8(e.what()), kCaption, ZarnMessageBox::Icon::Error);
            ZarnMessageBox::Show(this, QStringLiteral("数据已提交到服务器, 但未能刷新服务器上的列表和锁定信息"),
                                 kCaption, ZarnMessageBox::Icon::Information);
            return;
        }
        ZarnMessageBox::Show(this, QStringLiteral("数据提交成功"), kCaption, ZarnMessageBox::Icon::Information);
    } else {
        ZarnMessageBox::Show(this, kCommitFailed, kCaption, ZarnMessageBox::Icon::Information);
    }
}

void TTaxDataTransForm::btnLockInfoClick()
{
    runAction(QStringLiteral("btnLockInfo"), [this] { RefreshLockInfo(); });
}
