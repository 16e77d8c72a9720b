#pragma once

#include "TEngineTiming.h"

#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TEngineLink;
class TFactoryResponder;
class TFileSendThread;
class TJabberSession;
class TMediaContext;
class TMivoBaseUDPTask;
class TMivoUDPController;
class TOfferRefusal;
class TWriteFileThread;
class TXMLTag;
struct TUDPOfferBody;

// What the multi-file window needs of the session, the transport and the
// negotiation; made from the session's media context, or by tests that
// carry the offer themselves.
struct TMutiFileRoad
{
    TJabberSession* Session = nullptr;
    TMivoUDPController* Controller = nullptr;
    // Returns the offer's iq id, under which the peer may refuse it.
    std::function<QString(TMivoBaseUDPTask&, const TUDPOfferBody&)> SendOffer;
    std::function<void(TMivoBaseUDPTask&)> SendCandidates;
    std::function<void(TMivoBaseUDPTask&)> SendClose;
    // Tells the window when the peer closed the transfer of a GUID.
    QPointer<TMediaContext> Context;
    TEngineTiming Timing;

    static TMutiFileRoad FromContext(TMediaContext& context);
};

// "文件传输": several files to or from one contact as one transfer, in the
// chat window's file panel: one UDP task, one engine thread pair per file,
// the files still to go, the finished ones, elapsed time and rates.
class TFrmMutiFileSend : public QWidget
{
    Q_OBJECT

public:
    enum Mode { Receiving = 0, Sending = 1 };
    enum Image { ImgPending = 0, ImgCancelled = 1, ImgTransferring = 2, ImgDone = 3, ImgFailed = 4 };
    enum Column { ColName, ColSize, ColPercent, ColStatus, ColPath, ColBytes };

    TFrmMutiFileSend(TMutiFileRoad road, QWidget* panel);
    ~TFrmMutiFileSend() override;

    // nullptr after the offline toast.
    static TFrmMutiFileSend* OpenMultiFileSend(TMutiFileRoad road, QWidget* panel, const QString& jid);
    static TFrmMutiFileSend* OpenMultiFileReceive(TMutiFileRoad road, QWidget* panel, TMivoBaseUDPTask* task, const QString& from,
                                                  const QStringList& candidates, const QStringList& sizes,
                                                  const QStringList& names, const QString& note);
    // The multi-file window in a file panel, if any.
    static TFrmMutiFileSend* InPanel(QWidget* panel);
    static QString FormatSize(qint64 bytes);

    void PeerClosed();
    // The session ends (注销, 退出系统): the window closes at once, without
    // asking, after telling the peer: each file still open is stopped, so
    // the peer's engine hears it, and the transfer's task is closed.
    void EndWithSession();
    TMediaContext* Context() const { return m_road.Context.data(); }
    // False (with its message) for a file too big or a name already listed.
    bool AddFile(const QString& path, qint64 size = -1);
    // Dropped or chosen files (message 32874).
    void FilesDropped(const QStringList& paths);

    void BtnCreateTaskClick();
    void BtnDelClick();
    void btnBeginClick();
    void BtnStopClick();
    void BtnCloseClick();
    // Row commands of the pending list.
    void SaveAsRow(QTreeWidgetItem* row);
    void CancelRow(QTreeWidgetItem* row);
    void RemoveRow(QTreeWidgetItem* row);

    int mode() const { return m_mode; }
    const QString& PeerJID() const { return m_jid; }
    QUuid Guid() const { return m_guid; }
    TMivoBaseUDPTask* Task() const;
    bool Running() const { return !m_senders.empty() || !m_writers.empty(); }
    // Started: the offer went out or the candidates are tried.
    bool Started() const;
    int OpenFiles() const { return m_openFiles; }
    qint64 ReceivedCounter() const { return m_received; }
    qint64 SentCounter() const { return m_sent; }
    // Since the window opened, for the rate display's checks.
    qint64 ReceivedTotal() const { return m_receivedTotal; }
    qint64 SentTotal() const { return m_sentTotal; }

