/*
 * Shows the roster as a tree of groups and contacts with three-state check boxes, from which the
 * user chooses contacts. Initialize reads the display preferences, LoadRoster rebuilds the tree by
 * passing each roster item to RenderItem, and later RenderItem calls update single contacts.
 * m_nodes finds the nodes of a contact by its full JID and m_groups the group nodes, so both must
 * change together with the tree. A press reaches PressAt through the event filter and changes the
 * states that GetCheckedItems reads. A delegate draws the status text apart from the name.
 */
#include "TframeTreeRoster.h"

#include "IMConstants.h"
#include "IMRoutines.h"
#include "PrefColor.h"
#include "ImgLst24b.h"
#include "RosterStatusImage.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TPrefController.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Shared by the tree's indentation and the hit test in PressAt, which must agree.
constexpr int kIndent = 19;
constexpr int ItemRole = Qt::UserRole + 1;    // the contact (quintptr)
constexpr int StateRole = Qt::UserRole + 2;   // 1, 2, 3
constexpr int NameRole = Qt::UserRole + 3;    // the name part of a contact's text
constexpr int StatusRole = Qt::UserRole + 4;  // its status text, drawn apart
constexpr int JidRole = Qt::UserRole + 5;     // the contact's JID text

Qt::CheckState CheckOf(int state)
{
    return state == 2 ? Qt::Checked : state == 3 ? Qt::PartiallyChecked : Qt::Unchecked;
}

// Top-level nodes bold; with inline status a contact's status text follows
// its name 4 pixels on, in the inline colour. The node's own text holds
// both (it sorts the tree), so such a row draws its name alone and then the
// status: each once. A right-to-left name or status goes into an isolate,
// as in the contact list, so that neither takes the other along.
class TreeDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TreeDelegate(const TframeTreeRoster& frame, const QColor& inlineColor, QObject* parent)
        : QStyledItemDelegate(parent), m_frame(frame), m_inlineColor(inlineColor)
    {
    }

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!index.parent().isValid())
            option->font.setBold(true);
        // The base class paint calls this override too, so the text it draws is cut to the name
        // and the status is left to paint below.
        if (!InlineStatus(index).isEmpty())
            option->text = IsolateRightToLeft(index.data(NameRole).toString());
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const QString status = InlineStatus(index);
        if (status.isEmpty())
            return;
        QStyleOptionViewItem opt = option;
        // The option passed in has neither the bold font nor the name text yet, and both are
        // needed to measure where the name ends.
        initStyleOption(&opt, index);
        const QStyle* style = opt.widget ? opt.widget->style() : nullptr;
        const QRect textRect = style ? style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget) : opt.rect;
        const int x = textRect.left() + opt.fontMetrics.horizontalAdvance(opt.text) + 4;
        painter->save();
        painter->setPen((opt.state & QStyle::State_Selected) ? opt.palette.color(QPalette::HighlightedText) : m_inlineColor);
        painter->drawText(QRect(x, textRect.top(), qMax(0, opt.rect.right() - x), textRect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                          u'(' + IsolateRightToLeft(status) + u')');
        painter->restore();
    }

private:
    // The status drawn after the node's name; empty when the name stands alone.
    QString InlineStatus(const QModelIndex& index) const
    {
        return m_frame.InlineStatus() ? index.data(StatusRole).toString() : QString();
    }

    const TframeTreeRoster& m_frame;
    // Held by reference, so a colour that Initialize reads later is used at the next paint without
    // a new delegate.
    const QColor& m_inlineColor;
};

// The tree draws no expand buttons or lines: groups open and close by a
// press beside their check box.
class PlainTree : public QTreeWidget
{
    Q_OBJECT
public:
    using QTreeWidget::QTreeWidget;

protected:
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
};

} // namespace

