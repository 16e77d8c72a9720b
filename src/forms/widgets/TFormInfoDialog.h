#pragma once

#include "TZarnCustomDialog.h"

class QTreeWidget;
class TZarnAccountHelper;
class TZarnFormHelper;
class TZarnFormMD;
class TZarnUserHelper;

// "表单信息": who made the open form, for which account and period, on which
// template version, and when. One window for the process, made on first use
// and kept; shown modally after the opener set the form.
class TFormInfoDialog : public TZarnCustomInfoDialog {
    Q_OBJECT
public:
    explicit TFormInfoDialog(QWidget* parent = nullptr);

    static TFormInfoDialog* Instance();

    // The facades the rows are read through; they outlive the showing. The
    // users may be missing: the creator is then shown by number.
    void SetSources(TZarnFormHelper* forms, TZarnAccountHelper* accounts, TZarnUserHelper* users);
    qint32 FormID = 0;
    // The opener's record, not owned; without one the form is read by FormID.
    const TZarnFormMD* FormMD = nullptr;

    // Fills the rows (as showing does).
    void FillRows();
    QTreeWidget* vgInfo() const { return vgInfo_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTreeWidget* vgInfo_;
    TZarnFormHelper* forms_ = nullptr;
    TZarnAccountHelper* accounts_ = nullptr;
    TZarnUserHelper* users_ = nullptr;
};
