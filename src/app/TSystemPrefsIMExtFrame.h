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
    // Its rows are the messaging profile's, which the configuration window
    // does not store.
    void ConfigSavedElsewhere() override {}

    // The preferences file of the messaging client the page starts when
    // none runs; empty: the client's own command line decides.
    QString PrefsFileName;

private:
    // The running session's preferences; without a session the client is
    // started first (nullptr when it does not start).
    TPrefController* Prefs();

    bool startedSession_ = false;
};
