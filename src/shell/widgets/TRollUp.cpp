/*
 * Draws and runs a panel that collapses to its caption bar. The caption height and border width
 * feed CaptionRect and ButtonRect, and both painting and hit testing take their geometry from
 * these, so what is drawn and what reacts to a click stay together. A click on the button goes
 * through SetRolledUp, which changes the height and the children's enabled state, and then the
 * callback is told the resulting state.
 */
#include "TRollUp.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyle>

#include <algorithm>

namespace {

// A one-pixel 3-D frame: raised draws light on top and left, sunken the
// reverse.
void frame3D(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    // The second colour is drawn last and so takes the bottom-left and top-right corners, where
    // the two pairs of lines meet.
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

// The roll button's glyph: a chevron pointing where the panel will go.
void drawChevron(QPainter& painter, const QRect& r, bool up, const QColor& color)
{
    // A 16 by 16 button gives w = 8 and h = 4: the chevron is 8 pixels wide and 4 high around the
    // centre. The floor of 2 keeps h at 1 or more on tiny buttons.
    const int w = std::max(2, std::min(r.width(), r.height()) / 2);
    const QPoint c = r.center();
    const int h = w / 2;
    QPolygon p;
    if (up)
        p << QPoint(c.x() - h, c.y() + h / 2) << QPoint(c.x(), c.y() - h / 2) << QPoint(c.x() + h, c.y() + h / 2);
    else
        p << QPoint(c.x() - h, c.y() - h / 2) << QPoint(c.x(), c.y() + h / 2) << QPoint(c.x() + h, c.y() - h / 2);
    painter.setPen(QPen(color, 2));
    painter.drawPolyline(p);
}

} // namespace

TRollUp::TRollUp(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TRollUp"));
    // The system's caption height and dialog-frame thickness.
    captionHeight_ = quint8(std::clamp(style()->pixelMetric(QStyle::PM_TitleBarHeight), 12, 255));
    borderWidth_ = 3;
    resize(128, 128);
}

void TRollUp::SetCaption(const QString& caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    update(CaptionRect());
}

void TRollUp::SetCaptionHeight(quint8 height)
{
    if (height == captionHeight_)
        return;
    captionHeight_ = height;
    update();
}

void TRollUp::SetBorderWidth(quint8 width)
{
    if (width == borderWidth_)
        return;
    borderWidth_ = width;
    update();
}

void TRollUp::SetRolledUp(bool rolledUp)
{
    // This return also protects savedHeight_: a second roll-up in a row would overwrite it with
    // the rolled-up height, and unrolling could no longer restore the panel.
    if (rolledUp == rolledUp_)
        return;
    rolledUp_ = rolledUp;
    // Direct children are enough, since Qt disables a widget's descendants along with it.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setEnabled(!rolledUp);
    if (rolledUp) {
        // The height has to be saved before the resize. With a caption of 20 and a border of 3 the
        // panel then shrinks to 26.
        savedHeight_ = height();
        resize(width(), captionHeight_ + 2 * borderWidth_);
    } else {
        resize(width(), savedHeight_);
    }
    update();
}

QRect TRollUp::CaptionRect() const
{
    // A QRect made of two points includes both, hence the -1. Width 128, border 3 and caption 20
    // give (3,3) to (124,22), a bar of 122 by 20.
    return QRect(QPoint(borderWidth_, borderWidth_),
                 QPoint(width() - borderWidth_ - 1, captionHeight_ + borderWidth_ - 1));
}

QRect TRollUp::ButtonRect() const
{
    // A square at the bar's right end, inset by 2 on each side, so its edge is the caption height
    // less 4. With the same numbers it runs from (107,5) to (122,20), 16 by 16.
    return QRect(QPoint(width() - borderWidth_ - captionHeight_ + 2, borderWidth_ + 2),
                 QPoint(width() - borderWidth_ - 2 - 1, borderWidth_ + captionHeight_ - 2 - 1));
}

void TRollUp::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Button));
    frame3D(painter, rect().adjusted(0, 0, -1, -1), pal.color(QPalette::Light), pal.color(QPalette::Dark));
    paintCaption(painter);
    paintButton(painter);
}

void TRollUp::paintCaption(QPainter& painter)
{
    const QPalette& pal = palette();
    const QRect bar = CaptionRect();
    painter.fillRect(bar, pal.color(QPalette::Inactive, QPalette::Window).darker(112));
    frame3D(painter, bar, pal.color(QPalette::Dark), pal.color(QPalette::Light));
    painter.setFont(font());
    painter.setPen(pal.color(QPalette::WindowText));
    // The right edge moves in by the caption height plus 2, which keeps the text off the button:
    // in a bar ending at 124 with caption 20, text ends at 102 and the button starts at 107.
    const QRect text = bar.adjusted(1, 1, -1 - (captionHeight_ + 1), -1);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption_);
}

void TRollUp::paintButton(QPainter& painter)
{
    const QPalette& pal = palette();
    const QRect button = ButtonRect();
    // A caption height of 4 or less leaves no room for a button.
    if (!button.isValid())
        return;
    painter.fillRect(button, pal.color(QPalette::Button));
    frame3D(painter, button, pal.color(QPalette::Light), pal.color(QPalette::Dark));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Unrolled shows "roll up", rolled up shows "unroll".
    drawChevron(painter, button, !rolledUp_, pal.color(QPalette::ButtonText));
    painter.restore();
}

void TRollUp::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // On a release, buttons() holds those still down, so letting go of the left button while
    // another is held does not count as a click.
    if (event->button() != Qt::LeftButton || !isVisible() || event->buttons() != Qt::NoButton
        || event->modifiers() != Qt::NoModifier)
        return;
    // Toggling comes before the callback, which therefore gets the new state. A click elsewhere on
    // the panel still raises it and reports the unchanged state.
    if (ButtonRect().contains(event->position().toPoint()))
        SetRolledUp(!rolledUp_);
    raise();
    if (OnButtonClick)
        OnButtonClick(rolledUp_);
}
