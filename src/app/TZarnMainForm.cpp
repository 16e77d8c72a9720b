/*
 * Builds the main window and moves the program's modules through it: a left side with logo panel,
 * category pages and tool bar stands beside a tab area for module pages. The registry's category
 * and module records drive both sides; BuildNavigationOnce turns them into pages, menus and
 * buttons whose clicks reach OpenModule, which finds or makes the frame and puts it on a sheet.
 * Closing goes through QueryCloseModule, where the frame itself chooses to stay, hide, go or be
 * detached. TabIndex on the module and CurrentModule on the window must follow every tab change.
 * RefreshAfterLogin brings the pages in line with the user's rights, while Logout and Exit close
 * pages through CloseAllModules, which throws TSilentAbort when a page refuses.
 */
#include "TZarnMainForm.h"

#include "TUpdateStatusForm.h"
#include "TZarnAboutDialog.h"
#include "TCustomLogoManagerDlg.h"
#include "ModalResult.h"
#include "UpdateThreads.h"
#include "ShellDisplayName.h"
#include "TAddNewModuleDialog.h"
#include "TSystemPrefsFrame.h"
#include "TZarnSystemConfigForm.h"
#include "ProgramIcon.h"

#include "FloatingControlHost.h"
#include "MessageBus.h"
#include "SafeFileWriter.h"
#include "TAccountManagerForm.h"
#include "TMessageEventHandler.h"
#include "TZarnCustomListFrame.h"
#include "TZarnEditForm.h"
#include "TZarnEditFormFrame.h"
#include "TZarnEditFrame.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"
#include "TZarnModule.h"
#include "TZarnModuleHelper.h"
#include "TZarnPluginHelper.h"
#include "TZarnSytemConfig.h"
#include "ZarnClassRegistry.h"
#include "TZarnLoginForm.h"
#include "ZarnMessageBox.h"
#include "ZarnSkin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include "TrayWatch.h"
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Widths and heights of the left side in its layouts.
constexpr int kDesignedLeftWidth = 307;
// The least width of the left side while its width is free to change.
constexpr int kSplitterMinimum = 260;
// Used as both minimum and maximum, so the strip cannot be resized.
constexpr int kStripWidth = 45;
// A lower bound: FitLogoPanel takes more when the full sheet's lines need it.
constexpr int kLogoHeight = 70;
constexpr int kCompactLogoHeight = 26;

// The global key naming the skin; read where it is used, not cached.
const QString kSkinKey = QStringLiteral("UI.DEFAULTSKINNAME");
// The entry of the tray menu and of the menu that opens the configuration window.
const QString kSystemConfigCaption = QStringLiteral("修改系统配置(&S)");
} // namespace

namespace {

// Dynamic property holding a module's ArrayIndex on its tab sheet and navigation button. A sheet
// that stands for no registered module carries -1.
constexpr char kModuleIndex[] = "zarnModuleIndex";
// Dynamic property holding a category's ArrayIndex, set on the category sheets and on the groups
// inside their bars.
constexpr char kCategoryIndex[] = "zarnCategoryIndex";
const QString kHighlightStyle = QStringLiteral("color: rgb(88, 138, 223); font-weight: bold;");

// An unset property would read as 0, which can be a real module index, so every sheet put on
// pagesMain_ has to come from newSheet.
int moduleIndexOf(const QWidget* sheet)
{
    return sheet ? sheet->property(kModuleIndex).toInt() : -1;
}

// A sheet holds its page in a layout that fills it.
QWidget* newSheet(int moduleIndex)
{
    auto* sheet = new QWidget;
    sheet->setProperty(kModuleIndex, moduleIndex);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    return sheet;
}

// Giving a widget a new parent hides it in Qt, which is why the page is shown explicitly at the
// end. The sheet must already have its layout.
void placeOn(QWidget* sheet, QWidget* page)
{
    page->setParent(sheet);
    sheet->layout()->addWidget(page);
    page->show();
}

// The splitter re-shows its handle whenever it lays out its widgets; the
// narrow strip must keep it hidden, so the handle can be held down.
class MainSplitterHandle : public QSplitterHandle {
    Q_OBJECT
public:
    using QSplitterHandle::QSplitterHandle;
    // While true, every request to show the handle is turned into hiding it. It takes effect at
    // the next setVisible call, so set it before that call.
    bool HeldHidden = false;
    void setVisible(bool visible) override { QSplitterHandle::setVisible(visible && !HeldHidden); }
};

class MainSplitter : public QSplitter {
    Q_OBJECT
public:
    using QSplitter::QSplitter;

protected:
    // Because each handle is made here, SetSimpleStyle may cast splitter_->handle(1) to
    // MainSplitterHandle without a check.
    QSplitterHandle* createHandle() override { return new MainSplitterHandle(orientation(), this); }
};

} // namespace

