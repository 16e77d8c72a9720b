#pragma once

#include "BrowserOptions.h"
#include "TZarnCustomForm.h"

#include <QPointer>
#include <functional>

class QTimer;
class TBrowserPopupFrame;

// A top-level window for a web page's new window: it has its own taskbar
// button and is not hidden with the main window. With the slide-in option it
// comes from off the screen at the taskbar's edge once its page has loaded.
class TPopupBrowserForm : public TZarnCustomForm {
    Q_OBJECT
public:
    enum TaskbarEdge { Left = 0, Right = 1, Top = 2, Bottom = 3 };
    // Edges as the taskbar's rectangle gives them; right and bottom exclusive.
    struct Edges {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
    };

    explicit TPopupBrowserForm(QWidget* parent = nullptr);
    ~TPopupBrowserForm() override;

    // Puts the frame in the window; the page closing its window closes the popup.
    void SetFrame(TBrowserPopupFrame* frame);
    TBrowserPopupFrame* Frame() const;

    // Run when the window closes (the opening frame's automatic refresh).
    std::function<void()> OnClose;
    bool FreeOnClose = true;

    // A single fixed border with only the system menu and minimize buttons.
    void SetFixedBorder();
    // Just outside the screen at the taskbar's edge.
    void PlaceOffScreen();
    QTimer* Timer1() const { return timer1_; }
    TaskbarEdge Edge() const { return edge_; }
    Edges Taskbar() const { return taskbar_; }

    // The window's place without the slide-in: left 286, top 262, each replaced
    // by the options' left or top when that is not 0 (a negative one counts
    // from the screen's right or bottom edge).
    static QPoint DesignedPosition(const BrowserOptions& options, QSize window, QSize screen);
    static TaskbarEdge EdgeOf(const Edges& taskbar, QSize screen);
    static QPoint OffScreenPosition(TaskbarEdge edge, QSize window, QSize screen);
    // The taskbar: what the screen's available area leaves out (a zero-high
    // strip under the screen when nothing is left out).
    static Edges TaskbarOf(const QRect& screen, const QRect& available);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Timer1Timer();

    QPointer<TBrowserPopupFrame> frame_;
    QTimer* timer1_;
    Edges taskbar_;
    TaskbarEdge edge_ = Bottom;
};
