// The whiteboard's tools: mouse actions on the board become operation
// records, drawn here first and then sent.
#include "TfrmMivoWB.h"

#include "MediaConstants.h"
#include "TMivoBaseUDPTask.h"
#include "TModalGuard.h"
#include "TWhiteboardCanvas.h"
#include "TWhiteboardColorBox.h"
#include "TWhiteboardPainter.h"
#include "TWhiteboardStyleBox.h"
#include "WhiteboardCursors.h"
#include "WhiteboardTexts.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFontDialog>
#include <QImageReader>
#include <QBuffer>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>

namespace {

// The tools drawn by dragging from one corner to the other. They show a rubber band during the
// drag and send a single record on release, unlike the pen and eraser, which send segments along
// the way.
bool IsShape(quint16 tool)
{
    return tool == TWhiteboardOpRecord::Line || tool == TWhiteboardOpRecord::Rectangle || tool == TWhiteboardOpRecord::Ellipse ||
           tool == TWhiteboardOpRecord::RoundRect;
}

// Moves the pasted picture's panel with the mouse.
class TPanelDrag : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    // Consumes press, drag and release, so they don't go on from the label to the canvas beneath
    // it, where a press would land the picture before it could be moved.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* panel = qobject_cast<QWidget*>(watched);
        if (!panel)
            return false;
        if (event->type() == QEvent::MouseButtonPress) {
            m_grab = static_cast<QMouseEvent*>(event)->position().toPoint();
            m_dragging = true;
            return true;
        }
        if (event->type() == QEvent::MouseMove && m_dragging) {
            // Both points are in the panel's own coordinates, so their difference is the step to
            // take. A panel at (100, 50) grabbed at (10, 10) with the mouse now at (15, 12) moves
            // to (105, 52), which puts the grabbed pixel under the mouse again.
            panel->move(panel->mapToParent(static_cast<QMouseEvent*>(event)->position().toPoint() - m_grab));
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            m_dragging = false;
            return true;
        }
        return false;
    }

private:
    QPoint m_grab;
    bool m_dragging = false;
};

} // namespace

// An empty status or the connecting one counts as not free, as does a missing task. CanvasMove
// asks this before each pen or eraser segment.
bool TfrmMivoWB::TaskFree() const
{
    return !m_inBand && !m_inert && m_task && !m_task->Status().isEmpty() && m_task->Status() != MediaConst::StConnecting &&
           !m_task->Busy();
}

// Fills in the style shared by the operations and leaves the coordinates to the caller. The
// eraser's size travels in PenWidth, so the record needs no field of its own for it. BrushStyle 0
// keeps the brush on; CanvasRelease sets 1 for hollow shapes.
TWhiteboardOpRecord TfrmMivoWB::NewRecord(quint16 type) const
{
    TWhiteboardOpRecord record;
    record.OpType = type;
    record.PenColor = WhiteboardPaint::ToValue(m_penColor);
    record.PenWidth = quint16(type == TWhiteboardOpRecord::Eraser ? m_eraserSize : m_penWidth);
    record.PenStyle = 0;
    record.BrushColor = WhiteboardPaint::ToValue(m_fillColor);
    record.BrushStyle = 0;
    return record;
}

QColor TfrmMivoWB::CurrentColor() const
{
    return m_tool == TWhiteboardOpRecord::FloodFill ? m_fillColor : m_penColor;
}

// With the text tool the color goes to both the pen and the text, so the next line drawn has it
// too. With the fill tool only the fill color changes. An open text box is repainted at once, so
// it shows the color CommitTextBox will put in the record.
void TfrmMivoWB::SetCurrentColor(const QColor& color)
{
    if (m_tool == TWhiteboardOpRecord::FloodFill)
        m_fillColor = color;
    else
        m_penColor = color;
    if (m_tool == TWhiteboardOpRecord::Text)
        m_textColor = color;
    if (m_textBox) {
        QPalette palette = m_textBox->palette();
        palette.setColor(QPalette::Text, m_textColor);
        m_textBox->setPalette(palette);
    }
    m_colorBox->update();
}

// The eraser's cursor is made from m_eraserSize, so a changed size needs a new cursor.
void TfrmMivoWB::StyleChanged()
{
    UpdateCursor();
}

void TfrmMivoWB::SelectTool(const QString& caption)
{
    for (QAbstractButton* button : m_tools->buttons())
        if (button->text() == caption) {
            // A real click, not setChecked, so that whatever listens for the button's clicked
            // signal runs as it does for the user.
            button->click();
            return;
        }
    if (caption == WhiteboardText::ToolClear)
        ClearClick();
}

