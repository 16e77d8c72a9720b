/*
 * Moves a window between two states: a top-level window of its own, and a page in the main
 * window's tab control. Move and resize events run Snap, which pulls a floating frame to nearby
 * screen edges; a user's move also restarts a timer that docks the window if it expires with the
 * pointer over the tab strip. The flags m_creating, m_placing and m_snapping keep the window's own
 * moves from being handled as the user's. Subclasses finish construction with FinishCreate, and
 * ShowDockable picks the state from a preference.
 */
#include "TfrmDockable.h"

#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "JabberUtils.h"
#include "TPrefController.h"
#include "TabDragDock.h"
#include "TfrmMivo.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// How long a moved window must stay put before it counts as dropped: the
// window manager moves it without telling the program where the drag ends.
constexpr int kMoveSettleMs = 400;

} // namespace

TfrmDockable::TfrmDockable(QWidget* parent) : TMivoBaseForm(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("frmDockable"));
    if (MainSession)
        m_edgeSnap = MainSession->Prefs().GetInt(QStringLiteral("edge_snap"));
    // SnapToEdges compares strictly, so a distance of 0 would never snap; zero and negative
    // preferences become 15.
    if (m_edgeSnap <= 0)
        m_edgeSnap = 15;
    m_floatRect = geometry();
    m_creating = false;
}

TfrmDockable::~TfrmDockable()
{
    // A docked window takes its empty page with it.
    if (m_docked && m_tabSheet)
        m_tabSheet->deleteLater();
}

// Centering comes first, so that a restored position replaces it. Chat windows skip the restore
// and stay centered. While m_creating is set, resize events neither snap nor save, so the
// provisional position does not overwrite the stored one.
void TfrmDockable::FinishCreate()
{
    m_creating = true;
    TMessagingWindows::Current().CenterOverMainWindow(this);
    if (!IsChatWindow() && MainSession)
        MainSession->Prefs().RestorePosition(this);
    m_floatRect = geometry();
    m_creating = false;
}

QString TfrmDockable::PositionKey() const
{
    // metaObject() is virtual: the key is the most derived class declaring Q_OBJECT, and windows
    // of one class share it.
    return QString::fromLatin1(metaObject()->className());
}

