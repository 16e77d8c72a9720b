#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>

class QLabel;
class QTimer;
class QToolButton;

// The small borderless pop-up that slides out of the desktop panel, rests
// while the mouse is over it and closes by itself. One at a time; a new
// message reuses the window and starts the slide again.
//
// The panel is where the screen's available geometry differs from its
// geometry (at the bottom when it differs nowhere).
class TMessageForm : public QWidget {
    Q_OBJECT
public:
    enum Direction { FromLeft = 0, FromRight = 1, FromTop = 2, FromBottom = 3 };
    struct ScreenInfo {
        QRect geometry;
        QRect available;
    };
    static constexpr int kSlideStep = 2;
    static constexpr int kSlideMs = 10;
    static constexpr int kStayMs = 5000;

    // The pop-up on screen, else null.
    static TMessageForm* Current();
    // Made when none is on screen; the application owns it.
    static TMessageForm* Obtain();

    // Test hooks: the screen, and where the mouse is.
    static void SetScreenProvider(std::function<ScreenInfo()> provider);
    static void SetCursorProvider(std::function<QPoint()> provider);
    // Who opens a module by its code when a "MODULE" link is clicked.
    static void SetModuleOpener(std::function<void(const QString& code)> opener);

    // The panel's rectangle and the side the pop-up comes from.
    static QRect TaskbarRect(const ScreenInfo& screen);
    static Direction TaskbarSide(const QRect& taskbar, const ScreenInfo& screen);

    void ShowMessage(QWidget* owner, const QString& text, const QString& linkTarget, const QString& linkKind,
                     int iconIndex);
    void PositionAtTaskbar();
    // One step of the slide; public so that tests can step it.
    void Timer1Timer();
    void Timer2Timer();
    // A click on the pop-up: closes it and follows its link.
    void Activate();

    Direction SlideDirection() const { return direction_; }
    QTimer* Timer1() const { return timer1_; }
    QTimer* Timer2() const { return timer2_; }
    QLabel* lblMessage() const { return lblMessage_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TMessageForm(QWidget* parent = nullptr);

    QLabel* imgLogo_;
    QLabel* lblCaption_;
    QToolButton* imgClose_;
    QLabel* imgIcon_;
    QLabel* lblMessage_;
    QTimer* timer1_;
    QTimer* timer2_;
    QString linkKind_;
    QString linkTarget_;
    QPointer<QWidget> owner_;
    QRect taskbar_;
    Direction direction_ = FromBottom;
};

// Shows or refreshes the pop-up. A link of kind "MODULE" opens that module
// (when a user is logged in), "URL" opens the address; without a link a click
// brings the owner to the front. A negative icon index shows no icon.
void ShowPopupMessageWithLink(QWidget* owner, const QString& text, const QString& linkTarget,
                              const QString& linkKind, int iconIndex);
void ShowPopupMessageEx(QWidget* owner, const QString& text, int iconIndex);
void ShowPopupMessage(QWidget* owner, const QString& text, int iconIndex);
