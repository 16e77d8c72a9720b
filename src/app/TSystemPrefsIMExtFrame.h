#pragma once

#include "ConfigGridRows.h"
#include "TSystemPrefsFrame.h"

#include <memory>

class TPrefController;

// The proxy of the messaging client: one proxy for every connection profile.
class TSystemPrefsIMExtFrame : public TSystemPrefsFrame {
    Q_OBJECT
public:
    explicit TSystemPrefsIMExtFrame(QWidget* parent = nullptr);
    ~TSystemPrefsIMExtFrame() override;

    static inline const ProxyRowNames kProxyRows{
        QStringLiteral("vgPrefsIMNetworkConnType"), QStringLiteral("vgPrefsIMNetworkHost"),
        QStringLiteral("vgPrefsIMNetworkPort"),     QStringLiteral("vgPrefsIMNetworkNeedPwd"),
        QStringLiteral("vgPrefsIMNetworkUsername"), QStringLiteral("vgPrefsIMNetworkPwd"),
    };

    void LoadPrefs() override;
    void SavePrefs() override;

    // The preferences file read while the messaging client has no session;
    // empty: the client's own file in the user's configuration folder.
    QString PrefsFileName;

private:
    // The running session's preferences, else those read from the file.
    TPrefController* Prefs();

    std::unique_ptr<TPrefController> ownPrefs_;
};
