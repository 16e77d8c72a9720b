#pragma once

#include "TZarnCustomForm.h"
#include "TZarnFormMD.h"
#include "TZarnFormType.h"

#include <QPointer>
#include <functional>
#include <memory>

class TZarnEditFrame;

// The window in which the user works on one saved form. It hosts one editing
// frame, which owns the workbook and every cell rule, and adds what lies
// around it: the tool bar and its actions, the sheet lists, the findings list
// and the edit-log page. A host (the forms list) attaches a frame, sets the
// form's ID and opens it; the dock frame shows the window as a main tab.
class TZarnEditForm : public TZarnCustomForm {
    Q_OBJECT
public:
    explicit TZarnEditForm(QWidget* parent = nullptr);
    ~TZarnEditForm() override;

    // Set by the host before OpenForm; 0 or less: nothing to load.
    qint32 FormID = 0;
    // True when the new-form wizard has just created the form.
    bool IsNewForm = false;

    std::function<void(QObject* sender)> OnSheetChanged;
    std::function<void(QObject* sender, int position, const QString& caption)> OnSheetCopyAdded;
    std::function<void(QObject* sender)> OnReloaded;

    // Takes ownership of `frame`; null or the attached frame is ignored.
    void SetEditFrame(TZarnEditFrame* frame);
    TZarnEditFrame* EditFrame() const { return editFrame_; }
    // The form's records, read at load; null before.
    TZarnFormMD* FormMD() const { return formMD_.get(); }
    TZarnFormType* FormType() const { return formType_.get(); }

    virtual void ShowFormHint();
    virtual void LoadForm();

    // Shows the wait window, loads the form and shows the window; true.
    bool OpenForm();
    void SaveForm(bool silent);
    void ReloadForm(bool saveFirst);

    // The close question of a modified form; true when the window may close.
    bool FormCloseQuery();
    // Releases the form: the frame is deactivated and freed, the records too.
    void FormClose();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<TZarnEditFrame> editFrame_;
    std::unique_ptr<TZarnFormMD> formMD_;
    std::unique_ptr<TZarnFormType> formType_;
    QWidget* pnlFormData_ = nullptr;
};
