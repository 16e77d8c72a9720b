/*
 * Shows working-paper items in a checkable tree and passes the checked ones to package_ for backup
 * or restore. SetMode picks the buttons and fills the tree, either from local data or from an
 * unpacked package file, and the click handlers then act on what is checked. items_ links tree
 * nodes to the objects they carry, so it has to be filled and emptied together with the tree. A
 * restore depends on packageFile_, which LoadPackageFile sets, and unpacks that file a second time
 * before writing anything.
 */
#include "TTaxDataTransForm.h"

#include "FolderPack.h"
#include "FolderRoutines.h"
#include "SystemErrorText.h"
#include "TAccountDM.h"
#include "TWaitForm.h"
#include "TZarnDM_Exp.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

namespace {

const QString kCaption = QStringLiteral("提示");
const QString kOpenFailed = QStringLiteral("打开文件失败");
// Used both by placeButtons to lay the buttons out and by SetMode to work out the width they need,
// so the two always agree.
constexpr int kButtonGap = 10;

// The name becomes the button's object name, the key by which Button() finds it. Caption and hint
// are UTF-8 and must be decoded with fromUtf8.
struct ButtonSpec {
    const char* name;
    const char* caption;
    const char* hint;
};

// Every button of the bottom panel, "退出" first.
const ButtonSpec kButtons[] = {
    {"btnClose", "退出", ""},
    {"BtnBackup", "备份数据", ""},
    {"BtnRestore", "恢复数据", ""},
    {"btnUpdate", "导入", "导入打勾选择的项目到本地（锁定状态不变）。"},
    {"btnUpdateLock", "导入并锁定", "导入打勾选择的项目到本地（只能锁定未被其他用户锁定的项目）。"},
    {"btnUnlock", "解除锁定", "解除服务器锁定的项目"},
    {"btnLock", "锁定", "锁定服务器上未被其他用户锁定的项目"},
    {"btnRemoteDel", "删除服务器数据", "删除在服务器数据的项目数据，不会删除本地项目"},
    {"btnList", "查看列表", "查看服务器可供下载的企业报表目录"},
    {"btnCommit", "解锁提交", "提交项目到服务器并解除锁定状态（被其他用户锁定的项目不能提交）"},
    {"btnCommitLock", "锁定提交", "提交项目到服务器并设置锁定状态（被其他用户锁定的项目不能提交）"},
    {"btnLockInfo", "刷新锁定信息", "重新从服务器更新锁定信息"},
};

// The names in `buttons` must also occur in kButtons, since SetMode uses the button it looks up
// without a null check.
struct ModeSpec {
    const char* caption;
    const char* label;
    std::vector<const char*> buttons;  // right to left
};

// The mode is used directly as an index into the four rows, so it must be 0 to 3 and the rows must
// keep the order of the Mode enum. SetMode checks the range before calling.
const ModeSpec& modeSpec(int mode)
{
    static const ModeSpec specs[] = {
        {"数据备份", "请打勾选择要备份的数据：", {"BtnBackup"}},
        {"数据恢复", "请打勾选择要恢复的数据:", {"BtnRestore"}},
        {"远程服务器数据管理",
         "远程服务器数据列表：",
         {"btnUpdate", "btnUpdateLock", "btnUnlock", "btnLock", "btnRemoteDel", "btnList"}},
        {"提交数据到服务器", "请选择要提交到服务器的数据：", {"btnCommit", "btnCommitLock", "btnLockInfo"}},
    };
    return specs[mode];
}

// Error leaves the switch and takes the final return, which also serves as the answer for a value
// outside the enum.
ZarnMessageBox::Icon boxIcon(TPackagePrompts::Icon icon)
{
    switch (icon) {
    case TPackagePrompts::Icon::Information:
        return ZarnMessageBox::Icon::Information;
    case TPackagePrompts::Icon::Warning:
        return ZarnMessageBox::Icon::Warning;
    case TPackagePrompts::Icon::Error:
        break;
    }
    return ZarnMessageBox::Icon::Error;
}

// Counts the ancestors of a node: a top-level node gives 0, its child 1 and its grandchild 2.
// stateChanged and treeEntries both rely on these levels.
int depthOf(const QTreeWidgetItem* node)
{
    int depth = 0;
    for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent())
        ++depth;
    return depth;
}

} // namespace

