#pragma once

#include <QDialog>

class QAction;
class QTreeWidgetItem;
class TJabberSession;
class TframeTreeRoster;

// "选择联系人": the roster tree in a modal dialog that gives one contact.
// A double click on a node below the top level closes it with OK; its
// context menu switches "只显示联机用户".
class TfrmSelContact : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSelContact(TJabberSession& session, QWidget* parent = nullptr);
    ~TfrmSelContact() override;

    // The JID of the selected node when it lies two or more levels deep
    // (a contact under its group), else empty.
    QString GetSelectedJid() const;
    TframeTreeRoster* frameTreeRoster1() const { return m_frame; }
    QAction* OnlineOnlyAction() const { return m_onlineOnly; }
    // Callers may allow one node only.
    void SetSingleSelection();
    void NodeDoubleClicked(QTreeWidgetItem* node);

private:
    TframeTreeRoster* m_frame = nullptr;
    QAction* m_onlineOnly = nullptr;
};
