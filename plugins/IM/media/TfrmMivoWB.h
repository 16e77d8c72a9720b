#pragma once

#include "TCaptureForm.h"
#include "TMivoBaseUDPTask.h"
#include "TPendingIQ.h"
#include "TWhiteboardOpRecord.h"
#include "TfrmDockable.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QUuid>

#include <array>
#include <memory>

class QButtonGroup;


class QScrollArea;
class QToolButton;
class TJabberSession;
class TMediaContext;
class TOfferRefusal;

class TWhiteboardCanvas;
class TWhiteboardColorBox;
class TWhiteboardStyleBox;
class TXMLTag;

// The shared whiteboard with one contact: every operation drawn here is
// applied to the 1280 x 1024 board and sent to the contact as one record,
// over the UDP task of the invitation or, after a fallback, in-band.
class TfrmMivoWB : public TfrmDockable
{
    Q_OBJECT
public:
    // Fill styles of the shape tools.
    enum FillStyle { FillHollow = 0, FillWhite = 1, FillPen = 2 };

    TfrmMivoWB(TMediaContext& context, const QString& jid, bool initiator, QWidget* parent = nullptr);
    ~TfrmMivoWB() override;

    // --- Transport (TfrmMivoWBRoads.cpp) ---------------------------------
    // Sends the invitation (or falls back to in-band); false when the board
    // was closed because the contact is not online.
    bool Invite();
    void InviteReply(const QString& event, TXMLTag* reply);
    // The invited side: takes the task, acknowledges the request and
    // connects to the inviter's candidates.
    void AcceptTask(TMivoBaseUDPTask* task, const QString& requestId, const QStringList& hosts);
    void SendOperation(const TWhiteboardOpRecord& record, const QByteArray& payload);
    void SendOperationIBB(const QByteArray& message);
    void ApplyOperation(const TWhiteboardOpRecord& record, const QByteArray& payload);
    // What every completed drawing does: apply here, then send.
    void Perform(TWhiteboardOpRecord record, const QByteArray& payload);
    // An in-band piece whose task type is "whiteboard".
    void HandleIBBPacket(const TXMLTag& packet);
    void TaskReceived(TMivoBaseUDPTask* task, const QByteArray& message);
    void TaskStatus(TMivoBaseUDPTask* task);
    void TaskError(TMivoBaseUDPTask* task);
    // The contact went offline: the board says so, as after its disconnect,
    // and its task stops.
    void TaskLost(TMivoBaseUDPTask* task);

    const QString& ContactJid() const { return m_jid; }
    TMediaContext& Context() const { return m_context; }
    const QString& RequestId() const { return m_requestId; }
    void SetRequestId(const QString& id) { m_requestId = id; }
    bool Initiator() const { return m_initiator; }
    bool InBand() const { return m_inBand; }
    void SetInBand() { m_inBand = true; }
    // A board opened from an out-of-band offer: it sends and receives nothing.
    bool Inert() const { return m_inert; }
    void SetInert() { m_inert = true; }
    const QImage& Board() const { return m_board; }
    TMivoBaseUDPTask* Task() const { return m_task.data(); }
    bool StatePanelVisible() const;

    // --- Tools (TfrmMivoWBTools.cpp) -------------------------------------
    // The record type of the tool whose button is down.
    quint16 Tool() const { return m_tool; }
    void SelectTool(const QString& caption);
    void ClearClick();
    void CaptureClick(TCaptureMode mode);
    // Pen and eraser drags draw only while the task is connected and idle.
    bool TaskFree() const;
    bool Drawing() const { return m_drawing; }
    QPlainTextEdit* TextBox() const { return m_textBox; }
    QLabel* PicturePanel() const { return m_picturePanel; }
    TWhiteboardCanvas* Canvas() const { return m_canvas; }
    QScrollArea* ScrollBox() const { return m_scroll; }
    void CommitPending();

