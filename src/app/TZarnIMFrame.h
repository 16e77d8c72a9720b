#pragma once

#include "TZarnCustomFrame.h"

#include <QPointer>

class TJabberProfile;
#include "TfrmMivo.h"

// The page of the module "即时通讯": starts the messaging client on its
// first activation and embeds its main window, copies the platform's
// server, user, password and proxy into the messaging profile at every
// activation and connects (or tells how to connect or register), and logs
// the client out when the page is left.
class TZarnIMFrame : public TZarnCustomFrame {
    Q_OBJECT
public:
    explicit TZarnIMFrame(QWidget* parent = nullptr);
    ~TZarnIMFrame() override;

    void Activated() override;
    void SetActive(bool active) override;
    void QueryClose(QObject* sender, FrameCloseAction& action, bool closingAll) override;

    void FirstActivation();
    void ApplySettings();
    void ApplyProxy(TJabberProfile& profile);
    // The messaging server, port and TLS as the settings say now.
    void ReadServer();
    void ApplyServer(TJabberProfile& profile);
    void CreateProfile();

    bool FirstActivationDone() const { return firstDone_; }
    TfrmMivo* Mivo() const { return mivo_; }

    // The platform's values handed to the messaging client at the last activation.
    QString Server;
    QString PortText;
    int Port = 0;
    bool UseSsl = false;
    QString UserName;
    QString Password;
    QString DisplayName;
    QString SmsUrl;
    QPointer<QWidget> PlatformMainWindow;

protected:
    // The main window shows and hides the page as the user changes tabs:
    // that activates and deactivates it.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool firstDone_ = false;
    QPointer<TfrmMivo> mivo_;
};
