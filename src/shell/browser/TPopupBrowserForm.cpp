/*
 * A top-level window around one browser frame, which it can place at a configured position or
 * slide in from the taskbar's edge. For the slide, PlaceOffScreen records the taskbar and its edge
 * and parks the window outside the screen; each tick of the timer then moves it until it has
 * cleared the taskbar. Closing tells the owner through OnClose first, then deactivates the frame.
 */
#include "TPopupBrowserForm.h"

#include "TBrowserPopupFrame.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TPopupBrowserForm::TPopupBrowserForm(QWidget* parent) : TZarnCustomForm(parent), timer1_(new QTimer(this))
{
    setObjectName(QStringLiteral("TPopupBrowserForm"));
    setWindowTitle(QStringLiteral("弹出浏览器窗口"));
    // A window of its own, not a dialog of the main window.
    setWindowFlags(Qt::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    // With 2 pixels a tick, the slide covers about 200 pixels a second.
    timer1_->setInterval(10);
    connect(timer1_, &QTimer::timeout, this, &TPopupBrowserForm::Timer1Timer);
}

TPopupBrowserForm::~TPopupBrowserForm()
{
    if (frame_)
        frame_->SetActive(false);
}

TBrowserPopupFrame* TPopupBrowserForm::Frame() const
{
    return frame_;
}

void TPopupBrowserForm::SetFrame(TBrowserPopupFrame* frame)
{
    frame_ = frame;
    layout()->addWidget(frame);
    frame->SetOwnerForm(this);
    // A close request from the frame takes the same path as the user closing the window, through
    // closeEvent.
    connect(frame, &TZarnCustomFrame::closeRequested, this, [this] { close(); });
}

// Call it once the window has its final size, as the current size is frozen here. Qt hides a
// visible window when its flags change, so it has to be shown again afterwards. The stays-on-top
// flag is carried over.
void TPopupBrowserForm::SetFixedBorder()
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | (windowFlags() & Qt::WindowStaysOnTopHint));
    setFixedSize(size());
}

// Zero keeps the designed coordinate. With a left of -10, a window 630 wide on a 1920 screen goes
// to 1280, so its right edge ends 10 pixels before the screen's.
QPoint TPopupBrowserForm::DesignedPosition(const BrowserOptions& options, QSize window, QSize screen)
{
    QPoint at(286, 262);
    if (options.popupLeft > 0)
        at.setX(options.popupLeft);
    else if (options.popupLeft < 0)
        at.setX(screen.width() - window.width() + options.popupLeft);
    if (options.popupTop > 0)
        at.setY(options.popupTop);
    else if (options.popupTop < 0)
        at.setY(screen.height() - window.height() + options.popupTop);
    return at;
}

// The taskbar is the strip the available area leaves free, tested left, right, top, then bottom.
// Right and bottom are exclusive edges. A 1920x1080 screen with 1040 available rows gives 0, 1040,
// 1920, 1080; without a taskbar the result is an empty strip at the bottom.
TPopupBrowserForm::Edges TPopupBrowserForm::TaskbarOf(const QRect& screen, const QRect& available)
{
    const int right = screen.x() + screen.width();
    const int bottom = screen.y() + screen.height();
    if (available.left() > screen.left())
        return {screen.left(), screen.top(), available.left(), bottom};
    if (available.x() + available.width() < right)
        return {available.x() + available.width(), screen.top(), right, bottom};
    if (available.top() > screen.top())
        return {screen.left(), screen.top(), right, available.top()};
    return {screen.left(), available.y() + available.height(), right, bottom};
}

TPopupBrowserForm::TaskbarEdge TPopupBrowserForm::EdgeOf(const Edges& taskbar, QSize screen)
{
    const int halfWidth = screen.width() / 2;
    const int halfHeight = screen.height() / 2;
    // A top taskbar also starts at the left, so only its right edge beyond the middle tells it
    // from a left one.
    if (taskbar.left < halfWidth && taskbar.right < halfWidth && taskbar.top < halfHeight)
        return Left;
    if (taskbar.left > halfWidth && taskbar.top < halfHeight)
        return Right;
    return taskbar.top < halfHeight ? Top : Bottom;
}

QPoint TPopupBrowserForm::OffScreenPosition(TaskbarEdge edge, QSize window, QSize screen)
{
    switch (edge) {
    case Left:
        return {-window.width() - 2, screen.height() - window.height() - 2};
    case Right:
        return {screen.width() + window.width() + 2, screen.height() - window.height() - 2};
    case Top:
        return {screen.width() - window.width() - 2, -window.height() - 2};
    case Bottom:
        break;
    }
    return {screen.width() - window.width() - 2, screen.height()};
}

// Uses the window's current size, so resize before calling; without a screen, 1024x768 is assumed.
void TPopupBrowserForm::PlaceOffScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect geometry = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QRect available = screen ? screen->availableGeometry() : geometry;
    taskbar_ = TaskbarOf(geometry, available);
    edge_ = EdgeOf(taskbar_, geometry.size());
    move(OffScreenPosition(edge_, size(), geometry.size()));
}

// Waits for the page, then slides 2 pixels a tick away from the taskbar
// until the window has passed it.
void TPopupBrowserForm::Timer1Timer()
{
    if (!frame_ || !frame_->DocumentComplete())
        return;
    QPoint at = pos();
    bool passed = false;
    switch (edge_) {
    case Left:
        at.rx() += 2;
        passed = taskbar_.right < at.x();
        break;
    case Right:
        at.rx() -= 2;
        passed = at.x() + width() < taskbar_.left;
        break;
    case Top:
        at.ry() += 2;
        passed = taskbar_.bottom < at.y();
        break;
    case Bottom:
        at.ry() -= 2;
        // With a height of 530 and a taskbar top at 1040, the slide stops at y 510, the window's
        // bottom edge meeting the taskbar.
        passed = at.y() + height() - 2 < taskbar_.top;
        break;
    }
    move(at);
    if (passed)
        timer1_->stop();
}

void TPopupBrowserForm::closeEvent(QCloseEvent* event)
{
    if (OnClose) {
        // The copy keeps the running function alive even if the callback replaces or clears
        // OnClose.
        const std::function<void()> onClose = OnClose;
        onClose();
    }
    if (frame_)
        frame_->SetActive(false);
    // Deletion waits for the event loop, so the rest of this handler still has its object.
    if (FreeOnClose)
        deleteLater();
    TZarnCustomForm::closeEvent(event);
}

// The window is placed before it is shown: the base's centring is undone.
void TPopupBrowserForm::showEvent(QShowEvent* event)
{
    const QPoint placed = pos();
    TZarnCustomForm::showEvent(event);
    if (!isMaximized())
        move(placed);
}
