/*
 * Builds the messenger's main window and runs what hangs on it: the docked chat and room pages,
 * the login, reconnect and logout sequence, the tray state and the shutdown. Work comes in as
 * session events in SessionCallback, as bus messages in HandleMessage and as timer ticks. Handlers
 * that decide the session must end post a bus message, so that it ends outside the event being
 * handled. Flags such as NoReconnect, Closing, Restoring and newAccount carry a decision from one
 * event to a later one, and Teardown has to run while the session still exists.
 */
#include "TfrmMivo.h"

#include "EmoticonImages.h"
#include "DirectoryMenu.h"
#include "RoomMenu.h"
#include "IMConstants.h"
#include "IMRoutines.h"
#include "TJabberID.h"
#include "TMessagingMedia.h"
#include "XMLConstants.h"
#include "IMStartup.h"
#include "ImgLst24b.h"
#include "MessageBus.h"
#include "MivoLater.h"
#include "MivoMessages.h"
#include "TrayWatch.h"
#include "MsgDisplay.h"
#include "PrefColor.h"
#include "TJabberLastRoster.h"
#include "TJabberProfile.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TPluginHost.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"
#include "TRosterModel.h"
#include "TZarnGlobals.h"
#include "TabDragDock.h"
#include "TfrmBaseChat.h"
#include "TfrmChat.h"
#include "TfrmDebug.h"
#include "Registry.h"
#include "TXMLTag.h"
#include "TfrmDockable.h"
#include "TfrmMsgQueue.h"
#include "TfrmInputPass.h"
#include "TInmHistoryForm.h"
#include "TMivoBaseForm.h"
#include "TMivoBus.h"
#include "ZarnMessageBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QRandomGenerator>
#include <QSessionManager>
#include <QScrollArea>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

TfrmMivo* g_instance = nullptr;

const QString kAuthError = QStringLiteral("无法登录\r\n您可能输入了错误的用户名或密码, 或者该用户名已经被其他用户所使用。");
const QString kRegError = QStringLiteral("创建用户出错！该用户名可能已经被其他用户所使用。");
const QString kNoAccount = QStringLiteral("该用户帐号不存在. 要创建该帐号吗?");
const QString kNoContacts = QStringLiteral("您必须选择一个以上的联系人.");
const char kPageImage[] = "zarnPageImage";

TPrefController* Prefs()
{
    // Null without a session. PrefBool then gives false and PrefInt gives 0, so their callers need
    // no check of their own.
    return MainSession ? &MainSession->Prefs() : nullptr;
}

bool PrefBool(const char* key)
{
    TPrefController* prefs = Prefs();
    return prefs && prefs->GetBool(QString::fromLatin1(key));
}

int PrefInt(const char* key)
{
    TPrefController* prefs = Prefs();
    return prefs ? prefs->GetInt(QString::fromLatin1(key)) : 0;
}

void Toast(QWidget* owner, const QString& text)
{
    Q_UNUSED(owner);
    TMessagingWindows::Current().ShowToast(text, IMConst::ToastImage);
}

// A panel with a borderless layout. DockContactList adds the contact list through that layout, so
// a panel made without one would not do.
QWidget* MakePanel(const char* name, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return panel;
}

} // namespace

TfrmMivo* TfrmMivo::Instance()
{
    return g_instance;
}