TframeTreeRoster::TframeTreeRoster(TJabberSession& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("TframeTreeRoster"));
    m_tree = new PlainTree(this);
    m_tree->setObjectName(QStringLiteral("treeRoster"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setRootIsDecorated(false);
    m_tree->setIndentation(kIndent);
    m_tree->setIconSize(QSize(24, 24));
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setDragEnabled(true);
    m_tree->setDragDropMode(QAbstractItemView::DragOnly);
    m_tree->setSortingEnabled(true);
    m_tree->sortByColumn(0, Qt::AscendingOrder);
    m_tree->setItemDelegate(new TreeDelegate(*this, m_inlineColor, m_tree));
    // Mouse presses go to the viewport, not to the tree widget itself, so the filter has to sit
    // there.
    m_tree->viewport()->installEventFilter(this);
    // Top-level and group nodes show their open state by icon; the name is remembered in
    // m_collapsed, where ParentFor looks before opening a group for a newly rendered contact.
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* node) {
        if (NodeLevel(node) > 1)
            return;
        node->setIcon(0, ImgLst24b::Icon(ImgLst24b::GroupCollapsed));
        if (!m_collapsed.contains(node->text(0), Qt::CaseInsensitive))
            m_collapsed << node->text(0);
    });
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
        const int level = NodeLevel(node);
        if (level > 1)
            return;
        node->setIcon(0, ImgLst24b::Icon(ImgLst24b::GroupExpanded));
        if (level == 1)
            m_collapsed.removeIf([&](const QString& name) { return SameGroup(name, node->text(0)); });
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
}

TframeTreeRoster::~TframeTreeRoster() = default;

void TframeTreeRoster::Initialize()
{
    const TPrefController& prefs = m_session.Prefs();
    m_inlineStatus = prefs.GetBool(QStringLiteral("inline_status"));
    m_inlineColor = PrefColor(prefs.GetString(QStringLiteral("inline_color")), QColor(Qt::gray));
    m_collapsed.clear();
}

void TframeTreeRoster::Finalize()
{
    Clear();
    m_collapsed.clear();
}

// Deleting the nodes leaves the root, offline, group and contact pointers dangling, so they are
// dropped in the same step. While m_root is null, RenderItem, CheckItems and CheckAll do nothing
// and GetCheckedItems returns an empty list.
void TframeTreeRoster::Clear()
{
    m_tree->clear();
    m_root = nullptr;
    m_offline = nullptr;
    m_groups.clear();
    m_nodes.clear();
}

int TframeTreeRoster::NodeState(const QTreeWidgetItem* node)
{
    return node ? node->data(0, StateRole).toInt() : 0;
}

TJabberRosterItem* TframeTreeRoster::NodeItem(const QTreeWidgetItem* node)
{
    return node ? reinterpret_cast<TJabberRosterItem*>(node->data(0, ItemRole).value<quintptr>()) : nullptr;
}

// Root and offline node are level 0, groups and offline contacts level 1, contacts inside groups
// level 2; null gives 0 as well.
int TframeTreeRoster::NodeLevel(const QTreeWidgetItem* node)
{
    int level = 0;
    for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent())
        ++level;
    return level;
}

void TframeTreeRoster::SetNodeState(QTreeWidgetItem* node, int state)
{
    // The frame checks on a press itself; the view must not toggle too.
    node->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
    // The state is stored twice: StateRole for the logic here, CheckStateRole for the box the view
    // draws. Parents and children are not touched; Toggle and CheckItems take care of them.
    node->setData(0, StateRole, state);
    node->setData(0, Qt::CheckStateRole, CheckOf(state));
}

// --- Loading ---------------------------------------------------------------

