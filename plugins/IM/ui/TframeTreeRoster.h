#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;
class TJabberPres;
class TJabberRosterItem;
class TJabberSession;

// A check-box tree of the roster for choosing several contacts: the root
// "全部" with a node per group and the contacts under them, and, when
// offline contacts are grouped, a top-level "脱机" holding them. A press
// on a node checks or unchecks it with everything below, and its ancestors
// show whether all, none or some of their children are checked (check
// states 1 unchecked, 2 checked, 3 partly checked). The tree shows the
// roster of the last load; it does not follow later events.
class TframeTreeRoster : public QWidget
{
    Q_OBJECT
public:
    explicit TframeTreeRoster(TJabberSession& session, QWidget* parent = nullptr);
    ~TframeTreeRoster() override;

    static inline const QString RootText = QStringLiteral("全部");
    static inline const QString OfflineText = QStringLiteral("脱机");
    static inline const QString PendingSuffix = QStringLiteral(" (Pending)");

    // The owner calls these from its creation and destruction.
    void Initialize();
    void Finalize();

    void LoadRoster(bool onlineOnly);
    void RenderItem(TJabberRosterItem* item, const TJabberPres* presence);
    // The checked contacts under "全部"; the list does not own them.
    QList<TJabberRosterItem*> GetCheckedItems() const;
    // Checks one node per contact of the list, the first met.
    void CheckItems(QList<TJabberRosterItem*> items);
    void CheckAll();

    // A left-button press on the node at that viewport point, as the user
    // makes it.
    void PressAt(const QPoint& point);
    // 1 unchecked, 2 checked, 3 partly checked.
    static int NodeState(const QTreeWidgetItem* node);
    static TJabberRosterItem* NodeItem(const QTreeWidgetItem* node);
    static int NodeLevel(const QTreeWidgetItem* node);

    QTreeWidget* treeRoster() const { return m_tree; }
    QTreeWidgetItem* RootNode() const { return m_root; }
    QTreeWidgetItem* OfflineNode() const { return m_offline; }
    // One node per group, whatever the case of the name a contact carries.
    QTreeWidgetItem* GroupNode(const QString& name) const;
    QList<QTreeWidgetItem*> NodesOf(const QString& jid) const { return m_nodes.value(jid); }
    const QStringList& CollapsedNames() const { return m_collapsed; }
    bool InlineStatus() const { return m_inlineStatus; }

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void Toggle(QTreeWidgetItem* node);
    static void SetNodeState(QTreeWidgetItem* node, int state);
    static void SetSubtreeState(QTreeWidgetItem* node, int state);
    static void UpdateAncestors(QTreeWidgetItem* node);
    void RemoveNodes(const QString& jid, const QList<QTreeWidgetItem*>& nodes);
    void DeleteEmptyGroups();
    QTreeWidgetItem* ParentFor(const QString& group, bool& expand);
    // The first presence of the user's account from another resource.
    const TJabberPres* OtherOwnResource() const;
    void Clear();

    TJabberSession& m_session;
    QTreeWidget* m_tree = nullptr;
    QTreeWidgetItem* m_root = nullptr;
    QTreeWidgetItem* m_offline = nullptr;
    QHash<QString, QList<QTreeWidgetItem*>> m_nodes;  // by JID text
    QHash<QString, QTreeWidgetItem*> m_groups;  // by GroupKey
    QStringList m_collapsed;
    bool m_onlineOnly = false;
    bool m_bulk = false;
    bool m_inlineStatus = false;
    QColor m_inlineColor;
};
