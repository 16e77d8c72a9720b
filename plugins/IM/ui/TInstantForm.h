#pragma once

#include "TfrmDockable.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QComboBox;
class QFontComboBox;
class QLabel;
class TOfferRefusal;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QProgressBar;
class QPushButton;
class SafeFileWriter;
class QFile;
class QTextCharFormat;
class QTemporaryDir;
class QToolButton;
class TExRichEdit;
class TIBBChunkDecoder;
class TIBBChunkEncoder;
class TJabberIBBController;
class TJabberSession;
class TUDPTransferTask;
class TXMLTag;

// The instant-mail window: composes a mail (subject, formatted note,
// attachments) and carries it to one online contact (mode 0), or receives
// and shows one (mode 1). The mail travels over a UDP transfer task when the
// transport gives one, else in-band through the messaging server.
class TInstantForm : public TfrmDockable
{
    Q_OBJECT
public:
    enum Mode { ModeSend = 0, ModeRead = 1 };

    TInstantForm(TJabberSession& session, TJabberIBBController& controller, QWidget* parent = nullptr);
    ~TInstantForm() override;

    void SetMode(int mode);
    int Mode() const { return m_mode; }
    const QString& PeerJid() const { return m_peer; }
    void SetPeerJid(const QString& jid);
    // The transfer GUID in braced form: the UDP task's id and the in-band sid.
    const QString& TransferGuid() const { return m_guid; }
    // The full path of the mail being sent, or of the received one.
    const QString& MailFile() const { return m_mailFile; }

    // Adds an attachment by path; false with the toast when the sum of the
    // attachments would pass 2 MiB. Recordings skip that check.
    bool AddAttachment(const QString& path, bool checkSize = true);
    QStringList AttachmentPaths() const;
    // The picture rich edit holding the note, the subject box, and so on:
    // tests and the history window reach them by these.
    TExRichEdit* Note() const { return m_txtMsg; }
    QLineEdit* Subject() const { return m_txtSubject; }
    QListWidget* Attachments() const { return m_lvAttach; }
    QPushButton* ActionButton() const { return m_btnAction; }

    // Writes the mail into "SendInstant/" under a new GUID name; false
    // (toast shown) when the receiver is offline or the file cannot be written.
    bool BuildMailFile();
    // The mail file at that full path, shown in mode 1.
    void ShowMailFile(const QString& path);

    // Entry points (GUI thread; MainSession and the process's controller).
    static TInstantForm* StartInstantMail(const QString& jid);
    static TInstantForm* OpenInstantMail(const QString& fileName);
    static TInstantForm* ReceiveInstantMailIBB(TJabberSession& session, TJabberIBBController& controller,
                                               const TXMLTag& packet);
    static TInstantForm* ReceiveInstantMailUDP(TJabberSession& session, TJabberIBBController& controller,
                                               std::unique_ptr<TUDPTransferTask> task, const QString& sender,
                                               const QStringList& hosts, qint64 fileSize, const QString& fileName,
                                               const QString& offerId = QString());
    static TInstantForm* ReceiveAttachmentMessage(TJabberSession& session, TJabberIBBController& controller,
                                                  const TXMLTag& message);
    // The open receiving window of the session whose transfer GUID is the
    // sid, or nullptr.
    static TInstantForm* FindByGuid(const TJabberSession& session, const QString& sid);

    // The send: UDP when a task can be made, else in-band.
    void StartSend();
    // The send of a mail file already built (tests and the benchmark time
    // the transfer alone).
    void SendFile(const QString& path);
    void StartUDPSend();
    void StartIBBSend();
    // Every in-band packet of this window's sid.
    void IBBPacket(TXMLTag& packet);

