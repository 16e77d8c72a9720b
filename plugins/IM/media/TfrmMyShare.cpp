/*
 * Lets the user choose which folders to share, in a tree with check boxes beside a detail view and
 * a list of the shared ones. The list m_shared is the single source: an edit changes it first,
 * then the tree and list are redrawn from it and it is saved. The tree reads the disk lazily, one
 * folder at a time as it is expanded or searched. While code sets up tree items m_filling is true,
 * so that their change signals aren't taken for user clicks. Toggling a folder also starts a build
 * of the share list, whose counts a timer shows until it ends.
 */
#include "TfrmMyShare.h"

#include "TBuildShareListThread.h"
#include "TShareFolders.h"
#include "TShareListState.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStorageInfo>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace ShareFolders;

namespace {
constexpr int PathRole = Qt::UserRole;
// Marks a folder whose children have been read, so that an empty one isn't read again each time it
// is expanded.
constexpr int FilledRole = Qt::UserRole + 1;
const QString Placeholder = QStringLiteral("…");
} // namespace

TfrmMyShare::TfrmMyShare(TShareListState& state, const QStringList& roots, QWidget* parent)
    : TfrmDockable(parent), m_state(state)
{
    setObjectName(QStringLiteral("frmMyShare"));
    setWindowTitle(QStringLiteral("我的共享"));
    resize(720, 480);

    ShlTVDir = new QTreeWidget(this);
    ShlTVDir->setObjectName(QStringLiteral("ShlTVDir"));
    ShlTVDir->setHeaderHidden(true);
    ShlTVDir->setContextMenuPolicy(Qt::CustomContextMenu);
    ShlTVDir->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ShlLVDetail = new QTreeWidget(this);
    ShlLVDetail->setObjectName(QStringLiteral("ShlLVDetail"));
    ShlLVDetail->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("大小")});
    ShlLVDetail->setRootIsDecorated(false);
    ShlLVDetail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ShlLVDetail->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lstShare = new QListWidget(this);
    lstShare->setObjectName(QStringLiteral("lstShare"));
    // Makes the list's own actions its context menu, so N1 needs no menu code.
    lstShare->setContextMenuPolicy(Qt::ActionsContextMenu);
    N1 = new QAction(QStringLiteral("取消共享"), lstShare);
    N1->setObjectName(QStringLiteral("N1"));
    lstShare->addAction(N1);
    lbstate = new QLabel(this);
    lbstate->setObjectName(QStringLiteral("lbstate"));
    Label2 = new QLabel(QStringLiteral("<a href=\"#\">共享权限</a>"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Button1 = new QPushButton(QStringLiteral("关闭"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Timer1 = new QTimer(this);
    // Only sets the pace; Changed starts the timer.
    Timer1->setInterval(110);

    auto* right = new QSplitter(Qt::Vertical, this);
    right->addWidget(ShlLVDetail);
    auto* sharedBox = new QWidget(right);
    auto* sharedLayout = new QVBoxLayout(sharedBox);
    sharedLayout->setContentsMargins(0, 0, 0, 0);
    sharedLayout->addWidget(new QLabel(QStringLiteral("已共享的目录:"), sharedBox));
    sharedLayout->addWidget(lstShare);
    right->addWidget(sharedBox);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(ShlTVDir);
    split->addWidget(right);
    split->setSizes({300, 420});
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lbstate, 1);
    bottom->addWidget(Label2);
    bottom->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);

    // Has to come before FillRoots, since ApplyState reads m_shared for each item it makes.
    m_shared = LoadSharedFolders(m_state.ConfigFolder(), m_state.User());
    FillRoots(roots.isEmpty() ? DefaultRoots() : roots);
    RefreshList();
    RefreshState();

    connect(ShlTVDir, &QTreeWidget::itemExpanded, this, &TfrmMyShare::FillChildren);
    connect(ShlTVDir, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        // This signal fires for any data change, not just the check box, so changes made by code
        // and items without a box are passed over.
        if (m_filling || !(item->flags() & Qt::ItemIsUserCheckable))
            return;
        const bool checked = item->checkState(0) == Qt::Checked;
        const bool shared = ShareStateOf(m_shared, item->data(0, PathRole).toString()) == Shared;
        // Toggles only when the box disagrees with m_shared. A change that leaves the box as it
        // was, such as a new tooltip, would otherwise flip the share.
        if (checked != shared)
            ToggleFolder(item->data(0, PathRole).toString());
    });
    connect(ShlTVDir, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            ShowDetail(item->data(0, PathRole).toString());
    });
    connect(ShlTVDir, &QWidget::customContextMenuRequested, this, &TfrmMyShare::TreeMenu);
    connect(lstShare, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (QTreeWidgetItem* node = ItemOf(item->text()))
            ShlTVDir->setCurrentItem(node);
    });
    connect(N1, &QAction::triggered, this, [this] {
        const QListWidgetItem* item = lstShare->currentItem();
        if (!item)
            return;
        // A copy, because RefreshList below deletes the list's items.
        const QString path = item->text();
        if (m_shared.contains(path))
            m_shared.removeAll(path);
        else
            AddShare(m_shared, path);
        RefreshTree();
        RefreshList();
        Save();
    });
    // Clearing the list in RefreshList also drops the current row, which disables the action until
    // a row is chosen again.
    connect(lstShare, &QListWidget::currentRowChanged, this, [this](int row) { N1->setEnabled(row >= 0); });
    N1->setEnabled(false);
    connect(Label2, &QLabel::linkActivated, this, [this] {
        if (OnSharePermissions)
            OnSharePermissions();
    });
    connect(Button1, &QPushButton::clicked, this, [this] {
        StartBuild();
        close();
    });
    connect(Timer1, &QTimer::timeout, this, &TfrmMyShare::TimerTick);
    lstShare->installEventFilter(this);
}

