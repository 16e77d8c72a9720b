/*
 * Shows short notices in one small window that slides in from the taskbar's edge, stays for a
 * while and closes itself. ShowToastFor creates the window or reuses the one in g_toast, and Fill
 * sets the text, sizes the window, places it and starts m_timer1. That timer drives Slide until
 * the toast is in place, then m_timer2 takes over and LifeTimeOver closes it. A click goes to
 * Open, which brings up the window the notice belongs to. Place and SlideStep work on their
 * arguments alone.
 */
#include "TfrmRiser.h"

#include "ImgLst24b.h"
#include "NativeHandle.h"
#include "TJabberSession.h"
#include "TPrefController.h"
#include "TfrmDockable.h"
#include "TfrmMivo.h"

#include <QApplication>
#include <algorithm>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

namespace {

// A toast holds a few lines: a longer text is cut, marked with an ellipsis,
// so the window stays on the screen whatever a caller hands it.
constexpr int kToastMaxLines = 12;
// Counted in QString's UTF-16 units. A longer text is cut without being measured whole.
constexpr qsizetype kToastMaxChars = 1000;
// The toast's size for a short text; a longer one makes it taller.
constexpr int kToastWidth = 200;
// Also the base from which Fill measures each new notice.
constexpr int kToastHeight = 120;

// Returns the text unchanged if it fits, or else its longest beginning that fits together with the
// ellipsis, found by bisection. The probe label copies the font, word wrap and text format of the
// real one, so that it breaks lines the same way.
QString FitToastText(const QLabel& label, const QString& text, int width)
{
    const int maxHeight = label.fontMetrics().lineSpacing() * kToastMaxLines;
    QLabel probe;
    probe.setFont(label.font());
    probe.setWordWrap(true);
    probe.setTextFormat(label.textFormat());
    const auto fits = [&](const QString& candidate) {
        probe.setText(candidate);
        return probe.heightForWidth(width) <= maxHeight;
    };
    if (text.size() <= kToastMaxChars && fits(text))
        return text;
    const QChar ellipsis(0x2026);
    qsizetype low = 0;
    qsizetype high = std::min(text.size(), kToastMaxChars);
    while (low < high) {
        // Rounded up so that the range shrinks each time: with low 4 and high 5 the middle is 5,
        // and the search ends at 5 or 4. Rounded down it would be 4, and low = middle would loop
        // forever.
        const qsizetype middle = (low + high + 1) / 2;
        if (fits(text.left(middle) + ellipsis))
            low = middle;
        else
            high = middle - 1;
    }
    // Never split a surrogate pair.
    if (low > 0 && text.at(low - 1).isHighSurrogate())
        --low;
    return text.left(low) + ellipsis;
}

// Goes back to null by itself when the toast is deleted after closing, which tells ShowToastFor to
// make a new one.
QPointer<TfrmRiser> g_toast;
QRect g_screen;
QRect g_available;

QPixmap CloseCross(bool hover)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xd3, 0x2f, 0x2f));
        p.drawRoundedRect(QRectF(0, 0, 16, 16), 3, 3);
    }
    p.setPen(QPen(hover ? Qt::white : QColor(0x55, 0x55, 0x55), 2));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
    return pixmap;
}

QPixmap Logo()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1e, 0x88, 0xe5));
    p.drawEllipse(QRectF(0, 0, 16, 16));
    p.setPen(Qt::white);
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("Z"));
    return pixmap;
}

// A valid rectangle given to SetScreenGeometry wins over the real screen; an invalid one brings
// the primary screen back. Without any screen 1024 x 768 is assumed, with no taskbar.
void ScreenGeometry(QRect& screen, QRect& available)
{
    if (g_screen.isValid()) {
        screen = g_screen;
        available = g_available;
        return;
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    screen = primary ? primary->geometry() : QRect(0, 0, 1024, 768);
    available = primary ? primary->availableGeometry() : screen;
}

} // namespace

void TfrmRiser::SetScreenGeometry(const QRect& screen, const QRect& available)
{
    g_screen = screen;
    g_available = available;
}