void TfrmMivoWB::ToolChosen(quint16 type, const QString& caption)
{
    // Lands an open text box or picture while m_tool still names the tool it belongs to.
    CommitPending();
    m_tool = type;
    m_toolCaption = caption;
    // The fill tool pours solid paint.
    m_fontButton->setVisible(type == TWhiteboardOpRecord::Text);
    m_styleBox->update();
    m_colorBox->update();
    UpdateCursor();
    if (caption == WhiteboardText::ToolArea)
        CaptureClick(TCaptureMode::Rectangle);
    else if (caption == WhiteboardText::ToolWindow)
        CaptureClick(TCaptureMode::Window);
}

// Checks the button whose caption was last chosen. setChecked emits toggled but not clicked, so it
// differs from SelectTool, which presses the button.
void TfrmMivoWB::ReselectTool()
{
    for (QAbstractButton* button : m_tools->buttons())
        if (button->text() == m_toolCaption)
            button->setChecked(true);
    UpdateCursor();
}

void TfrmMivoWB::UpdateCursor()
{
    switch (m_tool) {
    case TWhiteboardOpRecord::Pen: m_canvas->setCursor(WhiteboardCursor(QStringLiteral("CURSOR_PEN"))); break;
    case TWhiteboardOpRecord::Line:
    case TWhiteboardOpRecord::Rectangle:
    case TWhiteboardOpRecord::Ellipse:
    case TWhiteboardOpRecord::RoundRect: m_canvas->setCursor(WhiteboardCursor(QStringLiteral("CURSOR_CROSS"))); break;
    case TWhiteboardOpRecord::FloodFill: m_canvas->setCursor(WhiteboardCursor(QStringLiteral("CURSOR_FILL"))); break;
    case TWhiteboardOpRecord::Eraser: m_canvas->setCursor(EraserCursor(m_eraserSize)); break;
    case TWhiteboardOpRecord::Text: m_canvas->setCursor(Qt::IBeamCursor); break;
    default: m_canvas->setCursor(Qt::ArrowCursor); break;
    }
}

void TfrmMivoWB::FontClick()
{
    // The point size is kept apart in m_textPoints, so it is put into a copy of the font before
    // the dialog shows it.
    QFont shown = m_textFont;
    shown.setPointSize(m_textPoints);
    bool ok = false;
    const QFont chosen = TModalGuard::Ask(this, [&] { return QFontDialog::getFont(&ok, shown, this, WhiteboardText::ToolFont); });
    // The dialog runs its own event loop, and the window can start closing meanwhile. Its answer
    // is then dropped, just as on cancel.
    if (!ok || TModalGuard::Closing(this))
        return;
    // pointSize() is -1 for a font measured in pixels, hence the fallback to 12 points.
    SetTextFont(WhiteboardPaint::RecordFont(chosen.family(), chosen.pointSize(), WhiteboardPaint::StyleFlags(chosen)),
                chosen.pointSize() > 0 ? chosen.pointSize() : 12);
}

// ---- Mouse on the board ----

void TfrmMivoWB::CanvasPress(const QPoint& pos)
{
    // Comes first because landing a text box or picture clears m_drawing, which this press may set
    // again below. It also means a new text box can't open over one still pending.
    CommitPending();
    m_pressPos = pos;
    m_first = pos;
    m_second = pos;
    switch (m_tool) {
    case TWhiteboardOpRecord::Pen:
    case TWhiteboardOpRecord::Line:
    case TWhiteboardOpRecord::FloodFill:
    case TWhiteboardOpRecord::Eraser: {
        // Pen and line send their first point, the fill happens here.
        TWhiteboardOpRecord record = NewRecord(m_tool);
        // Both ends are the same point, so a click without a drag still leaves a dot with pen or
        // eraser.
        record.X1 = record.X2 = pos.x();
        record.Y1 = record.Y2 = pos.y();
        Perform(record, {});
        // The fill is complete with this one record. With m_drawing false, the move and release
        // that follow do nothing.
        m_drawing = m_tool != TWhiteboardOpRecord::FloodFill;
        break;
    }
    case TWhiteboardOpRecord::Rectangle:
    case TWhiteboardOpRecord::Ellipse:
    case TWhiteboardOpRecord::RoundRect:
    // Nothing is sent yet: these tools need the release to know their extent or place.
    case TWhiteboardOpRecord::Text: m_drawing = true; break;
    default: break;
    }
}