    QTreeWidget* lvThread() const { return m_lvThread; }
    QTreeWidget* LvFinish() const { return m_lvFinish; }
    QPushButton* BtnCreateTask() const { return m_btnCreateTask; }
    QPushButton* BtnDel() const { return m_btnDel; }
    QPushButton* btnBegin() const { return m_btnBegin; }
    QPushButton* BtnStop() const { return m_btnStop; }
    QPushButton* BtnClose() const { return m_btnClose; }
    QLabel* StatusPanel(int i) const { return m_panels[i]; }
    QTimer* RateTimer() const { return m_rateTimer; }
    QMenu* PopThread() const { return m_popThread; }
    static int RowImage(const QTreeWidgetItem* row);
    // Runs the rate display's second by hand (tests).
    void RateTick();

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    QTreeWidgetItem* AddRow(QTreeWidget* list, const QString& path, qint64 size);
    void SetRowImage(QTreeWidgetItem* row, int image);
    void AttachTask(TMivoBaseUDPTask* task);
    void RouteRaw(const QByteArray& datagram);
    void TaskStatus();
    void TaskError();
    // The peer's presence went away: what is not through fails now.
    void ConnectionLost();
    // Our own messaging connection dropped.
    void SessionLost();
    // The offer received can no longer be taken: its task goes at once, and
    // its rows and the status bar say why (with a notice too, if `toast`),
    // and 开始 is off.
    void OfferGone(const QString& text, bool toast = false);
    // The task goes now, so nothing more is sent to a peer that is gone.
    void LetTaskGo();
    // Whether the window may close: while files go the user is asked; on
    // going, the peer is told.
    bool ConfirmLeave();
    // The close notice to the peer, at most once per window.
    void TellPeerClosing();
    // What the window says and does at an ending: now, or once the box the
    // user is answering returns, so that the answer does not overwrite it.
    void EndWith(std::function<void(TFrmMutiFileSend&)> end);
    void OfferAnswered(bool refused);
    void StartThreads();
    void Progress(quint16 index, int percent);
    void AllFinished();
    void StopThreads();
    // The peer's engine is told of every file not yet through.
    void StopOpenFiles();
    void EnterIdle();
    // A sender's 开始 is on only while the contact is online; off, the
    // status bar says why.
    bool PeerOnline() const;
    void UpdateBegin();
    void WatchPeerPresence();
    void PeerPresence(const TXMLTag& packet);
    void UpdateSink();
    void OpenFinished(QTreeWidgetItem* row, bool folder);
    void ShowPopup(QTreeWidget* list, const QPoint& at);

    TMutiFileRoad m_road;
    int m_mode = Sending;
    QString m_jid;
    QPointer<TMivoBaseUDPTask> m_task;
    QUuid m_guid;
    QStringList m_candidates;
    bool m_candidatesSent = false;
    std::shared_ptr<TEngineLink> m_link;
    std::vector<std::unique_ptr<TFileSendThread>> m_senders;
    std::vector<std::unique_ptr<TWriteFileThread>> m_writers;
    std::vector<QTreeWidgetItem*> m_rows;
    std::vector<bool> m_finished;
    // Acknowledgements of files already received, for a sender that lost them.
    std::vector<QByteArray> m_finalReplies;
    int m_openFiles = 0;
    qint64 m_received = 0;
    qint64 m_sent = 0;
    qint64 m_receivedTotal = 0;
    qint64 m_sentTotal = 0;
    int m_elapsed = 0;
    QString m_sinkPeer;

    QTreeWidget* m_lvThread = nullptr;
    QTreeWidget* m_lvFinish = nullptr;
    QPushButton* m_btnCreateTask = nullptr;
    QPushButton* m_btnDel = nullptr;
    QPushButton* m_btnBegin = nullptr;
    QPushButton* m_btnStop = nullptr;
    QPushButton* m_btnClose = nullptr;
    // The peer's error answer to our offer, until the transfer starts.
    std::unique_ptr<TOfferRefusal> m_refusal;
    std::unique_ptr<TFactoryResponder> m_presenceWatch;
    int m_sessionListener = -1;
    // The contact's connection the files go to went offline.
    bool m_peerOffline = false;
    // The close is decided (answered yes, or the session ended) and the
    // peer told; the closing itself is done.
    bool m_leaving = false;
    bool m_peerTold = false;
    bool m_closed = false;
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_panels[2] = {nullptr, nullptr};
    QTimer* m_rateTimer = nullptr;
    QMenu* m_popThread = nullptr;
    QMenu* m_popFinish = nullptr;
    QAction* m_miSaveAs = nullptr;
    QAction* m_miCancel = nullptr;
};
