/*
 * Borrows one control from its page, shows it in a frameless window and puts it back.
 * ShowFloatingControl records the control and its parent, then moves the control into the window.
 * Losing activation or a call of HideFloatingControl hides the window, whose Hide event runs
 * giveBack through the callback.
 */
#include "FloatingControlHost.h"

#include <QBoxLayout>
#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

namespace {
// Hides the host window when another window becomes active.
class HostWindow : public QWidget {
    Q_OBJECT
public:
    explicit HostWindow(std::function<void()> onHide)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), onHide_(std::move(onHide))
    {
        setObjectName(QStringLiteral("TZarnFloatControlForm"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::WindowDeactivate)
            hide();
        else if (event->type() == QEvent::Hide)
            onHide_();
        return QWidget::event(event);
    }

private:
    std::function<void()> onHide_;
};
} // namespace

SimpleFloatingHost::SimpleFloatingHost() = default;

SimpleFloatingHost::~SimpleFloatingHost()
{
    // Comes before the delete, which would destroy the control as a child of the window.
    giveBack();
    delete window_;
}

void SimpleFloatingHost::giveBack()
{
    QPointer<QWidget> control = control_;
    QPointer<QWidget> parent = previousParent_;
    // Cleared before the control moves, so a nested call finds nothing to give back.
    control_ = nullptr;
    previousParent_ = nullptr;
    if (!control || !parent)
        return;
    control->setParent(parent);
    if (auto* layout = qobject_cast<QBoxLayout*>(parent->layout()))
        layout->addWidget(control);
    // Changing the parent hid the widget.
    control->show();
}

void SimpleFloatingHost::ShowFloatingControl(QWidget* control, const QPoint& at)
{
    if (!control)
        return;
    if (!window_)
        window_ = new HostWindow([this] { giveBack(); });
    if (control_ == control && window_->isVisible()) {
        window_->move(at);
        return;
    }
    giveBack();
    window_->move(at);
    previousParent_ = control->parentWidget();
    control_ = control;
    // At least 200 by 300: a 150 by 400 control gets a 200 by 400 window.
    window_->resize(control->size().expandedTo(QSize(200, 300)));
    control->setParent(window_);
    window_->layout()->addWidget(control);
    control->show();
    window_->show();
    window_->raise();
}

void SimpleFloatingHost::HideFloatingControl()
{
    if (window_)
        window_->hide();
}

#include "FloatingControlHost.moc"