    // The attachment commands of read mode, by list row.
    bool SaveAttachment(int row, const QString& target);
    QString OpenAttachment(int row);

signals:
    // The mail is complete and written (mode 1), or the send is over (mode 0).
    void MailDone(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildWindow();
    void BuildFormatBar(QWidget* bar);
    void LayoutAttachments();
    void AddEntry(const QString& name, qint64 size, const QString& value);
    void UpdateAttachMenu();
    void ApplyCharFormat(const std::function<void(QTextCharFormat&)>& change);
    void SyncFormatBar();
    void AttachButtonClick();
    // "录制": a recorder embedded in the play panel for the next attachment.
    void AttachAVClick();
    void PlaceRecorder();
    static bool CanRecord();
    void ShowPopAttach(const QPoint& pos);
    void ActionClick();
    QString ResolveReceiver(const QString& jid) const;
    void Toast(const QString& text);
    void EndTransfer();
    void FinishReceive(bool complete);

    // In-band sending from queued calls.
    void SendLoopStart();
    void SendLoopStep();
    // UDP.
    void UDPStatus(const QString& status);
    void UDPError(const QString& text);
    // The peer's error answer to our offer ends the send.
    void OfferAnswered(bool refused);
    void UDPReceived(const QByteArray& message);
    void UDPSendBlock();
    // The window hears the UDP task's status, data and endings.
    void ListenToUDPTask();
    // The peer's cancel and its going offline, heard from the offer on.
    void WatchUDPPeer();
    // The peer closed the transfer, by either road, while it ran or while
    // the user was asked about its name.
    void PeerCancelled();
    // The peer went offline while the mail travelled, by either road.
    void ConnectionLost();
    // A receive that has to stop: the sender is told, the user too.
    void ReceiveFailed();
    // The end of a mail that did not get through, reported from inside a
    // task's signal: MailDone(false), and the window closes after it.
    void CloseUnfinished();
    enum class Target { Ready, GaveUp, Unwritable };
    // A UDP offer: the target settled, then the task connects; or the
    // offer answered with why not.
    void SettleAndConnect();
    // The target settled (the overwrite question answered) and opened, and
    // the stream ready, before the sender may send a byte.
    Target PrepareReceive();
    // The received mail's file under that name; a symbolic link of the
    // name is replaced, never written through.
    bool OpenTarget(const QString& path);
    // Throws EIBBStreamError when the target takes less than all of it.
    void WriteReceived(const QByteArray& bytes);
    // The error answer to the UDP offer: a refusal, or the target that
    // cannot be written.
    void AnswerUDPOffer(Target why);
    // Where a received file goes: its name in the receive folder, or another
    // the user picks when it exists and is not to be overwritten; empty
    // when the user gives up.
    QString ReceiveTarget(const QString& name);
    // The mail from the file being read again (attachments of mode 1).
    bool LoadAttachmentBytes(int row, QByteArray& bytes) const;
    // The attachment saved under its own name into the window's private
    // folder; empty when that fails.
    QString DecodeAttachment(int row);
    // The bytes as a file of that name in the window's private folder;
    // empty when it cannot be written.
    QString PrivateCopy(const QString& fileName, const QByteArray& bytes);
    // A voice or video message played in pnlPlay through the media part.
    void PlayInPanel(const QString& file, bool userAsked);

    TJabberSession& m_session;
    TJabberIBBController& m_controller;
    int m_mode = ModeSend;
    QString m_peer;
    QString m_mailFile;
    QString m_guid;
    QString m_receiveName;
    QStringList m_udpHosts;
    std::unique_ptr<TUDPTransferTask> m_udp;
    qint64 m_announcedSize = 0;
    QString m_sid;
    QString m_offerId;
    QString m_udpOfferId;
    int m_seq = -1;
    int m_totalSeq = 0;
    std::unique_ptr<QFile> m_source;
    std::unique_ptr<SafeFileWriter> m_target;
    // What went into m_target: only bytes that hold a mail are kept.
    QByteArray m_received;
    std::unique_ptr<TIBBChunkEncoder> m_encoder;
    std::unique_ptr<TIBBChunkDecoder> m_decoder;
    std::unique_ptr<QTemporaryDir> m_openFolder;
    bool m_syncing = false;
    bool m_sendScheduled = false;
    bool m_finished = false;
    std::unique_ptr<TOfferRefusal> m_refusal;

    QWidget* m_pnlTitle = nullptr;
    QLabel* m_lblFrom = nullptr;
    QLabel* m_txtFrom = nullptr;
    QLineEdit* m_txtSubject = nullptr;
    QLabel* m_lblAttach = nullptr;
    QListWidget* m_lvAttach = nullptr;
    QWidget* m_pnlFormat = nullptr;
    QFontComboBox* m_cboFontName = nullptr;
    QComboBox* m_cboFontSize = nullptr;
    QToolButton* m_boldButton = nullptr;
    QToolButton* m_italicButton = nullptr;
    QToolButton* m_underlineButton = nullptr;
    QComboBox* m_colorBox = nullptr;
    QToolButton* m_attachButton = nullptr;
    QToolButton* m_attachAV = nullptr;
    TExRichEdit* m_txtMsg = nullptr;
    QWidget* m_pnlNote = nullptr;
    QWidget* m_pnlPlay = nullptr;
    QPointer<QWidget> m_recorder;
    QWidget* m_pnlBottom = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_btnAction = nullptr;
    QPushButton* m_btnClose = nullptr;
    QMenu* m_popAttach = nullptr;
    QAction* m_d1 = nullptr;
    QAction* m_o1 = nullptr;
    QAction* m_n1 = nullptr;
};
