#pragma once

#include "TZarnCustomForm.h"

#include <exception>
#include <functional>

class QLabel;
class QPushButton;

// The small borderless window shown modally while a worker calls a service.
class TShowProgressForm : public TZarnCustomForm {
    Q_OBJECT
public:
    explicit TShowProgressForm(QWidget* parent = nullptr);

    QLabel* lblInfo() const { return lblInfo_; }
    QPushButton* btnCancel() const { return btnCancel_; }

    // Offers 取消 (also Escape), which runs `cancel` once; the window stays
    // until its work has ended, which the action is to bring about soon.
    // None: no button, as before.
    void SetCancelAction(std::function<void()> cancel);
    void reject() override;

    // Runs `work` on a worker thread while the window is shown modally; the
    // window closes when the work ends. The worker never touches a widget: its
    // end reaches the window as a queued call. An error of the work is raised
    // again here, on the GUI thread.
    void RunModal(const std::function<void()>& work);

private:
    void cancel();

    QLabel* lblInfo_;
    QPushButton* btnCancel_;
    std::function<void()> cancel_;
};
