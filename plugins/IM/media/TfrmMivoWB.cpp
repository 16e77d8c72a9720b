// The whiteboard window: its panels, captions and life.
#include "TfrmMivoWB.h"

#include "IMConstants.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMessagingWindows.h"
#include "TMivoBaseUDPTask.h"
#include "TModalGuard.h"
#include "TOfferRefusal.h"
#include "TWhiteboardCanvas.h"
#include "TWhiteboardColorBox.h"
#include "TWhiteboardPainter.h"
#include "TWhiteboardStyleBox.h"
#include "WhiteboardTexts.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

// Builds the whiteboard window and governs how it ends. The constructor sets the drawing defaults,
// then lays out the state panel, tool column, scrolled canvas and colour box, and ties the mouse
// events and buttons to the tool handlers. Other parts end a board through CloseBoard, which frees
// the context's whiteboard slot, shows the reason and queues a close. closeEvent then withdraws or
// disconnects what is still open with the contact and lets go of the UDP task. The flag m_closing
// is shared by both, so a board ends once, whichever comes first.
TfrmMivoWB::TfrmMivoWB(TMediaContext& context, const QString& jid, bool initiator, QWidget* parent)
    : TfrmDockable(parent), m_context(context), m_session(context.Session()), m_jid(jid), m_initiator(initiator),
      m_board(WhiteboardPaint::NewBoard())
{
    setObjectName(QStringLiteral("frmMivoWB"));
    setAttribute(Qt::WA_DeleteOnClose);
    SetCaption(WhiteboardText::CaptionWaiting);
    // Operations from the contact go to ApplyOperation and not to Perform, which would send them
    // straight back. ApplyOperation uses m_canvas unchecked, so BuildWindow has to run before
    // anything is fed in.
    m_receiver = std::make_unique<TWhiteboardReceiver>(
        [this](const TWhiteboardOpRecord& record, const QByteArray& payload) { ApplyOperation(record, payload); });
    SetTextFont(WhiteboardPaint::RecordFont(WhiteboardPaint::FallbackFamily, 12, 0), 12);
    BuildWindow();
    FinishCreate();
}

// Also covers a board deleted without a close event. After closeEvent the task pointer is already
// null, so DropTask returns at once; nothing is sent to the contact from here.
TfrmMivoWB::~TfrmMivoWB()
{
    m_invite.Cancel();
    DropTask();
}

// Red sits in the low byte, so 0x0000FF is pure red and 0xFF8000 has blue 255, green 128 and red
// 0.
const std::array<qint32, 28>& TfrmMivoWB::InitialPalette()
{
    static const std::array<qint32, 28> palette{
        0x000000, 0x808080, 0x000080, 0x008080, 0x008000, 0x808000, 0x800000, 0x800080, 0x408080, 0x404000,
        0xFF8000, 0x804000, 0xFF0080, 0x004080, 0xFFFFFF, 0xC0C0C0, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00,
        0xFF0000, 0xFF00FF, 0x80FFFF, 0x80FF00, 0xFFFF80, 0xFF8080, 0x8000FF, 0x4080FF};
    return palette;
}

void TfrmMivoWB::BuildWindow()
{
    resize(800, 600);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->setSpacing(2);
    m_statePanel = new QLabel(WhiteboardText::StatePanelWaiting, this);
    m_statePanel->setObjectName(QStringLiteral("pnlState"));
    m_statePanel->setAlignment(Qt::AlignCenter);
    m_statePanel->setFrameShape(QFrame::StyledPanel);
    outer->addWidget(m_statePanel);

    auto* middle = new QHBoxLayout;
    auto* tools = new QWidget(this);
    tools->setObjectName(QStringLiteral("pnlTools"));
    BuildTools(tools);
    middle->addWidget(tools, 0, Qt::AlignTop);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("sbBoard"));
    m_canvas = new TWhiteboardCanvas(m_board);
    m_canvas->OnPress = [this](const QPoint& p) { CanvasPress(p); };
    m_canvas->OnMove = [this](const QPoint& p) { CanvasMove(p); };
    m_canvas->OnRelease = [this](const QPoint& p) { CanvasRelease(p); };
    m_scroll->setWidget(m_canvas);
    middle->addWidget(m_scroll, 1);
    outer->addLayout(middle, 1);

    m_colorBox = new TWhiteboardColorBox(*this, this);
    outer->addWidget(m_colorBox);
    UpdateCursor();
}