TfrmMivo::TfrmMivo(QWidget* parent) : QWidget(parent)
{
    // Set first, so code called during construction already finds the window through Instance().
    g_instance = this;
    setObjectName(QStringLiteral("frmMivo"));
    setWindowTitle(QStringLiteral("Zarn"));
    resize(300, 560);

    // Tools1: the main window's tools menu, as a button over the contact list.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* toolBar = new QHBoxLayout;
    toolBar->setContentsMargins(2, 2, 2, 2);
    m_tools1 = new QMenu(QStringLiteral("工具(&T)"), this);
    m_tools1->setObjectName(QStringLiteral("Tools1"));
    m_tools1->addAction(QStringLiteral("调试器"), this, [] { ShowDebugConsole(); })->setObjectName(QStringLiteral("mnuDebug"));
    m_tools1->addAction(QStringLiteral("启用白板(&W)"), this, [this] { mnuWhiteboardClick(); })->setObjectName(QStringLiteral("mnuWhiteboard"));
    m_tools1Button = new QToolButton(this);
    m_tools1Button->setObjectName(QStringLiteral("btnTools1"));
    m_tools1Button->setText(QStringLiteral("工具(&T)"));
    m_tools1Button->setMenu(m_tools1);
    m_tools1Button->setPopupMode(QToolButton::InstantPopup);
    m_tools1Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolBar->addWidget(m_tools1Button);
    AddDirectoryMenuItems(m_tools1);
    m_tools1->addAction(QStringLiteral("即时邮件记录(&I)"), this, [this] { ShowInmHistory(this); })->setObjectName(QStringLiteral("mnuInmHistory"));
    AddRoomMenuItems(m_tools1);
    // The set-up wizard of camera, microphone and speaker sits with the tools.
    m_tools1->addAction(QStringLiteral("音视频向导"), this, [] { MivoLater::ShowAVWizard(); })->setObjectName(QStringLiteral("mnuAVWizard"));
    toolBar->addStretch(1);
    outer->addLayout(toolBar);

    m_panel1 = MakePanel("Panel1", this);
    outer->addWidget(m_panel1, 1);
    m_splitter = new QSplitter(Qt::Horizontal, m_panel1);
    m_splitter->setObjectName(QStringLiteral("SplitterLeft"));
    m_splitter->setChildrenCollapsible(false);
    m_panel1->layout()->addWidget(m_splitter);
    m_pnlLeft = MakePanel("pnlLeft", m_splitter);
    m_tabs = new QTabWidget(m_splitter);
    m_tabs->setObjectName(QStringLiteral("Tabs"));
    m_tabs->setDocumentMode(true);
    m_splitter->addWidget(m_pnlLeft);
    m_splitter->addWidget(m_tabs);

    m_tbsRoster = new QWidget;
    m_tbsRoster->setObjectName(QStringLiteral("tbsRoster"));
    auto* rosterLayout = new QHBoxLayout(m_tbsRoster);
    rosterLayout->setContentsMargins(0, 0, 0, 0);
    m_rosterSplitter = new QSplitter(Qt::Horizontal, m_tbsRoster);
    m_rosterSplitter->setObjectName(QStringLiteral("SplitterRight"));
    rosterLayout->addWidget(m_rosterSplitter);
    m_pnlRoster = MakePanel("pnlRoster", m_rosterSplitter);
    m_pnlRight = MakePanel("pnlRight", m_rosterSplitter);
    m_rosterSplitter->addWidget(m_pnlRoster);
    m_rosterSplitter->addWidget(m_pnlRight);
    // The roster page is added first and must stay at index 0: closing, floating and removing
    // pages all take an index above 0 to mean a docked window.
    m_tabs->addTab(m_tbsRoster, QStringLiteral("Messenger"));
    m_pages << m_tbsRoster;

    // Moving either splitter keeps the event panel's width.
    auto keepWidth = [this] {
        // A hidden event panel is not measured. restoreRoster hides it in the collapsed layout,
        // and its width there would overwrite the one the user chose.
        if (TPrefController* prefs = Prefs(); prefs && m_pnlRight->isVisible())
            prefs->SetInt(QStringLiteral("event_width"), m_pnlRight->width());
    };
    connect(m_splitter, &QSplitter::splitterMoved, this, keepWidth);
    connect(m_rosterSplitter, &QSplitter::splitterMoved, this, keepWidth);

    // The page control: a click activates a page; its menu closes or floats it.
    m_tabMenu = new QMenu(this);
    QAction* close = m_tabMenu->addAction(QStringLiteral("关闭窗口"), this, &TfrmMivo::CloseActiveTab);
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    // The shortcut works while the focus is inside the tab widget, which is why the action is also
    // added to it below. Pressed that way no menu page is set, and the current tab closes.
    close->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_tabs->addAction(close);
    m_tabMenu->addAction(QStringLiteral("浮动窗口"), this, &TfrmMivo::FloatActiveTab);
    m_tabs->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu acts on the tab the user right-clicked, which need not be the
    // current one. Its action runs after the menu hid, so the picked page is
    // forgotten only once the event loop is back.
    connect(m_tabs->tabBar(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int index = m_tabs->tabBar()->tabAt(at);
        if (index < 0)
            return;
        m_menuPage = m_tabs->widget(index);
        m_tabMenu->popup(m_tabs->tabBar()->mapToGlobal(at));
    });
    connect(m_tabMenu, &QMenu::aboutToHide, this, [this] {
        QMetaObject::invokeMethod(this, [this] { m_menuPage = nullptr; }, Qt::QueuedConnection);
    });
    // Contacts dragged from the contact list onto a chat or room tab.
    m_tabs->tabBar()->setAcceptDrops(true);
    m_tabs->tabBar()->installEventFilter(this);
    // A tab dragged off the strip floats its window.
    new TTabDragOut(m_tabs);
    // Activating a page removes its icon, since -1 stands for no image.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (QWidget* page = m_tabs->widget(index))
            SetPageImage(page, -1);
    });

    m_timReconnect = new QTimer(this);
    m_timReconnect->setObjectName(QStringLiteral("timReconnect"));
    connect(m_timReconnect, &QTimer::timeout, this, &TfrmMivo::timReconnectTimer);
    m_timAutoAway = new QTimer(this);
    m_timAutoAway->setObjectName(QStringLiteral("timAutoAway"));
    m_timTrayAlert = new QTimer(this);
    m_timTrayAlert->setInterval(750);
    m_timBuildShareList = new QTimer(this);
    // Ten minutes. LoginSteps starts this timer and DisconnectSteps stops it, so the list is
    // rebuilt during a login.
    m_timBuildShareList->setInterval(600000);
    connect(m_timBuildShareList, &QTimer::timeout, this, [] { MivoLater::BuildShareList(); });

    // Folds the upper half of the 64-bit seed into the lower and draws 0 to 19. DisconnectSteps
    // adds 2, so a random reconnect delay lies between 2 and 21 seconds.
    RandomDraw = [](quint64 seed) { return int(QRandomGenerator(quint32(seed ^ (seed >> 32))).bounded(20)); };
    Clock = [] { return quint64(QDateTime::currentMSecsSinceEpoch()); };

    ipc::MessageBus::Instance().Register(this, [this](const ipc::BusMessage& message) -> qint64 {
        // The two branches answer in opposite senses: 0 says the system command was taken, as in
        // Win32, while HandleMessage gives 1 for a message it handled.
        if (message.message == WM_SYSCOMMAND)
            return WMSysCommand(message.wParam) ? 0 : 1;
        return HandleMessage(message.message);
    });
    connect(m_timTrayAlert, &QTimer::timeout, this, &TfrmMivo::timTrayAlertTimer);
    // A tray that comes (back) refreshes the notification state.
    m_trayWatch = new TrayWatch(this);
    connect(m_trayWatch, &TrayWatch::TrayCreated, this, &TfrmMivo::TaskbarCreated);
    // The desktop session ends: the session manager's query, then the quit.
