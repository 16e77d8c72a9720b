#pragma once

#include <QPoint>
#include <QPointer>

class QWidget;

// Lends a control of the main window a floating place: the category bars of
// the narrow standard layout float out of their page while the mouse is over
// their tab.
class FloatingControlHost {
public:
    virtual ~FloatingControlHost() = default;
    // Floats `control` at the screen position `at`; a control floating
    // already goes back to its page first.
    virtual void ShowFloatingControl(QWidget* control, const QPoint& at) = 0;
    virtual void HideFloatingControl() = 0;
    // The control floating now, else null.
    virtual QWidget* FloatingControl() const = 0;
};

// A frameless tool window holding one borrowed control at a time; the
// control goes back to its page when the window hides or loses activation.
class SimpleFloatingHost : public FloatingControlHost {
public:
    SimpleFloatingHost();
    ~SimpleFloatingHost() override;

    void ShowFloatingControl(QWidget* control, const QPoint& at) override;
    void HideFloatingControl() override;
    QWidget* FloatingControl() const override { return control_; }
    QWidget* Window() const { return window_; }

private:
    void giveBack();

    QWidget* window_ = nullptr;
    QPointer<QWidget> control_;
    QPointer<QWidget> previousParent_;
};
