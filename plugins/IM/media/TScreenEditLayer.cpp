/*
 * Lets the user draw on an image with the mouse: a left press starts a drag, moves show an
 * inverted preview, and the release draws the shape into m_picture or, for the Text tool, opens a
 * text box over the dragged area. Typed text enters the picture only through CommitText, which the
 * next left press calls while the box is visible. Begin has to run first, since it sets the
 * picture and the first entry of m_undo. Mouse positions serve directly as picture pixels, because
 * the picture is painted at 0,0 without scaling.
 */
#include "TScreenEditLayer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <cmath>

namespace {
constexpr int kTextLineHeight = 25;   // a text box dragged at most 24 pixels high
constexpr int kTextMinWidth = 30;
constexpr int kHeadLength = 12;
constexpr int kDefaultPoints = 12;

// Rounding to the nearest, halves to even, as the head formula expects.
int Round(double value)
{
    return int(std::nearbyint(value));
}
} // namespace

TScreenEditLayer::TScreenEditLayer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("EditLayer"));
    // Qt does not clear the background of this widget, so the picture has to fill it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    m_font.setPointSize(kDefaultPoints);
    m_textBox = new QPlainTextEdit(this);
    m_textBox->setObjectName(QStringLiteral("TextBox"));
    m_textBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_textBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textBox->setFrameShape(QFrame::Box);
    m_textBox->hide();
    // Has to follow the creation of m_textBox, whose palette it changes.
    SetPenColor(Qt::red);
    connect(m_textBox, &QPlainTextEdit::textChanged, this, [this] { GrowTextBox(); });
    // The cursor signal counts too, because GrowTextBox measures the line the cursor is on.
    connect(m_textBox, &QPlainTextEdit::cursorPositionChanged, this, [this] { GrowTextBox(); });
    hide();
}

void TScreenEditLayer::Begin(const QImage& region)
{
    m_picture = region;
    m_undo.clear();
    m_textBox->hide();
    m_dragging = false;
    PushUndo();
    update();
}

void TScreenEditLayer::End()
{
    m_picture = QImage();
    m_undo.clear();
    m_textBox->hide();
    m_dragging = false;
    hide();
}

void TScreenEditLayer::SetPenColor(const QColor& colour)
{
    m_pen = colour;
    QPalette palette = m_textBox->palette();
    palette.setColor(QPalette::Text, colour);
    m_textBox->setPalette(palette);
}

void TScreenEditLayer::SetFontSize(int points)
{
    // QFont takes only sizes above 0, so anything else becomes 12.
    m_font.setPointSize(points > 0 ? points : kDefaultPoints);
    QFont boxFont = m_textBox->font();
    boxFont.setPointSize(m_font.pointSize());
    // The box has to carry the size as well: CommitText copies it from there back into m_font.
    m_textBox->setFont(boxFont);
    GrowTextBox();
}

void TScreenEditLayer::PushUndo()
{
    // With six entries the oldest goes first. As Undo leaves one entry in place, at most five
    // steps can be taken back in a row.
    if (m_undo.size() >= UndoDepth)
        m_undo.removeFirst();
    // The copy shares its pixels with m_picture until a painter changes the latter, so an entry
    // costs little before that.
    m_undo.append(m_picture);
}

bool TScreenEditLayer::Undo()
{
    if (m_undo.size() <= 1)
        return false;
    m_picture = m_undo.takeLast();
    update();
    return true;
}

// Each stroke goes 12 pixels back along the line and 6 to one side, before rounding. For start
// (0,0) and tip (100,0), dx is -100, dy 0 and length 100, which gives (88,6) and (88,-6).
std::optional<std::pair<QPoint, QPoint>> TScreenEditLayer::ArrowHead(const QPoint& start, const QPoint& tip)
{
    const double dx = start.x() - tip.x();
    const double dy = start.y() - tip.y();
    const double length = std::sqrt(dx * dx + dy * dy);
    // Both formulas divide by the length.
    if (length == 0)
        return std::nullopt;
    const QPoint one(tip.x() + Round(kHeadLength * (dx + dy / 2) / length),
                     tip.y() + Round(kHeadLength * (dy - dx / 2) / length));
    const QPoint two(tip.x() + Round(kHeadLength * (dx - dy / 2) / length),
                     tip.y() + Round(kHeadLength * (dy + dx / 2) / length));
    return std::make_pair(one, two);
}