// The initialisers pass splitter_, pnlLeft_ and pnlLogo_ as parents to other members, and C++
// initialises in declaration order, so the class has to declare these before the members that use
// them.
TZarnMainForm::TZarnMainForm(QWidget* parent)
    : QMainWindow(parent), splitter_(new MainSplitter(this)), pnlLeft_(new QWidget(splitter_)),
      pageCategory_(new QTabWidget(pnlLeft_)), pagesMain_(new QTabWidget(splitter_)),
      barBtTool_(new QToolBar(QStringLiteral("底部工具条"), pnlLeft_)), mainMenu_(new QMenu(this)),
      menuSystemConfig_(new QAction(kSystemConfigCaption, this)), btnMenu_(new QToolButton(pnlLeft_)),
      statusHint_(new QLabel(this)), lbUserName_(new QLabel(pnlLeft_)),
      lblCompany_(new QLabel(pnlLeft_)), pnlLogo_(new QWidget(pnlLeft_)), pageTool_(new QStackedWidget(pnlLogo_))
{
    // The configuration may be absent. Each use below checks for that and falls back to an empty
    // title, no logo and tabs above the pages.
    const TZarnSytemConfig* config = TZarnSytemConfig::Instance();
    setWindowTitle(config ? config->Text(ConfigKey::MainTitle) : QString());
    pnlLeft_->setObjectName(QStringLiteral("pnlLeft"));
    pageCategory_->setObjectName(QStringLiteral("pageCategory"));
    pagesMain_->setObjectName(QStringLiteral("pagesMain"));
    barBtTool_->setObjectName(QStringLiteral("barBtTool"));
    mainMenu_->setObjectName(QStringLiteral("dxBarPopupMainMenu"));
    // The configuration window where a desktop has no tray to reach it by:
    // last in the menu, offered as the installation allows.
    menuSystemConfig_->setObjectName(QStringLiteral("menuSystemConfig"));
    connect(menuSystemConfig_, &QAction::triggered, this, [this] { ShowSystemConfig(); });
    // Decided at every opening of the menu, so a changed setting shows without rebuilding the
    // menu.
    connect(mainMenu_, &QMenu::aboutToShow, this, [this] {
        const TZarnSytemConfig* settings = TZarnSytemConfig::Instance();
        menuSystemConfig_->setVisible(settings && settings->Flag(ConfigKey::Configurable));
    });
    btnMenu_->setObjectName(QStringLiteral("btnMenu"));

    // Logo panel above the category pages: the full sheet with names and the
    // menu button, or the small sheet with just a menu button for the
    // compact layout of the narrow strip.
    pnlLogo_->setObjectName(QStringLiteral("pnlLogo"));
    pageTool_->setObjectName(QStringLiteral("pageTool"));
    auto* sheetTool = new QWidget(pageTool_);
    sheetTool->setObjectName(QStringLiteral("sheetTool"));
    auto* logoLayout = new QHBoxLayout(sheetTool);
    logoLayout->setContentsMargins(4, 2, 4, 2);
    auto* title = new QLabel(windowTitle(), sheetTool);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    btnMenu_->setText(QStringLiteral("菜单"));
    btnMenu_->setPopupMode(QToolButton::InstantPopup);
    btnMenu_->setMenu(mainMenu_);
    lbUserName_->setObjectName(QStringLiteral("lbUserName"));
    lblCompany_->setObjectName(QStringLiteral("lblCompany"));
    auto* names = new QVBoxLayout;
    // Tight, so the three lines fit the designed height whole.
    names->setSpacing(0);
    names->addWidget(title);
    names->addWidget(lbUserName_);
    names->addWidget(lblCompany_);
    // The personal logo: a click opens the logo manager.
    imgLogo_ = new QToolButton(sheetTool);
    imgLogo_->setObjectName(QStringLiteral("imgLogo"));
    imgLogo_->setAutoRaise(true);
    imgLogo_->setIconSize(QSize(48, 48));
    imgLogo_->setToolTip(QStringLiteral("点击选择您的个性化头像"));
    connect(imgLogo_, &QToolButton::clicked, this, [this] { ChooseLogo(); });
    if (config) {
        // The name is tested for being empty as well, since the path would then be the folder
        // itself, which may exist.
        const QString logo = TCustomLogoManagerDlg::LogoFolder() + config->Text(ConfigKey::LogoFileName);
        if (!config->Text(ConfigKey::LogoFileName).isEmpty() && QFileInfo::exists(logo))
            imgLogo_->setIcon(QIcon(logo));
    }
    logoLayout->addWidget(imgLogo_);
    logoLayout->addLayout(names, 1);
    logoLayout->addWidget(btnMenu_);
    auto* tabLogo = new QWidget(pageTool_);
    tabLogo->setObjectName(QStringLiteral("tabLogo"));
    // The button's sheet gets no layout, so the position that SetCompactLayout gives it by hand is
    // kept.
    btnMenu2_ = new QToolButton(tabLogo);
    btnMenu2_->setObjectName(QStringLiteral("btnMenu2"));
    btnMenu2_->setText(QStringLiteral("菜单"));
    btnMenu2_->setPopupMode(QToolButton::InstantPopup);
    btnMenu2_->setMenu(mainMenu_);
    // The order fixes the page numbers other methods use: 0 is the full sheet that FitLogoPanel
    // measures, 1 the compact one.
    pageTool_->addWidget(sheetTool);
    pageTool_->addWidget(tabLogo);
    auto* pageToolLayout = new QVBoxLayout(pnlLogo_);
    pageToolLayout->setContentsMargins(0, 0, 0, 0);
    pageToolLayout->addWidget(pageTool_);
    // Needs page 0 in the stack, as it asks that page for its size hint.
    FitLogoPanel();

    // The tab position is more than looks: SetSimpleStyle uses the narrow strip, and
    // FloatCategoryAt floats bars, only with tabs on the left.
    if (config && config->Flag(ConfigKey::CategoryPageLeftTab))
        pageCategory_->setTabPosition(QTabWidget::West);
    barBtTool_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Stays hidden until AddToolButtons knows whether there are tools to show.
    barBtTool_->hide();
    auto* leftLayout = new QVBoxLayout(pnlLeft_);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(pnlLogo_);
    leftLayout->addWidget(pageCategory_, 1);
    leftLayout->addWidget(barBtTool_);

    pagesMain_->setTabsClosable(true);
    pagesMain_->tabBar()->setVisible(config && config->Flag(ConfigKey::MultipleModuleTab));
    // Adding in this order makes the left side widget 0 and the tab area widget 1. The stretch
    // factors, setSizes and handle(1) all count on it.
    splitter_->addWidget(pnlLeft_);
    splitter_->addWidget(pagesMain_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);  // the tab area takes what the window gains
    splitter_->setSizes({kDesignedLeftWidth, 700});
    pnlLeft_->setMinimumWidth(kSplitterMinimum);
    setCentralWidget(splitter_);
    statusBar()->addWidget(statusHint_, 1);
    // The update icon: shown while an update run is in progress; a click
    // shows the update status window.
    auto* updateIcon = new QToolButton(this);
    updateIcon->setObjectName(QStringLiteral("imgUpdate"));
    updateIcon->setAutoRaise(true);
    updateIcon->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    updateIcon->setToolTip(QStringLiteral("系统正在下载更新"));
    updateIcon->hide();
    statusBar()->addPermanentWidget(updateIcon);
    connect(updateIcon, &QToolButton::clicked, this, [] { ShowUpdateStatusForm(); });
    auto* updateTimer = new QTimer(this);
    updateTimer->setObjectName(QStringLiteral("TimerUpdate"));
    // The state of the update is polled once a second. With the icon as the context object, the
    // connection ends when the icon is destroyed.
    connect(updateTimer, &QTimer::timeout, updateIcon, [updateIcon] { updateIcon->setVisible(!UpdateIdle()); });
    updateTimer->start(1000);
    resize(1100, 720);

    connect(pagesMain_, &QTabWidget::currentChanged, this, &TZarnMainForm::pagesMainChanged);
    connect(pageCategory_, &QTabWidget::currentChanged, this, &TZarnMainForm::pageCategoryChanged);
    // closingAll is false here, so a module may answer by merely hiding its tab. count() includes
    // hidden tabs, so the window falls back to the simple style only once no sheet is left at all.
    connect(pagesMain_, &QTabWidget::tabCloseRequested, this, [this](int index) {
        CloseMainPage(index, true, false);
        if (pagesMain_->count() == 0)
            SetSimpleStyle(true);
    });

    // Pages of browser frames ask for modules by code (message 7312).
    TMessageEventHandler::Instance().InstallAsBusHook();
    ipc::MessageBus::Instance().Register(this, [this](const ipc::BusMessage& message) -> qint64 {
        if (message.message == ipc::kOpenModuleMessage)
            OpenModuleByCode(message.lParam.toString().trimmed());
        return 0;
    });

    // Actions are looked up by these names when a module of kind mokAction is opened, and receive
    // that module's ArrayIndex. These three have no use for it.
    SetAction(QStringLiteral("actSystemExit"), [this](int) { Exit(); });
    SetAction(QStringLiteral("actLogout"), [this](int) { Logout(); });
    SetAction(QStringLiteral("actAccountManager"), [this](int) { ShowAccountManager(); });
    // The account window is one for the process, and it is opened from the
    // account chooser and at the taxpayer login as well as from here:
    // whatever any of them deletes is heard here.
    connect(&TAccountManagerForm::Deletions(), &TAccountDeletions::accountDeleted, this,
            &TZarnMainForm::AccountDeleted);

    // The module's URL carries the skin's name. The choice is stored only after the skin was
    // applied, so a skin that fails does not come back at the next start.
    SetAction(QStringLiteral("actChangeSkin"), [this](int index) {
        TZarnModule* module = TZarnModuleHelper::Instance() ? registry().Module(index) : nullptr;
        if (!module || !ApplySkin(module->URL))
            return;
        // "NONE" is written out rather than an empty value, because the start-up code below reads
        // empty as "use the default skin".
        if (TZarnSytemConfig* config = TZarnSytemConfig::Instance())
            config->SetGlobalValue(kSkinKey, ZarnSkin::IsNone(module->URL) ? QStringLiteral("NONE")
                                                                           : ZarnSkin::BaseName(module->URL));
    });

    // Category bars float out of the tab strip of the narrow layout.
    pageCategory_->setMouseTracking(true);
    // Without mouse tracking, move events would arrive only while a button is held, and hovering
    // over a tab could not float its bar. Both widgets are filtered, as either may receive the
    // move.
    pageCategory_->tabBar()->setMouseTracking(true);
    pageCategory_->installEventFilter(this);
    pageCategory_->tabBar()->installEventFilter(this);

    if (TZarnSytemConfig* settings = TZarnSytemConfig::Instance()) {
        const QString skin = settings->GetGlobalValue(kSkinKey).trimmed();
        ApplySkin(skin.isEmpty() ? QString::fromLatin1(ZarnSkin::kDefaultName) : skin);
    }

    // Must precede showTrayIcon, which hands trayMenu_ to the icon.
    buildTrayMenu();
    // A tray that starts later, or restarts, gets the icon (again).
    trayWatch_ = new TrayWatch(this);
    connect(trayWatch_, &TrayWatch::TrayCreated, this, &TZarnMainForm::showTrayIcon);
    if (trayWatch_->Available())
        showTrayIcon();
}

void TZarnMainForm::showTrayIcon()
{
    // The icon object is made once; later calls reuse it with its menu and connection, so a
    // returning tray does not lead to a second click handler.
    if (!tray_) {
        tray_ = new QSystemTrayIcon(ZarnProgramIcon(), this);
        tray_->setToolTip(TZarnGlobals::Instance().ApplicationTitle.left(63));
        tray_->setContextMenu(trayMenu_);
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                showTrayTarget();
        });
    }
    // Hidden and shown: the icon is added to the tray that is there now.
    tray_->hide();
    tray_->show();
}

TZarnMainForm::~TZarnMainForm()
{
    // Borrowed controls go back to their pages before the pages go.
    floatingHost_.reset();
    if (tray_)
        tray_->hide();
}

// Throws instead of returning null, so callers need no check. Code that can run without a
// registry, such as the tab change handlers, tests TZarnModuleHelper::Instance() first.
TZarnModuleHelper& TZarnMainForm::registry() const
{
    TZarnModuleHelper* helper = TZarnModuleHelper::Instance();
    if (!helper)
        throw TZarnException(QStringLiteral("The module registry is not available"));
    return *helper;
}

// Positions count from 1, and the string grows as needed: with "1", setting position 3 pads to
// "100" and then gives "101". Nothing reaches the navigation until ApplyConditionBits runs.
void TZarnMainForm::SetConditionBit(int position, bool value)
{
    if (position < 1)
        return;
    // A position beyond the end already counts as clear, so clearing it does not lengthen the
    // string.
    if (!value && ConditionBits.size() < position)
        return;
    while (ConditionBits.size() < position)
        ConditionBits += QLatin1Char('0');
    ConditionBits[position - 1] = value ? QLatin1Char('1') : QLatin1Char('0');
}

// Compares the filters of modules and categories with ConditionBits. A matching filter takes
// something away: it hides or disables. Visibility is settled before the enabled state, which is
// worked out just for what is visible.
void TZarnMainForm::ApplyConditionBits()
{
    TZarnModuleHelper& reg = registry();
    for (const auto& module : reg.Modules()) {
        if (module->ArrayIndex < 0) {
            module->SetVisible(false);
            continue;
        }
        // BuildCategoryPages gives 1 to whatever it places on a page; the rest keeps its state.
        if (module->DisplayState != 1)
            continue;
        // A module that is switched off is not made visible again by a filter that no longer
        // matches.
        if (module->Active)
            module->SetVisible(!ConditionMaskMatches(module->VisibleFilter, ConditionBits));
        if (module->Visible)
            module->SetEnabled(!ConditionMaskMatches(module->EnabledFilter, ConditionBits));
    }
    for (const auto& category : reg.Categories()) {
        if (category->DisplayState != 1)
            continue;
        category->SetVisible(!ConditionMaskMatches(category->VisibleFilter, ConditionBits));
        if (category->Visible)
            category->SetEnabled(!ConditionMaskMatches(category->EnabledFilter, ConditionBits));
        // Groups inside a bar carry the PageIndex of their page too, so without the level test a
        // hidden group could hide the whole tab.
        if (category->Level == 1 && category->PageIndex >= 0 && category->PageIndex < pageCategory_->count())
            pageCategory_->setTabVisible(category->PageIndex, category->Visible);
    }
}

// Called at each login but works once; later logins just refresh the states of what was built.
void TZarnMainForm::BuildNavigationOnce()
{
    if (navigationBuilt_)
        return;
    navigationBuilt_ = true;
    if (TZarnSytemConfig* config = TZarnSytemConfig::Instance())
        CloseExits = config->ReadValue(0, QStringLiteral("SYSTEM"), QStringLiteral("MAINFORMCLOSEMODAL")) ==
                     QLatin1String("1");
    // Comes first because it also loads the modules that the menus and tool buttons are made from.
    BuildCategoryPages();
    // The configuration entry survives this: clear() deletes only actions the menu owns, and this
    // one belongs to the window. It is added again as the last entry.
    mainMenu_->clear();
    BuildMenus(nullptr, mainMenu_);
    mainMenu_->addSeparator();
    mainMenu_->addAction(menuSystemConfig_);
    AddToolButtons();
    // Repeated at the end, when the modules have their navigation items, menu entries and tool
    // buttons, so that the inactive state is set with these in place.
    for (const auto& module : registry().Modules())
        if (!module->Active)
            module->SetActive(false);
}

