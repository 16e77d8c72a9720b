#pragma once

#include "TfrmDockable.h"

#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>

class QPushButton;
class QProgressBar;
class QTimer;
class SafeFileWriter;
class TBlockDeflater;
class TFrmPPTExt;
class TIBBChunkDecoder;
class TJabberIBBController;
class TJabberSession;
class TMediaContext;
class TMivoBaseUDPTask;
class TOfferRefusal;
class TSlideConverter;
class TSlideShowWindow;
class TUDPTransferTask;
class TXMLTag;
class TfrmChat;
struct TPresentationRequest;

// The console of one presentation on either side: the presenter offers the
// file and sends it (UDP blocks, in-band when no road comes about), the
// viewer saves it; both then show it as a slide show, and every page change
// on either side is mirrored on the other over "Mivo:iq:ppt".
class TfrmPPT : public TfrmDockable
{
    Q_OBJECT
public:
    TfrmPPT(TMediaContext& context, TJabberIBBController& ibb);
    ~TfrmPPT() override;

    // Presenter side: the console for the file, offered to the contact.
    static TfrmPPT* OpenPresentationConsole(TMediaContext& context, TJabberIBBController& ibb, const QString& file,
                                            TfrmChat* chat, const QString& jid);
    // Viewer side: the console for an accepted offer; it takes the task.
    static TfrmPPT* AcceptPresentationUDP(TMediaContext& context, TJabberIBBController& ibb, TMivoBaseUDPTask* task,
                                          const QString& jid, TfrmChat* chat, const QStringList& hosts,
                                          const QString& fileName, qint64 fileSize);
    // The open console of the context with the presentation GUID, or nullptr.
    static TfrmPPT* FindByGuid(const TMediaContext& context, const QUuid& guid);
    // An in-band "sendfile" offer whose sid is a console's GUID: the viewer
    // console receives it. False when no console of the context takes it.
    static bool TakeIBBOffer(TMediaContext& context, const TXMLTag& packet);
    // A page-sync request of a session of the context.
    static void PresentationSyncCallback(TMediaContext& context, TXMLTag& packet);
    static void SendPresentationAck(TJabberSession& session, const QString& jid, const QString& id);

    bool Presenter() const { return m_presenter; }
    bool FileDone() const { return m_fileDone; }
    bool PowerPointOpened() const { return m_opened; }
    const QUuid& Guid() const { return m_guid; }
    const QString& Contact() const { return m_contact; }
    TMediaContext& Context() const { return m_context; }
    // The own session ends (logout, exit): a contact still there hears the
    // show is over, and the console goes.
    void EndWithSession();
    const QString& FilePath() const { return m_filePath; }
    bool InBand() const { return !m_sid.isEmpty() || m_wentInBand; }
    TFrmPPTExt* NavigationBar() const;
    TSlideShowWindow* SlideShow() const;
    QPushButton* Button(const QString& name) const;

    // Tool buttons (and the bar's).
    void FirstClick();
    void PrevClick();
    void NextClick();
    void LastClick();
    void SyncClick();
    void WindowClick();
    void EndClick();

    void SendSync(const QString& command);
    void SyncToPage(int page);
    void GotoSlide(int page);
    void ShowFullScreen();
    // The converter's time limit (tests).
    static void SetConversionLimit(int ms);
    // How often a running show asks whether the contact's side is still
    // there (tests shorten it).
    static void SetProbeInterval(int ms);

signals:
    // The slide show shows its first page.
    void PresentationOpened();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void BuildWindow();
    void AttachBar(TfrmChat* chat);
    void Toast(const QString& text);
    void CloseLater();
    // "close" to the peer, at most once per console.
    void SendEnd();

    // Transfer.
    void OfferPresentation();
    void TaskStatus(const QString& status);
    void TaskError(const QString& status);
    void TaskReceived(const QByteArray& message);
    void StartSending();
    void SendNextBlock();
    bool PrepareReceive();
    QString ChooseTarget();
    void DropTask();
    // The task's peer signals its ending (refused, left, closed): the
    // console goes with the text, at once or once an open box returns, and
    // nothing more is sent to the peer.
    void WatchPeer();
    void PeerEnded(const QString& text);
    // The presence that went away was the one of the show's contact.
    bool ContactLeft(const QString& jid) const;
    void StartIBBFallback();
    void ReceiveIBB(const TXMLTag& packet);
    void CloseIBB();
    void ReceiveDone();

    // The slide show.
    // Presenter: the deck is converted before it is offered; one that does
    // not convert is refused with its name and reason, and nothing is sent.
    void PrepareDeck();
    void StartConversion(std::function<void(const QString& pdf)> converted);
    void OpenInPowerPoint();
    void ShowOpened(const QString& pdf);
    void ClosePowerPoint();
    void SyncReply(const QString& event, TXMLTag* reply);
    void SetSyncing(bool syncing);
    void Follow(const TPresentationRequest& request);
    // Once the file went through no task is left to hear a contact fall
    // silent: the show asks now and then with a request that changes no
    // page, which a live console acknowledges.
    void StartProbing();
    void Probe();

    TMediaContext& m_context;
    TJabberSession& m_session;
    TJabberIBBController& m_ibb;
    bool m_presenter = false;
    bool m_fileDone = false;
    bool m_opened = false;
    QUuid m_guid;
    std::unique_ptr<TUDPTransferTask> m_task;
    QStringList m_hosts;
    QString m_contact;
    QPointer<TfrmChat> m_chat;
    QPointer<TFrmPPTExt> m_bar;
    QString m_filePath;
    QString m_offeredName;
    qint64 m_size = 0;
    qint64 m_done = 0;
    std::unique_ptr<TBlockDeflater> m_blocks;
    std::unique_ptr<SafeFileWriter> m_target;
    std::unique_ptr<TIBBChunkDecoder> m_decoder;
    QString m_sid;
    QString m_offerId;
    bool m_wentInBand = false;
    bool m_closing = false;
    // The peer ended the presentation: nobody is left to tell.
    bool m_peerEnded = false;
    // The console closes by an ending of its own, or has sent "close".
    bool m_ending = false;
    bool m_endSent = false;
    // The presenter's watch for the contact's answer to the offer.
    std::unique_ptr<TOfferRefusal> m_refusal;
    bool m_halfSize = false;
    TSlideConverter* m_converter = nullptr;
    QPointer<TSlideShowWindow> m_show;
    QTimer* m_probe = nullptr;
    bool m_probing = false;

    QProgressBar* m_animate = nullptr;
    QPoint m_dragFrom;
};
