#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>
#include <vector>

class QWidget;

// Keeps a messaging window alive while one of its own modal boxes is open
// (a question, a file dialog, an input box). An outside event delivered by
// the box's nested event loop -- a peer going offline, a stanza, a socket,
// a timer -- may close the window; with Qt::WA_DeleteOnClose that deletes it
// inside the loop, and with it the box (a stack object whose parent it is)
// and the member function that asked. While a box is open the window's
// close and its deferred deletion wait; once the last box returns, what was
// asked for happens, and the code that asked sees Closing() and goes no
// further. An ending with its text (End) waits the same way, so the user
// reads why the window went once the question is answered.
//
// The guard belongs to the window: the nearest TMivoBaseForm or top-level
// window at or above the widget that asks, as a child object made on the
// first question.
class TModalGuard : public QObject
{
    Q_OBJECT
public:
    // Runs `box` (which shows the modal box and returns its answer) as a
    // question of `from`'s window.
    template <class Box>
    static auto Ask(QWidget* from, Box&& box) -> decltype(box())
    {
        const Scope scope(For(from));
        return std::forward<Box>(box)();
    }
    // True while one of the window's boxes is open.
    static bool Asking(const QWidget* from);
    // A close, a deletion or an ending came while a box was open: it happens
    // once the box has returned, and the asking road ends here.
    static bool Closing(const QWidget* from);
    // Ends the window with `end` (which shows the text and closes): now, or
    // once the open box returns. The first ending asked for is the one.
    static void End(QWidget* from, std::function<void()> end);
    // Runs `then`, which needs what the open box holds on to (the window it
    // belongs to, say, to replace it): now, or once the box returned, after
    // the ending. No ending itself: the asking road goes on.
    static void After(QWidget* from, std::function<void()> then);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TModalGuard(QWidget* window);
    static QWidget* WindowOf(const QWidget* from);
    static TModalGuard* Find(const QWidget* from);
    static TModalGuard& For(QWidget* from);
    void Enter() { ++m_depth; }
    void Leave();
    // What waited for the boxes, after the one that returned last.
    void Settle();

    // The window itself may still be deleted outright while a box is
    // open (its owner going); the guard goes with it.
    class Scope
    {
    public:
        explicit Scope(TModalGuard& guard) : m_guard(&guard) { guard.Enter(); }
        ~Scope()
        {
            if (m_guard)
                m_guard->Leave();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        QPointer<TModalGuard> m_guard;
    };

    QWidget* m_window;
    int m_depth = 0;
    bool m_closeWaiting = false;
    bool m_deleteWaiting = false;
    bool m_settleQueued = false;
    std::function<void()> m_end;
    std::vector<std::function<void()>> m_after;
};
