// The share browser's window: the contact's folders and files, the local
// pane and the download rows. The transfers are in TfmGetShareTransfer.cpp.
#include "TfmGetShare.h"

#include "GetShareList.h"
#include "GetShareTask.h"
#include "IMConstants.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberSession.h"
#include "TPrefController.h"
#include "TMediaContext.h"
#include "TMessagingWindows.h"
#include "TXMLTag.h"

#include <QComboBox>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int ElementRole = Qt::UserRole;
const QString DirTag = QStringLiteral("DIR");

// The item stores a plain address into the tree owned by m_shareList, so the result is valid only
// while that list is loaded. A null item, or one without a stored address, gives null, which
// callers test before use.
TXMLTag* ElementOf(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<TXMLTag*>(item->data(0, ElementRole).value<quintptr>()) : nullptr;
}

void SetElement(QTreeWidgetItem* item, const TXMLTag* element)
{
    item->setData(0, ElementRole, QVariant::fromValue(reinterpret_cast<quintptr>(element)));
}

// Looks one level down only. FillChildren uses it to decide whether a node needs an expand arrow,
// without building the items below it.
bool HasDirChild(const TXMLTag& element)
{
    const TXMLTagList children = element.ChildTags();
    for (int i = 0; i < children.Count(); ++i) {
        if (children.Get(i)->GetName() == DirTag)
            return true;
    }
    return false;
}

// The file list hands a dragged file row over as its remote path and size.
class TShareFileList : public QTreeWidget
{
    Q_OBJECT
public:
    TShareFileList(TfmGetShare* window, QWidget* parent) : QTreeWidget(parent), m_window(window) {}

protected:
    QStringList mimeTypes() const override { return {TfmGetShare::DragMimeType()}; }
    // The payload is the remote path, a newline and the size, which DropFile splits again. The
    // path is worked out when the drag starts, from the folder then current in the share tree.
    // Returning null for a folder or for several rows keeps Qt from starting a drag.
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override
    {
        if (items.size() != 1 || !ElementOf(items.first()) || ElementOf(items.first())->GetName() == DirTag)
            return nullptr;
        const QString size = ElementOf(items.first())->GetAttribute(QStringLiteral("size"));
        auto* data = new QMimeData;
        data->setData(TfmGetShare::DragMimeType(), (m_window->RemotePathOf(items.first()) + u'\n' + size).toUtf8());
        return data;
    }

private:
    TfmGetShare* m_window;
};

// The progress cell: grey frame, blue bar over the share written.
class TProgressDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() != TfmGetShare::ProgressColumn) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->fillRect(option.rect, option.palette.base());
        QRect frame = option.rect.adjusted(2, 2, -2, -2);
        painter->setPen(QColor(0x80, 0x80, 0x80));
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence the
        // -1. In a 100 by 20 cell the frame is 96 by 16, drawn as 95 by 15, and the bar gets the
        // 94 by 14 inside it.
        painter->drawRect(frame.adjusted(0, 0, -1, -1));
        const QRect inside = frame.adjusted(1, 1, -1, -1);
        const qint64 size = index.data(TfmGetShare::SizeRole).toLongLong();
        const qint64 written = index.data(TfmGetShare::WrittenRole).toLongLong();
        // A size of zero or less shows a full bar and avoids dividing by zero; the clamp keeps the
        // bar inside the frame if more than the size was written. With 50 of 200 bytes and 94
        // pixels the share is 0.25, and 23.5 rounds to 24 pixels.
        const double share = size <= 0 ? 1.0 : std::clamp(double(written) / double(size), 0.0, 1.0);
        QRect filled = inside;
        filled.setWidth(int(std::lround(inside.width() * share)));
        painter->fillRect(filled, QColor(0, 0, 0xFF));
    }
};

} // namespace

QString TfmGetShare::DragMimeType()
{
    return QStringLiteral("application/x-zarn-sharefile");
}