    QColor PenColor() const { return m_penColor; }
    void SetPenColor(const QColor& color) { m_penColor = color; }
    int PenWidth() const { return m_penWidth; }
    void SetPenWidth(int width) { m_penWidth = width; }
    QColor FillColor() const { return m_fillColor; }
    void SetFillColor(const QColor& color) { m_fillColor = color; }
    int EraserSize() const { return m_eraserSize; }
    void SetEraserSize(int size) { m_eraserSize = size; }
    int Fill() const { return m_fill; }
    void SetFill(int fill) { m_fill = fill; }
    const QFont& TextFont() const { return m_textFont; }
    int TextPoints() const { return m_textPoints; }
    void SetTextFont(const QFont& font, int points);
    const QColor& TextColor() const { return m_textColor; }
    void SetTextColor(const QColor& color) { m_textColor = color; }
    // The colour box: the current colour is the pen's, or the fill's with the fill tool.
    QColor CurrentColor() const;
    void SetCurrentColor(const QColor& color);
    // The style box's rows changed the pen width, the fill or the eraser.
    void StyleChanged();

    // The 28 initial palette cells, 0x00BBGGRR.
    static const std::array<qint32, 28>& InitialPalette();

signals:
    // An operation reached the board (drawn here or received).
    void OperationApplied(quint16 type);
    void BoardClosing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    void BuildTools(QWidget* panel);
    void SetCaption(const QString& caption);
    void ShowStatePanel(bool visible);
    void Toast(const QString& text);
    // Ends the board with `text` shown.
    void CloseBoard(const QString& text);
    // The contact's side ended the board (its close or its presence).
    void PeerLeft();
    void WatchPeerClose();
    // The session's board is another one (or none) from now on.
    void LeaveContext();
    void DropTask();
    void SendIq(std::unique_ptr<TXMLTag> iq);

    // Tools.
    void CanvasPress(const QPoint& pos);
    void CanvasMove(const QPoint& pos);
    void CanvasRelease(const QPoint& pos);
    void ToolChosen(quint16 type, const QString& caption);
    TWhiteboardOpRecord NewRecord(quint16 type) const;
    void OpenTextBox(const QPoint& pos);
    void GrowTextBox();
    void CommitTextBox();
    void CommitPicture();
    void DiscardPending();
    void ReselectTool();
    void UpdateCursor();
    void FontClick();

    TMediaContext& m_context;
    TJabberSession& m_session;
    QString m_jid;
    QString m_requestId;
    QUuid m_guid;
    QPointer<TMivoBaseUDPTask> m_task;
    bool m_initiator = false;
    bool m_inBand = false;
    bool m_inert = false;
    bool m_closing = false;
    // Rounds of the invited side over the inviter's candidates.
    int m_connectRounds = 0;
    TPendingIQ m_invite;
    std::unique_ptr<TOfferRefusal> m_candidatesRefusal;
    std::unique_ptr<TWhiteboardReceiver> m_receiver;
    TWhiteboardIBBBuffer m_ibbBuffer;

    QImage m_board;
    quint16 m_tool = TWhiteboardOpRecord::Pen;
    QString m_toolCaption;
    bool m_capturing = false;
    bool m_drawing = false;
    QPoint m_first;
    QPoint m_second;
    QPoint m_pressPos;
    QColor m_penColor = Qt::black;
    int m_penWidth = 2;
    QColor m_fillColor = Qt::black;
    int m_eraserSize = 4;
    int m_fill = FillHollow;
    QFont m_textFont;
    int m_textPoints = 12;
    QColor m_textColor = Qt::black;
    QByteArray m_picture;
    QPoint m_textAt;

    QLabel* m_statePanel = nullptr;
    QScrollArea* m_scroll = nullptr;
    TWhiteboardCanvas* m_canvas = nullptr;
    QButtonGroup* m_tools = nullptr;
    QToolButton* m_fontButton = nullptr;
    TWhiteboardStyleBox* m_styleBox = nullptr;
    TWhiteboardColorBox* m_colorBox = nullptr;
    QPointer<QPlainTextEdit> m_textBox;
    QPointer<QLabel> m_picturePanel;
};