void TfrmMivoWB::BuildTools(QWidget* panel)
{
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    grid->setSpacing(1);
    m_tools = new QButtonGroup(panel);
    m_tools->setExclusive(true);
    struct Tool
    {
        QString caption;
        quint16 type;
        const char* name;
    };
    const Tool list[] = {
        {WhiteboardText::ToolPen, TWhiteboardOpRecord::Pen, "sbPen"},
        {WhiteboardText::ToolLine, TWhiteboardOpRecord::Line, "sbLine"},
        {WhiteboardText::ToolRect, TWhiteboardOpRecord::Rectangle, "sbRect"},
        {WhiteboardText::ToolEllipse, TWhiteboardOpRecord::Ellipse, "sbEllipse"},
        {WhiteboardText::ToolRoundRect, TWhiteboardOpRecord::RoundRect, "sbRoundRect"},
        {WhiteboardText::ToolFill, TWhiteboardOpRecord::FloodFill, "sbFill"},
        {WhiteboardText::ToolEraser, TWhiteboardOpRecord::Eraser, "sbEraser"},
        {WhiteboardText::ToolText, TWhiteboardOpRecord::Text, "sbText"},
        {WhiteboardText::ToolArea, TWhiteboardOpRecord::Picture, "sbArea"},
        {WhiteboardText::ToolWindow, TWhiteboardOpRecord::Picture, "sbWindow"},
    };
    int index = 0;
    for (const Tool& tool : list) {
        auto* button = new QToolButton(panel);
        button->setObjectName(QString::fromLatin1(tool.name));
        button->setText(tool.caption);
        button->setToolTip(tool.caption);
        button->setCheckable(true);
        button->setFixedSize(64, 24);
        m_tools->addButton(button);
        // Two buttons to a row: index 3, the ellipse, lands in row 1, column 1.
        grid->addWidget(button, index / 2, index % 2);
        ++index;
        const quint16 type = tool.type;
        const QString caption = tool.caption;
        // Type and caption are captured by value because the list ends with this method. The
        // caption has to go along since the area and window tools share the type Picture and
        // differ in nothing else the handler receives.
        connect(button, &QToolButton::clicked, this, [this, type, caption] { ToolChosen(type, caption); });
    }
    // setChecked does not emit clicked, so ToolChosen does not run here. The caption is therefore
    // set by hand, and m_tool already starts as Pen.
    m_tools->buttons().first()->setChecked(true);
    m_toolCaption = WhiteboardText::ToolPen;
    column->addLayout(grid);

    auto* clear = new QToolButton(panel);
    clear->setObjectName(QStringLiteral("sbClear"));
    clear->setText(WhiteboardText::ToolClear);
    // 129 is two tool buttons of 64 plus the grid spacing of 1, which lines this button up with
    // both columns.
    clear->setFixedSize(129, 24);
    connect(clear, &QToolButton::clicked, this, [this] { ClearClick(); });
    column->addWidget(clear);

    m_fontButton = new QToolButton(panel);
    m_fontButton->setObjectName(QStringLiteral("sbFont"));
    m_fontButton->setText(WhiteboardText::ToolFont);
    m_fontButton->setFixedSize(129, 24);
    m_fontButton->hide();
    connect(m_fontButton, &QToolButton::clicked, this, [this] { FontClick(); });
    column->addWidget(m_fontButton);

    m_styleBox = new TWhiteboardStyleBox(*this, panel);
    column->addWidget(m_styleBox, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void TfrmMivoWB::SetCaption(const QString& caption)
{
    setWindowTitle(caption);
}

// Asks for the panel's own hidden state: isVisible would also be false whenever the window around
// it is hidden.
bool TfrmMivoWB::StatePanelVisible() const
{
    return m_statePanel && !m_statePanel->isHidden();
}

void TfrmMivoWB::ShowStatePanel(bool visible)
{
    m_statePanel->setVisible(visible);
}

void TfrmMivoWB::Toast(const QString& text)
{
    TMessagingWindows::Current().ShowToast(text, IMConst::ToastImage);
}

// The first reason wins: a later call, or one made while the window is closing, returns without a
// toast. The slot is freed right away, before the queued close, so a new board can take it
// meanwhile.
void TfrmMivoWB::CloseBoard(const QString& text)
{
    if (m_closing)
        return;
    m_closing = true;
    LeaveContext();
    // Asked something meanwhile (a colour, a font), the user reads why the
    // board went once the box is answered. Closing from inside a task or
    // reply handler: the window goes once that handler has returned.
    TModalGuard::End(this, [this, text] {
        Toast(text);
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    });
}

// Clears the slot only while it still names this board. It runs again in closeEvent, when a newer
// board may already be registered there.
void TfrmMivoWB::LeaveContext()
{
    if (m_context.Whiteboard() == this)
        m_context.Whiteboard().clear();
}

void TfrmMivoWB::closeEvent(QCloseEvent* event)
{
    // Set first, so that a task handler reaching CloseBoard during the shutdown below does
    // nothing.
    m_closing = true;
    LeaveContext();
    emit BoardClosing();
    // An invitation still unanswered is withdrawn: the contact may still be
    // asked, and no datagram of ours can reach a side not yet connected.
    const bool withdrawn = m_invite.Pending() && m_initiator;
    m_invite.Cancel();
    // A board that is inert, or whose task was dropped after a failure or the contact's leaving,
    // tells the contact nothing.
    if (m_task && !m_inert) {
        if (withdrawn && m_session.Active())
            m_context.SendClose(*m_task);
        m_task->Disconnect();
    }
    DropTask();
    TfrmDockable::closeEvent(event);
}

// The member is cleared first, so the handlers' comparison with m_task turns away a late call from
// this task. The callbacks hold a plain pointer to this window and must be detached before it
// goes, as the task lives on until the event loop deletes it. A repeated call finds null and
// returns.
void TfrmMivoWB::DropTask()
{
    TMivoBaseUDPTask* task = m_task.data();
    m_task.clear();
    if (!task)
        return;
    task->OnReceived = nullptr;
    task->OnStatus = nullptr;
    task->OnError = nullptr;
    task->OnConnectionLost = nullptr;
    // The task may be reporting right now: it goes once that is over.
    task->deleteLater();
}

// Only the stored size is limited to 1 to 65535, so 0 becomes 1 and 70000 becomes 65535; the font
// is kept as given.
void TfrmMivoWB::SetTextFont(const QFont& font, int points)
{
    m_textFont = font;
    m_textPoints = std::clamp(points, 1, 0xFFFF);
}