// Makes one tab for each top category with an index of 0 or more. Its sheet shows either the
// module that carries the category's code or a tool box with one group for each subcategory. The
// links written back into the records (PageIndex, NavBar, NavGroup, PageModule) are what the other
// methods navigate by.
void TZarnMainForm::BuildCategoryPages()
{
    TZarnModuleHelper& reg = registry();
    reg.LoadModules();
    // Deleting a page takes its tab out as well, so the count falls and index 0 is always the next
    // one.
    while (pageCategory_->count() > 0)
        delete pageCategory_->widget(0);
    for (const auto& c : reg.Categories()) {
        if (c->Level != 1 || c->Index < 0)
            continue;
        auto* sheet = newSheet(-1);
        // The sheet was made with module index -1; from pageCategory_ one goes to the category
        // first and from there to its PageModule.
        sheet->setProperty(kCategoryIndex, c->ArrayIndex);
        sheet->setToolTip(c->Description);
        c->PageIndex = pageCategory_->addTab(sheet, c->Label);
        c->DisplayState = 1;

        // A category whose code a module carries shows that module on its page.
        const auto direct = std::find_if(reg.Modules().begin(), reg.Modules().end(),
                                         [&](const auto& m) { return m->Category == c->Category; });
        if (direct != reg.Modules().end()) {
            (*direct)->CategoryPage = sheet;
            (*direct)->DisplayState = c->DisplayState;
            // Such a category gets no bar. Its module is opened when the user turns to the page,
            // in pageCategoryChanged.
            c->PageModule = direct->get();
            continue;
        }
        auto* bar = new QToolBox(sheet);
        bar->setObjectName(QStringLiteral("navBar_") + c->Category);
        sheet->layout()->addWidget(bar);
        c->NavBar = bar;
        std::vector<TZarnCategory*> groups;
        // A menu category named by the registry stands alone and replaces the children. If its
        // Index is negative the bar stays empty, and the children are still not used.
        if (TZarnCategory* menu = reg.FindMenuCategory(c->Category)) {
            if (menu->Index >= 0)
                groups.push_back(menu);
        } else {
            for (const auto& g : reg.Categories())
                if (g->Parent == c->Category && g->Index >= 0)
                    groups.push_back(g.get());
        }
        for (TZarnCategory* g : groups) {
            auto* group = new QWidget(bar);
            // Lets groupCategoryAt find the category by walking up from any button in the group.
            group->setProperty(kCategoryIndex, g->ArrayIndex);
            auto* items = new QVBoxLayout(group);
            items->setContentsMargins(4, 4, 4, 4);
            g->NavBar = bar;
            g->NavGroup = group;
            // Copied from the page, so that SelectStartPage can go straight from a module's
            // category to the tab.
            g->PageIndex = c->PageIndex;
            g->DisplayState = 1;
            int count = 0;
            for (const auto& m : reg.Modules()) {
                if (m->Category != g->Category)
                    continue;
                m->UseLargeImages = g->ImageIndex2 >= 0;
                m->DisplayState = g->DisplayState;
                AddNavItem(group, *m);
                ++count;
            }
            // Keeps the buttons at the top. AddNavItem puts later additions before this stretch.
            items->addStretch();
            const int categoryIndex = g->ArrayIndex;
            group->setContextMenuPolicy(Qt::CustomContextMenu);
            // A module index of -1 tells ShowModuleMenu that the click was on the group's
            // background; buttons open their own menu with the module's index.
            connect(group, &QWidget::customContextMenuRequested, this, [this, categoryIndex, group](const QPoint& at) {
                ShowModuleMenu(-1, categoryIndex, group->mapToGlobal(at));
            });
            const int at = bar->addItem(group, g->Label);
            bar->setItemToolTip(at, g->Description);
            // A group without modules cannot be opened. AddUserModule enables it when it gets its
            // first one.
            if (count == 0)
                bar->setItemEnabled(at, false);
        }
    }
    // With a single page there is nothing to choose, so the strip of tabs is left out.
    pageCategory_->tabBar()->setVisible(pageCategory_->count() != 1);
    // Adding the first tab already fired pageCategoryChanged, before that page's bar existed, so
    // the drop target has to be worked out again.
    updateDropTarget();
}

// Serves both the first build, when the group has no stretch yet, and modules added later by the
// user.
QToolButton* TZarnMainForm::AddNavItem(QWidget* group, TZarnModule& m)
{
    auto* item = new QToolButton(group);
    item->setObjectName(QStringLiteral("navItem_") + m.ModuleName);
    item->setText(m.DisplayName);
    item->setToolTip(m.Description);
    item->setAutoRaise(true);
    item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    item->setProperty(kModuleIndex, m.ArrayIndex);
    // The handlers keep the index, not the record, and look the module up again at each click.
    const int index = m.ArrayIndex;
    connect(item, &QToolButton::clicked, this, [this, index] { OpenModule(index, false); });
    item->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(item, &QWidget::customContextMenuRequested, this,
            [this, index, item](const QPoint& at) { ShowModuleMenu(index, -1, item->mapToGlobal(at)); });
    // Items stand above the stretch that closes the group.
    auto* layout = static_cast<QVBoxLayout*>(group->layout());
    // With three buttons and a stretch the count is 4, the last item is the spacer, and the new
    // button goes in at 3. With no stretch yet it is simply appended.
    const int stretch = layout->count() > 0 && layout->itemAt(layout->count() - 1)->spacerItem() ? layout->count() - 1
                                                                                                  : layout->count();
    layout->insertWidget(stretch, item);
    m.NavItem = item;
    return item;
}

// lastGroup is carried from call to call by the caller. Modules of groups A, A, B therefore get
// one separator, before B.
void TZarnMainForm::AddModuleButton(QMenu* menu, TZarnModule& module, QString& lastGroup)
{
    // An empty menu gets no separator on top. After submenus, a first module with a named group
    // does get one, because lastGroup starts empty.
    if (!menu->actions().isEmpty() && module.Group != lastGroup)
        menu->addSeparator();
    lastGroup = module.Group;
    QAction* action = menu->addAction(module.DisplayName);
    action->setToolTip(module.Description);
    action->setObjectName(QStringLiteral("menu_") + module.ModuleName);
    const int index = module.ArrayIndex;
    connect(action, &QAction::triggered, this, [this, index] { OpenModule(index, false); });
    module.MenuButton = action;
}

// Fills one menu level and calls itself for each submenu. Null as parent means the main menu.
// Inside a menu the submenus come first and the modules after them.
void TZarnMainForm::BuildMenus(TZarnCategory* parent, QMenu* menu)
{
    TZarnModuleHelper& reg = registry();
    std::vector<TZarnCategory*> level;
    for (const auto& c : reg.Categories()) {
        // A child must name the parent and lie exactly one menu level deeper; at the top, level 1
        // is enough.
        const bool belongs = parent ? (c->Parent == parent->Category && c->MenuLevel == parent->MenuLevel + 1)
                                    : c->MenuLevel == 1;
        if (belongs && c->MenuIndex >= 0)
            level.push_back(c.get());
    }
    if (parent) {
        // A menu category that the registry names for the parent takes the place of all children
        // collected above, whatever its own MenuIndex.
        if (TZarnCategory* only = reg.FindMenuCategory(parent->Category))
            level = {only};
    }
    // Stable, so categories with the same MenuIndex keep the registry's order.
    std::stable_sort(level.begin(), level.end(),
                     [](const TZarnCategory* a, const TZarnCategory* b) { return a->MenuIndex < b->MenuIndex; });
    for (TZarnCategory* q : level) {
        QMenu* sub = menu->addMenu(q->MenuCaption.isEmpty() ? q->Label : q->MenuCaption);
        q->MenuItem = sub->menuAction();
        BuildMenus(q, sub);
        QString lastGroup;
        for (const auto& m : reg.Modules())
            if (m->Category == q->Category)
                AddModuleButton(sub, *m, lastGroup);
    }
    // Modules of category "TOP" sit directly in the main menu, below its submenus, so they are
    // added in the outermost call alone.
    if (!parent) {
        QString lastGroup;
        for (const auto& m : reg.Modules())
            if (m->Category == QLatin1String("TOP"))
                AddModuleButton(menu, *m, lastGroup);
    }
}

// Takes modules with both a positive type and a positive ToolBarIndex; 0 means no button. Equal
// indexes keep the registry's order.
void TZarnMainForm::AddToolButtons()
{
    std::vector<TZarnModule*> tools;
    for (const auto& m : registry().Modules())
        if (m->ModuleType > 0 && m->ToolBarIndex > 0)
            tools.push_back(m.get());
    std::stable_sort(tools.begin(), tools.end(),
                     [](const TZarnModule* a, const TZarnModule* b) { return a->ToolBarIndex < b->ToolBarIndex; });
    for (TZarnModule* m : tools) {
        QAction* action = barBtTool_->addAction(m->DisplayName);
        action->setToolTip(m->DisplayName + QStringLiteral("--") + m->Description);
        const int index = m->ArrayIndex;
        connect(action, &QAction::triggered, this, [this, index] { OpenModule(index, false); });
        m->ToolButton = action;
    }
    // The narrow strip has no room for the bar. SetCompactLayout shows it again when the wide
    // layout returns.
    barBtTool_->setVisible(!tools.empty() && !compactLayout_);
}

// The one test for whether a module may be opened or stay open. A null module counts as not live,
// so results of a lookup can be passed in directly.
bool TZarnMainForm::isLive(const TZarnModule* module) const
{
    return module && module->Active && module->Enabled && module->Visible;
}