void TfmGetShare::BuildWidgets()
{
    tvShare = new QTreeWidget(this);
    tvShare->setObjectName(QStringLiteral("tvShare"));
    tvShare->setHeaderHidden(true);
    lvFile = new TShareFileList(this, this);
    lvFile->setObjectName(QStringLiteral("lvFile"));
    lvFile->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("类型"), QStringLiteral("大小")});
    lvFile->setRootIsDecorated(false);
    lvFile->setDragEnabled(true);
    lvFile->setDragDropMode(QAbstractItemView::DragOnly);
    lvFile->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lvTask = new QTreeWidget(this);
    lvTask->setObjectName(QStringLiteral("lvTask"));
    lvTask->setHeaderLabels({QStringLiteral("文件"), QStringLiteral("下载到"), QStringLiteral("大小"), QStringLiteral("下载进度")});
    lvTask->setRootIsDecorated(false);
    lvTask->setItemDelegate(new TProgressDelegate(lvTask));
    // Drag and drop events go to a view's viewport, not to the view itself, so both the accept
    // flag and the event filter are set there. The same holds for lvLocal below, and eventFilter
    // compares against these two viewports.
    lvTask->viewport()->setAcceptDrops(true);
    lvTask->viewport()->installEventFilter(this);
    btnRefresh = new QPushButton(QStringLiteral("刷新列表"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnGet = new QPushButton(QStringLiteral("获取文件"), this);
    btnGet->setObjectName(QStringLiteral("btnGet"));
    bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("bar"));
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    cbLocal = new QComboBox(this);
    cbLocal->setObjectName(QStringLiteral("cbLocal"));
    cbLocal->setEditable(true);
    btnUp = new QPushButton(QStringLiteral("向上"), this);
    btnUp->setObjectName(QStringLiteral("btnUp"));
    m_localModel = new QFileSystemModel(this);
    m_localModel->setRootPath(QDir::rootPath());
    lvLocal = new QListView(this);
    lvLocal->setObjectName(QStringLiteral("lvLocal"));
    lvLocal->setModel(m_localModel);
    lvLocal->viewport()->setAcceptDrops(true);
    lvLocal->viewport()->installEventFilter(this);

    auto* remote = new QSplitter(Qt::Horizontal, this);
    remote->addWidget(tvShare);
    remote->addWidget(lvFile);
    remote->setSizes({260, 560});
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnRefresh);
    buttons->addWidget(btnGet);
    buttons->addWidget(bar, 1);
    auto* localBox = new QWidget(this);
    auto* localLayout = new QVBoxLayout(localBox);
    localLayout->setContentsMargins(0, 0, 0, 0);
    auto* localBar = new QHBoxLayout;
    localBar->addWidget(new QLabel(QStringLiteral("下载到:"), localBox));
    localBar->addWidget(cbLocal, 1);
    localBar->addWidget(btnUp);
    localLayout->addLayout(localBar);
    localLayout->addWidget(lvLocal);
    auto* lower = new QSplitter(Qt::Horizontal, this);
    lower->addWidget(localBox);
    lower->addWidget(lvTask);
    lower->setSizes({300, 520});
    auto* split = new QSplitter(Qt::Vertical, this);
    auto* upper = new QWidget(this);
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->addWidget(remote, 1);
    upperLayout->addLayout(buttons);
    split->addWidget(upper);
    split->addWidget(lower);
    split->setSizes({330, 230});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);

    connect(btnRefresh, &QPushButton::clicked, this, [this] { RequestShareList(); });
    connect(btnGet, &QPushButton::clicked, this, [this] { GetFileClick(); });
    connect(btnUp, &QPushButton::clicked, this, [this] {
        QDir folder(LocalFolder());
        if (folder.cdUp())
            SetLocalFolder(folder.absolutePath());
    });
    // `activated` fires for a choice by the user and not for setCurrentIndex, so SetLocalFolder
    // can change the box without calling itself again.
    connect(cbLocal, &QComboBox::activated, this, [this](int) { SetLocalFolder(cbLocal->currentText()); });
    connect(lvLocal, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (m_localModel->isDir(index))
            SetLocalFolder(m_localModel->filePath(index));
    });
    // Tree levels are built when first opened: expanding a node creates its child items, and
    // making it current lists its content in lvFile.
    connect(tvShare, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) { FillChildren(node); });
    connect(tvShare, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) { SelectNode(node); });
    connect(lvFile, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) { OpenFolderRow(row); });
}