#ifndef QT_NO_SESSIONMANAGER
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { QueryEndSession(); });
#endif
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TfrmMivo::EndSession);
    // Leaving the program hides the emoticon picker of the current conversation.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            return;
        // Runs before CurrentChat is cleared, as the picker is reached through that pointer.
        if (auto* chat = qobject_cast<TfrmBaseChat*>(CurrentChat.data()))
            chat->HideEmoticonPicker();
        CurrentChat = nullptr;
    });
    m_bus = new TMivoBus(this);
    // Assigned before Start, so a presence that arrives as soon as the bus runs finds its handler.
    m_bus->OnPresence = [this](const QString& show, const QString& status) { AdoptPresence(show, status); };
    m_bus->Start(QDBusConnection::sessionBus());

    // Form creation, in its order.
    TExStartParams* params = ExStartParams();
    AutoAwayTestSwitch = params && params->AutoAwayTest;
    // The idle check runs every 10 seconds, or every second with the test switch on.
    m_timAutoAway->setInterval((AutoAwayTestSwitch ? 1 : 10) * 1000);
    connect(m_timAutoAway, &QTimer::timeout, this, &TfrmMivo::timAutoAwayTimer);
    SetupAutoAway();
    if (params && params->Minimized)
        ipc::MessageBus::Instance().Post(ipc::MessageBus::IdOf(this), WM_SYSCOMMAND, SC_MINIMIZE);
    if (params && params->Debug)
        TMessagingWindows::Current().ShowDebug();
    // Registered after the widgets, timers and bus are made, because SessionCallback uses them.
    // Teardown needs the id to unregister.
    if (MainSession)
        m_sessionListenerId = MainSession->RegisterCallback(QStringLiteral("/session"),
                                                            [this](const QString& event, TXMLTag* tag) { SessionCallback(event, tag); });
    m_tabs->setCurrentWidget(m_tbsRoster);
    // No contact list has been handed over yet, so DockContactList returns early inside this call.
    // The list gets its place when it is docked after SetContactList.
    restoreRoster();
    CloseToTray = PrefBool("close_min");
    m_skin.LoadFromPrefs();
    ConfigEmoticons();
    PrefsChanged();
    // Puts the start parameters into the session. With no saved presence, LoginSteps sends the
    // session's own values, which is how these reach the server at login.
    if (MainSession && params)
        MainSession->SetPresence(params->Show, params->Status, params->Priority);
}

TfrmMivo::~TfrmMivo()
{
    // Does nothing after a normal close, which has already torn down. It matters when the window
    // is deleted without a close event.
    Teardown();
    // A newer window may have taken the pointer; it is then left alone.
    if (g_instance == this)
        g_instance = nullptr;
}

void TfrmMivo::FinishStartup()
{
    LoadSelectedPlugins();
    if (PrefBool("expanded"))
        DockMsgQueue(m_pnlRight);
}

void TfrmMivo::SetContactList(const ContactList& list)
{
    m_contactList = list;
}

void TfrmMivo::DockContactList()
{
    QWidget* list = m_contactList.Window;
    if (!list)
        return;
    // The list sits either inside the Messenger tab or in the panel left of the tabs.
    QWidget* target = PrefBool("roster_messenger") ? m_pnlRoster : m_pnlLeft;
    // Reparenting is skipped when the list is already in place, so the call can be repeated
    // freely.
    if (list->parentWidget() != target) {
        list->setParent(target, Qt::Widget);
        target->layout()->addWidget(list);
    }
    // Needed after a move, because setParent hides a widget.
    list->show();
}

bool TfrmMivo::IsReservedGroupName(const QString& name)
{
    return name == QStringLiteral("其他联系人") || name == QStringLiteral("联机") || name == QStringLiteral("脱机");
}

QString TfrmMivo::GetIMPluginsFolder()
{
    return TZarnGlobals::Instance().InstallRoot + QStringLiteral("plugins/IM/");
}

bool TfrmMivo::IsPlatformUserRegistered() const
{
    // Without a hook the answer is false.
    return OnIsPlatformUserRegistered && OnIsPlatformUserRegistered();
}

void TfrmMivo::ShowUserRegisterWizard()
{
    if (OnShowUserRegisterWizard)
        OnShowUserRegisterWizard(QStringLiteral("NewUserReg"));
}

// Applies two independent preferences: "roster_messenger" picks the panel that holds the contact
// list, and "expanded" decides whether the event panel and the tab strip show. With neither set,
// the tabs are hidden and the contact list fills the window.
void TfrmMivo::restoreRoster()
{
    const bool expanded = PrefBool("expanded");
    const bool messenger = PrefBool("roster_messenger");
    int w = PrefInt("event_width");
    // A negative width means half the window: for -1 and a window 300 wide, p is 150.
    const int p = w < 0 ? width() / 2 : w;
    if (w < 0)
        w = p;

    DockContactList();
    // The contact list's panel, and the panel that gives way.
    m_pnlRoster->setVisible(messenger);
    m_pnlLeft->setVisible(!messenger);
    m_tabs->setVisible(messenger || expanded);
    m_pnlRight->setVisible(expanded);
    m_tabs->tabBar()->setVisible(expanded);
    // Handle 1 is the bar between the two panels; it goes with the event panel.
    m_rosterSplitter->handle(1)->setVisible(expanded);

    // The loop counts down because floating a form can take its page out of the strip and shift
    // the pages behind it. It stops before 0, the roster page.
    if (!expanded) {
        // Every docked window floats again.
        for (int i = m_tabs->count() - 1; i > 0; --i)
            if (auto* form = qobject_cast<TfrmDockable*>(GetDockedForm(m_tabs->widget(i))))
                form->FloatForm();
        m_tabs->setCurrentWidget(m_tbsRoster);
    } else {
        const int total = m_panel1->width();
        // The event side gets p and the other side the rest. For a total of 300 and p of 150 both
        // get 150; for p above the total, the rest is held at 0 and not negative.
        if (messenger)
            m_rosterSplitter->setSizes({qMax(0, total - p), p});
        else
            m_splitter->setSizes({qMax(0, total - p), p});
        DockMsgQueue(m_pnlRight);
        m_tabs->setCurrentIndex(m_tabs->currentIndex());
        if (m_contactList.Refresh)
            m_contactList.Refresh();
    }
}

