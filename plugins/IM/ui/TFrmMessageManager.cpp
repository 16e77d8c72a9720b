/*
 * Shows the stored message logs of contacts and strangers in a tree beside a paged view, with
 * search, deletion and chat start. `m_objects` ties contact and stranger nodes to the key of their
 * log; the other nodes have no entry, and the commands use that to tell them apart. Selecting a
 * node leads to ShowNode, which takes the messages from `m_logs`, or from `m_results` for the
 * search node, and hands them to the pager. The tree must be built and the logs loaded before
 * AddStrangers, which compares the two.
 */
#include "TFrmMessageManager.h"

#include "IMRoutines.h"
#include "JabberUtils.h"
#include "TJabberID.h"
#include "TJabberRoom.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMessageLog.h"
#include "TMessagingWindows.h"
#include "TMsgPageView.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QFile>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Does not own the form. It turns null when the form is destroyed, so Instance never hands out a
// dead pointer.
QPointer<TFrmMessageManager> g_instance;
const QString kXml = QStringLiteral(".XML");

// "bob.xml" and "bob.XML" both give "bob"; a name without the ending comes back unchanged.
QString WithoutXml(const QString& fileName)
{
    return fileName.endsWith(kXml, Qt::CaseInsensitive) ? fileName.left(fileName.size() - kXml.size()) : fileName;
}

} // namespace

TFrmMessageManager::TFrmMessageManager(TJabberSession& session, QWidget* parent)
    : TMivoBaseForm(parent), m_session(session)
{
    setObjectName(QStringLiteral("TFrmMessageManager"));
    setWindowTitle(QStringLiteral("消息管理器"));
    // Closing destroys the form, so the next ShowMessageManager builds a new one from the current
    // roster and logs.
    setAttribute(Qt::WA_DeleteOnClose);
    g_instance = this;

    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBar1"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tools->addAction(QStringLiteral("刷新"), this, &TFrmMessageManager::Refresh)->setObjectName(QStringLiteral("btnRefresh"));
    tools->addAction(QStringLiteral("删除"), this, &TFrmMessageManager::Delete)->setObjectName(QStringLiteral("btnDelete"));
    tools->addAction(QStringLiteral("返回"), this, &QWidget::close)->setObjectName(QStringLiteral("btnReturn"));
    tools->addSeparator();
    tools->addWidget(new QLabel(QStringLiteral("关键字"), tools));
    m_keyword = new QLineEdit(tools);
    m_keyword->setObjectName(QStringLiteral("edtKeyword"));
    m_keyword->setMaximumWidth(160);
    tools->addWidget(m_keyword);
    tools->addAction(QStringLiteral("搜索"), this, &TFrmMessageManager::Search)->setObjectName(QStringLiteral("btnSearch"));
    connect(m_keyword, &QLineEdit::returnPressed, this, &TFrmMessageManager::Search);

    auto* split = new QSplitter(this);
    m_tree = new QTreeWidget(split);
    m_tree->setObjectName(QStringLiteral("TreeUser"));
    m_tree->setHeaderHidden(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view = new TMsgPageView(9, TMsgPageView::DateChoice::Combo, split);
    split->setStretchFactor(1, 1);
    split->setSizes({180, 520});

    m_menu = new QMenu(this);
    QAction* chat = m_menu->addAction(QStringLiteral("开始对话"));
    chat->setObjectName(QStringLiteral("mnuStartChat"));
    connect(chat, &QAction::triggered, this, [this] { StartChatWith(m_tree->currentItem()); });
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* node = m_tree->itemAt(at);
        // Empty space gives a null node, which has no entry either, so the menu opens on contacts
        // and strangers only.
        if (!UserObject(node))
            return;
        // The menu's action works on the current item, so the node under the mouse has to become
        // current first.
        m_tree->setCurrentItem(node);
        m_menu->popup(m_tree->viewport()->mapToGlobal(at));
    });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) { ShowNode(node); });
    // A click on the node that is already current changes no selection, so currentItemChanged
    // alone would not show it again.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { ShowNode(node); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(tools);
    layout->addWidget(split, 1);
    resize(720, 480);
}

TFrmMessageManager::~TFrmMessageManager()
{
    // Clears the pointer at the start of destruction, and leaves it alone if it has since been set
    // to another form.
    if (g_instance == this)
        g_instance = nullptr;
}

TFrmMessageManager* TFrmMessageManager::Instance()
{
    return g_instance.data();
}

QString TFrmMessageManager::Folder() const
{
    return LogFolder(m_session);
}

