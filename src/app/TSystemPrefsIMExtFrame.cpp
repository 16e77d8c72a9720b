#include "TSystemPrefsIMExtFrame.h"

#include "IMConstants.h"
#include "IMStartup.h"
#include "PrefDefaults.h"
#include "TJabberProfile.h"
#include "TJabberSession.h"
#include "TPrefController.h"
#include "TZarnException.h"
#include "TfrmMivo.h"
#include "ZarnMessageBox.h"

#include <QGroupBox>

namespace {

QString textOf(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace

TSystemPrefsIMExtFrame::TSystemPrefsIMExtFrame(QWidget* parent) : TSystemPrefsFrame(parent)
{
    setObjectName(QStringLiteral("TSystemPrefsIMExtFrame"));
    groupSystemReset()->hide();
    AddProxyRows(*vgPrefs(), QStringLiteral("vgPrefsIMNetwork"), QStringLiteral("网络代理设置"), kProxyRows);
    connect(vgPrefs(), &ZarnPropertyGrid::valueChanged, this, [this](const QString& name) {
        if (name == kProxyRows.type || name == kProxyRows.needPassword)
            ApplyConnectionTypeRule(*vgPrefs(), kProxyRows);
    });
}

TSystemPrefsIMExtFrame::~TSystemPrefsIMExtFrame()
{
    // A client this page started and the messaging page never took over
    // ends with the page: nothing else would end it before the program's
    // last static objects, long after the application is gone.
    if (startedSession_ && MainSession && !TfrmMivo::Instance())
        TeardownSession();
}

TPrefController* TSystemPrefsIMExtFrame::Prefs()
{
    if (!MainSession) {
        // The page starts the messaging client as its host frame would.
        if (!PrefsFileName.isEmpty())
            SetStartArguments({QStringLiteral("-c"), PrefsFileName});
        if (!SetupSession()) {
            TeardownSession();
            return nullptr;
        }
        startedSession_ = true;
    }
    return &MainSession->Prefs();
}

void TSystemPrefsIMExtFrame::LoadPrefs()
{
    try {
        TPrefController* prefs = Prefs();
        const TJabberProfile* profile = prefs ? prefs->Profile(0) : nullptr;
        if (!profile)
            return;
        ZarnPropertyGrid& grid = *vgPrefs();
        grid.SetValue(kProxyRows.type, profile->SocksType);
        grid.SetValue(kProxyRows.host, profile->SocksHost.isEmpty() ? QVariant() : QVariant(profile->SocksHost));
        grid.SetValue(kProxyRows.port, profile->SocksPort == 0 ? QVariant() : QVariant(profile->SocksPort));
        grid.SetValue(kProxyRows.needPassword, profile->SocksAuth);
        grid.SetValue(kProxyRows.userName,
                      profile->SocksUsername.isEmpty() ? QVariant() : QVariant(profile->SocksUsername));
        grid.SetValue(kProxyRows.password,
                      profile->SocksPassword.isEmpty() ? QVariant() : QVariant(profile->SocksPassword));
        ApplyConnectionTypeRule(grid, kProxyRows);
    } catch (...) {
        // A preferences file that cannot be read leaves the page empty.
    }
}

void TSystemPrefsIMExtFrame::SavePrefs()
{
    ZarnPropertyGrid& grid = *vgPrefs();
    if (!CheckProxyRows(this, grid, kProxyRows))
        throw TSilentAbort();
    TSystemPrefsFrame::SavePrefs();
    TPrefController* prefs = Prefs();
    if (!prefs || prefs->ProfileCount() == 0) {
        // Nothing was written: saying "saved" would be wrong.
        ZarnMessageBox::Show(this, QStringLiteral("没有即时通讯连接配置，代理设置未保存。"), QStringLiteral("系统选项"),
                             ZarnMessageBox::Icon::Information);
        throw TSilentAbort();
    }
    const bool auth = grid.Value(kProxyRows.needPassword).toBool();
    for (int i = 0; i < prefs->ProfileCount(); ++i) {
        TJabberProfile* profile = prefs->Profile(i);
        profile->SocksType = grid.Value(kProxyRows.type).toInt();
        profile->SocksHost = textOf(grid.Value(kProxyRows.host));
        profile->SocksPort = grid.Value(kProxyRows.port).toInt();
        profile->SocksAuth = auth;
        profile->SocksUsername = auth ? textOf(grid.Value(kProxyRows.userName)) : QString();
        profile->SocksPassword = auth ? textOf(grid.Value(kProxyRows.password)) : QString();
    }
    prefs->SaveProfiles();
    // SaveProfiles does not tell whether the file was written; saving again does.
    if (!prefs->Save())
        throw TZarnException(QStringLiteral("无法写入即时通讯配置文件“%1”。").arg(prefs->FileName()));
    if (MainSession)
        MainSession->FireEvent(QStringLiteral("/session/prefs"), nullptr);
}
