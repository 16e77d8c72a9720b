#pragma once

#include "TZarnCustomForm.h"

#include <exception>
#include <functional>

class QLabel;

// The small borderless window shown modally while a worker calls a service.
class TShowProgressForm : public TZarnCustomForm {
    Q_OBJECT
public:
    explicit TShowProgressForm(QWidget* parent = nullptr);

    QLabel* lblInfo() const { return lblInfo_; }

    // Runs `work` on a worker thread while the window is shown modally; the
    // window closes when the work ends. The worker never touches a widget: its
    // end reaches the window as a queued call. An error of the work is raised
    // again here, on the GUI thread.
    void RunModal(const std::function<void()>& work);

private:
    QLabel* lblInfo_;
};
