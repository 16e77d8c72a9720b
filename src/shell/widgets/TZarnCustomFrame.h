#pragma once

#include <QFrame>
#include <QPointer>
#include <functional>

class TZarnModule;

// What a host does with a frame whose module is being closed.
enum FrameCloseAction : int {
    fcaKeep = 0,    // keep it open; a close of all modules (an exit) is cancelled
    fcaHide = 1,    // hide its tab, keep the frame
    fcaDetach = 2,  // detach it from its tab, keep the frame
    fcaFree = 3,    // free the frame
};

// Base of every page the main window shows for a module. The host hands it
// its module, activates and deactivates it, refreshes it whenever its tab is
// shown, and asks it how to close; the frame asks the host to close it with
// closeRequested.
class TZarnCustomFrame : public QFrame {
    Q_OBJECT
public:
    explicit TZarnCustomFrame(QWidget* parent = nullptr);

    virtual void SetActive(bool active);
    virtual void SetModule(TZarnModule* module);
    virtual void Activated() {}
    virtual void Refresh() {}
    virtual void QueryClose(QObject* sender, FrameCloseAction& action, bool closingAll);

    bool Active() const { return active_; }
    TZarnModule* Module() const { return module_; }
    QWidget* pnlClient() const { return pnlClient_; }

    void SetOwnerForm(QWidget* form) { ownerForm_ = form; }
    QWidget* OwnerForm() const { return ownerForm_; }
    void SetMainWindow(QWidget* window) { mainWindow_ = window; }
    // The hosting main window, else the application's main window.
    QWidget* GetMainWindow() const;

    // Run by the host each time the frame's tab is shown; Refresh by default.
    std::function<void(TZarnCustomFrame*)> OnRefresh;

    // Asks the host to close this frame's module, as if its tab were closed.
    void RequestClose() { emit closeRequested(this); }

signals:
    void closeRequested(TZarnCustomFrame* frame);

private:
    QWidget* pnlClient_;
    TZarnModule* module_ = nullptr;
    bool active_ = false;
    QPointer<QWidget> ownerForm_;
    QPointer<QWidget> mainWindow_;
};
