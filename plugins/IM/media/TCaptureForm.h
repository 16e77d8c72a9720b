#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QWidget>

class QEventLoop;

// How the user picks what to capture: a top-level window by a click, or a
// rectangle dragged with the mouse.
enum class TCaptureMode { Window = 0, Rectangle = 1 };

// Lets the user capture a window or a dragged rectangle of the screen and
// returns the picture as the bytes of a BMP file; empty when nothing was
// captured (the user switched away, or no X11 display is available).
QByteArray CaptureScreenToStream(TCaptureMode mode);

// The borderless, top-most window over the whole screen that shows the
// screen as it was when capture began (X11 cannot see through a window, so
// the screen is grabbed first and shown frozen). It lives for one capture.
class TCaptureForm : public QWidget
{
    Q_OBJECT
public:
    explicit TCaptureForm(TCaptureMode mode);
    ~TCaptureForm() override;

    // Grabs the screen, shows the form and returns when it has closed.
    void Execute();
    // The BMP bytes of the capture; empty when nothing was captured.
    const QByteArray& Result() const { return m_result; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPoint ScreenPoint(const QPointF& global) const;
    // Writes the part of the frozen screen as BMP and closes the form.
    void Finish(const QRect& area);
    // Hides the form and ends Execute.
    void End();

    TCaptureMode m_mode;
    QImage m_screen;
    QPoint m_origin;
    bool m_dragging = false;
    bool m_wasActive = false;
    QPoint m_start;
    QPoint m_current;
    QByteArray m_result;
    QEventLoop* m_loop = nullptr;
};
