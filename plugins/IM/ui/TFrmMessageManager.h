#pragma once

#include "TMsgLogBook.h"
#include "TMivoBaseForm.h"

#include <map>

class QLineEdit;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TJabberSession;
class TMsgPageView;

// What a contact or stranger node of the message manager stands for.
struct TUserObject
{
    QString Jid;     // contact: user part; stranger: the JID from its log
    QString Nick;
    QString LogKey;  // contact: bare JID; stranger: the log's name without ".XML"
};

// Every stored XML log of the user ("消息管理器"): contacts by group and
// strangers in a tree, a keyword search over all messages, deletion of a
// log, and the page view of the contact message manager. One per process.
class TFrmMessageManager : public TMivoBaseForm
{
    Q_OBJECT
public:
    explicit TFrmMessageManager(TJabberSession& session, QWidget* parent = nullptr);
    ~TFrmMessageManager() override;

    static TFrmMessageManager* Instance();

    // Tree, logs and strangers as at opening.
    void BuildTree();
    void LoadLogs();
    void AddStrangers();
    // The toolbar's commands.
    void Refresh();
    void Delete();
    void Search();
    void ShowNode(QTreeWidgetItem* node);
    // "开始对话" on a contact or stranger node.
    void StartChatWith(QTreeWidgetItem* node);

    QTreeWidget* TreeUser() const { return m_tree; }
    QTreeWidgetItem* RootNode() const { return m_root; }
    QTreeWidgetItem* StrangerNode() const { return m_strangers; }
    QTreeWidgetItem* SearchNode() const { return m_searchNode; }
    QLineEdit* KeywordBox() const { return m_keyword; }
    QMenu* TreeMenu() const { return m_menu; }
    TMsgPageView* PageView() const { return m_view; }
    const TMsgLogBook& Logs() const { return m_logs; }
    const TUserObject* UserObject(QTreeWidgetItem* node) const;
    // The node whose log key is the text (any case), nullptr when none.
    QTreeWidgetItem* FindNode(const QString& logKey) const;

private:
    QString Folder() const;
    QString StrangerLogKey(const QString& fileName) const;

    TJabberSession& m_session;
    TMsgLogBook m_logs;
    QList<TLogMessage> m_results;
    std::map<QTreeWidgetItem*, TUserObject> m_objects;
    QTreeWidget* m_tree = nullptr;
    QTreeWidgetItem* m_root = nullptr;
    QTreeWidgetItem* m_strangers = nullptr;
    QTreeWidgetItem* m_searchNode = nullptr;
    QLineEdit* m_keyword = nullptr;
    QMenu* m_menu = nullptr;
    TMsgPageView* m_view = nullptr;
};

// Shows the one message manager, restoring it when it exists.
TFrmMessageManager* ShowMessageManager();
TFrmMessageManager* ShowMessageManager(TJabberSession& session);