// Order matters: the navigation has to exist before the bits are applied, and the bits before
// isLive is asked about open pages. changedPositions holds condition positions counted from 1.
void TZarnMainForm::RefreshAfterLogin(const std::vector<int>& changedPositions)
{
    BuildNavigationOnce();
    ApplyConditionBits();
    TZarnModuleHelper& reg = registry();
    // Runs backwards, since closing a tab shifts the ones after it but not those still to be
    // visited.
    for (int i = pagesMain_->count() - 1; i >= 0; --i) {
        const int index = moduleIndexOf(pagesMain_->widget(i));
        // Docked controls belong to no module, so the user's rights do not touch them.
        if (index < 0)
            continue;
        TZarnModule* module = reg.Module(index);
        if (!isLive(module)) {
            CloseMainPage(i, true, false);
            continue;
        }
        // A page is activated again if one of its filters depends on a changed position. With mask
        // "010" position 2 qualifies (mask[1] is '1') and position 3 does not. One hit is enough,
        // hence the break.
        for (int p : changedPositions) {
            const auto bitSet = [p](const QString& mask) { return p > 0 && p <= mask.size() && mask[p - 1] == QLatin1Char('1'); };
            if (module->Frame && (bitSet(module->EnabledFilter) || bitSet(module->VisibleFilter))) {
                module->Frame->SetActive(true);
                break;
            }
        }
    }
    // Category pages are not closed when their module is barred; the frame is deactivated and the
    // tab's visibility has been set by the condition bits.
    for (int i = pageCategory_->count() - 1; i >= 0; --i) {
        TZarnCategory* category = reg.Category(pageCategory_->widget(i)->property(kCategoryIndex).toInt());
        TZarnModule* module = category ? category->PageModule : nullptr;
        if (module && !isLive(module) && module->Frame)
            module->Frame->SetActive(false);
    }
    SelectStartPage();
}

// StartupIndex decides what opens by itself: negative modules are all prepared silently, 0 means
// none, and of the positive ones the lowest wins. With 3, 1 and 1 the first 1 wins, as a later one
// must be strictly smaller.
void TZarnMainForm::SelectStartPage()
{
    // A tab still on show from before is the user's place, so nothing is opened over it.
    for (int i = 0; i < pagesMain_->count(); ++i)
        if (pagesMain_->isTabVisible(i))
            return;
    TZarnModuleHelper& reg = registry();
    TZarnModule* winner = nullptr;
    for (const auto& m : reg.Modules()) {
        if (!isLive(m.get()) || m->DisplayState == 0 || m->DisplayState == 2 || m->ArrayIndex < 0)
            continue;
        if (m->StartupIndex < 0) {
            OpenModule(m->ArrayIndex, true);
        } else if (m->StartupIndex > 0 && (!winner || m->StartupIndex < winner->StartupIndex)) {
            // The winner must be reachable in the navigation: its category is visible, enabled and
            // on a page that is not taken by a module of its own. A module whose category is
            // unknown is accepted too.
            const TZarnCategory* c = reg.FindCategory(m->Category);
            if (!c || (c->Visible && c->Enabled && c->PageIndex >= 0 && !c->PageModule))
                winner = m.get();
        }
    }
    if (winner) {
        if (const TZarnCategory* c = reg.FindCategory(winner->Category)) {
            // Turns to the category's tab here because pagesMainChanged opens the group in the bar
            // but does not change the category page.
            pageCategory_->setCurrentIndex(c->PageIndex);
            if (auto* bar = qobject_cast<QToolBox*>(c->NavBar.data()))
                bar->setCurrentWidget(c->NavGroup);
        }
        OpenModule(winner->ArrayIndex, false);
    }
}

void TZarnMainForm::ShowMainWindow()
{
    const TZarnSytemConfig* config = TZarnSytemConfig::Instance();
    // Does nothing when the style is already the wanted one, so the window still has to be shown
    // below.
    SetSimpleStyle(config && config->Flag(ConfigKey::SimpleStyle));
    show();
    raise();
    activateWindow();
}

// Switches between a small window with the navigation alone and a maximised one with the module
// tabs. In the maximised form the left side is either the narrow strip (tabs on the left) or keeps
// its designed width (tabs above).
void TZarnMainForm::SetSimpleStyle(bool simple)
{
    // OpenModule asks for the full style each time, so without this return every opened module
    // would maximise a window the user has resized.
    if (simple == SimpleStyle)
        return;
    SimpleStyle = simple;
    const TZarnSytemConfig* config = TZarnSytemConfig::Instance();
    // Handle 1 is the one between the left side and the tab area.
    auto* handle = static_cast<MainSplitterHandle*>(splitter_->handle(1));
    if (simple) {
        pagesMain_->hide();
        handle->HeldHidden = false;
        handle->hide();
        StandardLayout = false;
        setLeftWidthRange(kSplitterMinimum, QWIDGETSIZE_MAX);
    } else {
        pagesMain_->show();
        // The narrow strip shows navigation only through the bars floating out
        // of rotated tabs on the left; with the tabs above the pages the left
        // side keeps its designed width so the bars stay in view.
        StandardLayout = pageCategory_->tabPosition() == QTabWidget::West;
        // Set before setVisible, which reads it: with a leftover true, the request to show the
        // handle would be swallowed.
        handle->HeldHidden = StandardLayout;
        handle->setVisible(!StandardLayout);
        if (StandardLayout) {
            setLeftWidthRange(kStripWidth, kStripWidth);
        } else {
            setLeftWidthRange(kSplitterMinimum, QWIDGETSIZE_MAX);
            // In a splitter 1600 wide this gives 307 and 1293. The lower bound of 1 keeps the size
            // positive while the splitter is narrower than the left side.
            splitter_->setSizes({kDesignedLeftWidth, std::max(1, splitter_->width() - kDesignedLeftWidth)});
        }
    }
    // Compact follows the narrow strip, so the simple style always has the full logo sheet.
    SetCompactLayout(StandardLayout);
    if (simple) {
        const int width = config ? int(config->Number(ConfigKey::SimpleStyleWidth)) : 324;
        const int height = config ? int(config->Number(ConfigKey::SimpleStyleHeight)) : 576;
        // Leaves the maximised state first, so that the size and position that follow apply to a
        // normal window.
        showNormal();
        resize(width, height);
        // The window's own minimum may keep it wider than asked: it is
        // placed by the width it has, so that its right side stays on screen.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // On an area 1920 wide with a frame of 340 the window starts at x 1530, 50 short of
            // the right edge, and 100 below the top. A window wider than the area starts at its
            // left edge.
            move(area.x() + std::max(0, area.width() - frameGeometry().width() - 50), area.y() + 100);
        }
    } else {
        showMaximized();
    }
}

// Equal values pin the width; QWIDGETSIZE_MAX as maximum leaves it free upwards.
void TZarnMainForm::setLeftWidthRange(int minimum, int maximum)
{
    pnlLeft_->setMinimumWidth(minimum);
    pnlLeft_->setMaximumWidth(maximum);
}

// In the compact layout the height is fixed by SetCompactLayout and must not be raised here.
// Otherwise a sheet needing 84 gets 84, and one needing 60 gets the designed 70.
void TZarnMainForm::FitLogoPanel()
{
    if (compactLayout_)
        return;
    // The designed height, or what the full sheet's lines need.
    pnlLogo_->setFixedHeight(std::max(kLogoHeight, pageTool_->widget(0)->sizeHint().height()));
}

// compactLayout_ is set first because FitLogoPanel returns early while it is true.
void TZarnMainForm::SetCompactLayout(bool compact)
{
    compactLayout_ = compact;
    if (compact) {
        pageTool_->setCurrentIndex(1);
        pnlLogo_->setFixedHeight(kCompactLogoHeight);
        // The negative offsets push the button's left and top edges out of the sheet, which clips
        // them.
        btnMenu2_->move(-22, -5);
        barBtTool_->hide();
    } else {
        pageTool_->setCurrentIndex(0);
        FitLogoPanel();
        // An empty bar stays hidden, as AddToolButtons would have it.
        barBtTool_->setVisible(!barBtTool_->actions().isEmpty());
    }
}

// Handles the open kinds that need no page. True means the request is finished, even if nothing
// ran; false lets OpenModule go on to make a frame.
bool TZarnMainForm::RunOpenKindAction(TZarnModule& module)
{
    switch (module.ActionType) {
    case mokAction: {
        const auto it = actions_.find(module.ActionName);
        if (module.ActionName.isEmpty() || it == actions_.end())
            return true;  // nothing runs, and no page follows
        it->second(module.ArrayIndex);
        return true;
    }
    case mokShell: {
        const QString target = module.CurrentURL();
        // Just the two lower-case prefixes count as web addresses, as the comparison is
        // case-sensitive. Anything else is taken as a local path and must exist before the desktop
        // is asked to open it.
        const bool web = target.startsWith(QLatin1String("http://")) || target.startsWith(QLatin1String("https://"));
        const bool opened = web ? QDesktopServices::openUrl(QUrl(target))
                                : QFileInfo::exists(target) && QDesktopServices::openUrl(QUrl::fromLocalFile(target));
        if (!opened)
            ZarnMessageBox::Show(this, QStringLiteral("系统无法正常打开软件，请检查该软件是否已经正确安装。"),
                                 QStringLiteral("提示信息"), ZarnMessageBox::Icon::Information);
        return true;
    }
    case mokSubMainWindow:
    case mokSubMainWindowModal: {
        QWidget* form = registry().GetModuleForm(module.ArrayIndex);
        if (!form)
            return true;
        // Set before the form is shown, because Qt does not apply a changed modality to a window
        // already visible.
        if (module.ActionType == mokSubMainWindowModal)
            form->setWindowModality(Qt::ApplicationModal);
        form->setWindowTitle(module.DisplayName);
        form->showMaximized();
        return true;
    }
    default:
        return false;
    }
}

