#pragma once

#include "TZarnCustomDialog.h"

#include <QPointer>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TZarnEditForm;

// "查找": searches the cells of an editor window's form, one match after
// another or all at once, and jumps to a match. One dialog for the process,
// made on first use and kept; it stays on top, is not modal and is closed
// with the editor it searches.
class TFormFindDialog : public TZarnCustomDialog {
    Q_OBJECT
public:
    static constexpr int kCompactHeight = 170;
    static constexpr int kResultsHeight = 380;

    explicit TFormFindDialog(QWidget* parent = nullptr);

    static TFormFindDialog* Instance();
    // Closes the dialog when it searches `editor`.
    static void CloseFor(const TZarnEditForm* editor);

    // Attaches the dialog to `editor` and shows it; the next search starts
    // from the beginning.
    void ShowFor(TZarnEditForm* editor);

    TZarnEditForm* Editor() const { return editor_; }
    bool FirstSearch = true;

    void FindNextClick();
    void FindAllClick();
    void ResultClick(QTreeWidgetItem* item);

    QLineEdit* edtText() const { return edtText_; }
    QCheckBox* chkMatchCase() const { return chkMatchCase_; }
    QCheckBox* chkWholeCell() const { return chkWholeCell_; }
    QCheckBox* chkCurrentSheet() const { return chkCurrentSheet_; }
    QCheckBox* chkEditableOnly() const { return chkEditableOnly_; }
    QPushButton* btnFindNext() const { return btnFindNext_; }
    QPushButton* btnFindAll() const { return btnFindAll_; }
    QTreeWidget* lvResult() const { return lvResult_; }

protected:
    void showEvent(QShowEvent* event) override;
    void btnOKClick() override;

private:
    void notFound();
    void setCompact(bool compact);

    QPointer<TZarnEditForm> editor_;
    QLineEdit* edtText_;
    QCheckBox* chkMatchCase_;
    QCheckBox* chkWholeCell_;
    QCheckBox* chkCurrentSheet_;
    QCheckBox* chkEditableOnly_;
    QPushButton* btnFindNext_;
    QPushButton* btnFindAll_;
    QTreeWidget* lvResult_;
};
