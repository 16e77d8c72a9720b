#pragma once

#include "ConfigGridRows.h"
#include "TSystemPrefsFrame.h"

#include <memory>

// The proxy of the messaging client. Every connect takes the installation's
// proxy (系统配置 → 代理配置), so the page shows that one, read-only, and
// says where it is changed: rows saved here would never be used.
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
    // Nothing here is the page's own to store.
    void SavePrefs() override {}
    // The configuration window stored the proxy: show it at once.
    void ConfigSavedElsewhere() override;

    // The preferences file of the messaging client the page starts when
    // none runs; empty: the client's own command line decides.
    QString PrefsFileName;

private:
    // Starts the messaging client when none runs, as its host page would,
    // so that the page leaves one client behind for the program to end.
    void StartSession();
    void ShowProxyInUse();

    bool startedSession_ = false;
};