// Gives back the frame the module already has, else makes one by open kind. Null means the kind
// has no frame or the class could not supply one. A new frame is bound to its module by
// OpenModule, not here.
TZarnCustomFrame* TZarnMainForm::CreateModuleFrame(int arrayIndex)
{
    TZarnModule* module = registry().Module(arrayIndex);
    if (!module)
        return nullptr;
    if (module->Frame)
        return module->Frame;
    QString className;
    switch (module->ActionType) {
    case mokFrame:
        return registry().GetModuleFrame(arrayIndex);
    case mokPlugin:
        className = QStringLiteral("TZarnDLLFrame");
        break;
    case mokBrowser:
        className = QStringLiteral("TBrowserCommonFrame");
        break;
    default:
        return nullptr;
    }
    QWidget* widget = ZarnClassRegistry::Instance().Create(className);
    auto* frame = qobject_cast<TZarnCustomFrame*>(widget);
    // A widget of some other class is of no use as a page and would leak, so it is destroyed.
    // Deleting null, when nothing was created, is harmless.
    if (!frame)
        delete widget;
    return frame;
}

// The one way to open a module, from navigation buttons, menus, tool buttons, bus messages and the
// start page. silent prepares the page and activates its frame but leaves its tab hidden and the
// current tab alone.
void TZarnMainForm::OpenModule(int arrayIndex, bool silent)
{
    TZarnModuleHelper& reg = registry();
    TZarnModule* module = reg.Module(arrayIndex);
    // The click may have come from a bar that is floating; it is put away first, even if nothing
    // opens afterwards.
    if (floatingHost_)
        floatingHost_->HideFloatingControl();
    if (!module || module->ArrayIndex < 0)
        return;
    // Picking the module that is already current just brings the tab area back when the window is
    // in its simple style.
    if (arrayIndex == CurrentModule)
        SetSimpleStyle(false);
    if (arrayIndex == CurrentModule || arrayIndex == CurrentPageModule)
        return;
    if (!isLive(module))
        return;
    if (RunOpenKindAction(*module))
        return;
    TZarnCustomFrame* frame = CreateModuleFrame(arrayIndex);
    if (!frame) {
        qWarning("zarn: module %s opens nothing (open kind %d, class '%s')", qPrintable(module->ModuleName),
                 module->ActionType, qPrintable(module->FrameClassName));
        return;
    }
    // The frame gets its module, main window and parent before SetActive and OnRefresh run, so
    // both can rely on them.
    frame->SetModule(module);
    module->Frame = frame;
    frame->SetMainWindow(this);
    // A frame kept for its module is opened again later: one connection each.
    connect(frame, &TZarnCustomFrame::closeRequested, this, &TZarnMainForm::frameCloseRequested,
            Qt::UniqueConnection);

    // A frame has no parent when it is new or was detached at its last close. Any other stays on
    // the sheet it already has.
    if (!frame->parentWidget()) {
        if (module->CategoryPage) {
            placeOn(module->CategoryPage, frame);
            module->TabIndex = pageCategory_->indexOf(module->CategoryPage);
        } else {
            QWidget* sheet = newSheet(arrayIndex);
            sheet->setToolTip(module->Description);
            placeOn(sheet, frame);
            module->TabIndex = pagesMain_->addTab(sheet, module->DisplayName);
            // Hidden at first; the last step shows it unless the opening is silent.
            setTabShown(module->TabIndex, false);
        }
    } else if (module->TabIndex < 0) {
        // TabIndex counts in pagesMain_ here, so the position is found again through the sheet
        // that holds the frame.
        module->TabIndex = pagesMain_->indexOf(frame->parentWidget());
    }
    frame->SetActive(true);
    if (frame->OnRefresh)
        frame->OnRefresh(frame);

    // A module on a category page is tracked apart from the main tabs, and opening it leaves the
    // tab area and the window style as they are.
    if (module->CategoryPage) {
        CurrentPageModule = arrayIndex;
    } else if (!silent && module->TabIndex >= 0 && module->TabIndex < pagesMain_->count()) {
        setTabShown(module->TabIndex, true);
        // Set here as well as in pagesMainChanged, because no change signal comes when the tab is
        // already the current one.
        CurrentModule = arrayIndex;
        pagesMain_->setCurrentIndex(module->TabIndex);
        HighlightModule(arrayIndex);
        SetSimpleStyle(false);
    }
}

// Answers false without a registry instead of throwing, so it can be asked at any time. Blanks
// around the name are ignored, as in OpenModuleByCode.
bool TZarnMainForm::ModuleOpenable(const QString& moduleName) const
{
    TZarnModuleHelper* helper = TZarnModuleHelper::Instance();
    return helper && isLive(helper->FindModule(moduleName.trimmed()));
}

// An unknown name is ignored. A known one goes through the same isLive test as a click, so a
// message cannot open a module the user may not see.
void TZarnMainForm::OpenModuleByCode(const QString& moduleName)
{
    if (TZarnModule* module = registry().FindModule(moduleName.trimmed()))
        OpenModule(module->ArrayIndex, false);
}