void TfrmMivoWB::CanvasMove(const QPoint& pos)
{
    if (!m_drawing)
        return;
    m_second = pos;
    if (m_tool == TWhiteboardOpRecord::Pen || m_tool == TWhiteboardOpRecord::Eraser) {
        // Segments go only while the task is free; until then the segment
        // keeps growing.
        if (!TaskFree())
            return;
        TWhiteboardOpRecord record = NewRecord(m_tool);
        record.X1 = m_first.x();
        record.Y1 = m_first.y();
        record.X2 = m_second.x();
        record.Y2 = m_second.y();
        Perform(record, {});
        // The next segment starts where this one ended, which keeps the stroke unbroken.
        m_first = m_second;
        return;
    }
    if (IsShape(m_tool)) {
        QPen pen(m_penColor);
        pen.setWidth(m_penWidth);
        // Mirrors the fill choice made in CanvasRelease, except that here each choice other than
        // hollow and white previews in the pen color. Nothing is recorded until the button comes
        // up.
        QBrush brush = m_fill == FillHollow ? QBrush(Qt::NoBrush) : QBrush(m_fill == FillWhite ? QColor(Qt::white) : m_penColor);
        m_canvas->SetRubberBand(m_tool, m_first, m_second, pen, m_tool == TWhiteboardOpRecord::Line ? QBrush() : brush);
    }
}

void TfrmMivoWB::CanvasRelease(const QPoint& pos)
{
    if (!m_drawing)
        return;
    m_drawing = false;
    if (IsShape(m_tool)) {
        m_canvas->ClearRubberBand();
        TWhiteboardOpRecord record = NewRecord(m_tool);
        // The corners are not sorted: a drag from (50, 40) to (20, 10) gives X1 50 and X2 20, so
        // whoever reads the record has to accept both directions.
        record.X1 = m_first.x();
        record.Y1 = m_first.y();
        record.X2 = pos.x();
        record.Y2 = pos.y();
        // Hollow turns the brush off and leaves its color alone; white and pen replace the color
        // and keep the brush on. Another value keeps the fill color set by NewRecord.
        switch (m_fill) {
        case FillHollow: record.BrushStyle = 1; break;
        case FillWhite: record.BrushColor = 0xFFFFFF; break;
        case FillPen: record.BrushColor = record.PenColor; break;
        default: break;
        }
        Perform(record, {});
    } else if (m_tool == TWhiteboardOpRecord::Text) {
        OpenTextBox(pos);
    }
}

// ---- Text box ----

void TfrmMivoWB::OpenTextBox(const QPoint& pos)
{
    m_textAt = m_pressPos;
    auto* box = new QPlainTextEdit(m_canvas);
    box->setObjectName(QStringLiteral("edtText"));
    box->setFrameShape(QFrame::NoFrame);
    // Without wrapping, each line typed is one text block, which GrowTextBox relies on to count
    // lines and measure the caret's line.
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->document()->setDocumentMargin(0);
    box->setFont(WhiteboardPaint::RecordFont(m_textFont.family(), m_textPoints, WhiteboardPaint::StyleFlags(m_textFont)));
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, m_textColor);
    palette.setColor(QPalette::Base, Qt::white);
    box->setPalette(palette);
    const int height = box->fontMetrics().height();
    box->setGeometry(pos.x(), pos.y(), height + 16, height + 10);
    // Connected after the first setGeometry, so the box keeps its small opening size until the
    // text or the caret changes. GrowTextBox only resizes, so it doesn't set these signals off
    // again.
    connect(box, &QPlainTextEdit::textChanged, this, [this] { GrowTextBox(); });
    connect(box, &QPlainTextEdit::cursorPositionChanged, this, [this] { GrowTextBox(); });
    m_textBox = box;
    m_drawing = true;
    box->show();
    box->setFocus();
}

// Fits the box to its text, with one spare line below. The width only grows, to the caret's line
// plus 16; the height follows the line count both ways. With a font height of 20, two lines give
// (20 + 4) * 3 = 72 pixels.
void TfrmMivoWB::GrowTextBox()
{
    if (!m_textBox)
        return;
    const QFontMetrics metrics = m_textBox->fontMetrics();
    const int lines = m_textBox->document()->blockCount();
    const int caretLine = metrics.horizontalAdvance(m_textBox->textCursor().block().text()) + 16;
    m_textBox->resize(std::max(m_textBox->width(), caretLine), (metrics.height() + 4) * (lines + 1));
}

