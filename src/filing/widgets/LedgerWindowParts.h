#pragma once

#include <QStyledItemDelegate>
#include <functional>

class QDialog;
class QTableView;
class QToolBar;
class TBooksChanges;

// What the general ledger, detail ledger and voucher windows share.

// The tool bar with the close action `actCancel` " 关 闭 ".
QToolBar* LedgerToolBar(QDialog* window);
// The window closes as soon as any books change: it reads a year folder
// through the exchange database, which the store closes before a change.
// Nothing without `books`.
void CloseWithBooks(QDialog* window, TBooksChanges* books);
// Read-only rows, no sorting, fixed column order.
void SetLedgerGridDefaults(QTableView* grid);
// A period of the lists as a number; TZarnException when it is none.
int PeriodNumber(const QString& text);
// Runs `work`; an error it raises is shown in a message box instead of
// leaving the window.
void ShowLedgerErrors(QWidget* parent, const std::function<void()>& work);

// Paints a column's text as a push button on every row and reports a click.
class LedgerButtonDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void clicked(const QModelIndex& index);
};
