#pragma once

#include "TZarnCustomForm.h"
#include "TZarnUpdateEngine.h"

class QLabel;
class QProgressBar;
class QPushButton;

// Shows the periodic update's downloads: how many files are done and left,
// then that the packages wait for the next start. Closing only hides it.
class TUpdateStatusForm : public TZarnCustomForm {
    Q_OBJECT
public:
    explicit TUpdateStatusForm(QWidget* parent = nullptr);

    // The process's window while it exists, else null.
    static TUpdateStatusForm* Instance();

    // Progress of a run (done of total files), on the GUI thread.
    void WMUPDATESTS(int done, int total);
    // The end of a run, its one result: that its packages arrived, or which
    // are missing and why. A run that fetched nothing says nothing.
    void ShowDownloadReport(const TZarnUpdateEngine::DownloadReport& report);
    // Shows the window in front of the others, active; over a modal box
    // that is open, it takes input itself while it shows.
    void Present();
    bool Running() const { return running_; }

    QLabel* lblInfo() const { return lblInfo_; }
    QLabel* lblCount() const { return lblCount_; }
    QProgressBar* progress() const { return progress_; }
    QPushButton* btnClose() const { return btnClose_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QLabel* lblInfo_;
    QLabel* lblCount_;
    QProgressBar* progress_;
    QPushButton* btnClose_;
    bool running_ = false;
};

// Shows the update status window when there is one (the main window's update icon).
void ShowUpdateStatusForm();
