#pragma once

#include "TWorkingPaperPackage.h"
#include "TWpServerClient.h"
#include "TZarnCustomForm.h"

#include "ProcessWorkFolder.h"
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The backup and restore window of the working papers. Mode 0 writes the
// checked items of the user's accounts to a package file, mode 1 shows a
// package file and restores its checked items, mode 2 lists what the
// working-paper server holds and imports, locks, unlocks or deletes chosen
// items there, mode 3 commits chosen local items to it.
class TTaxDataTransForm : public TZarnCustomForm {
    Q_OBJECT
public:
    enum Mode { Backup = 0, Restore = 1, ServerData = 2, ServerCommit = 3 };
    static inline const QString kFileFilter = QStringLiteral("底稿系统业务数据备份文件(*.zip)");

    // Throws TZarnException naming the folder and the reason when the window's
    // temporary folder or the exchange folder (data/datatemp/) cannot be made.
    explicit TTaxDataTransForm(TPackageServices services, QWidget* parent = nullptr);
    ~TTaxDataTransForm() override;

    // Creates the window, prepares the mode and shows it modally when the
    // preparation succeeded; true when it was shown.
    static bool Execute(TPackageServices services, int mode, QWidget* parent = nullptr);

    // False only when the user cancels the file choice of mode 1; a package
    // that cannot be shown throws TSilentAbort after its message.
    bool SetMode(int mode);
    int Mode() const { return mode_; }

    void FillLocalTree();
    // Unpacks, verifies and shows a package; TSilentAbort after the message.
    void LoadPackageFile(const QString& packFile);
    bool HasCheckedItem();

    // On a failure the message `failureText` with its cause, and false.
    bool BuildPackage(const QString& packFile, bool listOnly,
                      const QString& failureText = TWorkingPaperPackage::kBackupFailed);
    bool VerifyPackage();
    bool FillPackageTree();
    // `declined`: the user answered No to overwriting what exists, and
    // nothing was restored.
    bool RestorePackage(bool* declined = nullptr,
                        TWorkingPaperPackage::Source source = TWorkingPaperPackage::Source::Backup);

    void rdoCheckallClick();
    void rdoUnCheckallClick();
    void rdoCheckEntClick();
    void BtnBackupClick();
    void BtnRestoreClick();
    void btnCloseClick();

    // The working-paper server (modes 2 and 3). Each exchange runs on a
    // worker while the window waits with every button disabled.
    // True only for the result "OK"; TSilentAbort after the messages when
    // the server cannot be reached or the exchange breaks.
    bool SendFileToServer(const QString& file, const QString& command);
    // The downloaded file's path in data/temp/; empty when the server could
    // not be reached or had nothing to send; TSilentAbort after the messages
    // on any other failure.
    QString GetFileFromServer(const QString& serverName);
    void btnListClick();
    void RefreshLockInfo();
    bool SendListCommand(const QString& code);
    void ImportFromServer();
    bool ImportRightsFromServer();
    void CommitToServer();
    void btnUpdateClick();
    void btnUpdateLockClick();
    void btnLockClick();
    void btnUnlockClick();
    void btnRemoteDelClick();
    void btnCommitClick();
    void btnCommitLockClick();
    void btnLockInfoClick();
    // Tests and benchmarks shorten the time-outs and pauses.
    void SetServerLimits(const TWpServerLimits& limits) { serverLimits_ = limits; }
    const QString& DownloadFolder() const { return downloadFolder_; }

    QLabel* LbInfo() const { return lbInfo_; }
    QTreeWidget* CTData() const { return ctData_; }
    QRadioButton* rdoCheckall() const { return rdoCheckall_; }
    QRadioButton* rdoUnCheckall() const { return rdoUnCheckall_; }
    QRadioButton* rdoCheckEnt() const { return rdoCheckEnt_; }
    QCheckBox* chkLock() const { return chkLock_; }
    QPushButton* Button(const QString& objectName) const;
    // The bottom panel's buttons, "退出" first.
    const std::vector<QPushButton*>& Buttons() const { return buttons_; }
    // The item a node carries; null for the group nodes.
    TDBObj* ItemOf(QTreeWidgetItem* node) const;
    TWorkingPaperPackage& Package() { return package_; }
    const QString& ExchangeFolder() const { return exchangeFolder_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Prompts;

    void clearTree();
    void addNodes(std::vector<TPackageNode>& nodes, QTreeWidgetItem* parent);
    std::vector<TPackageTreeEntry> treeEntries(std::vector<QTreeWidgetItem*>& nodes) const;
    void setAllChecked(bool topLevelOnly, bool checked);
    void stateChanged(QTreeWidgetItem* node);
    void placeButtons();
    void reopenAccounts();
    void closeYearFolders();
    TWpOutcome runExchange(const std::function<TWpOutcome(TWpServerClient&)>& job);
    void refuseFile(const QString& text);
    // Unpacks a package file into the work folder and, with `verify`, checks
    // it; the message that says what went wrong, empty when nothing did.
    QString unpackPackage(const QString& file, bool verify);
    void unpackDownload(const QString& file);
    void runAction(const QString& button, const std::function<void()>& action);
    // Asks for a checked item and the question, sets the lock flag, runs.
    void confirmedAction(const QString& button, const QString& question, bool lock,
                         const std::function<void()>& action);
    void importAction(const QString& button, const QString& question, bool lock);
    void clearExchangeFolder();
    bool buildList(const QString& file, const QString& failureText = TWorkingPaperPackage::kBackupFailed);
    QString loginName() const;

    TPackageServices services_;
    ProcessWorkFolder private_;
    TWorkingPaperPackage package_;
    QString exchangeFolder_;
    int mode_ = -1;
    bool cascading_ = false;
    std::map<QTreeWidgetItem*, std::unique_ptr<TDBObj>> items_;
    std::vector<QPushButton*> modeButtons_;

    QLabel* lbInfo_;
    QTreeWidget* ctData_;
    QRadioButton* rdoCheckall_;
    QRadioButton* rdoUnCheckall_;
    QRadioButton* rdoCheckEnt_;
    QCheckBox* chkLock_;
    QWidget* bottom_;
    std::vector<QPushButton*> buttons_;
    TWpServerLimits serverLimits_;
    QString downloadFolder_;
    // The package file that mode 1 shows, unpacked anew for its restore.
    QString packageFile_;
};
