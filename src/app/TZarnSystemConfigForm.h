#pragma once

#include "ConfigGridRows.h"
#include "TOSCUConsoleForm.h"
#include "TZarnCustomForm.h"

#include <QPointer>

class QCheckBox;
class QPushButton;
class QTabWidget;
class QWidget;
class TZarnCommonThreadExecutor;

// The global configuration (user 0) in three pages: every visible service and
// system row, the proxy settings and the autorun switch. Saves the page that
// is showing; tests the configured service addresses in the service console.
class TZarnSystemConfigForm : public TZarnCustomForm {
    Q_OBJECT
public:
    explicit TZarnSystemConfigForm(QWidget* parent = nullptr);
    ~TZarnSystemConfigForm() override;

    static inline const ProxyRowNames kProxyRows{
        QStringLiteral("vgPrefsNetworkConnType"), QStringLiteral("vgPrefsNetworkHost"),
        QStringLiteral("vgPrefsNetworkPort"),     QStringLiteral("vgPrefsNetworkNeedPwd"),
        QStringLiteral("vgPrefsNetworkUsername"), QStringLiteral("vgPrefsNetworkPwd"),
    };

    void BuildConfigGrid();
    void LoadProxyPage();
    void LoadGeneralPage();
    void SaveConfigGrid();
    // False (after its message) when the proxy check refuses the values.
    bool SaveProxyPage();
    void SaveGeneralPage();
    void TestAddresses();

    void btnApplyClick();
    void btnResetClick();

    // A page whose rows or box differ from what it last loaded or saved.
    bool PageChanged(QWidget* page) const;
    // With any page changed, asks whether to drop the changes; on 是 every
    // page shows what is stored again. False when the user keeps them.
    bool CloseQuery();

    QTabWidget* cxPageControlSysConfig() const { return pages_; }
    QWidget* cxTabSheetSysconfig() const { return pageService_; }
    QWidget* cxTabSheetProxy() const { return pageProxy_; }
    QWidget* cxTabSheetComConfig() const { return pageGeneral_; }
    ZarnPropertyGrid* vgPrefs() const { return vgPrefs_; }
    ZarnPropertyGrid* cxVerticalGridProxy() const { return gridProxy_; }
    QCheckBox* checkboxAutoRun() const { return checkboxAutoRun_; }
    QPushButton* btnTest() const { return btnTest_; }
    QPushButton* btnApply() const { return btnApply_; }
    QPushButton* btnReset() const { return btnReset_; }
    QPushButton* btnExit() const { return btnExit_; }
    // The address test's console once it has been made.
    TOSCUConsoleForm* Console() const { return console_; }
    // The probe's time-out (tests shorten it).
    int ProbeTimeoutMs;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape asks as the close button does.
    void reject() override;

private:
    void FormShow();
    void pageChanged();
    // After a page was stored: its rows become its loaded values, and the
    // other pages' unedited rows show what is stored now.
    void pageSaved(QWidget* saved);
    void addressTestEnded();
    // 放弃所有未保存的修改？, true on 是.
    bool askDiscard();

    QTabWidget* pages_;
    QWidget* pageService_;
    QWidget* pageProxy_;
    QWidget* pageGeneral_;
    ZarnPropertyGrid* vgPrefs_;
    ZarnPropertyGrid* gridProxy_;
    QCheckBox* checkboxAutoRun_;
    QPushButton* btnTest_;
    QPushButton* btnApply_;
    QPushButton* btnReset_;
    QPushButton* btnExit_;
    // What each page showed when it was last loaded or saved.
    GridValues serviceLoaded_;
    GridValues proxyLoaded_;
    bool autoRunLoaded_ = false;
    QPointer<TOSCUConsoleForm> console_;
    TZarnCommonThreadExecutor* executor_ = nullptr;
};