void TframeTreeRoster::LoadRoster(bool onlineOnly)
{
    m_onlineOnly = onlineOnly;
    // While m_bulk is set, RenderItem skips sorting, group cleanup and opening groups; sorting and
    // opening follow once at the end instead of for each contact.
    m_bulk = true;
    m_tree->setSortingEnabled(false);
    Clear();
    QPalette palette = m_tree->palette();
    palette.setColor(QPalette::Base, PrefColor(m_session.Prefs().GetString(QStringLiteral("roster_bg")), this->palette().color(QPalette::Base)));
    m_tree->setPalette(palette);
    // Has to exist before the loop: RenderItem returns at once without m_root, and ParentFor hangs
    // new groups below it.
    m_root = new QTreeWidgetItem(m_tree, {RootText});
    SetNodeState(m_root, 1);
    m_root->setIcon(0, ImgLst24b::Icon(ImgLst24b::GroupCollapsed));
    TJabberRoster& roster = m_session.Roster();
    for (int i = 0; i < roster.Count(); ++i) {
        TJabberRosterItem* item = roster.Items(i);
        RenderItem(item, m_session.PPDB().FindPres(item->JabberID.Jid(), QString()));
    }
    m_bulk = false;
    m_tree->setSortingEnabled(true);
    m_tree->sortByColumn(0, Qt::AscendingOrder);
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = m_tree->topLevelItem(i);
        if (node != m_offline && !m_collapsed.contains(node->text(0), Qt::CaseInsensitive))
            m_tree->expandRecursively(m_tree->indexFromItem(node));
    }
    m_tree->scrollToTop();
}

// The nodes argument must be a list of its own, not m_nodes[jid] itself, because that list shrinks
// while the loop runs. Deleting a node also takes it out of its parent.
void TframeTreeRoster::RemoveNodes(const QString& jid, const QList<QTreeWidgetItem*>& nodes)
{
    QList<QTreeWidgetItem*>& list = m_nodes[jid];
    for (QTreeWidgetItem* node : nodes) {
        list.removeOne(node);
        delete node;
    }
}

void TframeTreeRoster::DeleteEmptyGroups()
{
    for (auto it = m_groups.begin(); it != m_groups.end();) {
        if (it.value()->childCount() == 0) {
            delete it.value();
            it = m_groups.erase(it);
        } else {
            ++it;
        }
    }
}

QTreeWidgetItem* TframeTreeRoster::ParentFor(const QString& group, bool& expand)
{
    if (group == OfflineText) {
        if (!m_offline) {
            m_offline = new QTreeWidgetItem(m_tree, {OfflineText});
            m_offline->setIcon(0, ImgLst24b::Icon(ImgLst24b::GroupCollapsed));
            SetNodeState(m_offline, 1);
        }
        expand = false;
        return m_offline;
    }
    // The contact list's rule: names that differ only in case are one
    // group, shown under the roster's spelling.
    QTreeWidgetItem*& node = m_groups[GroupKey(group)];
    // node refers to the slot in m_groups, which the lookup created as null if the group was new,
    // so the assignment below also registers the group.
    if (!node) {
        node = new QTreeWidgetItem(m_root, {m_session.Roster().GroupName(group)});
        node->setIcon(0, ImgLst24b::Icon(ImgLst24b::GroupCollapsed));
        SetNodeState(node, 1);
    }
    expand = !m_bulk && !m_collapsed.contains(group, Qt::CaseInsensitive);
    return node;
}

QTreeWidgetItem* TframeTreeRoster::GroupNode(const QString& name) const
{
    return m_groups.value(GroupKey(name));
}

const TJabberPres* TframeTreeRoster::OtherOwnResource() const
{
    const TJabberPPDB::PresList* list = m_session.PPDB().FindJIDList(m_session.BareJID());
    if (!list)
        return nullptr;
    for (const auto& pres : *list)
        if (pres->FromJID().Resource() != m_session.Resource())
            return pres.get();
    return nullptr;
}

