/*
 * Slides a single announcement window out beside the desktop panel and closes it after a rest.
 * ShowMessage fills the labels, lets PositionAtTaskbar put the window outside the screen and
 * starts timer1_; each tick moves it until it has cleared the panel, and then timer2_ takes over
 * and closes it once the mouse is elsewhere. A click runs Activate, which follows the link or
 * brings the owner forward. g_current is a QPointer that turns null when the closed window is
 * deleted, so the next Obtain makes a new one.
 */
#include "TMessageForm.h"

#include "TZarnGlobals.h"
#include "ZarnClassRegistry.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 120;

QPointer<TMessageForm> g_current;
std::function<TMessageForm::ScreenInfo()> g_screen;
std::function<QPoint()> g_cursor;
std::function<void(const QString&)> g_moduleOpener;

// An installed provider takes precedence over the real screen. Without any screen, equal geometry
// and available area are assumed, which TaskbarRect treats as an empty panel at the bottom.
TMessageForm::ScreenInfo currentScreen()
{
    if (g_screen)
        return g_screen();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? TMessageForm::ScreenInfo{screen->geometry(), screen->availableGeometry()}
                  : TMessageForm::ScreenInfo{QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768)};
}

QPoint cursorPos()
{
    return g_cursor ? g_cursor() : QCursor::pos();
}

} // namespace

TMessageForm* TMessageForm::Current()
{
    return g_current.data();
}

TMessageForm* TMessageForm::Obtain()
{
    if (!g_current)
        g_current = new TMessageForm;
    return g_current.data();
}

void TMessageForm::SetScreenProvider(std::function<ScreenInfo()> provider)
{
    g_screen = std::move(provider);
}

void TMessageForm::SetCursorProvider(std::function<QPoint()> provider)
{
    g_cursor = std::move(provider);
}

void TMessageForm::SetModuleOpener(std::function<void(const QString&)> opener)
{
    g_moduleOpener = std::move(opener);
}