// The package work's questions as the window's message boxes.
class TTaxDataTransForm::Prompts : public TPackagePrompts {
public:
    explicit Prompts(QWidget* owner) : owner_(owner) {}
    void Message(const QString& text, Icon icon) override
    {
        ZarnMessageBox::Show(owner_, text, kCaption, boxIcon(icon));
    }
    bool Confirm(const QString& text) override
    {
        return ZarnMessageBox::Show(owner_, text, kCaption, ZarnMessageBox::Icon::Question,
                                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    void ShowWait(const QString& text) override
    {
        SetWaitText(text);
        ShowWaitForm(owner_);
    }
    void HideWait() override { HideWaitForm(); }

private:
    QWidget* owner_;
};

// Members are initialised in the order of their declaration, so private_ must stay declared before
// package_, whose work folder lies inside it. The data folder's path has to end with a slash,
// because the subfolder names are appended without one.
TTaxDataTransForm::TTaxDataTransForm(TPackageServices services, QWidget* parent)
    : TZarnCustomForm(parent),
      services_(services),
      package_(services, private_.path() + QStringLiteral("/ZarnTmp1")),
      exchangeFolder_(services.Globals.DataFolder() + QStringLiteral("datatemp/")),
      downloadFolder_(services.Globals.DataFolder() + QStringLiteral("temp/"))
{
    // Without it the work folder would be "/ZarnTmp1".
    if (!private_.isValid())
        throw TZarnException(QStringLiteral("无法在临时文件夹“%1”中创建文件夹：%2")
                                 .arg(QDir::toNativeSeparators(QDir::tempPath()), SystemErrorText(private_.errorString())));
    std::error_code made;
    // The error_code overload reports a failure without throwing, so the window can raise its own
    // exception naming the folder. A folder that already exists is not an error.
    std::filesystem::create_directories(QFile::encodeName(exchangeFolder_).toStdString(), made);
    if (made || !QFileInfo(exchangeFolder_).isDir())
        throw TZarnException(QStringLiteral("无法创建文件夹“%1”：%2")
                                 .arg(QDir::toNativeSeparators(exchangeFolder_), SystemErrorText(made.value())));
    DeleteFolderTree(exchangeFolder_, false);

    setObjectName(QStringLiteral("TaxDataTransForm"));
    setWindowTitle(QStringLiteral("数据备份与恢复"));
    resize(560, 460);
    auto* layout = new QVBoxLayout(this);
    lbInfo_ = new QLabel(QStringLiteral("请选择要备份的数据："), this);
    lbInfo_->setObjectName(QStringLiteral("LbInfo"));
    layout->addWidget(lbInfo_);
    ctData_ = new QTreeWidget(this);
    ctData_->setObjectName(QStringLiteral("CTData"));
    ctData_->setHeaderHidden(true);
    ctData_->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(ctData_, 1);

    auto* choices = new QHBoxLayout;
    rdoCheckall_ = new QRadioButton(QStringLiteral("全选"), this);
    rdoCheckall_->setObjectName(QStringLiteral("rdoCheckall"));
    rdoUnCheckall_ = new QRadioButton(QStringLiteral("全清"), this);
    rdoUnCheckall_->setObjectName(QStringLiteral("rdoUnCheckall"));
    rdoCheckEnt_ = new QRadioButton(QStringLiteral("只选企业"), this);
    rdoCheckEnt_->setObjectName(QStringLiteral("rdoCheckEnt"));
    chkLock_ = new QCheckBox(QStringLiteral("打勾：导入后同时锁定选择的报表"), this);
    chkLock_->setObjectName(QStringLiteral("chkLock"));
    chkLock_->setToolTip(QStringLiteral("报表被锁定后, 其它用户不能覆盖该数据"));
    chkLock_->setVisible(false);
    choices->addWidget(rdoCheckall_);
    choices->addWidget(rdoUnCheckall_);
    choices->addWidget(rdoCheckEnt_);
    choices->addStretch(1);
    choices->addWidget(chkLock_);
    layout->addLayout(choices);

    // The bottom panel places its buttons by hand: each mode's buttons stand
    // to the left of "退出", 10 pixels apart.
    bottom_ = new QWidget(this);
    bottom_->setObjectName(QStringLiteral("BottomPanel"));
    bottom_->setMinimumHeight(40);
    layout->addWidget(bottom_);
    // buttons_ takes over the order of kButtons. placeButtons and SetMode treat the first entry as
    // the close button, so that row must stay first.
    for (const ButtonSpec& spec : kButtons) {
        auto* button = new QPushButton(QString::fromUtf8(spec.caption), bottom_);
        button->setObjectName(QLatin1String(spec.name));
        button->setToolTip(QString::fromUtf8(spec.hint));
        // At least 88 pixels wide, and wider when the caption needs it. The width is fixed here,
        // before placeButtons and SetMode add the widths up.
        button->resize(std::max(88, button->sizeHint().width()), 28);
        buttons_.push_back(button);
    }

    // Switching from one radio button to another emits toggled for both, so the handlers act only
    // on the one that was turned on.
    connect(rdoCheckall_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rdoCheckallClick();
    });
    connect(rdoUnCheckall_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rdoUnCheckallClick();
    });
    connect(rdoCheckEnt_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rdoCheckEntClick();
    });
    // Fires for changes made by code as well as by the user. The functions that fill, clear or
    // recheck the whole tree therefore block the tree's signals.
    connect(ctData_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int) { stateChanged(node); });
    connect(Button(QStringLiteral("btnClose")), &QPushButton::clicked, this, &TTaxDataTransForm::btnCloseClick);
    connect(Button(QStringLiteral("BtnBackup")), &QPushButton::clicked, this, &TTaxDataTransForm::BtnBackupClick);
    connect(Button(QStringLiteral("BtnRestore")), &QPushButton::clicked, this, &TTaxDataTransForm::BtnRestoreClick);
    const std::pair<const char*, void (TTaxDataTransForm::*)()> serverButtons[] = {
        {"btnUpdate", &TTaxDataTransForm::btnUpdateClick},
        {"btnUpdateLock", &TTaxDataTransForm::btnUpdateLockClick},
        {"btnUnlock", &TTaxDataTransForm::btnUnlockClick},
        {"btnLock", &TTaxDataTransForm::btnLockClick},
        {"btnRemoteDel", &TTaxDataTransForm::btnRemoteDelClick},
        {"btnList", &TTaxDataTransForm::btnListClick},
        {"btnCommit", &TTaxDataTransForm::btnCommitClick},
        {"btnCommitLock", &TTaxDataTransForm::btnCommitLockClick},
        {"btnLockInfo", &TTaxDataTransForm::btnLockInfoClick},
    };
    for (const auto& [name, handler] : serverButtons) {
        // `handler` is a structured binding, which C++17 does not allow a lambda to capture by its
        // plain name, hence the init-capture that copies the member pointer.
        connect(Button(QLatin1String(name)), &QPushButton::clicked, this, [this, handler = handler] {
            // An aborted action has shown its messages; nothing leaves a slot.
            try {
                (this->*handler)();
            } catch (const TSilentAbort&) {
            } catch (const std::exception& e) {
                ZarnMessageBox::Show(this, QString::fromUtf8(e.what()), kCaption, ZarnMessageBox::Icon::Error);
            }
        });
    }
    placeButtons();
}