// Brings the nodes of one contact in line with its current data, with one node per group, and can
// be repeated for the same contact. Example: a contact moving from groups A and B to B and C loses
// its node in A, keeps the one in B with fresh data and gets a new one in C.
void TframeTreeRoster::RenderItem(TJabberRosterItem* item, const TJabberPres* presence)
{
    if (!item || !m_root)
        return;
    const QString key = item->JabberID.Full();
    const TJabberID& jid = item->JabberID;
    const bool offlineGroup = m_session.Prefs().GetBool(QStringLiteral("roster_offline_group"));
    // The user's own account stands for the user's other resources, as in
    // the contact list: this client's own presence does not make it a
    // contact to choose.
    const bool own = jid.Jid().compare(m_session.BareJID(), Qt::CaseInsensitive) == 0;
    if (own)
        presence = OtherOwnResource();
    // The order of the cases counts: the own account without another resource is left out first,
    // then a contact with a pending request is shown whatever its presence. For the rest the
    // offline group overrides m_onlineOnly, since a contact without presence then has a place to
    // go.
    bool shown;
    if (own && !presence)
        shown = false;
    else if (item->Ask == u"subscribe")
        shown = true;
    else
        shown = (!m_onlineOnly || offlineGroup || (presence && presence->PresType() != u"unavailable")) && !jid.User().isEmpty()
                && !item->Subscription.isEmpty() && item->Subscription != u"remove";
    if (!shown) {
        RemoveNodes(key, m_nodes.value(key));
        if (!m_bulk)
            DeleteEmptyGroups();
        return;
    }

    // A contact filed under two spellings of one group is one node.
    QStringList targets;
    for (const QString& group : (presence || !offlineGroup) ? item->Groups : QStringList{OfflineText})
        if (IndexOfGroup(targets, group) < 0)
            targets << group;
    if (targets.isEmpty())
        targets << IMConst::OtherContactsGroup;
    QList<QTreeWidgetItem*> stale;
    for (QTreeWidgetItem* node : m_nodes.value(key)) {
        const QTreeWidgetItem* parent = node->parent();
        if (!parent || IndexOfGroup(targets, parent->text(0)) < 0)
            stale << node;
    }
    RemoveNodes(key, stale);

    QString name = item->Nickname();
    if (name.isEmpty())
        name = jid.Full();
    if (item->Ask == u"subscribe")
        name += PendingSuffix;
    const QString status = m_inlineStatus && presence ? presence->Status() : QString();
    const QString text = status.isEmpty() ? name : name + QStringLiteral(" (") + status + u')';
    const QIcon icon = ImgLst24b::Icon(RosterStatusImage::TreeImage(m_session, *item, presence));

    for (const QString& group : std::as_const(targets)) {
        bool expand = false;
        QTreeWidgetItem* parent = ParentFor(group, expand);
        QTreeWidgetItem* node = nullptr;
        for (QTreeWidgetItem* candidate : m_nodes.value(key))
            if (candidate->parent() == parent)
                node = candidate;
        if (!node) {
            node = new QTreeWidgetItem(parent);
            m_nodes[key] << node;
        }
        node->setText(0, text);
        node->setData(0, NameRole, name);
        node->setData(0, StatusRole, status);
        node->setData(0, ItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
        node->setData(0, JidRole, key);
        node->setIcon(0, icon);
        SetNodeState(node, 1);
        if (expand)
            m_tree->expandRecursively(m_tree->indexFromItem(parent));
    }
    // A move may have left the contact's previous group without children, so empty groups go after
    // each single update.
    if (!m_bulk) {
        m_tree->sortByColumn(0, Qt::AscendingOrder);
        DeleteEmptyGroups();
    }
}

// --- Check boxes -----------------------------------------------------------

void TframeTreeRoster::SetSubtreeState(QTreeWidgetItem* node, int state)
{
    SetNodeState(node, state);
    for (int i = 0; i < node->childCount(); ++i)
        SetSubtreeState(node->child(i), state);
}

// Works upwards level by level, because each parent is computed from the states its children hold
// at that moment.
void TframeTreeRoster::UpdateAncestors(QTreeWidgetItem* node)
{
    for (QTreeWidgetItem* parent = node->parent(); parent; parent = parent->parent()) {
        // 0 means no state seen yet. Children 2, 2 give 2; children 2, 1 give 3, and once at 3 it
        // stays there whatever follows.
        int common = 0;
        for (int i = 0; i < parent->childCount(); ++i) {
            const int state = NodeState(parent->child(i));
            if (common == 0)
                common = state;
            else if (common != state)
                common = 3;
        }
        if (common != 0)
            SetNodeState(parent, common);
    }
}

// A mixed node counts as not yet checked: 1 and 3 become 2 for the whole subtree, and only 2 goes
// back to 1.
void TframeTreeRoster::Toggle(QTreeWidgetItem* node)
{
    SetSubtreeState(node, NodeState(node) == 2 ? 1 : 2);
    UpdateAncestors(node);
}

void TframeTreeRoster::PressAt(const QPoint& point)
{
    QTreeWidgetItem* node = m_tree->itemAt(point);
    if (!node)
        return;
    Toggle(node);
    const int level = NodeLevel(node);
    // On a group at level 1 the strip runs from 19 + 21 = 40 to 19 + 37 = 56, both excluded: a
    // press at 45 also opens or closes the group, one at 30 just toggles its check box.
    if (level <= 1 && point.x() > level * kIndent + 21 && point.x() < level * kIndent + 37)
        node->setExpanded(!node->isExpanded());
}

bool TframeTreeRoster::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            PressAt(mouse->position().toPoint());
    }
    // The press is passed on, so the view still handles selection and dragging.
    return QWidget::eventFilter(watched, event);
}

