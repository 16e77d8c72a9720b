#pragma once

#include "TZarnToolForm.h"

#include <QMap>
#include <QString>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class TZarnDictionaryQueryDialog;
class TZarnMiscHelper;

// The code picker: the entries of a code table (name and code), single or
// multiple choice, with a filter and an option to empty the cells. The
// editing frame keeps one for the program's life; the table last loaded is
// kept with its name, so that the next use of the same table does not read
// it again.
class TToolValueListForm : public TZarnToolForm {
    Q_OBJECT
public:
    explicit TToolValueListForm(TZarnMiscHelper& misc, QWidget* parent = nullptr);

    // A new use (`refresh` false) takes `codeWithName`, unticks the clear
    // box, reads the table when its name differs from the loaded one, and
    // shows every entry. A refresh keeps table and flag and shows the
    // entries that pass the code or the name filter.
    void LoadCodes(const QString& tableName, bool multiple, bool codeWithName, bool refresh);
    // Ticks and selects the rows the cell text names (with check boxes each
    // piece of the text, else the whole text): by name, else by code or by
    // "code name".
    void SelectCurrent(const QString& cellText);

    // Results after OK: multiple choices joined by ",".
    QString ChosenNames() const { return chosenNames_; }
    QString ChosenCodes() const { return chosenCodes_; }
    bool ClearCell() const { return clearCell_; }
    // Set by the caller when the list feeds a single cell: the results
    // become code, a blank and name.
    bool CodeWithName() const { return codeWithName_; }
    void SetCodeWithName(bool codeWithName) { codeWithName_ = codeWithName; }

    void reject() override;

private:
    void btnOKClick();
    void FilterEdited(const QString& text);
    void ClearFilter();
    void QueryFilter();
    void Reload();
    void UntickAll();

    TZarnMiscHelper& misc_;
    QLineEdit* edtFilter_;
    QToolButton* btnFilterFind_;
    QToolButton* btnFilterClear_;
    QPushButton* btnQuery_;
    QTreeWidget* lvValues_;
    QCheckBox* chkClear_;
    QPushButton* btnOK_;
    QPushButton* btnCancel_;
    TZarnDictionaryQueryDialog* queryDialog_ = nullptr;

    std::optional<QString> tableName_;
    QMap<QString, QString> codes_;
    bool multiple_ = false;
    QString codeFilter_;
    QString nameFilter_;

    QString chosenNames_;
    QString chosenCodes_;
    bool clearCell_ = false;
    bool codeWithName_ = false;
};
