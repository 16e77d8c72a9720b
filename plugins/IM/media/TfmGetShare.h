#pragma once

#include "TfrmDockable.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QFileSystemModel;
class QListView;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TJITChunkReceiver;
class TJabberIBBController;
class TMediaContext;
class TXMLTag;
namespace GetShare {
class TShareTask;
}

// "获取共享列表": the folders and files a contact shares, fetched over UDP
// (in band through the server when UDP cannot reach the contact or the
// contact does not serve it), and downloads of the files the user picks
// into the folder the local pane shows, at most three over UDP at a time.
class TfmGetShare : public TfrmDockable
{
    Q_OBJECT

public:
    using TIBBControllerOf = std::function<TJabberIBBController&()>;

    TfmGetShare(TMediaContext& context, TIBBControllerOf ibb, const QString& contactJid, QWidget* parent = nullptr);
    ~TfmGetShare() override;

    const QString& ContactJid() const { return m_jid; }
    TMediaContext& Context() const { return m_context; }

    void RequestShareList();
    void RequestShareListIBB();
    // An empty target folder means the folder the local pane shows.
    void DownloadFile(const QString& remotePath, const QString& targetFolder, qint64 expectedSize);
    void DownloadFileIBB(const QString& remotePath, const QString& targetFolder, qint64 expectedSize);

    // UDP downloads and a running UDP list fetch.
    int UDPTaskCount() const;
    // The sids of the window's in-band transfers, in creation order.
    QStringList InBandSids() const;
    // Download rows: UDP downloads first, then in-band ones.
    int DownloadCount() const;
    // The folder the local pane shows.
    QString LocalFolder() const;
    void SetLocalFolder(const QString& folder);
    // The remote path of a file row of the list as "获取文件" requests it.
    QString RemotePathOf(const QTreeWidgetItem* row) const;
    // MIME type of a dragged file row: the remote path, a new line, the size.
    static QString DragMimeType();
    // The download rows' key (a GUID or sid) and progress cell data.
    static constexpr int KeyRole = Qt::UserRole + 1;
    static constexpr int WrittenRole = Qt::UserRole + 2;
    static constexpr int SizeRole = Qt::UserRole + 3;
    static constexpr int ProgressColumn = 3;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TInBand;

    void BuildWidgets();
    // Replies and task events.
    void ShareListReply(const QString& guid, const QString& event, TXMLTag* reply);
    void ShareFileReply(const QString& guid, const QString& event, TXMLTag* reply);
    void TaskStatus(GetShare::TShareTask* task);
    void TaskReceived(GetShare::TShareTask* task, const QByteArray& message);
    void TaskError(GetShare::TShareTask* task);
    void TaskStalled(GetShare::TShareTask* task);
    // The transfer broke off (or the contact went offline): it fails at
    // once, with no in-band retry and no partial file left.
    void TaskBroke(GetShare::TShareTask* task);
    bool OpenTask(GetShare::TShareTask* task);
    void IBBListData(const QString& sid, const QByteArray& xml);
    void IBBFileData(const QString& sid, int seq, int total, TJITChunkReceiver* task);
    void IBBFileDone(const QString& sid);
    void IBBFailed(const QString& sid);
    void IBBTaskDestroyed(const QString& sid);

    GetShare::TShareTask* NewTask(int kind, const QString& remotePath, const QString& targetPath, qint64 size);
    bool SendRequest(GetShare::TShareTask& task);
    GetShare::TShareTask* FindTask(const QString& guid) const;
    // Takes the task out of the list and lets it go; its events end here.
    void DropTask(GetShare::TShareTask* task);
    void FailFile(GetShare::TShareTask* task);
    void ListFailed();
    TInBand* FindInBand(const QString& sid) const;
    bool StartInBand(bool list, const QString& remotePath, const QString& targetPath, qint64 size);
    QString TargetPathFor(const QString& remotePath, const QString& targetFolder) const;

    // The share list and its display.
    void ShowShareList(const QByteArray& utf8);
    void FillChildren(QTreeWidgetItem* node);
    void SelectNode(QTreeWidgetItem* node);
    void OpenFolderRow(QTreeWidgetItem* row);
    void GetFileClick();
    bool AcceptsDrop(QObject* viewport, const QPoint& at);
    void DropFile(const QByteArray& payload);
    void RefreshRows();
    void UpdateRow(const QString& key, qint64 written, qint64 size);
    void Toast(const QString& text);

    TMediaContext& m_context;
    TIBBControllerOf m_ibb;
    QString m_jid;
    std::vector<QPointer<GetShare::TShareTask>> m_tasks;
    std::vector<std::unique_ptr<TInBand>> m_inBand;
    std::unique_ptr<QByteArray> m_listBuffer;
    int m_inBandSeq = 0;
    int m_inBandTotal = 0;
    std::unique_ptr<TXMLTag> m_shareList;

    QTreeWidget* tvShare = nullptr;
    QTreeWidget* lvFile = nullptr;
    QTreeWidget* lvTask = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnGet = nullptr;
    QPushButton* btnUp = nullptr;
    QProgressBar* bar = nullptr;
    QComboBox* cbLocal = nullptr;
    QListView* lvLocal = nullptr;
    QFileSystemModel* m_localModel = nullptr;
    bool m_shown = false;
    bool m_closing = false;
};

// Opens a share browser for the contact and fetches its list; a JID
// without a resource takes the contact's presence, and a contact without
// one gets the toast "只能获取联机用户的共享列表!" and no window.
TfmGetShare* OpenContactShareList(TMediaContext& context, TfmGetShare::TIBBControllerOf ibb, const QString& jid);