// Puts a control that is no registered module on a tab of its own. On false, or when TSilentAbort
// passes through, no sheet has been made and the control still has its old parent.
bool TZarnMainForm::DockControlAsTab(QWidget* control, const QString& caption)
{
    try {
        // Activated before any tab exists, so a failure leaves no empty tab behind.
        if (auto* frame = qobject_cast<TZarnCustomFrame*>(control))
            frame->SetActive(true);
    } catch (const TSilentAbort&) {
        // Passed on ahead of the other handlers, so a silent abort does not end in an error box.
        throw;
    } catch (const TZarnException& e) {
        // An error that has already been shown is not shown twice.
        if (!e.Shown())
            ZarnMessageBox::Show(this, e.Message(), QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
        return false;
    } catch (const std::exception& e) {
        ZarnMessageBox::Show(this, QString::fromUtf8(e.what()), QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
        return false;
    }
    // The -1 marks a sheet without a module: RefreshAfterLogin leaves it alone and CloseMainPage
    // asks the frame on it directly.
    QWidget* sheet = newSheet(-1);
    placeOn(sheet, control);
    const int index = pagesMain_->addTab(sheet, caption);
    setTabShown(index, true);
    pagesMain_->setCurrentIndex(index);
    return true;
}

// Lets the frame decide through action. fcaKeep changes nothing, fcaHide deactivates it but keeps
// it in place, fcaFree destroys it, and fcaDetach takes it off its sheet while the module still
// holds it for the next opening. The tab itself is the caller's business.
FrameCloseAction TZarnMainForm::QueryCloseModule(int arrayIndex, bool closingAll)
{
    TZarnModule* module = registry().Module(arrayIndex);
    // With no frame there is nobody to ask, and fcaFree lets the caller remove the tab.
    if (!module || !module->Frame)
        return fcaFree;
    FrameCloseAction action = fcaFree;
    TZarnCustomFrame* frame = module->Frame;
    frame->QueryClose(this, action, closingAll);
    if (action != fcaKeep)
        frame->SetActive(false);
    if (action == fcaFree) {
        module->TabIndex = -1;
        // The link is cut before the frame is destroyed, so nothing that runs meanwhile can reach
        // it through the module.
        module->Frame = nullptr;
        delete frame;
    } else if (action == fcaDetach) {
        module->TabIndex = -1;
        // Taken off the sheet first, since the sheet would destroy it along with itself.
        frame->setParent(nullptr);
    }
    return action;
}

// The tab to show when this one goes, counted before the removal: of three tabs, 0 gives 1 and the
// last, 2, gives 1. A single tab gives -1.
int TZarnMainForm::neighbourTab(int index) const
{
    if (index < pagesMain_->count() - 1)
        return index + 1;
    return pagesMain_->count() >= 2 ? index - 1 : -1;
}

void TZarnMainForm::setTabShown(int index, bool shown)
{
    pagesMain_->setTabVisible(index, shown);
}

// Closes one main tab after asking its frame. False means the page was not closed. freeTab says
// whether the sheet goes as well; a page that answers fcaHide keeps its sheet in either case.
bool TZarnMainForm::CloseMainPage(int pageIndex, bool freeTab, bool closingAll)
{
    QWidget* sheet = pagesMain_->widget(pageIndex);
    if (!sheet)
        return false;
    const int index = moduleIndexOf(sheet);
    FrameCloseAction action;
    if (index < 0) {
        // A docked sheet must hold exactly one frame as its direct child. With none or several
        // there is no single page to ask, so it is left as it is.
        const auto frames = sheet->findChildren<TZarnCustomFrame*>(QString(), Qt::FindDirectChildrenOnly);
        if (frames.size() != 1)
            return false;
        action = fcaFree;
        frames.first()->QueryClose(this, action, closingAll);
        if (action == fcaKeep)
            return false;
        frames.first()->SetActive(false);
        if (action == fcaDetach)
            frames.first()->setParent(nullptr);
    } else {
        TZarnModule* module = registry().Module(index);
        // A module with StartupIndex -2 or lower is not asked at all: its tab is hidden, its frame
        // stays active, and the answer is false. closingAll passes over this rule.
        if (!closingAll && module && module->StartupIndex < -1) {
            pagesMain_->setCurrentIndex(neighbourTab(pageIndex));
            setTabShown(pageIndex, false);
            return false;
        }
        action = QueryCloseModule(index, closingAll);
        if (action == fcaKeep)
            return false;
    }
    if (action == fcaHide) {
        // Moves to the neighbour first, so that the tab being hidden is no longer the current one.
        pagesMain_->setCurrentIndex(neighbourTab(pageIndex));
        setTabShown(pageIndex, false);
        return true;
    }
    if (freeTab)
        removeMainPage(pageIndex);
    return true;
}

// Takes a sheet out and renumbers the modules. Of tabs A, B and C, removing B moves C from 2 to 1,
// and its module's TabIndex has to follow or later calls would act on the wrong tab.
void TZarnMainForm::removeMainPage(int pageIndex)
{
    QWidget* sheet = pagesMain_->widget(pageIndex);
    if (!sheet)
        return;
    pagesMain_->setCurrentIndex(neighbourTab(pageIndex));
    pagesMain_->removeTab(pageIndex);
    // removeTab leaves the sheet alive. It is destroyed later from the event loop, because the
    // call may come from a signal of a widget standing on it.
    sheet->deleteLater();
    // Modules on a category page are left out, as their TabIndex counts in pageCategory_. The
    // others are cleared first, so a module whose sheet is gone ends at -1.
    for (const auto& m : registry().Modules())
        if (m->TabIndex >= 0 && !m->CategoryPage)
            m->TabIndex = -1;
    for (int i = 0; i < pagesMain_->count(); ++i)
        if (TZarnModule* m = registry().Module(moduleIndexOf(pagesMain_->widget(i))))
            m->TabIndex = i;
    if (pagesMain_->count() == 0)
        CurrentModule = -1;
}

// The sheet of a category always stays. With closingAll the module's frame is asked to close;
// without it the frame is merely deactivated and the answer is false.
bool TZarnMainForm::CloseCategoryPage(int pageIndex, bool freeSheet, bool closingAll)
{
    QWidget* sheet = pageCategory_->widget(pageIndex);
    TZarnCategory* category = sheet ? registry().Category(sheet->property(kCategoryIndex).toInt()) : nullptr;
    TZarnModule* module = category ? category->PageModule : nullptr;
    if (!module)
        return false;
    if (!closingAll) {
        if (module->Frame)
            module->Frame->SetActive(false);
        return false;
    }
    const FrameCloseAction action = QueryCloseModule(module->ArrayIndex, true);
    if (action == fcaKeep)
        return false;
    // Forgotten so that the module can be opened again, since OpenModule returns early for the
    // current page module.
    if (freeSheet && action != fcaHide && CurrentPageModule == module->ArrayIndex)
        CurrentPageModule = -1;
    return true;
}

// TabIndex means a position in pageCategory_ or in pagesMain_ depending on CategoryPage.
// closingAll is passed as true, so even a module that would otherwise just hide its tab is asked
// to close.
void TZarnMainForm::CloseModuleByIndex(int arrayIndex)
{
    TZarnModule* module = registry().Module(arrayIndex);
    if (!module || module->TabIndex < 0)
        return;
    if (module->CategoryPage)
        CloseCategoryPage(module->TabIndex, true, true);
    else
        CloseMainPage(module->TabIndex, true, true);
}

void TZarnMainForm::ShowAccountManager()
{
    TAccountManagerForm::Instance(this).exec();
}

// Runs for every deleted account, wherever it was deleted. A docked editor showing that account is
// closed, then the visible lists are read again.
void TZarnMainForm::AccountDeleted(const QString& accountId)
{
    TZarnEditFormFrame* dock = TZarnEditFormFrame::Instance();
    // An editor that is not docked has no tab here and is not touched.
    TZarnEditForm* editor = dock->IsDocked() ? dock->EditForm() : nullptr;
    TZarnEditFrame* frame = editor ? editor->EditFrame() : nullptr;
    if (frame && frame->AccountID == accountId) {
        // Its form went with the account: there is nothing left to save.
        frame->FinishCellEdit();
        // Cleared after the open cell is ended, so a change which that step may commit is covered
        // too.
        frame->SetModified(false);
        for (int i = 0; i < pagesMain_->count(); ++i) {
            // The editor sits somewhere inside a sheet, hence the search by ancestry. The loop
            // stops after closing, as the tab numbers are no longer the same.
            if (pagesMain_->widget(i)->isAncestorOf(dock)) {
                CloseMainPage(i, true, false);
                break;
            }
        }
    }
    // The list on show reads the current account's forms again; each of the
    // others holds rows of its own and reads them when it is shown.
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* list = qobject_cast<TZarnCustomListFrame*>(widget);
        if (list && list->Active() && list->GetMainWindow() == this)
            list->Refresh();
    }
}

// A frame without a module, such as a docked one, is not closed from here.
void TZarnMainForm::frameCloseRequested(TZarnCustomFrame* frame)
{
    if (frame && frame->Module())
        CloseModuleByIndex(frame->Module()->ArrayIndex);
}

// Closes the category pages, then the main tabs, then the modules' own windows. A main page that
// refuses ends it with TSilentAbort, which callers must catch; pages closed before that stay
// closed.
void TZarnMainForm::CloseAllModules(bool closingAll)
{
    closingPages_ = true;
    // Clears closingPages_ on every way out, including the throw below. Left set, it would keep
    // pageCategoryChanged from working from then on.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{closingPages_};
    for (int i = pageCategory_->count() - 1; i >= 0; --i)
        CloseCategoryPage(i, true, closingAll);
    for (int i = pagesMain_->count() - 1; i >= 0; --i) {
        // Brings each page to the front first, so that a question it asks is seen together with
        // the page it is about.
        pagesMain_->setCurrentIndex(i);
        if (!CloseMainPage(i, true, closingAll))
            throw TSilentAbort();
    }
    // Needed here because pagesMainChanged ignores the change to "no tab" while closingPages_ is
    // set.
    CurrentModule = -1;
    CurrentPageModule = -1;
    // These windows stand on no tab, so the loops above do not reach them.
    for (const auto& m : registry().Modules()) {
        if (m->Form) {
            m->Form->close();
            delete m->Form.data();
        }
    }
}

// One menu for navigation buttons and group backgrounds: a button passes its module and -1 as
// category, a background passes -1 and its category.
void TZarnMainForm::ShowModuleMenu(int moduleIndex, int categoryIndex, const QPoint& at)
{
    TZarnModuleHelper& reg = registry();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("dxBarPopupMenu"));
    QAction* add = menu.addAction(QStringLiteral("添加功能"));
    QAction* edit = menu.addAction(QStringLiteral("编辑功能"));
    QAction* remove = menu.addAction(QStringLiteral("删除功能"));
    QAction* hideModule = menu.addAction(QStringLiteral("隐藏功能"));
    QAction* showAll = menu.addAction(QStringLiteral("显示全部功能"));
    // Every entry starts disabled and is enabled by type below, so an unknown type offers nothing.
    for (QAction* a : menu.actions())
        a->setEnabled(false);
    TZarnModule* module = reg.Module(moduleIndex);
    TZarnCategory* category = module ? reg.FindCategory(module->Category) : reg.Category(categoryIndex);
    if (module) {
        // Type 3 is what AddUserModule creates, so users can edit and delete their own modules;
        // type 2 can be hidden but not deleted.
        remove->setEnabled(module->ModuleType == 3);
        edit->setEnabled(module->ModuleType == 3);
        hideModule->setEnabled(module->ModuleType == 2 || module->ModuleType == 3);
    }
    if (category && (category->CatType == 2 || category->CatType == 3)) {
        showAll->setEnabled(true);
        add->setEnabled(!module);
    }
    QAction* chosen = menu.exec(at);
    // A dismissed menu returns null, which equals none of the entries, so nothing happens.
    if (chosen == add && category && !module) {
        ShowAddModuleDialog(category->ArrayIndex, this);
    } else if (chosen == edit && module) {
        ShowEditModuleDialog(module);
    } else if (chosen == hideModule && module) {
        reg.SetModuleActive(module->ArrayIndex, false);
    } else if (chosen == showAll && category) {
        // Switches on the category's inactive modules, except those that are disabled.
        for (const auto& m : reg.Modules())
            if (m->Category == category->Category && m->Enabled && !m->Active)
                reg.SetModuleActive(m->ArrayIndex, true);
    } else if (chosen == remove && module) {
        DeleteUserModule(module->ArrayIndex);
    }
}