// The pointer leads into `m_objects` and holds until that entry is erased, which BuildTree does
// for all entries and AddStrangers for those of strangers.
const TUserObject* TFrmMessageManager::UserObject(QTreeWidgetItem* node) const
{
    const auto it = m_objects.find(node);
    return it == m_objects.end() ? nullptr : &it->second;
}

QTreeWidgetItem* TFrmMessageManager::FindNode(const QString& logKey) const
{
    for (const auto& [node, object] : m_objects)
        if (object.LogKey.compare(logKey, Qt::CaseInsensitive) == 0)
            return node;
    return nullptr;
}

void TFrmMessageManager::BuildTree()
{
    // Clearing the tree can change the current item. With signals on, ShowNode would run while the
    // nodes and `m_objects` no longer match.
    const QSignalBlocker block(m_tree);
    m_tree->clear();
    m_objects.clear();
    m_root = new QTreeWidgetItem(m_tree, {QStringLiteral("联系人列表")});
    const TJabberRoster& roster = m_session.Roster();
    QStringList groups = roster.Groups;
    groups.sort(Qt::CaseInsensitive);
    groups.removeDuplicates();
    for (const QString& group : groups) {
        auto* groupNode = new QTreeWidgetItem(m_root, {group});
        for (TJabberRosterItem* item : roster.GetGroupItems(group, false)) {
            const QString user = item->JabberID.User();
            if (user.compare(m_session.Username(), Qt::CaseInsensitive) == 0)
                continue;
            // A right-to-left name would take a numeric user name to its left.
            auto* node = new QTreeWidgetItem(groupNode, {IsolateRightToLeft(item->Nickname()) + u'(' + user + u')'});
            m_objects[node] = TUserObject{user, item->Nickname(), item->JabberID.Jid()};
        }
    }
    // Neither this node nor the search node is entered in `m_objects`, so Delete and StartChatWith
    // do nothing on them.
    m_strangers = new QTreeWidgetItem(m_root, {QStringLiteral("陌生人")});
    m_root->setExpanded(true);
    m_searchNode = new QTreeWidgetItem(m_tree, {QStringLiteral("搜索结果")});
}

void TFrmMessageManager::LoadLogs()
{
    m_logs.LoadFolder(Folder());
}

// Rebuilds the strangers' branch from the loaded logs: a log gets a node when it belongs to no
// room and no contact and a peer can be read from it.
void TFrmMessageManager::AddStrangers()
{
    for (QTreeWidgetItem* node : m_strangers->takeChildren()) {
        // takeChildren hands the nodes over to the caller. The entry goes before the node is
        // deleted, so no key is left pointing to freed memory.
        m_objects.erase(node);
        delete node;
    }
    // The logs of the server's own rooms are nobody's conversation.
    QStringList skipped;
    for (const auto& room : m_session.Roster().Rooms())
        skipped << MungeName(room.second->JID.Jid()) + kXml;
    const QString own = m_session.BareJID();
    for (const QString& name : m_logs.FileNames()) {
        if (skipped.contains(name, Qt::CaseInsensitive))
            continue;
        // Contacts are matched by the file name their key would give. Stranger nodes are passed
        // over, as this loop is adding them itself.
        bool contact = false;
        for (const auto& [node, object] : m_objects)
            contact = contact || (node->parent() != m_strangers &&
                                  (MungeName(object.LogKey) + kXml).compare(name, Qt::CaseInsensitive) == 0);
        if (contact)
            continue;
        const TXMLTag* root = m_logs.Find(name);
        const std::optional<TLogPeer> peer = root ? LogPeerOf(*root, own) : std::nullopt;
        if (!peer)
            continue;
        auto* node = new QTreeWidgetItem(m_strangers, {IsolateRightToLeft(peer->Nick) + u'(' + peer->Jid + u')'});
        m_objects[node] = TUserObject{peer->Jid, peer->Nick, WithoutXml(name)};
    }
}

void TFrmMessageManager::ShowNode(QTreeWidgetItem* node)
{
    // Clearing first means that each early return below leaves an empty page, not the messages of
    // the node shown before.
    m_view->Clear();
    if (!node)
        return;
    if (node == m_searchNode) {
        m_view->ShowListOnly();
        if (!m_results.isEmpty()) {
            m_view->Pager().AddAll(m_results);
            m_view->PageSelection();
        }
        return;
    }
    m_view->ShowDownView();
    const TUserObject* object = UserObject(node);
    if (!object)
        return;
    // A contact's key is a bare JID that munging turns into the file name. A stranger's key is
    // already such a name, and munging it again must leave it unchanged.
    const QString file = MungeName(object->LogKey) + QStringLiteral(".xml");
    if (!m_logs.Find(file))
        return;
    m_view->Pager().AddAll(m_logs.Messages(file));
    m_view->PageSelection();
}