// Only the first show picks the preferred folder. A folder already in the box is kept, and later
// shows leave the user's choice alone.
void TfmGetShare::showEvent(QShowEvent* event)
{
    TfrmDockable::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (!cbLocal->currentText().isEmpty())
        return;
    const QString folder = m_context.Session().Prefs().GetString(IMConst::PrefXferPath);
    if (!folder.isEmpty()) {
        // The folder has to exist first, because SetLocalFolder ignores a path that is not a
        // directory.
        QDir().mkpath(folder);
        SetLocalFolder(folder);
    }
}

QString TfmGetShare::LocalFolder() const
{
    return cbLocal->currentText();
}

// Keeps the folder box and the local pane on the same directory. The path is made absolute before
// the lookup, so that one folder reached in different ways gets one entry. A path that is no
// directory changes neither the list nor the pane.
void TfmGetShare::SetLocalFolder(const QString& folder)
{
    const QString path = QDir(folder).absolutePath();
    if (!QFileInfo(path).isDir())
        return;
    const int at = cbLocal->findText(path);
    if (at < 0)
        cbLocal->insertItem(0, path);
    // Looked up again because an insertion at the top shifts the entries: a new path is now at 0,
    // while a known one stays where it was found.
    cbLocal->setCurrentIndex(cbLocal->findText(path));
    lvLocal->setRootIndex(m_localModel->index(path));
}

void TfmGetShare::Toast(const QString& text)
{
    TMessagingWindows::Current().ShowToast(text, 22);
}

// Parses before touching the trees, so a reply that cannot be parsed leaves the previous list
// usable and only resets the bar.
void TfmGetShare::ShowShareList(const QByteArray& utf8)
{
    bar->setRange(0, 100);
    bar->setValue(0);
    std::unique_ptr<TXMLTag> list = GetShare::ParseShareList(utf8);
    if (!list)
        return;
    // The items hold addresses into the old list, so both views are emptied before m_shareList is
    // replaced, which frees that list. In the other order the items would point at deleted
    // elements.
    tvShare->clear();
    lvFile->clear();
    m_shareList = std::move(list);
    auto* root = new QTreeWidgetItem(tvShare, {m_jid});
    root->setIcon(0, QFileIconProvider().icon(QFileIconProvider::Network));
    SetElement(root, m_shareList.get());
    FillChildren(root);
    root->setExpanded(true);
}