QWidget* TfrmMivo::AddDockPage(TfrmDockable* form)
{
    // The page scrolls what does not fit: a docked window that grows (a
    // chat's file panel or presentation bar) must not widen the main window
    // past the screen, or squeeze the pages and tabs of the window around it.
    auto* page = new QScrollArea;
    page->setFrameShape(QFrame::NoFrame);
    page->setWidgetResizable(true);
    // The form goes under the viewport, which is where GetDockedForm expects it. The move hides
    // the form, hence the show() below.
    form->setParent(page->viewport(), Qt::Widget);
    page->setWidget(form);
    form->show();
    const int current = m_tabs->currentIndex();
    m_tabs->addTab(page, form->windowTitle());
    // Adding a page must not take the user's current page away.
    m_tabs->setCurrentIndex(current);
    m_pages << page;
    // The page is the connection's context, so title changes stop reaching it once it is deleted.
    // Its index is looked up each time because pages come and go.
    connect(form, &QWidget::windowTitleChanged, page, [this, page](const QString& title) {
        const int index = m_tabs->indexOf(page);
        if (index >= 0)
            m_tabs->setTabText(index, title);
    });
    return page;
}

void TfrmMivo::RemoveDockPage(QWidget* page)
{
    // The form left the page already: the page no longer follows its size.
    if (auto* area = qobject_cast<QScrollArea*>(page); area && area->widget())
        area->widget()->removeEventFilter(area);
    const int index = m_tabs->indexOf(page);
    // Index 0 is excluded, so the roster page stays in the strip.
    if (index > 0)
        m_tabs->removeTab(index);
    m_pages.removeAll(page);
    // removeTab leaves the page alive, so it is deleted here, and deferred so that handlers still
    // running on it can finish.
    page->deleteLater();
}

void TfrmMivo::SetPageImage(QWidget* page, int image)
{
    const int index = m_tabs->indexOf(page);
    if (index < 0)
        return;
    // The number is kept on the page because an icon cannot be turned back into its index.
    // PageImage reads it, and gives -1 for a page that never had one.
    page->setProperty(kPageImage, image);
    m_tabs->setTabIcon(index, image < 0 ? QIcon() : ImgLst24b::Icon(image));
}

int TfrmMivo::PageImage(QWidget* page) const
{
    const QVariant value = page ? page->property(kPageImage) : QVariant();
    return value.isValid() ? value.toInt() : -1;
}

QWidget* TfrmMivo::GetDockedForm(QWidget* page)
{
    if (!page)
        return nullptr;
    if (auto* area = qobject_cast<QScrollArea*>(page)) {
        QWidget* form = area->widget();
        // The parent check turns away a form that has moved out of the page while the scroll area
        // still names it.
        return form && form->parentWidget() == area->viewport() && qobject_cast<TMivoBaseForm*>(form) ? form : nullptr;
    }
    // A page without a scroll area counts as docked when its one direct child is a messaging form.
    const QList<QWidget*> children = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (children.size() == 1 && qobject_cast<TMivoBaseForm*>(children.first()))
        return children.first();
    return nullptr;
}

QWidget* TfrmMivo::MenuPage() const
{
    // The shortcut and other calls without an open tab menu fall back to the current page.
    return m_menuPage ? m_menuPage.data() : m_tabs->currentWidget();
}

void TfrmMivo::CloseActiveTab()
{
    QWidget* page = MenuPage();
    // Covers two cases at once: -1 for a page that left the strip while the menu was open, and 0
    // for the roster page.
    if (!page || m_tabs->indexOf(page) <= 0)
        return;
    if (QWidget* form = GetDockedForm(page))
        form->close();
}

void TfrmMivo::FloatActiveTab()
{
    // On the first page the event queue floats: it comes with its own window.
    QWidget* page = MenuPage();
    if (!page || m_tabs->indexOf(page) <= 0)
        return;
    if (auto* form = qobject_cast<TfrmDockable*>(GetDockedForm(page)))
        form->FloatForm();
}

void TfrmMivo::DropContactsOnPage(int pageIndex)
{
    auto* form = qobject_cast<TfrmDockable*>(GetDockedForm(m_tabs->widget(pageIndex)));
    if (!form || !MainSession || !(form->IsChatWindow() || form->IsRoomWindow()))
        return;
    // The window type decides both the selection asked for and the outcome: a room leads to an
    // invitation of the contacts, a chat sends them to the partner.
    const bool room = form->IsRoomWindow();
    const QList<const TJabberRosterItem*> items =
        m_contactList.SelectedItems ? m_contactList.SelectedItems(room) : QList<const TJabberRosterItem*>();
    // A missing selection hook ends here too, as an empty list.
    if (items.isEmpty()) {
        Toast(this, kNoContacts);
        return;
    }
    if (room) {
        QStringList jids;
        for (const TJabberRosterItem* item : items)
            jids << item->JabberID.Jid();
        MivoLater::ShowInviteContacts(form->PartnerJid(), jids);
    } else {
        SendRosterItems(*MainSession, form->PartnerJid(), items);
    }
}

