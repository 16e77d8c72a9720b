#pragma once

#include "TZarnToolForm.h"

#include <functional>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// States of an online-service exchange as the console shows them.
enum ServiceConsoleStatus : int {
    scsInitialised = 0,
    scsSending = 1,
    scsReceiving = 2,
    scsSucceeded = 3,
    scsFailed = 4,
    scsChecking = 5,
    scsCheckRefused = 6,
    scsQueryingResult = 7,
    scsResultQueryFailed = 8,
    scsFiled = 9,
    scsFilingFailed = 10,
};

// The console that lists, line by line, what happens while the client talks to
// an online service. It cannot be closed while a request is under way; a
// caller that can abandon its request offers 取消 meanwhile.
class TOSCUConsoleForm : public TZarnToolForm {
    Q_OBJECT
public:
    explicit TOSCUConsoleForm(QWidget* parent = nullptr);

    int Status() const { return status_; }
    // Adds the status's line and sets the animation and Close button; setting
    // the current status again does nothing.
    void SetStatus(int status);
    static bool IsBusy(int status);
    static QString StatusLine(int status);

    void AddLine(const QString& line);
    void ClearLines();
    void ShowAnimation();
    void HideAnimation();

    QPlainTextEdit* memoInfo() const { return memoInfo_; }
    QPushButton* btnClose() const { return btnClose_; }
    QPushButton* btnCancel() const { return btnCancel_; }

    // How the request under way is abandoned; shown as 取消 while the status
    // is busy. The action sets the status that ends the request. None: the
    // console waits for the request.
    void SetCancelAction(std::function<void()> cancel);
    QProgressBar* gifLoader() const { return gifLoader_; }

    // For work that has no status of its own (the address test): the console
    // cannot be closed until released.
    void HoldOpen(bool hold);
    // Not while a request is under way or the console is held open.
    bool MayClose() const;
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void updateButtons();

    QPlainTextEdit* memoInfo_;
    QProgressBar* gifLoader_;
    QPushButton* btnClose_;
    QPushButton* btnCancel_;
    std::function<void()> cancel_;
    int status_ = scsInitialised;
    bool heldOpen_ = false;
};