TMessageForm::TMessageForm(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      imgLogo_(new QLabel(this)), lblCaption_(new QLabel(QStringLiteral("Zarn系统信息"), this)),
      imgClose_(new QToolButton(this)), imgIcon_(new QLabel(this)), lblMessage_(new QLabel(this)),
      timer1_(new QTimer(this)), timer2_(new QTimer(this))
{
    setObjectName(QStringLiteral("TMessageForm"));
    // An announcement must not take the keyboard focus from the window the user is typing in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing also deletes the window, which is what resets g_current.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kWidth, kHeight);
    imgLogo_->setObjectName(QStringLiteral("imgLogo"));
    imgLogo_->setGeometry(4, 4, 16, 16);
    imgLogo_->setPixmap(QApplication::windowIcon().pixmap(16, 16));
    lblCaption_->setObjectName(QStringLiteral("lblCaption"));
    lblCaption_->setGeometry(24, 4, 140, 16);
    imgClose_->setObjectName(QStringLiteral("imgCloseNormal"));
    imgClose_->setAutoRaise(true);
    imgClose_->setText(QStringLiteral("×"));
    imgClose_->setToolTip(QStringLiteral("关闭窗口"));
    imgClose_->setGeometry(kWidth - 20, 2, 18, 18);
    imgIcon_->setObjectName(QStringLiteral("imgIcon"));
    imgIcon_->setGeometry(8, 30, 21, 34);
    lblMessage_->setObjectName(QStringLiteral("lblMessage"));
    lblMessage_->setAlignment(Qt::AlignCenter);
    lblMessage_->setWordWrap(true);
    lblMessage_->setCursor(Qt::PointingHandCursor);
    lblMessage_->setGeometry(30, 25, 167, 87);
    // Clicks on the label and the icon reach the window.
    lblMessage_->setAttribute(Qt::WA_TransparentForMouseEvents);
    imgIcon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    imgClose_->installEventFilter(this);
    connect(imgClose_, &QToolButton::clicked, this, &QWidget::close);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(kSlideMs);
    timer2_->setObjectName(QStringLiteral("Timer2"));
    // This timer repeats: if the mouse rests on the pop-up when it fires, the check comes again
    // kStayMs later.
    timer2_->setInterval(kStayMs);
    connect(timer1_, &QTimer::timeout, this, &TMessageForm::Timer1Timer);
    connect(timer2_, &QTimer::timeout, this, &TMessageForm::Timer2Timer);
}

bool TMessageForm::eventFilter(QObject* watched, QEvent* event)
{
    // The close image shows its hover state while the mouse is over it.
    if (watched == imgClose_ && event->type() == QEvent::Enter)
        imgClose_->setObjectName(QStringLiteral("imgCloseHover"));
    else if (watched == imgClose_ && event->type() == QEvent::Leave)
        imgClose_->setObjectName(QStringLiteral("imgCloseNormal"));
    return QWidget::eventFilter(watched, event);
}

// The sides are tested in the order left, right, top, and the first difference wins; bottom is
// what remains. QRect's right() and bottom() are the last pixel inside, hence the + 1. For a 1920
// × 1080 screen with 1040 available rows, a.bottom() is 1039, so the panel starts at y 1040 and is
// 1079 - 1039 = 40 high. With no difference at all its height is 0.
QRect TMessageForm::TaskbarRect(const ScreenInfo& s)
{
    const QRect g = s.geometry;
    const QRect a = s.available;
    if (a.left() > g.left())
        return QRect(g.left(), g.top(), a.left() - g.left(), g.height());
    if (a.right() < g.right())
        return QRect(a.right() + 1, g.top(), g.right() - a.right(), g.height());
    if (a.top() > g.top())
        return QRect(g.left(), g.top(), g.width(), a.top() - g.top());
    return QRect(g.left(), a.bottom() + 1, g.width(), g.bottom() - a.bottom());
}

// Judges the side by where the panel lies relative to the middle of the screen. On 1920 × 1080 the
// middle is 960, 540. Left and top panels both start at 0, 0, so the right edge decides: 60 for a
// narrow left panel is below 960, 1920 for a top panel is not. A right panel starting at x 1860
// gives FromRight, and a bottom one starting at y 1040 fails each test on top.
TMessageForm::Direction TMessageForm::TaskbarSide(const QRect& t, const ScreenInfo& s)
{
    const int w = s.geometry.width() / 2;
    const int h = s.geometry.height() / 2;
    const int right = t.x() + t.width();
    if (t.left() < w && t.top() < h && right < w)
        return FromLeft;
    if (t.left() > w && t.top() < h)
        return FromRight;
    if (t.top() < h)
        return FromTop;
    return FromBottom;
}

// Sets the starting point of the slide, just outside the screen on the panel's side. On 1920 ×
// 1080 with the panel at the bottom, a 200 × 120 window starts at x 1920 - 200 - 2 = 1718 and y
// 1080. The rectangle and direction are stored because Timer1Timer moves and stops the window by
// them.
void TMessageForm::PositionAtTaskbar()
{
    const ScreenInfo screen = currentScreen();
    taskbar_ = TaskbarRect(screen);
    direction_ = TaskbarSide(taskbar_, screen);
    const int sw = screen.geometry.width();
    const int sh = screen.geometry.height();
    const int w = width();
    const int h = height();
    switch (direction_) {
    case FromLeft:
        move(-w - 2, sh - h - 2);
        break;
    case FromRight:
        move(sw + w + 2, sh - h - 2);
        break;
    case FromTop:
        move(sw - w - 2, -h - 2);
        break;
    case FromBottom:
        move(sw - w - 2, sh);
        break;
    }
}

// Moves the window one step and then tests the new position against the panel's inner edge. With a
// bottom panel at y 1040 and a window 120 high, the slide starts at y 1080 and ends when y + 118
// is below 1040, at y 920: 80 steps of 2 pixels, about 800 ms at kSlideMs. The window's lower edge
// then touches the panel.
void TMessageForm::Timer1Timer()
{
    const QRect r = geometry();
    bool arrived = false;
    switch (direction_) {
    case FromLeft:
        move(r.x() + kSlideStep, r.y());
        arrived = x() > taskbar_.x() + taskbar_.width();
        break;
    case FromRight:
        move(r.x() - kSlideStep, r.y());
        arrived = x() + width() < taskbar_.x();
        break;
    case FromTop:
        move(r.x(), r.y() + kSlideStep);
        arrived = y() > taskbar_.y() + taskbar_.height();
        break;
    case FromBottom:
        move(r.x(), r.y() - kSlideStep);
        arrived = y() + height() - 2 < taskbar_.y();
        break;
    }
    // The rest begins only on arrival, so the time spent sliding does not shorten it.
    if (arrived) {
        timer1_->stop();
        timer2_->start();
    }
}

void TMessageForm::Timer2Timer()
{
    // It stays while the mouse rests on it.
    if (!geometry().contains(cursorPos()))
        close();
}

void TMessageForm::ShowMessage(QWidget* owner, const QString& text, const QString& linkTarget,
                               const QString& linkKind, int iconIndex)
{
    // A pop-up already resting gets its full stay again; otherwise the countdown of the previous
    // message could close it too early.
    if (timer2_->isActive())
        timer2_->start();
    linkKind_ = linkKind;
    linkTarget_ = linkTarget;
    owner_ = owner;
    // Only the sign of the index matters here: each value from 0 up shows the same information
    // picture.
    const bool icon = iconIndex >= 0;
    imgIcon_->setVisible(icon);
    if (icon)
        imgIcon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(21, 21));
    // With an icon the text starts at 8 + 21 + 2 = 31 and is 200 - 31 - 5 = 164 wide; without one
    // it starts at 5 and is 190 wide.
    const int left = icon ? imgIcon_->x() + imgIcon_->width() + 2 : 5;
    const int labelWidth = width() - left - 5;
    lblMessage_->setText(text);
    const int labelHeight = qMax(87, lblMessage_->heightForWidth(labelWidth));
    lblMessage_->setGeometry(left, 25, labelWidth, labelHeight);
    if (labelHeight > height() + 15)
        setFixedHeight(labelHeight + 15);
    // This comes after the height is settled, because the starting point and the end of the slide
    // are computed from the window's size.
    PositionAtTaskbar();
    show();
    timer1_->start();
}