bool TfrmMivo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_tabs->tabBar())
        return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QWidget::eventFilter(watched, event);
    // Drag enter and drag move events derive from QDropEvent in Qt, so one cast serves all three
    // types.
    auto* drop = static_cast<QDropEvent*>(event);
    // Beside the tabs the index is -1, which gives no page, hence no form, and the drag is refused
    // below.
    const int index = m_tabs->tabBar()->tabAt(drop->position().toPoint());
    auto* form = qobject_cast<TfrmDockable*>(GetDockedForm(m_tabs->widget(index)));
    // The contact list's drags carry its token.
    const QByteArray& token = m_contactList.DragToken;
    const QMimeData* data = drop->mimeData();
    // The token must not be empty: a foreign drag has no data of this type, and its empty value
    // would equal an empty token.
    const bool fromList = !token.isEmpty() && data && data->data(TRosterModel::ContactsMimeType) == token;
    if (!fromList || !form || !(form->IsChatWindow() || form->IsRoomWindow())) {
        // True is returned for a refused drag as well, so the tab bar does not handle it again.
        drop->ignore();
        return true;
    }
    drop->acceptProposedAction();
    if (type == QEvent::Drop)
        DropContactsOnPage(index);
    return true;
}

// Takes the main window off the top so that it cannot cover the dialog, and puts the dialog on top
// instead. A call must be paired with PostModal, which restores the flag.
void TfrmMivo::PreModal(QWidget* dialog)
{
    if (!MainSession || !PrefBool("window_ontop"))
        return;
    QWidget* top = window();
    top->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    // Changing a window flag hides the window, so it has to be shown again; PostModal does the
    // same.
    top->show();
    if (dialog) {
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        dialog->raise();
    }
}

void TfrmMivo::PostModal()
{
    if (!MainSession || !PrefBool("window_ontop"))
        return;
    QWidget* top = window();
    top->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    top->show();
}

bool TfrmMivo::IsMinimized() const
{
    const QWidget* top = window();
    return HiddenInTray || !top->isVisible() || top->isMinimized();
}

void TfrmMivo::StartTrayAlert()
{
    m_trayAlert = true;
    m_timTrayAlert->start();
}

void TfrmMivo::StopTrayAlert()
{
    // Without a running alert there is nothing to undo, and the tray is not redrawn.
    if (!m_timTrayAlert->isActive())
        return;
    m_trayAlert = false;
    m_timTrayAlert->stop();
    // Both alert flags are reset before RefreshTray, so the redraw finds the alert over.
    m_trayAlertOn = false;
    RefreshTray();
}

void TfrmMivo::Post(quint32 message)
{
    // Sends the message to this window's own entry on the bus, from where it comes back through
    // HandleMessage.
    ipc::MessageBus::Instance().Post(ipc::MessageBus::IdOf(this), message);
}

qint64 TfrmMivo::HandleMessage(quint32 message)
{
    switch (message) {
    case MivoMsg::WM_IMLOGIN:
        // A login asked for by message starts with the full number of reconnect tries.
        ReconnectAttempts = 0;
        newAccount = false;
        ShowLogin();
        return 1;
    case MivoMsg::WM_IMRECONNECT:
        m_timReconnect->start();
        return 1;
    case MivoMsg::WM_IMDISCONNECT:
        if (MainSession)
            MainSession->Disconnect();
        return 1;
    case MivoMsg::WM_IMCLOSE:
        close();
        return 1;
    case MivoMsg::WM_IMRESTART:
        // The guard keeps a second request from writing another record. The record comes before
        // close(), which tears down the session that its presence and profile are read from.
        if (!Quitting) {
            WriteRestartRecord();
            Quitting = true;
            close();
        }
        return 1;
    case MivoMsg::WM_IMDELETEPROFILE:
        if (MainSession && MainSession->ActiveProfile())
            MainSession->Prefs().RemoveProfile(MainSession->ActiveProfile());
        return 1;
    default:
        return 0;
    }
}

void TfrmMivo::ShowLogin()
{
    if (!MainSession || MainSession->Active())
        return;
    if (OnBeforeConnect)
        OnBeforeConnect();
    MainSession->Connect();
}

void TfrmMivo::DoConnect()
{
    if (!MainSession)
        return;
    // The password is asked for when none is stored and an auth agent is set. Cancelling or
    // leaving it empty ends the attempt, and as the countdown has already stopped, no further try
    // follows by itself.
    if (MainSession->Password().isEmpty() && MainSession->AuthAgent()) {
        QString password;
        if (!ShowInputBox(QStringLiteral("输入密码"), QStringLiteral("Zarn密码"), password, true) || password.isEmpty())
            return;
        MainSession->SetPassword(password);
    }
    if (OnBeforeConnect)
        OnBeforeConnect();
    // Listeners hear of the attempt before Connect can produce its first result.
    MainSession->FireEvent(QStringLiteral("/session/connecting"), nullptr);
    MainSession->Connect();
}

void TfrmMivo::CancelConnect()
{
    // Set before Disconnect, because DisconnectSteps reads it to decide whether to count down
    // again. Without an active session only a running countdown is left to stop.
    NoReconnect = true;
    if (MainSession && MainSession->Active())
        MainSession->Disconnect();
    else
        m_timReconnect->stop();
}