bool TfrmMyShare::eventFilter(QObject* watched, QEvent* event)
{
    // A key in the list shows the folder in the tree and starts a build.
    if (watched == lstShare && event->type() == QEvent::KeyRelease) {
        if (const QListWidgetItem* item = lstShare->currentItem())
            if (QTreeWidgetItem* node = ItemOf(item->text()))
                ShlTVDir->setCurrentItem(node);
        StartBuild();
    }
    // Passed on rather than consumed, so the list still handles the key itself.
    return TfrmDockable::eventFilter(watched, event);
}

TfrmMyShare::~TfrmMyShare() = default;

// The home folder comes first, then each mounted volume that is ready. A volume whose root equals
// one already listed is skipped. Home may also lie inside a listed volume, so the same folder can
// appear twice in the tree.
QStringList TfrmMyShare::DefaultRoots()
{
    QStringList roots{FolderPath(QDir::homePath())};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = FolderPath(volume.rootPath());
        if (!roots.contains(root))
            roots << root;
    }
    return roots;
}

QString TfrmMyShare::StateText(int folders, int files, qint64 bytes)
{
    return QStringLiteral("已经共享了%1个目录,%2个文件,共%3字节").arg(folders).arg(files).arg(bytes);
}

void TfrmMyShare::FillRoots(const QStringList& roots)
{
    m_filling = true;
    for (const QString& root : roots) {
        auto* item = new QTreeWidgetItem(ShlTVDir, {root});
        item->setData(0, PathRole, FolderPath(root));
        // Only the placeholder is added here, so opening the window doesn't read each root's
        // folders.
        new QTreeWidgetItem(item, {Placeholder});
        ApplyState(item);
    }
    m_filling = false;
}

void TfrmMyShare::FillChildren(QTreeWidgetItem* item)
{
    if (item->data(0, FilledRole).toBool())
        return;
    m_filling = true;
    // Set under m_filling, as setData raises itemChanged too.
    item->setData(0, FilledRole, true);
    // takeChildren only detaches the placeholder; the items then belong to the caller and have to
    // be deleted.
    qDeleteAll(item->takeChildren());
    const QString path = item->data(0, PathRole).toString();
    // Links are left out, so a folder reached only through a link gets no item here and ItemOf
    // can't find it.
    const QFileInfoList dirs =
        QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& dir : dirs) {
        auto* child = new QTreeWidgetItem(item, {dir.fileName()});
        child->setData(0, PathRole, FolderPath(JoinSharePath(path, dir.fileName())));
        new QTreeWidgetItem(child, {Placeholder});
        ApplyState(child);
    }
    m_filling = false;
}

// Brings an item's check box in line with m_shared. Callers working on the folder tree set
// m_filling first, because the changes made here raise itemChanged.
void TfrmMyShare::ApplyState(QTreeWidgetItem* item)
{
    const State state = ShareStateOf(m_shared, item->data(0, PathRole).toString());
    if (state == Inside) {
        // Inside a shared folder: no check box to offer.
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        // Dropping the flag only stops clicks; the box is drawn as long as the role holds a value,
        // so that is emptied too.
        item->setData(0, Qt::CheckStateRole, QVariant());
    } else {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, state == Shared ? Qt::Checked : Qt::Unchecked);
    }
    item->setToolTip(0, item->data(0, PathRole).toString());
}

// Walks the whole loaded tree, not just the folder that changed, since sharing or unsharing one
// also takes check boxes from the folders inside it or gives them back. Folders not read yet get
// their state in FillChildren.
void TfrmMyShare::RefreshTree()
{
    m_filling = true;
    // Held in a std::function and captured by reference so that the lambda can call itself.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        if (!item->data(0, PathRole).isNull())
            ApplyState(item);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < ShlTVDir->topLevelItemCount(); ++i)
        walk(ShlTVDir->topLevelItem(i));
    m_filling = false;
}

void TfrmMyShare::RefreshList()
{
    lstShare->clear();
    lstShare->addItems(m_shared);
}