// The tree widget is a child and is deleted by the base class, after items_ is already gone.
// Clearing here removes the nodes and their objects while both still exist.
TTaxDataTransForm::~TTaxDataTransForm()
{
    clearTree();
}

// Compares object names one after the other and returns null for an unknown name.
QPushButton* TTaxDataTransForm::Button(const QString& objectName) const
{
    for (QPushButton* b : buttons_) {
        if (b->objectName() == objectName)
            return b;
    }
    return nullptr;
}

TDBObj* TTaxDataTransForm::ItemOf(QTreeWidgetItem* node) const
{
    const auto it = items_.find(node);
    return it == items_.end() ? nullptr : it->second.get();
}

// A TSilentAbort from SetMode means the user has already seen the message, so it only becomes
// false. The window is built outside the try block, so the constructor's TZarnException reaches
// the caller.
bool TTaxDataTransForm::Execute(TPackageServices services, int mode, QWidget* parent)
{
    TTaxDataTransForm form(services, parent);
    try {
        if (!form.SetMode(mode))
            return false;
    } catch (const TSilentAbort&) {
        return false;
    }
    form.exec();
    return true;
}

void TTaxDataTransForm::resizeEvent(QResizeEvent* event)
{
    TZarnCustomForm::resizeEvent(event);
    placeButtons();
}