void TfrmMivo::ActLogoutExecute()
{
    // A countdown in progress ends with the logout as well.
    m_timReconnect->stop();
    if (!MainSession || !MainSession->Active())
        return;
    // Must precede Disconnect, or the logout would be taken for a lost connection and a reconnect
    // would start.
    NoReconnect = true;
    // Media windows end while the session can still tell their peers.
    TMessagingMedia::Current().EndSessionMedia();
    MainSession->Disconnect();
    MivoLater::CloseAllRooms();
    MivoLater::CloseAllChats();
}

void TfrmMivo::SetStateIcon(int icon)
{
    m_stateIcon = icon;
    RefreshTray();
}

void TfrmMivo::SetContactTexts(const QString& login, const QString& status)
{
    if (m_contactList.SetConnectTexts)
        m_contactList.SetConnectTexts(login, status);
}

void TfrmMivo::SessionCallback(const QString& event, TXMLTag* tag)
{
    Q_UNUSED(tag);
    if (event == QStringLiteral("/session/connected")) {
        m_timReconnect->stop();
        MivoLater::GetHostList();
        // A connection that succeeds gives back automatic reconnection and the full number of
        // tries.
        NoReconnect = false;
        ReconnectAttempts = 0;
        SetStateIcon(1);
    } else if (event == QStringLiteral("/session/autherror")) {
        NoReconnect = true;
        Toast(this, kAuthError);
        // The same profile and password would fail again: the user starts
        // the next try from the contact list.
        Post(MivoMsg::WM_IMDISCONNECT);
    } else if (event == QStringLiteral("/session/regerror")) {
        NoReconnect = true;
        Toast(this, kRegError);
        Post(MivoMsg::WM_IMDISCONNECT);
    } else if (event == QStringLiteral("/session/noaccount")) {
        // Asked once the server's answer is handled: a session that ends
        // while the question is open must not end under that answer's handler.
        QTimer::singleShot(0, this, [this] { ProcessNoAccount(); });
    } else if (event == QStringLiteral("/session/authenticated")) {
        LoginSteps();
    } else if (event == QStringLiteral("/session/disconnected")) {
        DisconnectSteps();
    } else if (event == QStringLiteral("/session/commtimeout") || event == QStringLiteral("/session/commerror")) {
        // The idle check is of no use without a connection; LoginSteps starts it again. A timeout
        // rules out a reconnect, while a communication error leaves it allowed.
        m_timAutoAway->stop();
        if (event == QStringLiteral("/session/commtimeout"))
            NoReconnect = true;
        // A proxy that cannot be used, or a server that sends what the
        // client refuses, fails every retry alike: the user learns why at
        // the first failure, not only the countdowns.
        if (MainSession && (MainSession->EndCause() == TStreamEnd::ProxyFailed ||
                            MainSession->EndCause() == TStreamEnd::BeyondLimits))
            Toast(this, MainSession->ConnectionEndText());
    } else if (event == QStringLiteral("/session/stream:error")) {
        NoReconnect = true;
    } else if (event == IMConst::EvOversized && tag) {
        ShowOversized(*tag);
    } else if (event == QStringLiteral("/session/prefs")) {
        PrefsChanged();
    } else if (event == QStringLiteral("/session/presence")) {
        const QString show = MainSession ? MainSession->Show() : QString();
        // Stays 1 for an empty show or one not listed below, the same icon a fresh connection
        // gets.
        int icon = 1;
        if (show == QStringLiteral("away"))
            icon = 2;
        else if (show == QStringLiteral("dnd"))
            icon = 3;
        else if (show == QStringLiteral("chat"))
            icon = 4;
        else if (show == QStringLiteral("xa"))
            icon = 6;
        SetStateIcon(icon);
        // The user's other clients follow, unless this one only adopted
        // theirs or went away by itself.
        if (MainSession && !Restoring && !AutoAway && !AutoXA && PrefBool("presence_message_send"))
            m_bus->BroadcastPresence(MainSession->Show(), MainSession->Status());
    }
}

void TfrmMivo::ShowOversized(const TXMLTag& skipped)
{
    // Only a message is the user's to know of; the rest is the program's.
    const TXMLTag* head = skipped.GetFirstTag(QStringLiteral("message"));
    if (!head || !MainSession)
        return;
    const TJabberID from(head->GetAttribute(QStringLiteral("from")));
    const TJabberRosterItem* item = MainSession->Roster().Find(from.Jid());
    const QString who = item ? item->Nickname() : from.Jid();
    // Rounded up to whole kilobytes: 1500 bytes give (1500 + 1023) / 1024 = 2. A missing attribute
    // reads as 0.
    const qint64 bytes = skipped.GetAttribute(QStringLiteral("bytes")).toLongLong();
    const QString text = IMConst::OversizedMessageText.arg(IsolateText(who))
                             .arg((bytes + 1023) / 1024)
                             .arg(XMLConst::DefaultMaxStanzaBytes / 1024);
    // An open conversation with the sender gets the notice in its text; otherwise it appears as a
    // toast.
    if (TfrmChat* chat = FindChatWindow(from.Jid()))
        chat->DisplayPresenceLine(text);
    else
        Toast(this, text);
}

void TfrmMivo::PrefsChanged()
{
    CloseToTray = PrefBool("close_min");
    // Without preferences the emoticons are on, where PrefBool alone would say false.
    SetEmoticonsEnabled(!Prefs() || PrefBool("emoticons"));
    if (Prefs()) {
        const QColor background = PrefColor(Prefs()->GetString(QStringLiteral("color_bg")), Qt::white);
        imgMSNEmoticons().SetBkColor(background);
        imgYahooEmoticons().SetBkColor(background);
    }
    AutoAwaySwitch = PrefBool("auto_away");
    // This only hides the strip. Showing it again is left to restoreRoster, which sets the panels
    // along with it.
    if (!PrefBool("expanded"))
        m_tabs->tabBar()->setVisible(false);
    m_skin.Apply(this);
}