QRect TScreenEditLayer::Span(const QPoint& a, const QPoint& b)
{
    const int left = std::min(a.x(), b.x());
    const int top = std::min(a.y(), b.y());
    return QRect(left, top, std::max(a.x(), b.x()) - left, std::max(a.y(), b.y()) - top);
}

// Serves both the preview and the final drawing, so the two cover the same pixels; pen, brush and
// composition mode come from the caller. The head of an arrow is not part of it.
void TScreenEditLayer::DrawShape(QPainter& painter, const QPoint& from, const QPoint& to) const
{
    const QRect box = Span(from, to);
    // A stroked rectangle covers one pixel more than its size: the outline
    // stays inside the span.
    const QRect outline(box.x(), box.y(), std::max(box.width() - 1, 0), std::max(box.height() - 1, 0));
    switch (m_tool) {
    case Arrow:
        painter.drawLine(from, to);
        break;
    case Rectangle:
    case Text:
        painter.drawRect(outline);
        break;
    case Ellipse:
        painter.drawEllipse(outline);
        break;
    }
}

void TScreenEditLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_picture);
    if (!m_dragging)
        return;
    // The rubber band inverts what lies under it.
    painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    // The mode inverts the source and XORs it with the picture, so only black flips every bit; a
    // white pen would leave no trace.
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    DrawShape(painter, m_start, m_current);
}

void TScreenEditLayer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    PushUndo();
    if (m_textBox->isVisible())
        CommitText();
    m_dragging = true;
    m_start = m_current = event->position().toPoint();
}

void TScreenEditLayer::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    m_current = event->position().toPoint();
    update();
}

void TScreenEditLayer::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go of another button does not end the drag.
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    m_current = event->position().toPoint();
    // Nothing is drawn yet for text: the dragged area only places the box, and the update removes
    // the preview.
    if (m_tool == Text) {
        ShowTextBox(Span(m_start, m_current));
        update();
        return;
    }
    // Painting detaches m_picture from the copy kept at the press, which therefore stays as it
    // was.
    QPainter painter(&m_picture);
    painter.setPen(QPen(m_pen, 1));
    painter.setBrush(Qt::NoBrush);
    DrawShape(painter, m_start, m_current);
    if (m_tool == Arrow)
        if (const auto head = ArrowHead(m_start, m_current)) {
            painter.drawLine(m_current, head->first);
            painter.drawLine(m_current, head->second);
        }
    painter.end();
    update();
}

void TScreenEditLayer::ShowTextBox(const QRect& dragged)
{
    // A drag of 10 by 5 pixels gives a box of 30 by 25, so even a plain click leaves room to type.
    const int height = dragged.height() <= kTextLineHeight - 1 ? kTextLineHeight : dragged.height();
    // The box is still hidden here, so the signals from clearing it make GrowTextBox return at
    // once.
    m_textBox->clear();
    m_textBox->setGeometry(dragged.x(), dragged.y(), std::max(dragged.width(), kTextMinWidth), height);
    m_textBox->show();
    m_textBox->setFocus();
}

// Without wrapping and scroll bars, longer text would leave the view, so the box grows with it. It
// never shrinks, because the current size is the lower bound.
void TScreenEditLayer::GrowTextBox()
{
    if (!m_textBox->isVisible())
        return;
    const QFontMetrics metrics(m_textBox->font());
    const int lines = std::max(m_textBox->blockCount(), 1);
    // With a font height of 17, three lines need 3 * 19 + 8 = 65 pixels, so a box 25 high becomes
    // 65 high.
    const int height = std::max(m_textBox->height(), lines * (metrics.height() + 2) + 8);
    const QString line = m_textBox->textCursor().block().text();
    const int width = std::max(m_textBox->width(), metrics.horizontalAdvance(line) + 16);
    if (height != m_textBox->height() || width != m_textBox->width())
        m_textBox->resize(width, height);
}

void TScreenEditLayer::CommitText()
{
    m_textBox->hide();
    const QFont boxFont = m_textBox->font();
    // Only size and style come from the box; the family stays that of m_font.
    m_font.setPointSize(boxFont.pointSize());
    m_font.setBold(boxFont.bold());
    m_font.setItalic(boxFont.italic());
    m_font.setUnderline(boxFont.underline());
    const QString text = m_textBox->toPlainText();
    if (text.isEmpty())
        return;
    QPainter painter(&m_picture);
    painter.setFont(m_font);
    painter.setPen(m_pen);
    // The box is a child of this widget, so its geometry is already in picture coordinates. Text
    // that does not fit the box is drawn in full.
    painter.drawText(m_textBox->geometry(), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    painter.end();
    update();
}
