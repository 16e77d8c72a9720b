#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

// The application's error: shown to the user at most once.
class TZarnException : public std::runtime_error {
public:
    explicit TZarnException(const QString& message, std::exception_ptr cause = nullptr, bool shown = false);

    // Wraps the error being handled: `Shown` carries over from a shown
    // TZarnException, so the user never sees one failure twice.
    static TZarnException Wrap(const QString& message, std::exception_ptr cause);

    const QString& Message() const { return message_; }
    bool Shown() const { return shown_; }
    void SetShown(bool shown) { shown_ = shown; }
    std::exception_ptr Cause() const { return cause_; }

private:
    QString message_;
    std::exception_ptr cause_;
    bool shown_ = false;
};

// Cancels an operation without any message (a refused exit, a cancelled question).
class TSilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "operation aborted"; }
};

// The handler that swallows every error, installed while the messaging host
// frame activates or deactivates. It uses no data of its own.
class TCatchersMit {
public:
    static void HandleException(const std::exception&) {}
};