void TfrmMivo::LoginSteps()
{
    // Reached from a session event, so MainSession exists and is not checked.
    TJabberSession& session = *MainSession;
    TPrefController& prefs = session.Prefs();
    MivoLater::BuildShareList();
    m_timBuildShareList->start();
    const QString caption =
        prefs.GetString(QStringLiteral("brand_caption")) + QStringLiteral(" - ") + session.Username() + u'@' + session.Server();
    setWindowTitle(caption);

    // With fetching turned off the contact list still gets a start and end pair, the same frame as
    // a roster with no entries.
    if (prefs.GetBool(QStringLiteral("not_fetch_roster"))) {
        if (m_contactList.RosterEvent) {
            m_contactList.RosterEvent(QStringLiteral("/roster/start"));
            m_contactList.RosterEvent(QStringLiteral("/roster/end"));
        }
    } else {
        // The groups stored in the profile go in before the fetch is sent.
        if (TJabberProfile* profile = session.ActiveProfile())
            session.Roster().SetGroups(profile->Groups);
        session.Roster().Fetch();
    }
    session.LastRoster().Fetch();
    FetchRoomBookmarks(session);

    // While this is set, SessionCallback does not pass the presence on to the user's other
    // clients.
    Restoring = true;
    // A saved show comes from a connection that dropped, so the user returns as away or busy as
    // before. An empty one falls back to the session's present values.
    if (!SavedShow.isEmpty())
        session.SetPresence(SavedShow, SavedStatus, SavedPriority);
    else
        session.SetPresence(session.Show(), session.Status(), session.Priority());
    Restoring = false;

    m_tabs->setCurrentWidget(m_tbsRoster);
    // Set by ProcessNoAccount when the user agreed to create the account, and cleared here so the
    // profile forms open once.
    if (newAccount) {
        if (session.Username().toUpper() == QStringLiteral("ADMIN"))
            MivoLater::ShowEnterpriseInfo(QStringLiteral("请注册企业信息"));
        MivoLater::ShowOwnProfile(QStringLiteral("注册个人信息"));
        newAccount = false;
    }
    ExecuteXMPPAction();
    session.SendNotAutoLoginPresence();
    if (IdleAvailable)
        m_timAutoAway->start();
}

void TfrmMivo::DisconnectSteps()
{
    m_timAutoAway->stop();
    m_timBuildShareList->stop();
    setWindowTitle(QStringLiteral("Zarn"));
    SetStateIcon(0);
    newAccount = false;
    // The order matters: closing wins over everything, then a wanted disconnect drops the saved
    // presence, and what remains is a lost connection that may be retried.
    if (Closing) {
        Post(MivoMsg::WM_IMCLOSE);
    } else if (NoReconnect) {
        SavedShow.clear();
        SavedStatus.clear();
    } else if (MainSession) {
        // Read now so that LoginSteps can restore it after the reconnect.
        SavedShow = MainSession->Show();
        SavedStatus = MainSession->Status();
        SavedPriority = MainSession->Priority();
        ++ReconnectAttempts;
        int tries = PrefInt("recon_tries");
        if (tries <= 0)
            tries = 3;
        const int time = PrefInt("recon_time");
        // The counter includes the drop just handled. With 3 tries, the first and second drop in a
        // row start a countdown and the third gives up.
        if (ReconnectAttempts < tries) {
            ReconnectSeconds = time > 0 ? time : 2 + RandomDraw(Clock());
            // The timer ticks once a second and ReconnectTicks counts the seconds, so the waiting
            // time is in ReconnectSeconds and not in the interval.
            m_timReconnect->setInterval(1000);
            TMessagingWindows::Current().DebugMsg(QStringLiteral("Setting reconnect timer to: %1").arg(ReconnectSeconds));
            ReconnectTicks = 0;
            if (m_contactList.HideAnimation)
                m_contactList.HideAnimation();
            Post(MivoMsg::WM_IMRECONNECT);
        } else {
            TMessagingWindows::Current().DebugMsg(QStringLiteral("Attempted to reconnect too many times."));
        }
    }
    // Done in all the cases above.
    MivoLater::CloseAllRooms();
}

void TfrmMivo::timReconnectTimer()
{
    ++ReconnectTicks;
    // With a delay of 5, the first four ticks show 4, 3, 2 and 1 seconds left and the fifth
    // connects. The timer stops first, so it cannot fire again while DoConnect waits for a
    // password.
    if (ReconnectTicks >= ReconnectSeconds) {
        m_timReconnect->stop();
        DoConnect();
    } else {
        QString text = QStringLiteral("重新连接 ") + QString::number(ReconnectSeconds - ReconnectTicks) + QStringLiteral(" ") +
                       QStringLiteral("秒.");
        // The reason the last connection ended stays above the countdown:
        // it is what the user can act on.
        if (MainSession && MainSession->EndCause() != TStreamEnd::Unknown)
            text = MainSession->ConnectionEndText() + u'\n' + text;
        SetContactTexts(QStringLiteral("点击这里取消连接"), text);
    }
}

void TfrmMivo::ProcessNoAccount()
{
    const auto answer = ZarnMessageBox::Show(this, kNoAccount, QStringLiteral("确认"), ZarnMessageBox::Icon::Question,
                                             QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        // Set before the message is posted, so the disconnect that follows does not lead to a
        // reconnect.
        NoReconnect = true;
        Post(MivoMsg::WM_IMDISCONNECT);
        return;
    }
    // Must be set before the account is created, as LoginSteps reads it when the new account logs
    // in. The session is checked again because it can end while the question is open.
    newAccount = true;
    if (MainSession)
        MainSession->CreateAccount();
}

