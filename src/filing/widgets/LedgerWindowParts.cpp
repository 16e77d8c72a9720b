/*
 * Gives the ledger windows their common tool bar, grid settings, closing rule, error display and
 * button column. Both the close action and a change of the books end in the dialog's reject(), so
 * a window has one way out to handle.
 */
#include "LedgerWindowParts.h"

#include "TBooksChanges.h"
#include "TZarnException.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QToolBar>

// The bar is a child of `window`, which deletes it; placing it in a layout is left to the caller.
QToolBar* LedgerToolBar(QDialog* window)
{
    auto* bar = new QToolBar(window);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction* close = bar->addAction(QStringLiteral(" 关 闭 "));
    close->setObjectName(QStringLiteral("actCancel"));
    QObject::connect(close, &QAction::triggered, window, &QDialog::reject);
    return bar;
}

// With `window` as the receiver, Qt drops the connection when the window is destroyed, even if
// `books` lives on.
void CloseWithBooks(QDialog* window, TBooksChanges* books)
{
    if (books)
        QObject::connect(books, &TBooksChanges::booksChanged, window, &QDialog::reject);
}

void SetLedgerGridDefaults(QTableView* grid)
{
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSortingEnabled(false);
    grid->horizontalHeader()->setSectionsMovable(false);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Row height follows the grid's font at the time of the call: a font 16 pixels high gives rows
    // of 24. Set the font first.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
}

// Blanks around the number are allowed, so " 03 " gives 3, while an empty text or "3a" throws.
int PeriodNumber(const QString& text)
{
    bool ok = false;
    const int period = text.trimmed().toInt(&ok);
    if (!ok)
        throw TZarnException(QStringLiteral("会计期间“%1”不是整数").arg(text));
    return period;
}

// Only the text is taken inside the handlers; the box opens after them, when the exception is
// already gone. Something thrown that is neither of the two types still passes through to the
// caller.
void ShowLedgerErrors(QWidget* parent, const std::function<void()>& work)
{
    QString message;
    try {
        work();
        return;
    } catch (const TZarnException& error) {
        message = error.Message();
    } catch (const std::exception& error) {
        message = QString::fromLocal8Bit(error.what());
    }
    ZarnMessageBox::Show(parent, message, QApplication::applicationDisplayName(), ZarnMessageBox::Icon::Error);
}

// The button is only drawn, with no widget behind it, so a long list costs no widget per row. It
// keeps its raised look while the mouse is down.
void LedgerButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionButton button;
    button.rect = option.rect.adjusted(2, 1, -2, -1);
    button.text = index.data().toString();
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    button.palette = option.palette;
    const QWidget* widget = option.widget;
    (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

// The view passes mouse events here even with edit triggers off. The whole cell counts as the
// button, including the narrow margin paint() leaves around it.
bool LedgerButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    // The type is tested before the casts, since other events are not QMouseEvent.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        option.rect.contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        emit clicked(index);
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