// Works from right to left. With a panel 540 wide and buttons of 88, the close button stands at
// 540 - 88 - 10 = 442 and the next one at 442 - 88 - 10 = 344. It must run again whenever the
// panel's width or modeButtons_ changes.
void TTaxDataTransForm::placeButtons()
{
    QPushButton* close = buttons_.front();
    close->move(bottom_->width() - close->width() - kButtonGap, 6);
    int left = close->x();
    for (QPushButton* b : modeButtons_) {
        left = left - b->width() - kButtonGap;
        b->move(left, close->y());
    }
}

// Sets up the captions and buttons first and loads the data last, so a message shown while loading
// appears over a window already prepared for its mode. A mode outside 0 to 3 returns false before
// anything is changed.
bool TTaxDataTransForm::SetMode(int mode)
{
    if (mode < Backup || mode > ServerCommit)
        return false;
    mode_ = mode;
    const ModeSpec& spec = modeSpec(mode);
    setWindowTitle(QString::fromUtf8(spec.caption));
    lbInfo_->setText(QString::fromUtf8(spec.label));
    // Starts at 1 because the close button at index 0 stays visible in every mode.
    for (size_t i = 1; i < buttons_.size(); ++i)
        buttons_[i]->setVisible(false);
    modeButtons_.clear();
    for (const char* name : spec.buttons) {
        QPushButton* b = Button(QLatin1String(name));
        b->setVisible(true);
        b->setEnabled(true);
        modeButtons_.push_back(b);
    }
    // Mode 2 has six buttons beside "退出": the window grows to show them all.
    int needed = 2 * kButtonGap + buttons_.front()->width();
    // In mode 2 six buttons of at least 88 pixels need 20 + 88 + 6 * 98 = 696 pixels before the
    // layout margins, more than the initial width of 560.
    for (QPushButton* b : modeButtons_)
        needed += b->width() + kButtonGap;
    needed += layout()->contentsMargins().left() + layout()->contentsMargins().right();
    setMinimumWidth(needed);
    if (width() < needed)
        resize(needed, height());
    placeButtons();
    if (mode == Backup || mode == ServerCommit) {
        FillLocalTree();
        if (mode == ServerCommit)
            RefreshLockInfo();
    } else if (mode == ServerData) {
        btnListClick();
    } else if (mode == Restore) {
        // A cancelled choice returns false and Execute then never shows the window. A file that
        // cannot be loaded leaves through the exception from LoadPackageFile instead.
        const QString file = ZarnFileDialog::OpenFileName(this, QString(), QString(), kFileFilter);
        if (file.isEmpty())
            return false;
        LoadPackageFile(file);
        rdoCheckall_->setChecked(true);
        rdoCheckallClick();
    }
    return true;
}

// Signals are blocked so that no handler runs on nodes being removed. The nodes go first and their
// objects second, so no node in the tree outlives the object it stands for.
void TTaxDataTransForm::clearTree()
{
    ctData_->blockSignals(true);
    ctData_->clear();
    ctData_->blockSignals(false);
    items_.clear();
}

