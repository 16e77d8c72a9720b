#include "ToolBarButtons.h"

#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// The bar's entry for the button. The bar asks it for its widget and gets
// the button; the overflow menu asks too and gets none, so it lists the
// entry as a menu item of its own. (A button handed to QToolBar::addWidget
// becomes a default widget, which the overflow menu leaves out.)
class ButtonEntry : public QWidgetAction {
    Q_OBJECT
public:
    ButtonEntry(QToolButton* button, QToolBar* bar) : QWidgetAction(bar), button_(button), watched_(button)
    {
        button->installEventFilter(this);
        if (QAction* source = button->defaultAction()) {
            connect(source, &QAction::changed, this, &ButtonEntry::update);
            connect(this, &QAction::triggered, source, [source] { source->trigger(); });
        }
        setMenu(button->menu());
        update();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Compared as objects: the filter also sees the button's last
        // events while it is being destroyed.
        if (watched == watched_ && event->type() == QEvent::EnabledChange)
            update();
        return false;
    }

protected:
    // The button's state is its own (and its action's): the entry follows
    // it, never the other way round.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ActionChanged)
            return QAction::event(event);
        return QWidgetAction::event(event);
    }

    QWidget* createWidget(QWidget* parent) override
    {
        if (!qobject_cast<QToolBar*>(parent) || !button_ || given_)
            return nullptr;
        given_ = true;
        button_->setParent(parent);
        return button_;
    }

private:
    // The menu item reads and acts as the button shows itself.
    void update()
    {
        if (!button_)
            return;
        const QAction* source = button_->defaultAction();
        setText(source ? source->text() : button_->text());
        setIcon(source ? source->icon() : button_->icon());
        setToolTip(button_->toolTip());
        setEnabled(button_->isEnabled());
        setCheckable(source && source->isCheckable());
        setChecked(source && source->isChecked());
    }

    QPointer<QToolButton> button_;
    const QObject* watched_;
    bool given_ = false;
};

} // namespace

QAction* AddToolBarButton(QToolBar* bar, QToolButton* button)
{
    auto* entry = new ButtonEntry(button, bar);
    bar->addAction(entry);
    return entry;
}

#include "ToolBarButtons.moc"