void TfrmMivoWB::CommitTextBox()
{
    if (!m_textBox)
        return;
    QPlainTextEdit* box = m_textBox.data();
    // Cleared before anything else runs, so a nested CommitPending finds no box and the text can't
    // be sent twice. The local pointer keeps the box reachable for its size and text.
    m_textBox.clear();
    TWhiteboardOpRecord record = NewRecord(TWhiteboardOpRecord::Text);
    record.X1 = m_textAt.x();
    record.Y1 = m_textAt.y();
    record.X2 = record.X1 + box->viewport()->width() - 12;
    record.Y2 = record.Y1 + box->viewport()->height() - 4;
    // Text reuses the pen fields: PenWidth carries the point size and PenStyle the font's style
    // flags. The family name goes with the text in the payload.
    record.PenColor = WhiteboardPaint::ToValue(m_textColor);
    record.PenWidth = quint16(m_textPoints);
    record.PenStyle = WhiteboardPaint::StyleFlags(m_textFont);
    record.BrushColor = 0xFFFFFF;
    record.BrushStyle = 0;
    const QByteArray payload = WhiteboardPaint::TextPayload(m_textFont.family(), box->toPlainText());
    box->hide();
    // Deferred deletion, since the commit may run while the box is still handling an event.
    box->deleteLater();
    m_drawing = false;
    Perform(record, payload);
    ReselectTool();
}

// ---- Pasted picture ----

void TfrmMivoWB::CaptureClick(TCaptureMode mode)
{
    CommitPending();
    m_capturing = true;
    const bool wasVisible = isVisible();
    QWidget* top = window();
    // The whole top window is hidden so that the board doesn't cover what is being captured. It
    // comes back only if it was visible before.
    top->hide();
    const QByteArray picture = CaptureScreenToStream(mode);
    if (wasVisible)
        top->show();
    m_capturing = false;
    // An empty capture leaves nothing pending; the window is already back by then.
    if (picture.isEmpty())
        return;
    QBuffer buffer;
    buffer.setData(picture);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    // Caps the memory the decoder may take. A picture above the limit fails to read and comes back
    // null, so no panel appears.
    reader.setAllocationLimit(WhiteboardPaint::PictureAllocationLimitMB);
    const QImage image = reader.read();
    if (image.isNull())
        return;
    // The captured bytes are kept as they are for the payload; the decoded image serves only the
    // panel.
    m_picture = picture;
    auto* panel = new QLabel(m_canvas);
    panel->setObjectName(QStringLiteral("pnlPicture"));
    panel->setPixmap(QPixmap::fromImage(image));
    panel->resize(image.size());
    // Owned by the panel, so the filter goes away with it.
    panel->installEventFilter(new TPanelDrag(panel));
    // The top left of the board's visible area.
    panel->move(m_scroll->horizontalScrollBar()->value(), m_scroll->verticalScrollBar()->value());
    panel->setCursor(Qt::SizeAllCursor);
    panel->show();
    m_picturePanel = panel;
    m_drawing = true;
}

// The panel's position within the canvas after dragging becomes the picture's place. One at (30,
// 40) sized 200 by 100 gives corners (30, 40) and (230, 140).
void TfrmMivoWB::CommitPicture()
{
    if (!m_picturePanel)
        return;
    QLabel* panel = m_picturePanel.data();
    m_picturePanel.clear();
    const QPoint at = panel->pos();
    const QSize size = panel->size();
    panel->hide();
    panel->deleteLater();
    TWhiteboardOpRecord record = NewRecord(TWhiteboardOpRecord::Picture);
    record.X1 = at.x();
    record.Y1 = at.y();
    record.X2 = at.x() + size.width();
    record.Y2 = at.y() + size.height();
    m_drawing = false;
    // Hands the bytes over and empties m_picture in one step, so they aren't held after sending.
    Perform(record, std::exchange(m_picture, QByteArray()));
    ReselectTool();
}

// At most one of the two is normally open, and each call returns at once when its own widget is
// gone, so this can be called freely.
void TfrmMivoWB::CommitPending()
{
    CommitTextBox();
    CommitPicture();
}

void TfrmMivoWB::ClearClick()
{
    // An open text box is dropped unsent; a pasted picture lands first.
    if (m_textBox) {
        m_textBox->hide();
        m_textBox->deleteLater();
        m_textBox.clear();
    }
    // Landing the picture before the clear record keeps the order of operations: it is drawn, then
    // wiped with the rest, instead of appearing on the emptied board.
    CommitPicture();
    TWhiteboardOpRecord record = NewRecord(TWhiteboardOpRecord::Clear);
    Perform(record, {});
    ReselectTool();
}

#include "TfrmMivoWBTools.moc"