void TfrmMivo::closeEvent(QCloseEvent* event)
{
    // The window system's close is the system command: it may go to the tray.
    if (event->spontaneous() && WMSysCommand(SC_CLOSE)) {
        event->ignore();
        return;
    }
    // A close from the program, or one the system command did not take, is final. The flags are
    // set before ShutDown so that a disconnect during it counts as closing.
    CloseToTray = false;
    Quitting = true;
    Closing = true;
    ShutDown();
    event->accept();
}

void TfrmMivo::Teardown()
{
    if (m_torndown)
        return;
    // Set before the work starts, so a call that comes back here while windows close returns at
    // once.
    m_torndown = true;
    m_timReconnect->stop();
    m_timBuildShareList->stop();
    StopTrayAlert();
    WaitForSmsThreads();
    m_timAutoAway->stop();
    m_idleSource.reset();
    if (m_busObserver)
        ipc::MessageBus::Instance().RemoveObserver(m_busObserver);
    m_busObserver = 0;
    if (MainSession) {
        // Quitting: docked media windows would go with this window without
        // a word to their peers.
        if (MainSession->Active())
            TMessagingMedia::Current().EndSessionMedia();
        MivoLater::CloseAllRooms();
        MivoLater::CloseAllChats();
        CloseOwnWindows();
        CloseDebugConsole();
        UnloadPlugins();
        // Comes after the windows and plugins have gone, so this window hears the session events
        // they cause. The session itself is ended by ShutDown.
        MainSession->UnRegisterCallback(m_sessionListenerId);
        m_sessionListenerId = -1;
    }
}

void TfrmMivo::CloseOwnWindows()
{
    // A messaging window of its own (a profile, a message, a transfer)
    // listens to the session and would outlive it: it goes first. Docked
    // windows go with this window.
    QList<QPointer<QWidget>> windows;
    // The windows are collected first and deleted afterwards. Deleting one may take another with
    // it; its guarded pointer is then null, and deleting null does nothing.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this && !window->parentWidget() && qobject_cast<TMivoBaseForm*>(window))
            windows << window;
    for (const QPointer<QWidget>& window : std::as_const(windows))
        delete window.data();
}

void TfrmMivo::ShutDown()
{
    Teardown();
    // The contact list listens to the session: it goes first.
    delete m_contactList.Window.data();
    if (MainSession) {
        // The position is kept in the session's preferences, so it has to be saved before the
        // session is torn down.
        MainSession->Prefs().SavePosition(this);
        TeardownSession();
    }
}

void TfrmMivo::AdoptPresence(const QString& show, const QString& status)
{
    if (!MainSession || !PrefBool("presence_message_listen"))
        return;
    // A presence equal to the current one ends here, so clients that follow one another do not
    // keep passing it round.
    if (show == MainSession->Show() && status == MainSession->Status())
        return;
    // Marks the change as adopted, which keeps SessionCallback from broadcasting it back.
    Restoring = true;
    MainSession->SetPresence(show, status, MainSession->Priority());
    Restoring = false;
}

void TfrmMivo::TrackWindowsMsg(quint32 message)
{
    // One observer serves all tracked messages. It is added at the first call, removed in
    // Teardown, and looks up the list each time, so later additions need no new observer.
    if (!m_busObserver) {
        m_busObserver = ipc::MessageBus::Instance().AddObserver([this](const ipc::BusMessage& m) {
            if (!MainSession || !m_trackedMessages.contains(m.message))
                return;
            // Lives on the stack, so listeners may use it during FireEvent but must not keep it.
            TXMLTag event(QStringLiteral("event"));
            event.SetAttribute(QStringLiteral("msg"), QString::number(m.message));
            event.SetAttribute(QStringLiteral("hwnd"), QString::number(m.receiver));
            event.SetAttribute(QStringLiteral("lparam"), QString::number(m.lParam.toLongLong()));
            event.SetAttribute(QStringLiteral("wparam"), QString::number(m.wParam));
            MainSession->FireEvent(QStringLiteral("/windows/msg"), &event);
        });
    }
    if (!m_trackedMessages.contains(message))
        m_trackedMessages << message;
}

void TfrmMivo::WriteRestartRecord()
{
    registry::Registry registry(TZarnGlobals::Instance().EtcFolder());
    registry::IniHive& hive = registry.hive(registry::Root::CurrentUser);
    // The window id gives each running window a key of its own.
    const QString key = QStringLiteral("Software\\Jabber\\Mivo\\Restart\\") + QString::number(window()->winId());
    // The program name is left out and each argument gets a leading space, so arguments "x" and
    // "y" are stored as " x y".
    QString cmdline;
    for (const QString& argument : QCoreApplication::arguments().mid(1))
        cmdline += u' ' + argument;
    hive.write(key, QStringLiteral("cmdline"), cmdline);
    hive.write(key, QStringLiteral("cwd"), QDir::currentPath());
    if (!MainSession)
        return;
    hive.write(key, QStringLiteral("show"), MainSession->Show());
    hive.write(key, QStringLiteral("status"), MainSession->Status());
    // A negative priority is stored as 0.
    hive.write(key, QStringLiteral("priority"), QString::number(qMax(0, MainSession->Priority())));
    if (const TJabberProfile* profile = MainSession->ActiveProfile())
        hive.write(key, QStringLiteral("profile"), profile->Name);
}
