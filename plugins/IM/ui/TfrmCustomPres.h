#pragma once

#include "TMivoBaseForm.h"

class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QLineEdit;
class QSpinBox;

// "自定义状态": the user's own show and status text, optionally saved under
// a title with a hot key.
class TfrmCustomPres : public TMivoDialog
{
    Q_OBJECT
public:
    explicit TfrmCustomPres(QWidget* parent = nullptr);

    // Type list index of a show, and back.
    static int TypeIndexOf(const QString& show);
    static QString ShowOfTypeIndex(int index);

    QComboBox* cboType() const { return m_type; }
    QLineEdit* txtStatus() const { return m_status; }
    QSpinBox* txtPriority() const { return m_priority; }
    QCheckBox* chkSave() const { return m_save; }
    QLineEdit* txtTitle() const { return m_title; }
    QKeySequenceEdit* txtHotkey() const { return m_hotkey; }
    void Ok();

private:
    QComboBox* m_type;
    QLineEdit* m_status;
    QSpinBox* m_priority;
    QCheckBox* m_save;
    QLineEdit* m_title;
    QKeySequenceEdit* m_hotkey;
};

// The dialog, modal, around the main window's PreModal and PostModal.
void ShowCustomPresDialog();