// Adds one level of folders below the node. A node that already has children is left alone, so
// expanding it again, or the direct calls from ShowShareList and OpenFolderRow, create no
// duplicates.
void TfmGetShare::FillChildren(QTreeWidgetItem* node)
{
    if (node->childCount() > 0)
        return;
    TXMLTag* element = ElementOf(node);
    if (!element)
        return;
    const bool top = node->parent() == nullptr;
    const QIcon folder = QFileIconProvider().icon(QFileIconProvider::Folder);
    const TXMLTagList children = element->ChildTags();
    for (int i = 0; i < children.Count(); ++i) {
        TXMLTag* child = children.Get(i);
        if (child->GetName() != DirTag)
            continue;
        const QString name = child->GetAttribute(QStringLiteral("name"));
        // Only folders directly under the root get a caption made from their name. The unchanged
        // name stays in the element, and RemotePathOf reads it from there rather than from the
        // item's text.
        auto* item = new QTreeWidgetItem(node, {top ? GetShare::NodeCaption(name) : name});
        item->setIcon(0, folder);
        SetElement(item, child);
        // The child items do not exist yet, so without a forced indicator the node would show no
        // arrow and the user could not expand it to have them created.
        if (HasDirChild(*child))
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
}

// Rebuilds the file list from the node's element, folders and files in the order of the share
// list. All existing rows are deleted, so no row pointer may be kept across a change of the
// current node. A null node leaves the list empty.
void TfmGetShare::SelectNode(QTreeWidgetItem* node)
{
    lvFile->clear();
    TXMLTag* element = ElementOf(node);
    if (!element)
        return;
    QFileIconProvider icons;
    QMimeDatabase types;
    const TXMLTagList children = element->ChildTags();
    for (int i = 0; i < children.Count(); ++i) {
        TXMLTag* child = children.Get(i);
        const QString name = GetShare::NodeCaption(child->GetAttribute(QStringLiteral("name")));
        auto* row = new QTreeWidgetItem(lvFile);
        row->setText(0, name);
        SetElement(row, child);
        if (child->GetName() == DirTag) {
            row->setIcon(0, icons.icon(QFileIconProvider::Folder));
            row->setText(1, QStringLiteral("文件夹"));
            row->setFlags(row->flags() & ~Qt::ItemIsDragEnabled);
            continue;
        }
        row->setIcon(0, icons.icon(QFileIconProvider::File));
        // The file is on the contact's computer, so the type is taken from the extension alone,
        // without trying to read any content.
        row->setText(1, types.mimeTypeForFile(name, QMimeDatabase::MatchExtension).comment());
        row->setText(2, GetShare::SizeText(child->GetAttribute(QStringLiteral("size"))));
        row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
}

// Opens a folder row by finding the tree node with the same text below the current node and making
// it current; the file list then follows through SelectNode.
void TfmGetShare::OpenFolderRow(QTreeWidgetItem* row)
{
    const TXMLTag* element = ElementOf(row);
    QTreeWidgetItem* node = tvShare->currentItem();
    if (!element || element->GetName() != DirTag || !node)
        return;
    node->setExpanded(true);
    // Called directly so that the search below has its items even if the node was already expanded
    // and no signal came.
    FillChildren(node);
    for (int i = 0; i < node->childCount(); ++i) {
        if (node->child(i)->text(0) == row->text(0)) {
            // This runs SelectNode through the current-item signal, which clears lvFile and
            // deletes `row`. The loop compares against `row`, so it has to end here.
            tvShare->setCurrentItem(node->child(i));
            return;
        }
    }
}

// Walks from the current tree node up to the root and collects the names in front, leaving out the
// root, whose text is the JID. With folder A, its child B and the file c, the names are A and B,
// and c is joined last. The row must therefore belong to the folder that is current now.
QString TfmGetShare::RemotePathOf(const QTreeWidgetItem* row) const
{
    const TXMLTag* file = ElementOf(row);
    if (!file)
        return {};
    QStringList names;
    const QTreeWidgetItem* node = tvShare->currentItem();
    for (; node && node->parent(); node = node->parent())
        names.prepend(ElementOf(node)->GetAttribute(QStringLiteral("name")));
    // The contact's computer writes paths with the separator of its
    // top-level folder names; a nested name is joined with the same one.
    const QChar separator = GetShare::PathSeparator(names.value(0));
    QString path;
    for (const QString& name : names)
        path = GetShare::JoinRemotePath(path, name, separator);
    return GetShare::JoinRemotePath(path, file->GetAttribute(QStringLiteral("name")), separator);
}

// Does nothing without a current row or on a folder. A missing or unreadable size attribute is
// passed on as 0.
void TfmGetShare::GetFileClick()
{
    QTreeWidgetItem* row = lvFile->currentItem();
    const TXMLTag* element = ElementOf(row);
    if (!element || element->GetName() == DirTag)
        return;
    DownloadFile(RemotePathOf(row), QString(), element->GetAttribute(QStringLiteral("size")).toLongLong());
}

// Decides for both drag moves and the drop itself. The download list takes a file while fewer than
// three tasks are counted and the chosen folder exists: with two it accepts, with three it
// refuses. `at` is in viewport coordinates, as indexAt expects.
bool TfmGetShare::AcceptsDrop(QObject* viewport, const QPoint& at)
{
    if (viewport == lvTask->viewport())
        return UDPTaskCount() < 3 && QFileInfo(LocalFolder()).isDir();
    const QModelIndex index = lvLocal->indexAt(at);
    // Empty space in the local pane is accepted, while a file under the pointer is refused. A
    // folder is accepted and also made current, so the highlight follows the pointer during the
    // drag.
    if (!index.isValid())
        return true;
    if (!m_localModel->isDir(index))
        return false;
    lvLocal->setCurrentIndex(index);
    return true;
}

// Reverses the format of mimeData: "docs/a.txt", a newline and "1024" give that path and a size of
// 1024. Without a second line the size is 0, and an empty path is ignored.
void TfmGetShare::DropFile(const QByteArray& payload)
{
    const QString text = QString::fromUtf8(payload);
    const QString remote = text.section(u'\n', 0, 0);
    const qint64 size = text.section(u'\n', 1, 1).toLongLong();
    if (remote.isEmpty())
        return;
    // The download starts once the drop operation has returned.
    QPointer<TfmGetShare> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, remote, size] {
            if (self)
                self->DownloadFile(remote, QString(), size);
        },
        Qt::QueuedConnection);
}