// Finds the taskbar as the strip the available area leaves free, tried in the order left, right,
// top. The bottom is the fallback, also when nothing is reserved; the strip then has no height.
// Start lies outside the screen, beyond the taskbar's edge.
TfrmRiser::Placement TfrmRiser::Place(const QRect& screen, const QRect& available, const QSize& size)
{
    Placement placement;
    const int sx = screen.x();
    const int sy = screen.y();
    const int sw = screen.width();
    const int sh = screen.height();
    const int w = size.width();
    const int h = size.height();
    if (available.left() > screen.left()) {
        placement.TaskbarEdge = EdgeLeft;
        placement.TaskbarRect = QRect(sx, sy, available.left() - sx, sh);
        placement.Start = QPoint(sx - w - 2, sy + sh - h - 2);
    } else if (available.right() < screen.right()) {
        placement.TaskbarEdge = EdgeRight;
        placement.TaskbarRect = QRect(available.right() + 1, sy, screen.right() - available.right(), sh);
        placement.Start = QPoint(sx + sw + w + 2, sy + sh - h - 2);
    } else if (available.top() > screen.top()) {
        placement.TaskbarEdge = EdgeTop;
        placement.TaskbarRect = QRect(sx, sy, sw, available.top() - sy);
        placement.Start = QPoint(sx + sw - w - 2, sy - h - 2);
    } else {
        placement.TaskbarEdge = EdgeBottom;
        // QRect's bottom is the last pixel inside. On a 1920 x 1080 screen with 1040 rows
        // available the bottoms are 1079 and 1039, so the strip starts at 1040 and is 40 high.
        placement.TaskbarRect = QRect(sx, available.bottom() + 1, sw, screen.bottom() - available.bottom());
        placement.Start = QPoint(sx + sw - w - 2, sy + sh);
    }
    return placement;
}

// Moves the position two pixels towards the desktop and returns true once the toast has cleared
// the taskbar.
bool TfrmRiser::SlideStep(Edge edge, const QRect& taskbar, const QSize& size, QPoint& position)
{
    // Edges as the panel's rectangle gives them: right and bottom one past the last pixel.
    const int right = taskbar.x() + taskbar.width();
    const int bottom = taskbar.y() + taskbar.height();
    switch (edge) {
    case EdgeLeft:
        position.rx() += 2;
        return position.x() > right;
    case EdgeRight:
        position.rx() -= 2;
        return position.x() + size.width() < taskbar.x();
    case EdgeTop:
        position.ry() += 2;
        return position.y() > bottom;
    case EdgeBottom:
    default:
        position.ry() -= 2;
        // With the taskbar at 1040 and a toast 120 high, the slide from 1080 ends at 920, after 80
        // steps.
        return position.y() + size.height() <= taskbar.y();
    }
}

TfrmRiser* TfrmRiser::Current()
{
    return g_toast;
}

