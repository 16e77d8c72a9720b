/*
 * Shows a screenshot in a full-screen window and turns a click or a drag into a rectangle of it,
 * stored as BMP bytes. Execute blocks in a local event loop while the mouse handlers work. A click
 * or a finished drag goes through Finish, which crops and encodes; losing activation or closing
 * the form goes straight to End. End quits the loop, after which the caller reads Result.
 */
#include "TCaptureForm.h"

#include "X11Desktop.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

QByteArray CaptureScreenToStream(TCaptureMode mode)
{
    if (!x11desktop::Available())
        return {};
    TCaptureForm form(mode);
    form.Execute();
    return form.Result();
}

TCaptureForm::TCaptureForm(TCaptureMode mode)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_mode(mode)
{
    setObjectName(QStringLiteral("CaptureForm"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    setMouseTracking(false);
}

TCaptureForm::~TCaptureForm() = default;

void TCaptureForm::Execute()
{
    m_screen = x11desktop::GrabScreen();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (m_screen.isNull() || !screen)
        return;
    m_origin = screen->geometry().topLeft();
    setGeometry(screen->geometry());
    setWindowModality(Qt::ApplicationModal);
    showFullScreen();
    raise();
    activateWindow();
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
    // The loop is a local of this method, so the pointer must not outlive it; End skips a null
    // one.
    m_loop = nullptr;
}

void TCaptureForm::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawImage(event->rect().topLeft(), m_screen, event->rect());
    if (!m_dragging)
        return;
    // The dashed rubber band of the rectangle being dragged, visible on
    // light and dark screens alike.
    const QRect band = QRect(m_start, m_current).normalized();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(band);
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawRect(band);
}

QPoint TCaptureForm::ScreenPoint(const QPointF& global) const
{
    // Form and screenshot share these coordinates: with the origin at (1920, 0), the global point
    // (2000, 50) becomes (80, 50).
    return global.toPoint() - m_origin;
}

void TCaptureForm::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = ScreenPoint(event->globalPosition());
    if (m_mode == TCaptureMode::Window) {
        // Out of the way first, so that the window under the point is the
        // user's, not this one.
        hide();
        // The lookup works in global coordinates, so the origin is added for the call and taken
        // off its answer.
        const QRect window = x11desktop::TopLevelWindowRect(point + m_origin).translated(-m_origin);
        Finish(window);
        return;
    }
    m_dragging = true;
    m_start = m_current = point;
    update();
}

void TCaptureForm::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    m_current = ScreenPoint(event->globalPosition());
    update();
}

void TCaptureForm::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    const QPoint end = ScreenPoint(event->globalPosition());
    // Width and height are plain differences, whereas a QRect built from two points counts both
    // ends: dragging from x 10 to 30 gives 20, not 21. A click without movement gives an empty
    // area, so nothing is captured.
    const int left = std::min(m_start.x(), end.x());
    const int top = std::min(m_start.y(), end.y());
    Finish(QRect(left, top, std::max(m_start.x(), end.x()) - left, std::max(m_start.y(), end.y()) - top));
}

void TCaptureForm::Finish(const QRect& area)
{
    // A window may reach past the screen: one at x -50 that is 200 wide keeps 150 pixels from x 0.
    const QRect clipped = area.intersected(m_screen.rect());
    if (!clipped.isEmpty()) {
        QBuffer buffer(&m_result);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "bmp");
        // A failed write can leave part of a picture behind, and callers take empty to mean no
        // capture.
        if (!writer.write(m_screen.copy(clipped).convertToFormat(QImage::Format_RGB888)))
            m_result.clear();
    }
    End();
}

void TCaptureForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // Switching to another window abandons the capture.
    if (isActiveWindow()) {
        // Activation changes before the form was first active must not end the capture, and
        // neither must the one caused by hiding it, hence the isVisible test.
        m_wasActive = true;
    } else if (m_wasActive && isVisible()) {
        m_dragging = false;
        End();
    }
}

void TCaptureForm::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    End();
}

void TCaptureForm::End()
{
    hide();
    if (m_loop)
        m_loop->quit();
}
