#pragma once

#include "TfrmDockable.h"

#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <memory>

class QFile;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class SafeFileWriter;
class QStackedWidget;
class TIBBChunkDecoder;
class TJabberIBBController;
class TJabberSession;
class TMediaContext;
class TUDPTransferTask;
class TXMLTag;
class TBlockDeflater;
class TOfferRefusal;
struct TUDPOffer;

// Sends one file to a contact or receives one: over a peer-to-peer UDP task
// as deflated blocks of up to 4,096 source bytes, or in-band through the
// server when no UDP road comes about.
class TfrmTransfer : public TfrmDockable
{
    Q_OBJECT
public:
    // Receive window (offer shown, receiving), send window not started,
    // receive complete, sending; the window could not be set up.
    enum Mode { ModeReceive = 0, ModeSend = 1, ModeReceived = 2, ModeSending = 3, ModeFailed = -1 };

    TfrmTransfer(TMediaContext& context, TJabberIBBController& ibb, QWidget* parent = nullptr);
    ~TfrmTransfer() override;

    // Entry points (GUI thread).
    // A send window to the JID (a bare JID needs a presence); the file, or
    // one the user picks. nullptr when the window did not come about.
    static TfrmTransfer* StartSendFile(TMediaContext& context, TJabberIBBController& ibb, const QString& jid,
                                       const QString& fileName);
    // A "file" offer over "Mivo:iq:udp"; the window takes the task.
    static TfrmTransfer* HandleUDPFileOffer(TMediaContext& context, TJabberIBBController& ibb, const TUDPOffer& offer);
    // A "sendfile" offer in-band: the receive window of the same transfer
    // (the sender fell back from UDP) or a new one.
    static TfrmTransfer* HandleIBBFileOffer(TMediaContext& context, TJabberIBBController& ibb, const TXMLTag& packet);
    // An "http:" offer: shown, but nothing fetches it.
    static TfrmTransfer* ShowHttpFileOffer(TMediaContext& context, TJabberIBBController& ibb, const QString& from,
                                           const QString& url, const QString& note);
    // The open window of the context bound to the task GUID, or nullptr.
    static TfrmTransfer* FindByGuid(const TMediaContext& context, const QUuid& guid);

    int Mode() const { return m_mode; }
    const QString& PeerJid() const { return m_peer; }
    TMediaContext& Context() const { return m_context; }
    const QUuid& TaskGuid() const { return m_guid; }
    QString StatusText() const;
    // The target the received file was written to, once complete.
    QString TargetFile() const;
    bool InBand() const { return m_inBand; }
    // The send window's source file.
    void SetSendFile(const QString& path);

    // btnOK: send, accept, open or close by mode; btnCancel.
    void OKClick();
    void CancelClick();
    // The peer sent "close" for the task.
    void PeerClosed();

signals:
    // A receive ended: true with the file complete.
    void ReceiveDone(bool complete);
    // A send ended: true when every byte went out.
    void SendDone(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    void SetStatus(const QString& text);
    void Toast(const QString& text);
    void Notify(const QString& head);
    void ShowReceivePage(const QString& from);
    void LockReceiveControls();

    // UDP.
    void StartUDPSend();
    // The peer's error answer to our offer ends the send.
    void OfferAnswered(bool refused);
    void UDPStatus(const QString& status);
    void UDPError(const QString& status);
    void UDPReceived(const QByteArray& message);
    void SendNextBlock();
    // The peer's presence went away mid-transfer.
    void ConnectionLost();
    void DropUDP();
    // The close request of the task to the peer, while the task lives;
    // at most once per window.
    void SendCloseToPeer();

    // In-band.
    void StartIBBSend();
    void TakeIBBOffer(const TXMLTag& packet, const QString& offered, bool existing);
    void AcknowledgeIBB();
    void CloseIBB();

    // Accepting an offer: the target is settled (the overwrite question
    // asked once) before the peer may send a byte.
    void AcceptOffer();
    // The name after the overwrite question; empty when the user gives up
    // or the window was told to close while asking.
    QString ChooseTarget();
    // The file opened under the chosen name; the reason when it cannot be.
    QString OpenTarget(const QString& path);
    // A receive that ends before any data: the status says why, the peer
    // is told, and the window stays to show it.
    void EndReceive(const QString& status);
    void ShowReceived(const QString& path);
    bool WriteInflated(const QByteArray& out);
    void FinishReceive(bool complete);
    bool Complete() const;
    void Fail(const QString& toast);
    // The session's connection ended: an offer still waiting for its answer
    // ends, with the reason in the status line.
    void SessionLost();

    TMediaContext& m_context;
    TJabberSession& m_session;
    TJabberIBBController& m_ibb;
    int m_mode = ModeReceive;
    QUuid m_guid;
    QString m_peer;
    QString m_fileName;
    QStringList m_hosts;
    std::unique_ptr<TUDPTransferTask> m_udp;
    bool m_inBand = false;
    bool m_httpOffer = false;
    QString m_sid;
    QString m_offerId;
    qint64 m_size = 0;
    qint64 m_done = 0;
    std::unique_ptr<TBlockDeflater> m_blocks;
    std::unique_ptr<SafeFileWriter> m_target;
    std::unique_ptr<TIBBChunkDecoder> m_decoder;
    QString m_written;
    // The transfer is over, whole or failed, and has said so: what the peer
    // or the connection does next changes nothing shown.
    bool m_finished = false;
    bool m_peerTold = false;
    // The window closes by an ending of its own (a failure, the peer's close).
    bool m_ending = false;
    std::unique_ptr<TOfferRefusal> m_refusal;
    int m_sessionListener = -1;

    QStackedWidget* m_notebook = nullptr;
    QLabel* m_txtFrom = nullptr;
    QLineEdit* m_edtRCVFileName = nullptr;
    QPushButton* m_btnBrowsRCV = nullptr;
    QPlainTextEdit* m_txtRCVMsg = nullptr;
    QLabel* m_txtTO = nullptr;
    QLineEdit* m_edtSendFileName = nullptr;
    QPushButton* m_btnBrowsSend = nullptr;
    QPlainTextEdit* m_txtSendMsg = nullptr;
    QLabel* m_lblStatus = nullptr;
    QProgressBar* m_bar1 = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
};