TfrmRiser::TfrmRiser()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("frmRiser"));
    // A notice must not take the keyboard from the window the user is typing in; the window flags
    // and the focus policy serve the same end.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Zarn系统信息"));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    setFont(font);
    resize(kToastWidth, kToastHeight);

    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setGeometry(8, 43, 24, 34);
    m_image->setAlignment(Qt::AlignCenter);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_logo = new QLabel(this);
    m_logo->setPixmap(Logo());
    m_logo->setGeometry(5, 4, 16, 16);
    m_caption = new QLabel(QStringLiteral("Zarn系统信息"), this);
    m_caption->setObjectName(QStringLiteral("lblCaption"));
    m_caption->setGeometry(24, 3, 140, 18);
    QFont bold = font;
    bold.setBold(true);
    m_caption->setFont(bold);
    m_closeNormal = new QLabel(this);
    m_closeNormal->setObjectName(QStringLiteral("imgCloseNormal"));
    m_closeNormal->setPixmap(CloseCross(false));
    m_closeHover = new QLabel(this);
    m_closeHover->setObjectName(QStringLiteral("imgCloseHover"));
    m_closeHover->setPixmap(CloseCross(true));
    m_closeHover->setToolTip(QStringLiteral("关闭窗口"));
    m_closeHover->setCursor(Qt::PointingHandCursor);
    m_closeHover->hide();
    // Without tracking, moves arrive only while a button is held, and eventFilter could not tell
    // when the pointer reaches the cross's border.
    m_closeNormal->setMouseTracking(true);
    m_closeHover->setMouseTracking(true);
    m_closeNormal->installEventFilter(this);
    m_closeHover->installEventFilter(this);
    // Clicks on the picture and the text open; the logo and caption do nothing.
    m_image->installEventFilter(this);
    m_label->installEventFilter(this);
    m_logo->setAttribute(Qt::WA_TransparentForMouseEvents, false);

    m_timer1 = new QTimer(this);
    // At one step of two pixels each 10 ms, 80 steps take about 0.8 seconds.
    m_timer1->setInterval(10);
    connect(m_timer1, &QTimer::timeout, this, &TfrmRiser::Slide);
    m_timer2 = new QTimer(this);
    // Read once per window, so a changed setting counts from the next toast that is created. Zero
    // or less falls back to five seconds.
    int seconds = MainSession ? MainSession->Prefs().GetInt(QStringLiteral("toast_duration")) : 5;
    if (seconds <= 0)
        seconds = 5;
    // The timer repeats, which LifeTimeOver relies on to try again while the pointer rests on the
    // toast.
    m_timer2->setInterval(seconds * 1000);
    connect(m_timer2, &QTimer::timeout, this, &TfrmRiser::LifeTimeOver);
}

// Drops the notice while the main window reports automatic away. A toast that is still there is
// filled anew, so a later notice replaces the earlier one instead of queuing behind it.
void TfrmRiser::ShowToastFor(QWidget* form, qint64 handle, const QString& text, int image)
{
    if (TfrmMivo* main = TfrmMivo::Instance(); main && (main->IsAutoAway() || main->IsAutoXA()))
        return;
    if (g_toast && g_toast->m_timer2->isActive())
        g_toast->m_timer2->start();
    if (!g_toast) {
        g_toast = new TfrmRiser;
        // The opacity is set only when the window is created; the preference runs from 0 to 255
        // and is clamped, so 128 gives about 0.5.
        if (MainSession && MainSession->Prefs().GetBool(QStringLiteral("toast_alpha")))
            g_toast->setWindowOpacity(qBound(0, MainSession->Prefs().GetInt(QStringLiteral("toast_alpha_val")), 255) / 255.0);
    }
    g_toast->Fill(form, handle, text, image);
}

// The order matters: the text fixes the label's height, that the window's height, and Place needs
// the final size to start the toast outside the screen.
void TfrmRiser::Fill(QWidget* form, qint64 handle, const QString& text, int image)
{
    m_ownerForm = form;
    // A handle from the caller wins over the form's own; with neither it is 0, and a click will
    // merely close the toast.
    m_ownerHandle = handle ? handle : (form ? NativeHandle(*form) : 0);
    const int left = m_image->x() + m_image->width() + 2;
    // The picture ends at 8 + 24 = 32, so the text starts at 34 and is 200 - 34 - 5 = 161 wide.
    const int labelWidth = width() - left - 5;
    m_label->setText(FitToastText(*m_label, text, labelWidth));
    // Measured from the toast's own size, not from what the last notice
    // made of it: a short text after a tall one takes the window back.
    const int labelHeight = qMax(kToastHeight - 27, m_label->heightForWidth(labelWidth));
    m_label->setGeometry(left, 22, labelWidth, labelHeight);
    // A label 150 high needs 150 + 22 = 172, more than 135, and makes the window 187 high; a label
    // at its minimum of 93 leaves it at 120.
    resize(width(), kToastHeight + 15 < labelHeight + 22 ? labelHeight + 22 + 15 : kToastHeight);
    m_image->setPixmap(ImgLst24b::Pixmap(image));

    QRect screen, available;
    ScreenGeometry(screen, available);
    m_placement = Place(screen, available, size());
    move(m_placement.Start);
    // The life time counts from the end of the slide, where Slide starts this timer again; left
    // running, it could close the toast on its way in.
    m_timer2->stop();
    show();
    m_timer1->start();
}