// Adds the nodes recursively, parents before children. Each object is moved out of `nodes` into
// items_, which owns it from then on, so the caller's vector cannot be used for a second fill. A
// node without an object gets no entry and counts as a group. Callers must block the tree's
// signals, because setting the check state of a node already in the tree emits itemChanged.
void TTaxDataTransForm::addNodes(std::vector<TPackageNode>& nodes, QTreeWidgetItem* parent)
{
    for (TPackageNode& n : nodes) {
        auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ctData_);
        node->setText(0, n.Caption);
        node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
        node->setCheckState(0, Qt::Unchecked);
        if (n.Item)
            items_[node] = std::move(n.Item);
        addNodes(n.Children, node);
    }
}

void TTaxDataTransForm::FillLocalTree()
{
    clearTree();
    // Read before the signals are blocked, so an exception from here cannot leave the tree silent.
    std::vector<TPackageNode> tree = package_.LocalTree(services_.Globals.CurrentUserId);
    ctData_->blockSignals(true);
    addNodes(tree, nullptr);
    ctData_->blockSignals(false);
    ctData_->expandAll();
    // setChecked emits nothing when the button is already on, as after an earlier fill, so the
    // handler is also called directly. When both run, the second pass sets the same states again.
    rdoCheckall_->setChecked(true);
    rdoCheckallClick();
}

// Turns an exception while reading the index into false, and unblocks the tree's signals on both
// ways out. LoadPackageFile supplies the message.
bool TTaxDataTransForm::FillPackageTree()
{
    clearTree();
    try {
        std::vector<TPackageNode> tree = package_.ReadIndex();
        ctData_->blockSignals(true);
        addNodes(tree, nullptr);
        ctData_->blockSignals(false);
    } catch (const std::exception&) {
        ctData_->blockSignals(false);
        return false;
    }
    ctData_->expandAll();
    return true;
}

bool TTaxDataTransForm::VerifyPackage()
{
    return package_.Verify();
}

// Sorts failures into different messages. A write error is rethrown past the inner handlers to the
// outer one, which also covers write errors raised by the verification. A refusal returns its own
// reason, and any other exception counts as zero files unpacked, which reads as an unreadable
// file. The specific handlers must stay ahead of the general one.
QString TTaxDataTransForm::unpackPackage(const QString& file, bool verify)
{
    try {
        int unpacked = 0;
        try {
            unpacked = package_.Unpack(file);
        } catch (const TFolderPackWriteError&) {
            throw;
        } catch (const TFolderPackRefusal& e) {
            // Sound but refused for what it holds: not a read failure.
            return QStringLiteral("数据文件“%1”%2，不能恢复").arg(QFileInfo(file).fileName(), e.Message());
        } catch (const std::exception&) {
            unpacked = 0;
        }
        if (unpacked <= 0)
            return QStringLiteral("数据文件读取失败！");
        if (verify && !VerifyPackage())
            return QStringLiteral("数据文件可能已经损坏！");
    } catch (const TFolderPackWriteError& e) {
        // The package may well be whole: the fault is the work folder's.
        return UnpackWriteProblem(e);
    }
    return QString();
}

// packageFile_ is set only after the file has been unpacked, verified and listed, so a refused
// file never becomes the one BtnRestoreClick unpacks. The work folder is cleared last, after the
// tree has been filled.
void TTaxDataTransForm::LoadPackageFile(const QString& packFile)
{
    // Throws after the message, so nothing below a call to it runs.
    const auto refuse = [this](const QString& text) {
        ZarnMessageBox::Show(this, text, kOpenFailed, ZarnMessageBox::Icon::Error);
        throw TSilentAbort();
    };
    if (const QString problem = unpackPackage(packFile, true); !problem.isEmpty())
        refuse(problem);
    if (!FillPackageTree())
        refuse(QStringLiteral("数据列表显示出错！"));
    // The restore unpacks the file again: until then the temporary folder
    // holds nothing of it, so nothing is left there should the restore fail
    // on a folder it can no longer write.
    packageFile_ = packFile;
    package_.ClearWorkFolder();
}