// Asks the user, closes the page, then removes the record and its icon. False means the module is
// still there: unknown, not confirmed, or its page answered fcaKeep or fcaDetach.
bool TZarnMainForm::DeleteUserModule(int moduleIndex)
{
    TZarnModuleHelper& reg = registry();
    TZarnModule* module = reg.Module(moduleIndex);
    if (!module)
        return false;
    if (ZarnMessageBox::Show(this, QStringLiteral("确定要删除功能“%1”吗？").arg(module->DisplayName),
                             QStringLiteral("信息提示"), ZarnMessageBox::Icon::Warning,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    // The module's tab goes with it, whatever its page does when closed:
    // a tab of a deleted module would stay open and empty.
    QWidget* sheet = nullptr;
    for (int i = 0; i < pagesMain_->count() && !sheet; ++i)
        if (moduleIndexOf(pagesMain_->widget(i)) == moduleIndex)
            sheet = pagesMain_->widget(i);
    const FrameCloseAction answer = QueryCloseModule(moduleIndex, true);
    if (answer != fcaHide && answer != fcaFree)
        return false;
    // The position is looked up afresh from the sheet, as closing the page may have moved the
    // tabs.
    if (sheet)
        removeMainPage(pagesMain_->indexOf(sheet));
    if (CurrentModule == moduleIndex)
        CurrentModule = -1;
    // Read now, because the record must not be used once DeleteModule has run.
    const int imageIndex = module->ImageIndex;
    reg.DeleteModule(module->ModuleName);
    // User modules' own icons are numbered from 100.
    if (imageIndex >= 100) {
        const QDir icons(TZarnGlobals::Instance().ImagesFolder() + QStringLiteral("icon16"));
        // For image 104 the pattern is "104.*", which finds the 104.bmp that saveFileIcon wrote,
        // or the same number with another ending.
        for (const QString& file : icons.entryList({QString::number(imageIndex) + QStringLiteral(".*")}, QDir::Files))
            QFile::remove(icons.filePath(file));
    }
    return true;
}

void TZarnMainForm::SetUserCaption(const QString& user, const QString& company)
{
    lbUserName_->setText(user);
    lbUserName_->setToolTip(user);
    lblCompany_->setText(company);
    lblCompany_->setToolTip(company);
}

// A page that refuses stops the logout with the window still open. Any other error while closing
// is swallowed, so it cannot keep the user logged in.
void TZarnMainForm::Logout()
{
    try {
        CloseAllModules(false);
    } catch (const TSilentAbort&) {
        return;
    } catch (...) {
    }
    hide();
    // The login window logs the user out and shows itself again.
    if (OnLogout)
        OnLogout();
}

// Asks first when someone is logged in, with a different question while an update is running. The
// pages are closed with closingAll set, and one that refuses keeps the program alive.
void TZarnMainForm::Exit()
{
    // Ending the loop closes the other windows, and the login window's close
    // asks for the exit again.
    if (exiting_)
        return;
    if (TZarnGlobals::Instance().LoggedIn &&
        ZarnMessageBox::Show(this,
                             UpdateIdle() ? QStringLiteral("确认退出") + TZarnGlobals::Instance().ApplicationTitle +
                                                QStringLiteral("吗？")
                                          : QStringLiteral("系统正在下载更新，确认要退出吗？"),
                             QStringLiteral("确认信息"), ZarnMessageBox::Icon::Question,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The configuration window may be open over everything: a tray whose
    // menu the desktop shows itself (over D-Bus) still reaches here while it
    // is. What was typed there is not dropped unasked.
    if (systemConfig_ && systemConfig_->isVisible() && !systemConfig_->CloseQuery())
        return;
    try {
        // The plugins are cleared after the pages, so that frames built on them are gone by then.
        CloseAllModules(true);
        TZarnPluginHelper::Instance().Clear();
    } catch (const TSilentAbort&) {
        return;
    } catch (...) {
    }
    EndEventLoop();
}

void TZarnMainForm::EndEventLoop()
{
    // The application's quit asks every window to close and gives up at the
    // first that declines (this one and the login window only hide, other
    // windows may be left open), so the program would go on invisibly.
    // Every other window is closed here, one that declines is hidden, and
    // the loop ends whatever is left.
    exiting_ = true;
    // While exiting_ is set, Exit returns at once. The guard clears it on the way out, so a later
    // exit is not ignored.
    const auto done = qScopeGuard([this] { exiting_ = false; });
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Closing one window can destroy another in the list; the guarded pointers then read null
    // instead of dangling.
    QList<QPointer<QWidget>> open;
    for (QWidget* window : windows)
        if (window != this && window->isVisible())
            open << window;
    // The pointer is tested again after close(), since a window that declined may still have been
    // destroyed by its own handler.
    for (const QPointer<QWidget>& window : std::as_const(open))
        if (window && window->isVisible() && !window->close() && window)
            window->hide();
    hide();
    QCoreApplication::exit(0);
}

void TZarnMainForm::closeEvent(QCloseEvent* event)
{
    // The window is only hidden, or the program ended through Exit. Hidden,
    // it comes back through the tray icon; on a desktop without a tray it
    // could not come back and the program would run on unseen, so there
    // closing is an exit (which asks first when a user is logged in).
    event->ignore();
    if (CloseExits || !TrayIconShown())
        Exit();
    else
        hide();
}

// Has the tray looked at again before answering, as closeEvent picks between hiding and exiting by
// this. The icon must exist and be visible as well as the tray.
bool TZarnMainForm::TrayIconShown() const
{
    trayWatch_->Check();
    return trayWatch_->Available() && tray_ && tray_->isVisible();
}

// Clears the style of all buttons in the module's group before marking its own. A module without a
// navigation button is passed over.
void TZarnMainForm::HighlightModule(int arrayIndex)
{
    TZarnModule* module = registry().Module(arrayIndex);
    if (!module || !module->NavItem)
        return;
    if (QWidget* group = module->NavItem->parentWidget())
        for (QToolButton* item : group->findChildren<QToolButton*>())
            item->setStyleSheet(QString());
    module->NavItem->setStyleSheet(kHighlightStyle);
}

// Keeps CurrentModule, the marked button, the open group and the status line in step with the tab
// in front. With no tab left the index is -1 and CurrentModule becomes -1; a docked sheet gives -1
// too.
void TZarnMainForm::pagesMainChanged(int index)
{
    if (closingPages_ && index < 0)
        return;
    QWidget* sheet = pagesMain_->widget(index);
    CurrentModule = moduleIndexOf(sheet);
    // The registry is tested first because registry() throws without one, and an exception must
    // not leave a signal handler.
    if (TZarnModule* module = TZarnModuleHelper::Instance() ? registry().Module(CurrentModule) : nullptr) {
        HighlightModule(CurrentModule);
        if (TZarnCategory* category = registry().FindCategory(module->Category))
            if (auto* bar = qobject_cast<QToolBox*>(category->NavBar.data()))
                bar->setCurrentWidget(category->NavGroup);
    }
    statusHint_->setText(index >= 0 ? pagesMain_->tabText(index) : QString());
}

// Turning to a category page opens the module that owns it, if any. It is skipped during
// CloseAllModules, so that closing does not reopen pages.
void TZarnMainForm::pageCategoryChanged(int index)
{
    if (closingPages_ || !TZarnModuleHelper::Instance())
        return;
    updateDropTarget();
    QWidget* sheet = pageCategory_->widget(index);
    TZarnCategory* category = sheet ? registry().Category(sheet->property(kCategoryIndex).toInt()) : nullptr;
    if (category && category->PageModule) {
        const int kind = category->PageModule->ActionType;
        // Kinds that would start a program or a window of their own are not run by merely turning
        // to the page; neither is kind 10.
        if (kind != mokShell && kind != mokSubMainWindow && kind != mokSubMainWindowModal && kind != 10)
            OpenModule(category->PageModule->ArrayIndex, false);
    }
}

bool TZarnMainForm::ApplySkin(const QString& name)
{
    return ZarnSkin::Apply(name);
}

// The group (header or items) under a point of a navigation bar: the
// category array index it carries, -1 when the point is on no group.
int TZarnMainForm::groupCategoryAt(QWidget* bar, const QPoint& at) const
{
    // Anything but a tool box, null included, gives -1.
    auto* box = qobject_cast<QToolBox*>(bar);
    if (!box)
        return -1;
    QWidget* hit = box->childAt(at);
    // isValid() matters: an unset property would read as 0 and pass for the first category.
    for (QWidget* w = hit; w && w != box; w = w->parentWidget())
        if (w->property(kCategoryIndex).isValid())
            return w->property(kCategoryIndex).toInt();
    // A group header: the tool box makes one button per group, in group order.
    const auto headers = box->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    // The second header button stands for box->widget(1), so its category is read from that group.
    for (int i = 0; i < headers.size() && i < box->count(); ++i)
        if (hit && (hit == headers[i] || headers[i]->isAncestorOf(hit)))
            return box->widget(i)->property(kCategoryIndex).toInt();
    return -1;
}

// Only the current category page takes dropped files, and only when its
// category is one users add their own modules to.
void TZarnMainForm::updateDropTarget()
{
    QWidget* bar = nullptr;
    if (TZarnModuleHelper::Instance()) {
        QWidget* sheet = pageCategory_->currentWidget();
        TZarnCategory* category = sheet ? registry().Category(sheet->property(kCategoryIndex).toInt()) : nullptr;
        if (category && category->CatType == 2)
            bar = category->NavBar;
    }
    // Runs at every page change. With the same bar there is nothing to move, and the filter is not
    // installed again.
    if (bar == dropBar_)
        return;
    if (dropBar_) {
        dropBar_->setAcceptDrops(false);
        dropBar_->removeEventFilter(this);
    }
    dropBar_ = bar;
    if (dropBar_) {
        dropBar_->setAcceptDrops(true);
        dropBar_->installEventFilter(this);
    }
}

// Each file becomes a module of the category it was dropped on. A drop beside all groups arrives
// as -1 and is refused with a message, as is a category with CatType 1 or less.
void TZarnMainForm::DropFiles(int categoryIndex, const QStringList& files)
{
    TZarnCategory* category = registry().Category(categoryIndex);
    if (!category || category->CatType <= 1) {
        ZarnMessageBox::Show(this, QStringLiteral("该栏目不支持拖放！"), QStringLiteral("信息提示"),
                             ZarnMessageBox::Icon::Warning);
        return;
    }
    for (const QString& file : files) {
        // Just the path is filled in; AddUserModule finds the name, the icon and the open kind. A
        // file it cannot add does not stop the ones after it.
        TZarnModule templateModule;
        templateModule.URL = file;
        AddUserModule(&templateModule, categoryIndex);
    }
}

namespace {
// The number a new user icon takes: after every numbered icon there is, and
// from 100 up, so that it never replaces one of the program's own.
int nextUserIconNumber(const QDir& icons)
{
    int next = 0;
    // Drops the last four characters, a dot and three letters, so "105.bmp" reads as 105 and gives
    // 106. Names that are not numbers are passed over.
    for (const QString& file : icons.entryList(QDir::Files)) {
        bool ok = false;
        const int number = file.left(file.size() - 4).toInt(&ok);
        if (ok && number >= 0)
            next = std::max(next, number + 1);
    }
    // With nothing above 7.bmp in the folder the loop ends at 8, and the answer is still 100.
    return std::max(next, 100);
}

// The file's icon as the desktop shows it, saved as a 16-pixel 8-bit bitmap.
int saveFileIcon(const QFileInfo& file)
{
    // Returns the icon's number, or -1 on any failure, for which AddUserModule takes the default
    // image.
    const QDir icons(TZarnGlobals::Instance().ImagesFolder() + QStringLiteral("icon16"));
    if (!icons.exists() && !QDir().mkpath(icons.path()))
        return -1;
    const QIcon icon = QFileIconProvider().icon(file);
    QImage image = icon.pixmap(16, 16).toImage();
    if (image.isNull())
        return -1;
    // The desktop may hand out another size, for instance on a scaled display, so the picture is
    // brought to exactly 16 by 16.
    if (image.size() != QSize(16, 16))
        image = image.scaled(16, 16);
    const int number = nextUserIconNumber(icons);
    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8);
    // Encoded in memory first, so a picture that cannot be encoded leaves no file in the folder.
    QBuffer bitmap;
    bitmap.open(QIODevice::WriteOnly);
    if (!indexed.save(&bitmap, "BMP"))
        return -1;
    return SafeFileWriter::WriteAll(icons.filePath(QString::number(number) + QStringLiteral(".bmp")), bitmap.data())
               ? number
               : -1;
}
} // namespace

// Makes a type 3 module from a template that needs no more than a URL. Returns the record, which
// the registry owns, or null when the URL is empty, the category is unknown or something throws.
TZarnModule* TZarnMainForm::AddUserModule(const TZarnModule* templateModule, int categoryIndex)
{
    if (!templateModule || templateModule->URL.isEmpty())
        return nullptr;
    try {
        TZarnModuleHelper& reg = registry();
        TZarnCategory* category = reg.Category(categoryIndex);
        if (!category)
            return nullptr;
        QString name = templateModule->DisplayName;
        int image = templateModule->ImageIndex;
        const QFileInfo file(templateModule->URL);
        if (file.exists()) {
            if (name.isEmpty())
                name = ShellDisplayName(file.filePath());
            // An image number given by the template is kept; 0 or less means the file's own icon
            // is to be saved.
            if (image < 1)
                image = saveFileIcon(file);
        }
        // Catches a template's negative number as well as the -1 of a failed save. A 0 gets here
        // only if the URL names no existing file, and it is left as 0.
        if (image < 0)
            image = reg.GetDefaultImageIndex();

        auto module = std::make_unique<TZarnModule>();
        module->Category = category->Category;
        module->URL = templateModule->URL;
        module->Active = true;
        module->ModuleType = 3;
        module->ImageIndex = image;
        // Without a kind from the template the module is opened by the desktop, which suits a
        // dropped file.
        module->ActionType = templateModule->ActionType > 0 ? templateModule->ActionType : mokShell;
        module->SetDisplayName(name);
        // The registry takes the record over; from here on only the returned pointer may be used.
        TZarnModule* added = reg.AddModule(std::move(module), false);
        if (!added)
            return nullptr;
        added->Enabled = true;
        added->Visible = true;
        // Without a group on a page there is nowhere to put a button, and the module is in the
        // registry alone.
        if (category->NavGroup) {
            added->DisplayState = category->DisplayState;
            added->UseLargeImages = category->ImageIndex2 >= 0;
            AddNavItem(category->NavGroup, *added);
            if (auto* bar = qobject_cast<QToolBox*>(category->NavBar.data()))
                bar->setItemEnabled(bar->indexOf(category->NavGroup), true);
        }
        return added;
    } catch (const std::exception& e) {
        qWarning("zarn: user module not added: %s", e.what());
        return nullptr;
    }
}

void TZarnMainForm::SetFloatingHost(std::unique_ptr<FloatingControlHost> host)
{
    floatingHost_ = std::move(host);
}

// A simple host is made when none was set, so the reference is always valid. It lasts until
// SetFloatingHost replaces it or the window is destroyed.
FloatingControlHost& TZarnMainForm::FloatingHost()
{
    if (!floatingHost_)
        floatingHost_ = std::make_unique<SimpleFloatingHost>();
    return *floatingHost_;
}

// Only the strip of rotated tabs on the left is a place to hover over; with
// the tabs above the pages the bars are in view anyway.
bool TZarnMainForm::FloatCategoryAt(const QPoint& at)
{
    // at is in pageCategory_'s coordinates. True means a bar or frame was floated.
    if (!StandardLayout || pageCategory_->tabPosition() != QTabWidget::West || pageCategory_->count() == 0)
        return false;
    // The first tab's size stands for all of them.
    const QRect tab = pageCategory_->tabBar()->tabRect(0);
    const int tabWidth = tab.width();
    const int tabHeight = tab.height();
    if (at.x() > tabWidth || tabHeight <= 0)
        return false;
    for (int i = 0; i < pageCategory_->count(); ++i) {
        // With tabs 80 high, tab 0 answers for y from 1 to 89 and tab 1 from 81 to 179. Where the
        // ranges overlap, the first tab that has something to show wins.
        if (!(i * tabHeight < at.y() && at.y() < (i + 1) * (tabHeight + 10)))
            continue;
        QWidget* sheet = pageCategory_->widget(i);
        TZarnCategory* category =
            TZarnModuleHelper::Instance() ? registry().Category(sheet->property(kCategoryIndex).toInt()) : nullptr;
        // A page that belongs to a module floats the module's frame, once it has been made;
        // otherwise the navigation bar is used.
        QWidget* control = nullptr;
        if (category && category->PageModule && category->PageModule->Frame)
            control = category->PageModule->Frame;
        else if (category && category->NavBar)
            control = category->NavBar;
        if (!control)
            continue;
        // Across, it starts where the page starts, beside the strip; down, at the top of the whole
        // tab widget.
        const QPoint origin(sheet->mapToGlobal(QPoint(0, 0)).x(), pageCategory_->mapToGlobal(QPoint(0, 0)).y());
        FloatingHost().ShowFloatingControl(control, origin);
        return true;
    }
    return false;
}

// Watches two things: file drops on the current bar, and mouse moves over the category tabs.
// Handled drags end here, while moves are passed on after floating a bar.
bool TZarnMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dropBar_ && dropBar_) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // One cast serves both events, as QDragEnterEvent derives from QDragMoveEvent.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            QStringList files;
            // A drop can hold web addresses too; those are left out, and a drop with nothing but
            // those is not accepted.
            for (const QUrl& url : drop->mimeData()->urls())
                if (url.isLocalFile())
                    files << url.toLocalFile();
            if (files.isEmpty())
                break;
            drop->acceptProposedAction();
            DropFiles(groupCategoryAt(dropBar_, drop->position().toPoint()), files);
            return true;
        }
        default:
            break;
        }
    }
    if (event->type() == QEvent::MouseMove &&
        (watched == pageCategory_ || watched == pageCategory_->tabBar())) {
        auto* move = static_cast<QMouseEvent*>(event);
        // The move may come from the tab bar, whose own coordinates differ, so it is mapped to
        // what FloatCategoryAt expects.
        const QPoint at = static_cast<QWidget*>(watched)->mapTo(pageCategory_, move->position().toPoint());
        FloatCategoryAt(at);
    }
    return QMainWindow::eventFilter(watched, event);
}