void TfrmMyShare::RefreshState()
{
    lbstate->setText(StateText(m_state.Folders, m_state.Files, m_state.Bytes));
}

void TfrmMyShare::ShowDetail(const QString& path)
{
    ShlLVDetail->clear();
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::DirsFirst | QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        auto* item = new QTreeWidgetItem(ShlLVDetail, {entry.fileName(), entry.isDir() ? QString() : QString::number(entry.size())});
        // Files get a size in bytes and no path; only folders carry a path and a share state.
        if (entry.isDir()) {
            item->setData(0, PathRole, FolderPath(entry.filePath()));
            ApplyState(item);
        }
    }
}

// Finds a folder's tree item by going down from each root whose path begins the wanted one,
// reading folders on the way. With a root /data and /data/music/live wanted, it fills /data, steps
// into music, fills that and returns live. Returns null when no root leads there, for instance
// because the folder is gone.
QTreeWidgetItem* TfrmMyShare::ItemOf(const QString& path) const
{
    const QString wanted = FolderPath(path);
    for (int i = 0; i < ShlTVDir->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ShlTVDir->topLevelItem(i);
        while (item) {
            const QString here = item->data(0, PathRole).toString();
            if (here == wanted)
                return item;
            if (!wanted.startsWith(here))
                break;
            // The cast is there because looking up a folder may load part of the tree. Filling
            // doesn't expand the item on screen.
            const_cast<TfrmMyShare*>(this)->FillChildren(item);
            QTreeWidgetItem* next = nullptr;
            for (int c = 0; c < item->childCount() && !next; ++c)
                if (wanted.startsWith(item->child(c)->data(0, PathRole).toString()))
                    next = item->child(c);
            // Null when no child matches, which ends this descent and goes on to the next root.
            item = next;
        }
    }
    return nullptr;
}

// Shares or unshares a folder, for both the check box and the tree's menu. A folder inside a
// shared one is left alone, as it is covered by its parent and has no entry of its own to remove.
void TfrmMyShare::ToggleFolder(const QString& path)
{
    const QString folder = FolderPath(path);
    const State state = ShareStateOf(m_shared, folder);
    if (state == Inside)
        return;
    if (state == Shared)
        m_shared.removeAll(folder);
    else
        AddShare(m_shared, folder);
    RefreshList();
    RefreshTree();
    // Saved before Changed starts the build, so the stored list is already up to date by then.
    Save();
    Changed();
}

void TfrmMyShare::Changed()
{
    StartBuild();
    RefreshState();
    // Cleared on each change, so a timer still in its last round from an earlier build keeps
    // watching the new one.
    m_lastRun = false;
    Timer1->start();
}

void TfrmMyShare::Save()
{
    SaveSharedFolders(m_state.ConfigFolder(), m_state.User(), m_shared);
}

void TfrmMyShare::StartBuild()
{
    TBuildShareListThread::Create(m_state);
}

void TfrmMyShare::TimerTick()
{
    // Runs before the checks, so the counts move during the build and are read again on the final
    // tick. If the build ends between ticks 4 and 5, tick 5 sets m_lastRun and tick 6 refreshes
    // once more and stops the timer.
    RefreshState();
    if (m_state.Busy || m_state.BuilderRunning())
        return;
    // One more run after the build ends, so that the final counts show.
    if (!m_lastRun) {
        m_lastRun = true;
        return;
    }
    Timer1->stop();
}

void TfrmMyShare::TreeMenu(const QPoint& at)
{
    QTreeWidgetItem* item = ShlTVDir->itemAt(at);
    if (!item)
        return;
    const QString path = item->data(0, PathRole).toString();
    const State state = ShareStateOf(m_shared, path);
    if (state == Inside)
        return;
    QMenu menu(this);
    // The path is captured by value, so the action doesn't depend on the tree item. ToggleFolder
    // looks the state up again when it runs.
    menu.addAction(state == Shared ? QStringLiteral("取消共享") : QStringLiteral("设为共享"), this, [this, path] { ToggleFolder(path); });
    menu.addSeparator();
    // The position arrives in the viewport's coordinates, so the viewport has to do the mapping.
    menu.exec(ShlTVDir->viewport()->mapToGlobal(at));
}

void TfrmMyShare::closeEvent(QCloseEvent* event)
{
    Save();
    TfrmDockable::closeEvent(event);
}

// Shows the window and returns only once it is gone. Passing no roots makes the constructor use
// DefaultRoots.
void ShowMyShare(TShareListState& state, std::function<void()> sharePermissions, QWidget* parent)
{
    auto* form = new TfrmMyShare(state, {}, parent);
    form->OnSharePermissions = std::move(sharePermissions);
    // The loop below depends on this: without it, closing would merely hide the form, destroyed
    // wouldn't fire and exec would go on waiting. It also means the form deletes itself and must
    // not be touched after the loop.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form->show();
    loop.exec();
}
