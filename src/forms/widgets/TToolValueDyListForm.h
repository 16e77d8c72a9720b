#pragma once

#include "TZarnToolForm.h"

#include <QStringList>

class QPushButton;
class QTreeWidget;

// The dynamic-list picker: offers the texts the editing frame collected from
// a region of the workbook. Made for one use; the caller frees it after
// reading ChosenIndex.
class TToolValueDyListForm : public TZarnToolForm {
    Q_OBJECT
public:
    explicit TToolValueDyListForm(QWidget* parent = nullptr);

    // Empties the list and adds every non-empty text, remembering its index
    // in `texts`.
    void SetItems(const QStringList& texts);

    // After OK: the index in the given list of the selected row, or -1 when
    // no row was selected (the caller then empties its target cells).
    int ChosenIndex() const { return chosenIndex_; }

    void reject() override;

private:
    void btnOKClick();

    QTreeWidget* lvItems_;
    QPushButton* btnOK_;
    QPushButton* btnCancel_;
    int chosenIndex_ = -1;
};