void TMessageForm::Activate()
{
    // The link and owner are copied before close(), which sets the window's deletion going; the
    // code below must not depend on its members.
    const QString kind = linkKind_;
    const QString target = linkTarget_;
    const QPointer<QWidget> owner = owner_;
    close();
    // A target ends the method whatever its kind. A "MODULE" link without a logged-in user or an
    // opener, or a link of an unknown kind, just closes the pop-up and does not bring the owner
    // forward.
    if (!target.isEmpty()) {
        if (kind == QLatin1String("MODULE")) {
            if (TZarnGlobals::Instance().LoggedIn && g_moduleOpener)
                g_moduleOpener(target);
        } else if (kind == QLatin1String("URL")) {
            QDesktopServices::openUrl(QUrl(target));
        }
        return;
    }
    // The owner may have been destroyed while the pop-up was showing; the QPointer is null in that
    // case.
    if (!owner)
        return;
    if (owner == ApplicationMainWindow() && !owner->isVisible())
        owner->show();
    else if (owner->isMinimized())
        owner->showNormal();
    owner->show();
    owner->raise();
    owner->activateWindow();
}

// Any mouse button counts. Left clicks on the close button do not arrive here, since the button
// handles them itself. Activate comes last because it closes the window.
void TMessageForm::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    Activate();
}

void TMessageForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, QColor(0xE8, 0xF0, 0xFB));
    background.setColorAt(1, QColor(0xB9, 0xD1, 0xF3));
    painter.fillRect(rect(), background);
    painter.setPen(QPen(QColor(0x3A, 0x6F, 0xC4), 3));
    // The pen is 3 pixels wide and centred on the line, so the rectangle is inset to keep the
    // whole frame visible: in a 200 pixel wide window the side lines run at x 1 and 198 and cover
    // 0 to 2 and 197 to 199.
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

void ShowPopupMessageWithLink(QWidget* owner, const QString& text, const QString& linkTarget,
                              const QString& linkKind, int iconIndex)
{
    TMessageForm::Obtain()->ShowMessage(owner, text, linkTarget, linkKind, iconIndex);
}

void ShowPopupMessageEx(QWidget* owner, const QString& text, int iconIndex)
{
    // An empty target makes a click on the pop-up bring the owner to the front.
    ShowPopupMessageWithLink(owner, text, QString(), QString(), iconIndex);
}

void ShowPopupMessage(QWidget* owner, const QString& text, int iconIndex)
{
    ShowPopupMessageEx(owner, text, iconIndex);
}
