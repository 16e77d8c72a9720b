#pragma once

#include "TMivoBaseForm.h"

#include <QPointer>
#include <QRect>
#include <functional>

class QTabWidget;
class QTimer;

// A messaging window that floats as a top-level window of its own or sits
// as a tab of the messaging main window's page control. Floating, it keeps
// its position in the preferences and snaps to the edges of the work area.
class TfrmDockable : public TMivoBaseForm
{
    Q_OBJECT
public:
    explicit TfrmDockable(QWidget* parent = nullptr);
    ~TfrmDockable() override;

    virtual void DockForm();
    virtual void FloatForm();

    bool Docked() const { return m_docked; }
    QRect FloatRect() const { return m_floatRect; }
    void SetFloatRect(const QRect& rect) { m_floatRect = rect; }
    int EdgeSnap() const { return m_edgeSnap; }
    // The page of the main window's Tabs holding the window, nullptr while floating.
    QWidget* TabSheet() const { return m_tabSheet; }
    // Set by the main window when the page control took or gave up the window.
    void SetDockState(bool docked, QWidget* sheet);

    std::function<void()> OnDockStartChange;
    std::function<void()> OnDockEndChange;

    // Where a move or resize to `proposed` ends, given the work area and the
    // snap distance: edges closer than `distance` pixels (strictly) snap, a
    // window pulled against the far edge that then overlaps the near one is
    // narrowed to fit.
    static QRect SnapToEdges(const QRect& proposed, const QRect& workArea, int distance);
    // The rectangle floating goes back to: at least 150 pixels wide and high
    // when the saved one was 100 or less.
    static QRect FloatTarget(const QRect& saved);

    // The work area snapping uses; the screen's available geometry unless set (tests).
    void SetWorkArea(const QRect& area) { m_workArea = area; }
    QRect WorkArea() const;

    // Preference key the position is saved under: the class name.
    virtual QString PositionKey() const;
    // Whether this window is a chat window, whose position its own code keeps.
    virtual bool IsChatWindow() const { return false; }
    virtual bool IsRoomWindow() const { return false; }
    // The contact of a chat window, the room of a room window.
    virtual QString PartnerJid() const { return {}; }

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Called once by subclasses at the end of their construction: places
    // the window and restores its saved position.
    void FinishCreate();

private:
    void Snap();
    // A floating window the user moves docks when it comes to rest with the
    // pointer, which holds it, over the main window's tab strip.
    void WatchUserMove(const QMoveEvent& event);
    void DockIfDroppedOnTabs();

    bool m_docked = false;
    QRect m_floatRect;
    bool m_creating = true;
    int m_edgeSnap = 15;
    bool m_activating = false;
    bool m_snapping = false;
    // Set while the window places itself (floating back).
    bool m_placing = false;
    QTimer* m_moveSettle = nullptr;
    QRect m_workArea;
    QPointer<QWidget> m_tabSheet;
};

// Shows a dockable window the way the preference expanded asks: floating
// without taking the focus, or as a tab of the main window that does not
// take the user's current page away.
void ShowDockable(TfrmDockable* window);
