#include "TSystemPrefsIMExtFrame.h"

#include "IMStartup.h"
#include "TJabberSession.h"
#include "TZarnSytemConfig.h"
#include "TfrmMivo.h"

#include <QLabel>

TSystemPrefsIMExtFrame::TSystemPrefsIMExtFrame(QWidget* parent) : TSystemPrefsFrame(parent)
{
    setObjectName(QStringLiteral("TSystemPrefsIMExtFrame"));
    groupSystemReset()->hide();
    AddProxyRows(*vgPrefs(), QStringLiteral("vgPrefsIMNetwork"), QStringLiteral("网络代理设置"), kProxyRows);
    lblGlobalRows()->setText(QStringLiteral("即时通讯使用本机的代理设置，这里只能查看；请在“系统配置”的“代理配置”页中修改"
                                            "（菜单 → 修改系统配置）。"));
    // Nothing on the page can be changed, so there is nothing to apply.
    btnApply()->hide();
    btnReset()->hide();
}

TSystemPrefsIMExtFrame::~TSystemPrefsIMExtFrame()
{
    // A client this page started and the messaging page never took over
    // ends with the page: nothing else would end it before the program's
    // last static objects, long after the application is gone.
    if (startedSession_ && MainSession && !TfrmMivo::Instance())
        TeardownSession();
}

void TSystemPrefsIMExtFrame::StartSession()
{
    if (MainSession)
        return;
    if (!PrefsFileName.isEmpty())
        SetStartArguments({QStringLiteral("-c"), PrefsFileName});
    if (!SetupSession()) {
        TeardownSession();
        return;
    }
    startedSession_ = true;
}

void TSystemPrefsIMExtFrame::ShowProxyInUse()
{
    ZarnPropertyGrid& grid = *vgPrefs();
    if (TZarnSytemConfig* config = TZarnSytemConfig::Instance())
        LoadProxyRows(grid, kProxyRows, *config);
    for (const QString* row : {&kProxyRows.type, &kProxyRows.host, &kProxyRows.port, &kProxyRows.needPassword,
                               &kProxyRows.userName, &kProxyRows.password})
        grid.SetReadOnly(*row, true);
    lblGlobalRows()->show();
}

void TSystemPrefsIMExtFrame::LoadPrefs()
{
    try {
        StartSession();
    } catch (...) {
        // A client that cannot start does not change which proxy is in use.
    }
    ShowProxyInUse();
}

void TSystemPrefsIMExtFrame::ConfigSavedElsewhere()
{
    ShowProxyInUse();
}