// With topLevelOnly, `checked` is ignored: top-level nodes are checked and all others unchecked.
// Each node is set directly, so the blocked signals and cascading_ keep stateChanged from passing
// states down as well.
void TTaxDataTransForm::setAllChecked(bool topLevelOnly, bool checked)
{
    cascading_ = true;
    ctData_->blockSignals(true);
    for (QTreeWidgetItemIterator it(ctData_); *it; ++it) {
        const bool top = (*it)->parent() == nullptr;
        (*it)->setCheckState(0, topLevelOnly ? (top ? Qt::Checked : Qt::Unchecked)
                                             : (checked ? Qt::Checked : Qt::Unchecked));
    }
    ctData_->blockSignals(false);
    cascading_ = false;
}

void TTaxDataTransForm::rdoCheckallClick()
{
    setAllChecked(false, true);
}

void TTaxDataTransForm::rdoUnCheckallClick()
{
    setAllChecked(false, false);
}

void TTaxDataTransForm::rdoCheckEntClick()
{
    setAllChecked(true, true);
}

// Works one level at a time. Checking a top-level node sets its children, each changed child emits
// itemChanged and comes back here, and so hands the state on to depth 2, where it stops. Nothing
// travels upwards: unchecking a child leaves its parent checked.
void TTaxDataTransForm::stateChanged(QTreeWidgetItem* node)
{
    // Group nodes hand their state to their children; item nodes keep theirs.
    if (cascading_ || ItemOf(node) || depthOf(node) > 1)
        return;
    const Qt::CheckState state = node->checkState(0);
    for (int i = 0; i < node->childCount(); ++i)
        node->child(i)->setCheckState(0, state);
}

// Only nodes carrying an object count, so a tree with nothing but group nodes checked still brings
// up the warning. The warning is shown here, so callers just return on false.
bool TTaxDataTransForm::HasCheckedItem()
{
    for (QTreeWidgetItemIterator it(ctData_); *it; ++it) {
        if (ItemOf(*it) && (*it)->checkState(0) == Qt::Checked)
            return true;
    }
    ZarnMessageBox::Show(this, QStringLiteral("请选择项目"), kCaption, ZarnMessageBox::Icon::Warning);
    return false;
}

// Lists every node, checked or not, in tree order. entries[i] and nodes[i] always describe the
// same node, which lets RestorePackage turn an entry index back into a tree node.
std::vector<TPackageTreeEntry> TTaxDataTransForm::treeEntries(std::vector<QTreeWidgetItem*>& nodes) const
{
    std::vector<TPackageTreeEntry> entries;
    for (QTreeWidgetItemIterator it(ctData_); *it; ++it) {
        QTreeWidgetItem* node = *it;
        const int depth = depthOf(node);
        // The account is the grandparent of a depth 2 node. At depths 0 and 1 the flag stays
        // false, and the depth test also keeps parent()->parent() from being followed where it
        // would be null.
        const bool accountChecked =
            depth == 2 && node->parent()->parent()->checkState(0) == Qt::Checked;
        entries.push_back({ItemOf(node), node->checkState(0) == Qt::Checked, depth, accountChecked, node->text(0)});
        nodes.push_back(node);
    }
    return entries;
}

// The state of chkLock_ is passed on even while the box is hidden.
bool TTaxDataTransForm::BuildPackage(const QString& packFile, bool listOnly, const QString& failureText)
{
    std::vector<QTreeWidgetItem*> nodes;
    Prompts prompts(this);
    return package_.Build(treeEntries(nodes), packFile, listOnly, chkLock_->isChecked(), prompts, failureText);
}

