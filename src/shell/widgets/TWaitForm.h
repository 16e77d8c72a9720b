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

// Shows the wait window with a text for as long as it lives, so that every
// way out of the work, errors included, closes it again.
class TWaitFormScope {
public:
    TWaitFormScope(QWidget* owner, const QString& text)
    {
        SetWaitText(text);
        ShowWaitForm(owner);
    }
    ~TWaitFormScope() { HideWaitForm(); }
    TWaitFormScope(const TWaitFormScope&) = delete;
    TWaitFormScope& operator=(const TWaitFormScope&) = delete;
};