QList<TJabberRosterItem*> TframeTreeRoster::GetCheckedItems() const
{
    QList<TJabberRosterItem*> items;
    if (!m_root)
        return items;
    QList<const QTreeWidgetItem*> stack{m_root};
    while (!stack.isEmpty()) {
        const QTreeWidgetItem* node = stack.takeFirst();
        // Unchecked nodes are skipped with all below them; this relies on UpdateAncestors having
        // marked a parent 2 or 3 as soon as a child is checked.
        if (NodeState(node) == 1)
            continue;
        if (node->childCount() == 0) {
            // The tree does not follow the roster: a contact removed since
            // the load is no longer there to be chosen.
            TJabberRosterItem* item = NodeItem(node);
            if (item && m_session.Roster().Find(node->data(0, JidRole).toString()) == item)
                items << item;
            continue;
        }
        // Taken from the front and prepended in reverse, children a, b, c are visited in the order
        // shown, so the result follows the tree.
        for (int i = node->childCount() - 1; i >= 0; --i)
            stack.prepend(node->child(i));
    }
    return items;
}

// Adds checks to those already set. The list is a copy that shrinks with each match, which lets
// the walk end early once all are found.
void TframeTreeRoster::CheckItems(QList<TJabberRosterItem*> items)
{
    if (!m_root)
        return;
    QList<QTreeWidgetItem*> stack{m_root};
    while (!stack.isEmpty() && !items.isEmpty()) {
        QTreeWidgetItem* node = stack.takeFirst();
        if (node->childCount() > 0) {
            for (int i = node->childCount() - 1; i >= 0; --i)
                stack.prepend(node->child(i));
            continue;
        }
        const TJabberRosterItem* item = NodeItem(node);
        if (!item)
            continue;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i]->JabberID.Full() == item->JabberID.Full()) {
                SetSubtreeState(node, 2);
                UpdateAncestors(node);
                // Removed at the first match, so a contact with nodes in two groups is checked
                // just in the one reached first.
                items.removeAt(i);
                break;
            }
        }
    }
}

void TframeTreeRoster::CheckAll()
{
    if (!m_root)
        return;
    // The root has no parent, so no UpdateAncestors is needed.
    SetSubtreeState(m_root, 2);
}

#include "TframeTreeRoster.moc"
