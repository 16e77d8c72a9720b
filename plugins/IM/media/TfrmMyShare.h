#pragma once

#include "TfrmDockable.h"

#include <QStringList>
#include <functional>

class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TShareListState;

// "我的共享": a tree of the local volumes where the user marks the folders
// to share, the list of shared folders and the counts of the last build.
class TfrmMyShare : public TfrmDockable
{
    Q_OBJECT

public:
    // `roots` are the tree's top folders; empty: the home folder and the
    // mounted volumes.
    explicit TfrmMyShare(TShareListState& state, const QStringList& roots = {}, QWidget* parent = nullptr);
    ~TfrmMyShare() override;

    static QStringList DefaultRoots();
    static QString StateText(int folders, int files, qint64 bytes);

    // Opens the preferences at the share-permission page.
    std::function<void()> OnSharePermissions;

    const QStringList& SharedFolders() const { return m_shared; }
    // Flips the folder between shared and not shared (the check box, the
    // menu command and the space key all come here).
    void ToggleFolder(const QString& path);
    QTreeWidgetItem* ItemOf(const QString& path) const;
    void RefreshState();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillRoots(const QStringList& roots);
    void FillChildren(QTreeWidgetItem* item);
    void ApplyState(QTreeWidgetItem* item);
    void RefreshTree();
    void RefreshList();
    void ShowDetail(const QString& path);
    void Changed();
    void Save();
    void StartBuild();
    void TreeMenu(const QPoint& at);
    void TimerTick();

    TShareListState& m_state;
    QStringList m_shared;
    QTreeWidget* ShlTVDir = nullptr;
    QTreeWidget* ShlLVDetail = nullptr;
    QListWidget* lstShare = nullptr;
    QLabel* lbstate = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Button1 = nullptr;
    QAction* N1 = nullptr;
    QTimer* Timer1 = nullptr;
    bool m_lastRun = false;
    bool m_filling = false;
};

// Shows the window modally and frees it afterwards.
void ShowMyShare(TShareListState& state, std::function<void()> sharePermissions = {}, QWidget* parent = nullptr);