QRect TfrmDockable::WorkArea() const
{
    if (m_workArea.isValid())
        return m_workArea;
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// With a work area 1000 wide from 0 and d = 15, a window 300 wide at x = 690 ends at 990 and moves
// to x = 700. One 1010 wide at x = -20 is first put at -10 by the right edge, which is near the
// left one, so it becomes 1000 wide at 0. One 990 wide at 0 likewise grows to 1000. Height works
// the same way.
QRect TfrmDockable::SnapToEdges(const QRect& proposed, const QRect& workArea, int d)
{
    // Right and bottom as Windows counts them: one past the last pixel.
    const int L = workArea.left();
    const int T = workArea.top();
    const int R = workArea.left() + workArea.width();
    const int B = workArea.top() + workArea.height();
    int x = proposed.x();
    int y = proposed.y();
    int cx = proposed.width();
    int cy = proposed.height();
    if (std::abs(x - L) < d)
        x = L;
    if (std::abs(y - T) < d)
        y = T;
    if (std::abs(x + cx - R) < d) {
        x = R - cx;
        if (std::abs(x - L) < d) {
            cx = cx - (L - x);
            x = L;
        }
    }
    if (std::abs(y + cy - B) < d) {
        y = B - cy;
        if (std::abs(y - T) < d) {
            cy = cy - (T - y);
            y = T;
        }
    }
    return QRect(x, y, cx, cy);
}

// Each side is judged alone: 90 x 400 becomes 150 x 400, while 120 x 400 stays as it is.
QRect TfrmDockable::FloatTarget(const QRect& saved)
{
    QRect rect = saved;
    if (rect.width() <= 100)
        rect.setWidth(150);
    if (rect.height() <= 100)
        rect.setHeight(150);
    return rect;
}

void TfrmDockable::SetDockState(bool docked, QWidget* sheet)
{
    m_docked = docked;
    m_tabSheet = sheet;
}

void TfrmDockable::DockForm()
{
    TfrmMivo* main = TfrmMivo::Instance();
    // Docking twice would overwrite the remembered floating rectangle with the geometry inside the
    // page.
    if (!main || m_docked)
        return;
    if (OnDockStartChange)
        OnDockStartChange();
    m_floatRect = geometry();
    QWidget* page = main->AddDockPage(this);
    m_docked = true;
    m_tabSheet = page;
    main->SetPageImage(page, -1);
    if (OnDockEndChange)
        OnDockEndChange();
}

void TfrmDockable::FloatForm()
{
    if (OnDockStartChange)
        OnDockStartChange();
    m_floatRect = FloatTarget(m_floatRect);
    QWidget* page = m_tabSheet;
    // Read before setParent, which hides the widget; a docked window counts as visible even when
    // its page is not the current one.
    const bool wasVisible = isVisible() || m_docked;
    if (m_docked) {
        m_creating = true;
        // The window leaves the page before RemoveDockPage runs, because Qt destroys children
        // together with their parent.
        setParent(nullptr, Qt::Window);
        if (TfrmMivo* main = TfrmMivo::Instance(); main && page)
            main->RemoveDockPage(page);
        m_creating = false;
    }
    // Keeps the moves caused by setGeometry and show from starting the drop timer, which could
    // dock the window again at once.
    m_placing = true;
    setGeometry(m_floatRect);
    m_docked = false;
    m_tabSheet = nullptr;
    if (wasVisible)
        show();
    m_placing = false;
    if (OnDockEndChange)
        OnDockEndChange();
}

void TfrmDockable::Snap()
{
    if (m_creating || m_docked || m_snapping || !isWindow() || !isVisible())
        return;
    const QRect area = WorkArea();
    if (!area.isValid())
        return;
    // The user places the window by its frame.
    const QRect frame = frameGeometry();
    const QRect target = SnapToEdges(frame, area, m_edgeSnap);
    if (target == frame)
        return;
    // move and resize can deliver their events immediately, and those call Snap again; the flag
    // ends that recursion.
    m_snapping = true;
    move(target.topLeft());
    // resize takes the size without the frame, so only the difference is applied: a frame going
    // from 1010 to 1000 makes a client width of 1000 into 990.
    if (target.size() != frame.size())
        resize(size() + (target.size() - frame.size()));
    m_snapping = false;
}

void TfrmDockable::moveEvent(QMoveEvent* event)
{
    TMivoBaseForm::moveEvent(event);
    Snap();
    WatchUserMove(*event);
}

void TfrmDockable::WatchUserMove(const QMoveEvent& event)
{
    if (m_creating || m_placing || m_snapping || m_docked || !isWindow() || !isVisible() ||
        event.pos() == event.oldPos())
        return;
    if (!m_moveSettle) {
        m_moveSettle = new QTimer(this);
        m_moveSettle->setObjectName(QStringLiteral("tmrDockSettle"));
        m_moveSettle->setSingleShot(true);
        m_moveSettle->setInterval(kMoveSettleMs);
        connect(m_moveSettle, &QTimer::timeout, this, &TfrmDockable::DockIfDroppedOnTabs);
    }
    // Starting a running timer restarts its interval, so it fires once, after the last move of a
    // drag.
    m_moveSettle->start();
}

void TfrmDockable::DockIfDroppedOnTabs()
{
    TfrmMivo* main = TfrmMivo::Instance();
    // Checked again because the window may have been docked or hidden while the timer ran.
    if (!main || m_docked || !isWindow() || !isVisible())
        return;
    const QPoint pointer = QCursor::pos(screen());
    // Only where the user holds the window: a window that moved itself
    // under a resting pointer stays afloat.
    if (!frameGeometry().contains(pointer) || !TabStripArea(*main->Tabs()).contains(pointer))
        return;
    DockForm();
}

void TfrmDockable::resizeEvent(QResizeEvent* event)
{
    TMivoBaseForm::resizeEvent(event);
    Snap();
    if (MainSession && !m_creating)
        MainSession->Prefs().SavePosition(this);
}

void TfrmDockable::closeEvent(QCloseEvent* event)
{
    // Docked geometry is relative to the page and is no use as a screen position. Chat windows are
    // stored under a name made from their title instead of the class key.
    if (!m_docked && MainSession) {
        if (IsChatWindow())
            MainSession->Prefs().SavePositionAs(this, MungeName(windowTitle()));
        else
            MainSession->Prefs().SavePosition(this);
    }
    event->accept();
}

void TfrmDockable::changeEvent(QEvent* event)
{
    TMivoBaseForm::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (TfrmMivo* main = TfrmMivo::Instance()) {
            main->StopTrayAlert();
            if (m_docked && m_tabSheet)
                main->SetPageImage(m_tabSheet, -1);
        }
        // m_activating stops a further activation change caused by raise() from raising again.
        if (!m_activating && !m_docked) {
            // Rise to the top of the z-order once, as the user asked for it.
            m_activating = true;
            raise();
            m_activating = false;
        }
    }
}

void TfrmDockable::paintEvent(QPaintEvent* event)
{
    TMivoBaseForm::paintEvent(event);
    if (TfrmMivo* main = TfrmMivo::Instance())
        main->StopTrayAlert();
}

void ShowDockable(TfrmDockable* window)
{
    if (!window)
        return;
    TfrmMivo* main = TfrmMivo::Instance();
    const bool expanded = MainSession && MainSession->Prefs().GetBool(QStringLiteral("expanded"));
    if (!expanded || !main) {
        // Has to be set before show() to have an effect, and is cleared afterwards so that later
        // shows activate normally.
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        const QWidget* platform = main ? main->window() : nullptr;
        // A hidden or minimized main window makes the new window start minimized too.
        if (!platform || (platform->isVisible() && !platform->isMinimized()))
            window->show();
        else
            window->showMinimized();
        window->setAttribute(Qt::WA_ShowWithoutActivating, false);
        window->raise();
        return;
    }
    if (!window->TabSheet())
        window->DockForm();
    window->show();
    // The page comes to the front if the application is inactive or the roster tab is current;
    // otherwise the page in use stays.
    const bool userElsewhere = QGuiApplication::applicationState() == Qt::ApplicationActive &&
                               main->Tabs()->currentWidget() != main->tbsRoster();
    if (!userElsewhere)
        main->Tabs()->setCurrentWidget(window->TabSheet());
}