void TZarnMainForm::buildTrayMenu()
{
    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName(QStringLiteral("popTray"));
    QAction* configure = trayMenu_->addAction(kSystemConfigCaption, this, [this] { ShowSystemConfig(); });
    configure->setObjectName(QStringLiteral("actConfigure"));
    QAction* about = trayMenu_->addAction(QStringLiteral("关于Zarn(&A)"), this, [this] {
        if (!aboutDialog_)
            aboutDialog_ = new TZarnAboutDialog(this);
        aboutDialog_->exec();
    });
    about->setObjectName(QStringLiteral("actAbout"));
    QAction* help = trayMenu_->addAction(QStringLiteral("帮助(&H)"), this, [] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(TZarnGlobals::Instance().BinFolder() + QStringLiteral("help.chm")));
    });
    help->setObjectName(QStringLiteral("actHelp"));
    QAction* open = trayMenu_->addAction(QStringLiteral("打开(&O)"), this, [this] {
        // Queued, so the window is shown from the event loop after the menu has finished with the
        // click.
        QMetaObject::invokeMethod(this, [this] { showTrayTarget(); }, Qt::QueuedConnection);
    });
    open->setObjectName(QStringLiteral("actOpen"));
    QAction* exit = trayMenu_->addAction(QStringLiteral("退出(&X)"), this, [this] { Exit(); });
    exit->setObjectName(QStringLiteral("actExit"));
    // Checked at each opening: configuration is offered while nobody is logged in and the
    // installation allows it, help if its file is there.
    connect(trayMenu_, &QMenu::aboutToShow, this, [configure, help] {
        const TZarnSytemConfig* config = TZarnSytemConfig::Instance();
        configure->setVisible(config && config->Flag(ConfigKey::Configurable) && !TZarnGlobals::Instance().LoggedIn);
        help->setVisible(QFileInfo::exists(TZarnGlobals::Instance().BinFolder() + QStringLiteral("help.chm")));
    });
}

void TZarnMainForm::ChooseLogo()
{
    if (!logoManager_)
        logoManager_ = new TCustomLogoManagerDlg(this);
    if (logoManager_->exec() != mrOk || logoManager_->SelectedPath.trimmed().isEmpty())
        return;
    // A file that cannot be read as a picture leaves the old logo and the stored name alone.
    const QPixmap picture(logoManager_->SelectedPath);
    if (picture.isNull())
        return;
    imgLogo_->setIcon(QIcon(picture));
    // Just the file name is stored; the constructor puts LogoFolder() in front of it at the next
    // start.
    if (TZarnSytemConfig* config = TZarnSytemConfig::Instance())
        config->Set(ConfigKey::LogoFileName, QFileInfo(logoManager_->SelectedPath).fileName());
}

void TZarnMainForm::ShowSystemConfig()
{
    // Made on first use and kept; a second request while it shows only raises it.
    if (!systemConfig_)
        systemConfig_ = new TZarnSystemConfigForm(this);
    if (systemConfig_->isVisible()) {
        systemConfig_->raise();
        systemConfig_->activateWindow();
        return;
    }
    // Blocks until the window is closed, so the pages below read what was stored by then.
    systemConfig_->exec();
    // Pages of this window that show the same rows follow what was stored.
    for (TSystemPrefsFrame* prefs : findChildren<TSystemPrefsFrame*>())
        prefs->ConfigSavedElsewhere();
}

// The main window while someone is logged in, else the login window.
QWidget* TZarnMainForm::trayTarget()
{
    if (TZarnGlobals::Instance().LoggedIn)
        return this;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* login = qobject_cast<TZarnLoginForm*>(widget))
            return login;
    // With no login window about, this window is the fallback, so the caller never gets null.
    return this;
}

void TZarnMainForm::showTrayTarget()
{
    QWidget* target = trayTarget();
    // show() would leave a minimised window minimised, so that case needs showNormal().
    if (target->isMinimized())
        target->showNormal();
    else
        target->show();
    target->raise();
    target->activateWindow();
}

#include "TZarnMainForm.moc"