// Returning true for drag enter, move and drop ends their handling here, so the views' own drag
// code does not get to override the answer. Other events and other objects go on to the base
// class.
bool TfmGetShare::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != lvTask->viewport() && watched != lvLocal->viewport())
        return TfrmDockable::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // The cast also fits DragEnter, because QDragEnterEvent derives from QDragMoveEvent.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData()->hasFormat(DragMimeType()) && AcceptsDrop(watched, drag->position().toPoint()))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Tested again at the drop, since the task count or the folder may have changed after the
        // last move was accepted.
        if (!drop->mimeData()->hasFormat(DragMimeType()) || !AcceptsDrop(watched, drop->position().toPoint())) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        DropFile(drop->mimeData()->data(DragMimeType()));
        return true;
    }
    default:
        return TfrmDockable::eventFilter(watched, event);
    }
}

// Finds the row by the key stored in column 0 and sets the two numbers TProgressDelegate paints
// from; changing them makes the view redraw the cell. An unknown key, such as that of a removed
// row, is ignored.
void TfmGetShare::UpdateRow(const QString& key, qint64 written, qint64 size)
{
    for (int i = 0; i < lvTask->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = lvTask->topLevelItem(i);
        if (row->data(0, KeyRole).toString() != key)
            continue;
        row->setData(ProgressColumn, WrittenRole, written);
        row->setData(ProgressColumn, SizeRole, size);
        return;
    }
}

// The request needs a full JID. One that already has a resource is used as given, without a
// presence check; a bare one takes the full address from the presence found for it. Without a
// presence the user gets a toast and the caller gets null, so the result has to be checked.
TfmGetShare* OpenContactShareList(TMediaContext& context, TfmGetShare::TIBBControllerOf ibb, const QString& jid)
{
    QString full = jid;
    if (TJabberID(jid).Resource().isEmpty()) {
        const TJabberPres* presence = context.Session().PPDB().FindPres(TJabberID(jid).Jid(), QString());
        if (!presence) {
            TMessagingWindows::Current().ShowToast(QStringLiteral("只能获取联机用户的共享列表!"), 22);
            return nullptr;
        }
        full = presence->FromJID().Full();
    }
    auto* window = new TfmGetShare(context, std::move(ibb), full);
    ShowDockable(window);
    window->RequestShareList();
    return window;
}

#include "TfmGetShare.moc"
