#pragma once

#include <QStyledItemDelegate>

// Draws the rows of the contact list: headers and the rooms header bold,
// contacts and rooms plain, the placeholder plain in the grey-text colour;
// the picture at the icon place, the text on one line, vertically centred,
// cut with an ellipsis.
class TRosterDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
