#pragma once

#include "TZarnToolForm.h"

class QPlainTextEdit;
class QTreeWidget;

// "报表审核详细信息": the editor's findings with room for long messages. One
// window for the process, made on first use and kept; shown modally, hidden
// when closed.
class TValidateDataForm : public TZarnToolForm {
    Q_OBJECT
public:
    explicit TValidateDataForm(QWidget* parent = nullptr);

    static TValidateDataForm* Instance();

    // Copies every row of the editor's findings list (kind, sheet caption,
    // position, message) and its selected row.
    void LoadFrom(const QTreeWidget* findings);

    QTreeWidget* lvValidations() const { return lvValidations_; }
    QPlainTextEdit* mmDescription() const { return mmDescription_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showMessage();

    QTreeWidget* lvValidations_;
    QPlainTextEdit* mmDescription_;
};
