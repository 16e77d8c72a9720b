#pragma once

#include "TZarnCustomFrame.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class FloatingControlHost;

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QSystemTrayIcon;
class QTabWidget;
class QToolBar;
class QToolButton;
class QToolBox;
class TZarnCategory;
class TZarnModule;
class TZarnModuleHelper;
class TZarnSystemConfigForm;

// The hub of the client: category pages on the left with the navigation of
// the module registry, module pages as tabs on the right, the menu, the
// bottom tool bar, the status bar and the tray icon. Modules open by their
// open kind; pages are asked how to close.
class TZarnMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TZarnMainForm(QWidget* parent = nullptr);
    ~TZarnMainForm() override;

    QString ConditionBits;
    bool SimpleStyle = false;
    bool StandardLayout = false;
    int CurrentModule = -1;
    int CurrentPageModule = -1;
    bool CloseExits = false;

    void SetConditionBit(int position, bool value);
    void ApplyConditionBits();
    virtual void RefreshAfterLogin(const std::vector<int>& changedPositions = {});
    virtual void ShowMainWindow();
    void SetSimpleStyle(bool simple);
    // Compact: the small logo sheet with only a menu button and no bottom
    // bar, as fits the narrow strip; otherwise the full logo sheet.
    virtual void SetCompactLayout(bool compact);

    virtual void OpenModule(int arrayIndex, bool silent);
    virtual void OpenModuleByCode(const QString& moduleName);
    // Whether OpenModuleByCode would open the module: registered, active,
    // enabled and not hidden.
    virtual bool ModuleOpenable(const QString& moduleName) const;
    virtual TZarnCustomFrame* CreateModuleFrame(int arrayIndex);
    virtual bool DockControlAsTab(QWidget* control, const QString& caption);

    FrameCloseAction QueryCloseModule(int arrayIndex, bool closingAll);
    bool CloseMainPage(int pageIndex, bool freeTab, bool closingAll);
    bool CloseCategoryPage(int pageIndex, bool freeSheet, bool closingAll);
    void CloseModuleByIndex(int arrayIndex);
    // Throws TSilentAbort when a page refuses to close.
    void CloseAllModules(bool closingAll);

    virtual void Logout();
    // 纳税人账户管理, modal. What the account window deletes, wherever it was
    // opened from, reaches AccountDeleted.
    void ShowAccountManager();
    // After the account window deleted an account: an editor of one of its
    // forms closes without asking (the form is gone), and the forms lists
    // show the current account's forms again.
    virtual void AccountDeleted(const QString& accountId);
    // A text another process handed the running instance (copy data);
    // this window takes none.
    virtual void WMCOPYDATA(const QString& /*text*/) {}
    void Exit();
    // Ends the program's event loop: nothing left open keeps it running.
    void EndEventLoop();
    // The configuration window (the global settings), modal: from the tray
    // and, for a desktop without one, from the menu.
    void ShowSystemConfig();
    QAction* menuSystemConfig() const { return menuSystemConfig_; }
    // The logo manager; a chosen picture becomes the logo and is remembered.
    void ChooseLogo();
    class QToolButton* imgLogo() const { return imgLogo_; }
    // The context menu of a navigation item (module) or group (category).
    void ShowModuleMenu(int moduleIndex, int categoryIndex, const QPoint& at);
    // Asks, lets the page close as at exit, deletes the module and its icons.
    bool DeleteUserModule(int moduleIndex);
    // Applies a skin by name (see ZarnSkin); false leaves the skin as it was.
    bool ApplySkin(const QString& name);
    // A user module of the category for the template's URL (a file or an
    // address), with a navigation item in the category's group. Null when
    // the template has no URL or the module could not be added.
    TZarnModule* AddUserModule(const TZarnModule* templateModule, int categoryIndex);
    // Files dropped onto the navigation group of a category: a user module
    // each when the category takes them, else a warning.
    void DropFiles(int categoryIndex, const QStringList& files);
    // The navigation bar that takes dropped files now, if any.
    QWidget* DropTarget() const { return dropBar_; }

    // Where category bars float in the narrow standard layout.
    void SetFloatingHost(std::unique_ptr<FloatingControlHost> host);
    FloatingControlHost& FloatingHost();
    // The mouse at `at` (in pageCategory's coordinates) over the category
    // tab strip: floats the control of the page under it. True when it did.
    bool FloatCategoryAt(const QPoint& at);
    QMenu* popTray() const { return trayMenu_; }
    // The platform's tray icon (none while no tray has run) and what
    // tells when a tray comes.
    QSystemTrayIcon* trayIcon() const { return tray_; }
    // Whether a tray runs and shows the program's icon, probed now: a window
    // hidden then can be brought back.
    bool TrayIconShown() const;
    class TrayWatch* trayWatch() const { return trayWatch_; }

    // The user and company labels of the logo strip.
    void SetUserCaption(const QString& user, const QString& company);

    // The named actions modules of open kind 0 run.
    using Action = std::function<void(int moduleIndex)>;
    void SetAction(const QString& name, Action action) { actions_[name] = std::move(action); }

    QTabWidget* pagesMain() const { return pagesMain_; }
    QTabWidget* pageCategory() const { return pageCategory_; }
    QToolBar* barBtTool() const { return barBtTool_; }
    QMenu* dxBarPopupMainMenu() const { return mainMenu_; }
    QWidget* pnlLeft() const { return pnlLeft_; }
    bool NavigationBuilt() const { return navigationBuilt_; }

    // Called after a logout, to show the login window again.
    std::function<void()> OnLogout;

