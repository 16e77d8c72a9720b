#pragma once

#include "TZarnCustomForm.h"

#include <QList>
#include <QPointer>

class QLabel;

// The "please wait" window shown around long work on the GUI thread. One
// window serves the whole program (ShowWaitForm and friends).
class TWaitForm : public TZarnCustomForm {
    Q_OBJECT
public:
    explicit TWaitForm(QWidget* parent = nullptr);

    QLabel* LbText() const { return lbText_; }

private:
    QLabel* lbText_;
};

// Shows the wait window, disabling every other window of the program, and
// paints it at once, before the caller's work blocks the GUI thread.
void ShowWaitForm(QWidget* owner = nullptr);
// Enables the windows ShowWaitForm disabled and hides the wait window.
void HideWaitForm();
// Changes the text; it stays for later showings until changed again.
void SetWaitText(const QString& text);
// The wait window once it exists, else null.
TWaitForm* WaitFormInstance();
