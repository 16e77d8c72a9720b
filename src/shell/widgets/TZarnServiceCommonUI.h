#pragma once

#include <QPointer>
#include <QString>
#include <functional>

class QWidget;
class TOSCUConsoleForm;
class TOSCUGetPasswordDialog;

// The process-wide owner of the online-service console and the service
// password dialog; both are made on first use and kept for reuse.
class TZarnServiceCommonUI {
public:
    static TZarnServiceCommonUI& Instance();
    ~TZarnServiceCommonUI();

    void PrepareConsole(QWidget* owner, bool clear);
    // Shows the console modally; returns when it closes.
    void ShowConsole();
    void CloseConsole();
    void AddConsoleLine(const QString& line);
    void SetConsoleStatus(int status);
    int GetConsoleStatus(int fallback) const;
    // How the request under way is abandoned (the console's 取消); an empty
    // action takes it away.
    void SetConsoleCancel(std::function<void()> cancel);
    TOSCUConsoleForm* Console() const { return console_; }

    // The password typed, or an empty text when the user cancelled.
    QString AskServicePassword(QWidget* owner);
    TOSCUGetPasswordDialog* PasswordDialog() const { return passwordDialog_; }

private:
    QPointer<TOSCUConsoleForm> console_;
    QPointer<TOSCUGetPasswordDialog> passwordDialog_;
};