// RefusedEntry is an index into the entries, or negative when none was refused. The refused node
// is unchecked so that another attempt leaves it out. `declined` may be null when the caller does
// not need to know.
bool TTaxDataTransForm::RestorePackage(bool* declined, TWorkingPaperPackage::Source source)
{
    std::vector<QTreeWidgetItem*> nodes;
    std::vector<TPackageTreeEntry> entries = treeEntries(nodes);
    Prompts prompts(this);
    const TWorkingPaperPackage::RestoreOutcome outcome = package_.Restore(entries, prompts, source);
    if (outcome.RefusedEntry >= 0) {
        QTreeWidgetItem* node = nodes[size_t(outcome.RefusedEntry)];
        node->setCheckState(0, Qt::Unchecked);
        node->setSelected(false);
        ctData_->setFocus();
    }
    if (declined)
        *declined = outcome.Declined;
    return outcome.Result;
}

// The services may come without an exchange module, in which case there is nothing to close.
void TTaxDataTransForm::closeYearFolders()
{
    // Year table files are copied (backup) and replaced (restore) below the
    // exchange module's feet; it must hold none of them open.
    if (services_.Exchange)
        services_.Exchange->CloseYearFolders();
}

void TTaxDataTransForm::reopenAccounts()
{
    // The current account is kept in the globals; the list is only reloaded.
    if (services_.AccountDM.AccountTableOpen())
        services_.AccountDM.RefreshUserAccounts();
}

// Asks for everything before disabling the button, so cancelling leaves the window untouched. The
// year folders are closed before the build copies their files. BuildPackage reports its own
// failure, so only success is announced here.
void TTaxDataTransForm::BtnBackupClick()
{
    if (!HasCheckedItem())
        return;
    QString file = ZarnFileDialog::SaveFileName(
        this, QString(),
        QStringLiteral("汇算清缴鉴证底稿数据备份文件-") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")),
        kFileFilter);
    if (file.isEmpty())
        return;
    // Added only when the name has no suffix: "data" becomes "data.zip", while "data.bak" stays as
    // typed.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".zip");
    QPushButton* button = Button(QStringLiteral("BtnBackup"));
    button->setEnabled(false);
    closeYearFolders();
    if (BuildPackage(file, false))
        ZarnMessageBox::Show(this, QStringLiteral("数据备份成功"), kCaption, ZarnMessageBox::Icon::Information);
    button->setEnabled(true);
    reopenAccounts();
}

// Unpacks the chosen file again before restoring, because LoadPackageFile emptied the work folder
// after showing the list.
void TTaxDataTransForm::BtnRestoreClick()
{
    if (!HasCheckedItem())
        return;
    if (ZarnMessageBox::Show(this, QStringLiteral("恢复操作覆盖已有数据, 请确认!"), kCaption,
                             ZarnMessageBox::Icon::Question,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    QPushButton* button = Button(QStringLiteral("BtnRestore"));
    button->setEnabled(false);
    closeYearFolders();
    // Stays false unless the user refuses to overwrite, so the window closes after a success and
    // after a failed unpacking alike.
    bool declined = false;
    // Without a package file there is no problem to report, and the restore works on what the work
    // folder already holds.
    if (const QString problem = packageFile_.isEmpty() ? QString() : unpackPackage(packageFile_, true);
        !problem.isEmpty()) {
        ZarnMessageBox::Show(this, problem, kCaption, ZarnMessageBox::Icon::Error);
        ZarnMessageBox::Show(this, QStringLiteral("数据恢复失败"), kCaption, ZarnMessageBox::Icon::Error);
    } else if (RestorePackage(&declined)) {
        ZarnMessageBox::Show(this, QStringLiteral("恢复成功"), kCaption, ZarnMessageBox::Icon::Information);
    }
    // Matches the unpacking above: the work folder is emptied only when this handler filled it
    // from a file.
    if (!packageFile_.isEmpty())
        package_.ClearWorkFolder();
    button->setEnabled(true);
    reopenAccounts();
    // Declining to overwrite what exists changed nothing: the user may
    // choose other items.
    if (!declined)
        btnCloseClick();
}

void TTaxDataTransForm::btnCloseClick()
{
    close();
}