protected:
    void closeEvent(QCloseEvent* event) override;
    // The full logo sheet gets its designed height, or more when the lines
    // put on it need more (it never cuts a line).
    void FitLogoPanel();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A module frame asked to be closed: its module closes.
    void frameCloseRequested(TZarnCustomFrame* frame);
    TZarnModuleHelper& registry() const;
    void BuildNavigationOnce();
    void BuildCategoryPages();
    void BuildMenus(TZarnCategory* parent, QMenu* menu);
    void AddModuleButton(QMenu* menu, TZarnModule& module, QString& lastGroup);
    void AddToolButtons();
    void SelectStartPage();
    bool RunOpenKindAction(TZarnModule& module);
    void HighlightModule(int arrayIndex);
    void pagesMainChanged(int index);
    void pageCategoryChanged(int index);
    void setTabShown(int index, bool shown);
    int neighbourTab(int index) const;
    // Removes a tab of pagesMain and its sheet; the modules' tab indexes follow.
    void removeMainPage(int pageIndex);
    bool isLive(const TZarnModule* module) const;
    QToolButton* AddNavItem(QWidget* group, TZarnModule& module);
    void updateDropTarget();
    int groupCategoryAt(QWidget* bar, const QPoint& at) const;
    void setLeftWidthRange(int minimum, int maximum);
    void buildTrayMenu();
    QWidget* trayTarget();
    void showTrayTarget();
    void showTrayIcon();

    bool navigationBuilt_ = false;
    QSplitter* splitter_;
    QWidget* pnlLeft_;
    QTabWidget* pageCategory_;
    QTabWidget* pagesMain_;
    QPointer<TZarnSystemConfigForm> systemConfig_;
    QPointer<class TZarnAboutDialog> aboutDialog_;
    QPointer<class TCustomLogoManagerDlg> logoManager_;
    class QToolButton* imgLogo_ = nullptr;
    QToolBar* barBtTool_;
    QMenu* mainMenu_;
    QAction* menuSystemConfig_;
    QToolButton* btnMenu_;
    QLabel* statusHint_;
    QLabel* lbUserName_;
    QLabel* lblCompany_;
    QWidget* pnlLogo_;
    QStackedWidget* pageTool_;
    QToolButton* btnMenu2_ = nullptr;
    bool compactLayout_ = false;
    QSystemTrayIcon* tray_ = nullptr;
    class TrayWatch* trayWatch_ = nullptr;
    bool exiting_ = false;  // the loop is being ended
    QMenu* trayMenu_ = nullptr;
    QPointer<QWidget> dropBar_;
    std::unique_ptr<FloatingControlHost> floatingHost_;
    std::map<QString, Action> actions_;
    bool closingPages_ = false;
};