void TFrmMessageManager::Search()
{
    const QString keyword = m_keyword->text().trimmed();
    if (keyword.isEmpty()) {
        ZarnMessageBox::Show(this, QStringLiteral("请输入要搜索的文字!"), QStringLiteral("提示"), ZarnMessageBox::Icon::Information);
        return;
    }
    m_results = m_logs.Search(keyword);
    // Making the search node current shows it through currentItemChanged. That signal does not
    // come when it is current already, so the new results are then shown directly.
    if (m_tree->currentItem() == m_searchNode)
        ShowNode(m_searchNode);
    else
        m_tree->setCurrentItem(m_searchNode);
}

void TFrmMessageManager::Refresh()
{
    const QTreeWidgetItem* selected = m_tree->currentItem();
    const TUserObject* object = UserObject(m_tree->currentItem());
    // The key is copied because AddStrangers destroys stranger nodes and their entries, after
    // which `object` may dangle. `selected` is used again only when there is no key, and such a
    // node is not one AddStrangers deletes.
    const QString key = object ? object->LogKey : QString();
    LoadLogs();
    {
        // Deleting the current stranger node would move the selection and show some other node in
        // between.
        const QSignalBlocker block(m_tree);
        AddStrangers();
    }
    // A stranger's node may have gone with its log.
    QTreeWidgetItem* again = key.isEmpty() ? const_cast<QTreeWidgetItem*>(selected) : FindNode(key);
    {
        const QSignalBlocker block(m_tree);
        m_tree->setCurrentItem(again);
    }
    // The selection was restored with signals blocked, so the page is filled by this one call. A
    // null node leaves it empty.
    ShowNode(again);
}

void TFrmMessageManager::Delete()
{
    QTreeWidgetItem* node = m_tree->currentItem();
    if (!node) {
        ZarnMessageBox::Show(this, QStringLiteral("请选择联系人!"), QStringLiteral("提示"), ZarnMessageBox::Icon::Information);
        m_tree->setFocus();
        return;
    }
    const TUserObject* object = UserObject(node);
    if (!object)
        return;
    if (ZarnMessageBox::Show(this, QStringLiteral("您确认要把该联系人历史消息删除吗？"), QStringLiteral("删除历史消息"),
                             ZarnMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The file is looked up on disk, not in the loaded logs. A missing log and a failed removal
    // end in the same message.
    const QString file = FindXmlLog(Folder(), object->LogKey);
    if (file.isEmpty() || !QFile::remove(file)) {
        ZarnMessageBox::Show(this, QStringLiteral("文件正在使用中，删除历史消息失败!"), QStringLiteral("提示"),
                             ZarnMessageBox::Icon::Information);
        return;
    }
    ZarnMessageBox::Show(this, QStringLiteral("删除历史消息成功!"), QStringLiteral("提示"), ZarnMessageBox::Icon::Information);
    // Loads the folder again, so a stranger's node goes with its log while a contact's node stays
    // and shows an empty page.
    Refresh();
}

void TFrmMessageManager::StartChatWith(QTreeWidgetItem* node)
{
    // A null node has no object, so `node->parent()` below is reached with a real node only.
    const TUserObject* object = UserObject(node);
    if (!object)
        return;
    // A stranger's log key is a munged file name: the chat goes to the JID its log names.
    const TJabberID id(node->parent() == m_strangers ? object->Jid : object->LogKey);
    TMessagingWindows::Current().StartChat(id.Jid(), id.Resource(), true);
}

TFrmMessageManager* ShowMessageManager(TJabberSession& session)
{
    // A form already open is brought forward as it stands: it is not reloaded and keeps the
    // session it was made with.
    if (TFrmMessageManager* form = TFrmMessageManager::Instance()) {
        form->showNormal();
        form->raise();
        return form;
    }
    auto* form = new TFrmMessageManager(session);
    // BuildTree makes the strangers' node and the contact entries, and LoadLogs the file names;
    // AddStrangers needs both.
    form->BuildTree();
    form->LoadLogs();
    form->AddStrangers();
    form->show();
    return form;
}

TFrmMessageManager* ShowMessageManager()
{
    return MainSession ? ShowMessageManager(*MainSession) : nullptr;
}
