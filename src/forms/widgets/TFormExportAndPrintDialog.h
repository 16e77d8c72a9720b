#pragma once

#include "TZarnCustomForm.h"

#include <QStringList>

class QListWidget;
class QPushButton;
class QRadioButton;

// The sheet chooser shared by the Excel export and printing: every given
// caption unticked, "全选"/"全清" and an OK button that reads "导出(&E)" or
// "打印(&P)".
class TFormExportAndPrintDialog : public TZarnCustomForm {
    Q_OBJECT
public:
    enum Mode { ExportMode = 0, PrintMode = 1 };
    TFormExportAndPrintDialog(Mode mode, const QStringList& captions, QWidget* parent = nullptr);

    // The ticked captions in display order.
    QStringList Chosen() const;
    QListWidget* List() const { return lstForms_; }
    QPushButton* OkButton() const { return btnOk_; }
    QRadioButton* AllButton() const { return rbAll_; }
    QRadioButton* NoneButton() const { return rbNone_; }

private:
    void tickAll(bool on);

    QListWidget* lstForms_;
    QPushButton* btnOk_;
    QRadioButton* rbAll_;
    QRadioButton* rbNone_;
};

// Offers `captions` in the chooser (mode 0 export, 1 print) and replaces them
// by the chosen ones; empty when cancelled.
void SelectSheetsForExportOrPrint(int mode, QStringList& captions, QWidget* parent = nullptr);