void TfrmRiser::Slide()
{
    QPoint position = pos();
    const bool done = SlideStep(m_placement.TaskbarEdge, m_placement.TaskbarRect, size(), position);
    move(position);
    if (done) {
        m_timer1->stop();
        m_timer2->start();
    }
}

void TfrmRiser::LifeTimeOver()
{
    if (frameGeometry().contains(QCursor::pos()))
        return;  // checked again one life time later
    close();
}

// Closes the toast and brings up its owner. The owner and handle are copied first, since closing
// marks the toast for deletion.
void TfrmRiser::Open()
{
    const QPointer<QWidget> owner = m_ownerForm;
    const qint64 handle = m_ownerHandle;
    close();
    // The owner pointer is null if the form has been destroyed meanwhile; the handle may then
    // still lead to a widget of this program.
    QWidget* target = owner ? owner.data() : (handle ? QWidget::find(WId(handle)) : nullptr);
    if (!handle || !target)
        return;
    TfrmMivo* main = TfrmMivo::Instance();
    if (main && owner == main && main->IsMinimized())
        main->window()->showNormal();
    else if (owner && owner->isMinimized())
        owner->showNormal();
    // A docked form is a page of the main window, so its tab has to be selected and the main
    // window shown; raising the form as a window of its own would not bring its page forward.
    if (auto* dockable = qobject_cast<TfrmDockable*>(owner.data()); dockable && dockable->Docked() && main) {
        main->Tabs()->setCurrentWidget(dockable->TabSheet());
        if (main->IsMinimized())
            main->window()->showNormal();
        main->window()->show();
        return;
    }
    target->window()->raise();
    target->window()->activateWindow();
    if (owner)
        owner->show();
}

void TfrmRiser::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Labels pass on presses they do not use, so clicks on the logo and caption arrive here
        // and are sorted out by position. A click on the bare background opens.
        const QWidget* child = childAt(event->position().toPoint());
        if (child != m_logo && child != m_caption)
            Open();
    }
}

// Swaps the two crosses and handles clicks on the labels. The hover cross lies exactly over the
// normal one and is shown when the pointer enters that.
bool TfrmRiser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_closeNormal && event->type() == QEvent::Enter) {
        m_closeHover->show();
        m_closeHover->raise();
    } else if (watched == m_closeHover) {
        if (event->type() == QEvent::MouseMove) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // Its one-pixel border counts as outside.
            if (!m_closeHover->rect().adjusted(1, 1, -1, -1).contains(at))
                m_closeHover->hide();
        } else if (event->type() == QEvent::Leave) {
            m_closeHover->hide();
        } else if (event->type() == QEvent::MouseButtonPress) {
            m_closeHover->hide();
            close();
            // Swallowed, because the press would otherwise travel on to mousePressEvent, which
            // would open the owner.
            return true;
        }
    } else if ((watched == m_image || watched == m_label) && event->type() == QEvent::MouseButtonPress) {
        Open();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmRiser::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Both crosses keep the same place at the right edge, so that showing one covers the other.
    m_closeNormal->setGeometry(width() - 20, 4, 16, 16);
    m_closeHover->setGeometry(width() - 20, 4, 16, 16);
}

void TfrmRiser::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, QColor(0xe3, 0xf2, 0xfd));
    background.setColorAt(1, QColor(0xff, 0xff, 0xff));
    p.fillRect(rect(), background);
    // Shape1: the frame, 3 pixels wide, sized to the window.
    p.setPen(QPen(QColor(0x1e, 0x88, 0xe5), 3));
    // The pen is centred on the line, so a 3-pixel frame needs one pixel of room on either side.
    // At 200 x 120 the lines run from 1 to 198 and from 1 to 118, and the frame just reaches the
    // window's edges.
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}
