/*
 * Shows one session's contacts in either of two states: a connect panel with a status text and a
 * link, or the roster list. Session, roster and presence callbacks drive it: connecting opens the
 * export for other programs, the end of the roster rebuilds the model and swaps the panel for the
 * list, and a disconnect clears the model and brings the panel back. In between, RefreshRows keeps
 * rows and group headers in step, guarded by m_rosterShown. Two zero-interval timers gather bursts
 * of changes into single exports. AttachTo exchanges the calls between this window and the main
 * one.
 */
#include "TfrmRosterWindow.h"

#include "IMConstants.h"
#include "PrefColor.h"
#include "MessageBus.h"
#include "RosterLater.h"
#include "TJabberIQ.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberRoom.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"
#include "TRosterDelegate.h"
#include "TRosterModel.h"
#include "TXMLTag.h"
#include "TXMLVCard.h"
#include "TfrmMivo.h"
#include "MivoMessages.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

namespace {

// Points to the window constructed last. The destructor resets it only if it still points to the
// window being destroyed, so a newer window stays registered.
TfrmRosterWindow* s_instance = nullptr;

constexpr int kCardTimeoutSeconds = 15;

const QString kStatusFetching = QStringLiteral("正在获取联系人列表...");
// The link captions double as state: lblLoginClick compares the label's text with them to choose
// its action. A caption set from outside through SetConnectTexts must match exactly to reach its
// branch.
const QString kLinkCancel = QStringLiteral("点击取消...");
const QString kLinkRetry = QStringLiteral("点击这里重试");
const QString kLinkRegister = QStringLiteral("点击这里开始注册");
const QString kLinkStopCountdown = QStringLiteral("点击这里取消连接");

} // namespace

// The widgets, model and timers are created before the callbacks are registered and before
// PrefsChanged and ShowConnectPanel run, since all of those use them without a null check.
TfrmRosterWindow::TfrmRosterWindow(TJabberSession& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("TfrmRosterWindow"));
    s_instance = this;

    m_model = new TRosterModel(session, this);
    m_delegate = new TRosterDelegate(this);

    m_imgAd = new QLabel(this);
    m_imgAd->setObjectName(QStringLiteral("imgAd"));
    m_imgAd->hide();
    m_imgAd->installEventFilter(this);

    m_pnlConnect = new QWidget(this);
    m_pnlConnect->setObjectName(QStringLiteral("pnlConnect"));
    m_pnlConnect->setAutoFillBackground(true);
    m_lblStatus = new QLabel(m_pnlConnect);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    m_lblStatus->setAlignment(Qt::AlignCenter);
    m_lblStatus->setWordWrap(true);
    m_animation = new QProgressBar(m_pnlConnect);
    m_animation->setObjectName(QStringLiteral("aniWait"));
    // An empty range turns the bar into a busy indicator with no percentage.
    m_animation->setRange(0, 0);
    m_animation->setTextVisible(false);
    m_animation->setMaximumSize(120, 12);
    m_animation->hide();
    m_animation->installEventFilter(this);
    m_lblLogin = new QLabel(m_pnlConnect);
    m_lblLogin->setObjectName(QStringLiteral("lblLogin"));
    m_lblLogin->setAlignment(Qt::AlignCenter);
    m_lblLogin->setCursor(Qt::PointingHandCursor);
    QFont link = m_lblLogin->font();
    link.setUnderline(true);
    m_lblLogin->setFont(link);
    m_lblLogin->setStyleSheet(QStringLiteral("color: palette(link);"));
    m_lblLogin->installEventFilter(this);
    auto* connectLayout = new QVBoxLayout(m_pnlConnect);
    connectLayout->addStretch(2);
    connectLayout->addWidget(m_lblStatus);
    connectLayout->addWidget(m_animation, 0, Qt::AlignHCenter);
    connectLayout->addWidget(m_lblLogin);
    connectLayout->addStretch(3);

    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("LvUsers"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setUniformItemSizes(true);
    m_list->setIconSize(QSize(24, 24));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setDragEnabled(true);
    m_list->setDragDropMode(QAbstractItemView::DragOnly);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->hide();
    // Item views receive their mouse and tooltip events on the viewport, so a filter on the list
    // itself would miss them.
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { RowClicked(index.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) { RowActivated(index.row()); });

    // A single-shot timer with interval 0 fires once, when control is back in the event loop.
    // Requests made during one burst of roster events therefore end in one export.
    m_exportTimer = new QTimer(this);
    m_exportTimer->setSingleShot(true);
    m_exportTimer->setInterval(0);
    connect(m_exportTimer, &QTimer::timeout, this, [this] { m_export.ExportRoster(m_session); });
    m_statusTimer = new QTimer(this);
    m_statusTimer->setSingleShot(true);
    m_statusTimer->setInterval(0);
    connect(m_statusTimer, &QTimer::timeout, this, &TfrmRosterWindow::ExportPendingStatuses);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_imgAd);
    layout->addWidget(m_pnlConnect, 1);
    layout->addWidget(m_list, 1);

    // The returned ids are collected because the callbacks capture this window; the destructor
    // needs them to unregister.
    m_listeners.push_back(session.RegisterRosterCallback(
        TRosterCallback([this](const QString& event, TXMLTag* tag, TJabberRosterItem* item) { RosterCallback(event, tag, item); })));
    m_listeners.push_back(session.RegisterPresenceCallback(
        TPresenceCallback([this](const QString& event, TXMLTag* tag, TJabberPres* presence) { PresenceCallback(event, tag, presence); })));
    m_listeners.push_back(
        session.RegisterCallback(IMConst::SessionEvent, [this](const QString& event, TXMLTag* tag) { SessionCallback(event, tag); }));

    CreateSearchBar();
    CreateMenus();
    PrefsChanged();
    RosterLater::InstallDropTarget(m_list);
    // Starts on the panel with blank texts and no animation; the list stays hidden until the
    // roster has arrived.
    ShowConnectPanel(QString(), QString(), false);

    const TPrefController& prefs = session.Prefs();
    const QString ad = prefs.GetString(QStringLiteral("brand_ad"));
    if (!ad.isEmpty()) {
        m_imgAd->setPixmap(QPixmap(QDir(QCoreApplication::applicationDirPath()).filePath(ad)));
        m_imgAd->show();
    }
    m_adUrl = prefs.GetString(QStringLiteral("brand_ad_url"));
    if (!m_adUrl.isEmpty())
        m_imgAd->setCursor(Qt::PointingHandCursor);

    ipc::MessageBus::Instance().Register(
        this, [this](const ipc::BusMessage& message) { return HandleMessage(message.message, message.lParam); });
}

TfrmRosterWindow::~TfrmRosterWindow()
{
    // The filters call into this window: they go before its children.
    qDeleteAll(findChildren<QObject*>(FilterName, Qt::FindDirectChildrenOnly));
    // The session is held by reference and can outlive this window, so its callbacks and hooks
    // must go before the members they use.
    for (const int id : m_listeners)
        m_session.UnRegisterCallback(id);
    m_session.SetRecentContactsHook({});
    m_session.SetDisconnectHook({});
    // Freeing a request that has not answered cancels it.
    const auto pending = m_pendingCards;
    // The map is emptied before the requests are deleted. Deletion walks the copy, so a change to
    // the map meanwhile cannot upset it.
    m_pendingCards.clear();
    qDeleteAll(pending);
    RosterLater::RemoveDropTarget(m_list);
    m_export.CloseRosterExport();
    if (s_instance == this)
        s_instance = nullptr;
}

TfrmRosterWindow* TfrmRosterWindow::Instance()
{
    return s_instance;
}

// Wires both directions. The links let this window act on the main one, and the ContactList lets
// the main one query and refresh this one. The functions capture a plain reference and a plain
// pointer, so neither side keeps the other alive and none may be called after its target is gone.
void TfrmRosterWindow::AttachTo(TfrmMivo& main)
{
    MainWindowLinks links;
    links.MainWindow = &main;
    links.CancelConnect = [&main] { main.CancelConnect(); };
    links.StopReconnect = [&main] { main.timReconnect()->stop(); };
    links.ShowUserRegisterWizard = [&main] { main.ShowUserRegisterWizard(); };
    links.ShowRosterTab = [&main] { main.Tabs()->setCurrentWidget(main.tbsRoster()); };
    SetMainWindowLinks(links);

    TfrmMivo::ContactList list;
    list.Window = this;
    list.SetConnectTexts = [this](const QString& login, const QString& status) { SetConnectTexts(login, status); };
    list.HideAnimation = [this] { HideAnimation(); };
    list.RosterEvent = [this](const QString& event) { RosterCallback(event, nullptr, nullptr); };
    list.Refresh = [this] { Redraw(); };
    list.SelectedItems = [this](bool onlineOnly) {
        QList<const TJabberRosterItem*> items;
        for (TJabberRosterItem* item : GetSelectedItems(onlineOnly))
            items << item;
        return items;
    };
    list.GetStatusText = [this] { return GetStatusText(); };
    list.DragToken = m_model->DragToken();
    main.SetContactList(list);
}

// A null panel leaves the window where it is. A layout the panel already has is reused with its
// margins; a new one gets none, so the list fills the panel.
void TfrmRosterWindow::DockWindow(QWidget* panel)
{
    if (!panel)
        return;
    setParent(panel);
    QLayout* layout = panel->layout();
    if (!layout) {
        layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(this);
    m_docked = true;
    // Needed because setParent hides a widget, even one that was visible before.
    show();
}

QString TfrmRosterWindow::GetStatusText() const
{
    // The stored status counts only while the session is active; otherwise the answer is
    // "offline", whatever was stored last.
    return m_session.Active() ? m_status : QStringLiteral("offline");
}

// --- Connect panel ---------------------------------------------------------

void TfrmRosterWindow::ShowConnectPanel(const QString& login, const QString& status, bool animate)
{
    // Panel and list are shown in turn: this hides the list, and RosterEndShown is the way back.
    m_lblLogin->setText(login);
    m_lblStatus->setText(status);
    m_list->hide();
    m_pnlConnect->show();
    m_animation->setVisible(animate);
}

// Changes the words alone. Which of panel, list and animation is visible stays as it was, so this
// may be called while the list is showing.
void TfrmRosterWindow::SetConnectTexts(const QString& login, const QString& status)
{
    m_lblLogin->setText(login);
    m_lblStatus->setText(status);
}

void TfrmRosterWindow::HideAnimation()
{
    m_animation->hide();
}

QString TfrmRosterWindow::LoginText() const
{
    return m_lblLogin->text();
}

QString TfrmRosterWindow::StatusLabelText() const
{
    return m_lblStatus->text();
}

bool TfrmRosterWindow::ConnectPanelVisible() const
{
    // Asks for the panel's own hidden flag, not isVisible(), which would be false whenever the
    // whole window is not on screen.
    return !m_pnlConnect->isHidden();
}

void TfrmRosterWindow::lblLoginClick()
{
    // The caption is read once, before any action, because the actions may change the label.
    const QString caption = m_lblLogin->text();
    if (caption == kLinkRegister) {
        if (m_links.ShowUserRegisterWizard)
            m_links.ShowUserRegisterWizard();
    } else if (caption == kLinkCancel) {
        if (m_links.CancelConnect)
            m_links.CancelConnect();
    } else if (caption == kLinkStopCountdown) {
        if (m_links.StopReconnect)
            m_links.StopReconnect();
        // Takes the same path as a real disconnect: rows and pending exports are cleared and the
        // retry caption appears. The next click then falls to the last branch, which posts the
        // login message.
        SessionCallback(IMConst::EvDisconnected, nullptr);
    } else if (m_links.MainWindow) {
        // "点击这里开始连接", "点击这里重试" and every other caption.
        ipc::MessageBus::Instance().Post(ipc::MessageBus::IdOf(m_links.MainWindow), MivoMsg::WM_IMLOGIN);
    }
}

bool TfrmRosterWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true swallows the tooltip. m_showHints is off while the status is drawn inline in
    // the rows.
    if (event->type() == QEvent::ToolTip && watched == m_list->viewport() && !m_showHints)
        return true;
    if (event->type() == QEvent::StyleAnimationUpdate && watched == m_animation) {
        // The style asks for a repaint of the busy bar at every frame of
        // the screen, a tenth of all a connect's work. Ten steps a second
        // show the same wait; the frames between are taken (accepted, so
        // the animation runs on) and not painted.
        constexpr qint64 kStepMs = 100;
        // The timer is invalid until the first frame, which is therefore painted. With frames 16
        // ms apart, those at 16 to 96 ms after a painted one are dropped, and the one at 112 ms
        // passes and restarts the count.
        if (m_animationStep.isValid() && m_animationStep.elapsed() < kStepMs) {
            event->accept();
            return true;
        }
        m_animationStep.start();
    }
    // Acts on release of the left button. Labels have no click signal, so the link and the picture
    // get theirs here; a picture without an address lets the event through.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == m_lblLogin) {
            lblLoginClick();
            return true;
        }
        if (watched == m_imgAd && !m_adUrl.isEmpty()) {
            QDesktopServices::openUrl(QUrl::fromUserInput(m_adUrl));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- Session events --------------------------------------------------------

void TfrmRosterWindow::SessionCallback(const QString& event, TXMLTag* tag)
{
    // Connecting, authenticated and connected show the same panel. Only connected also sets the
    // status and opens the export, and until that is open ScheduleExport does nothing.
    if (event == u"/session/connecting" || event == IMConst::EvAuthenticated) {
        ShowConnectPanel(kLinkCancel, kStatusFetching, true);
    } else if (event == IMConst::EvConnected) {
        ShowConnectPanel(kLinkCancel, kStatusFetching, true);
        ShowStatus(QStringLiteral("online"));
        m_export.OpenRosterExport();
    } else if (event == IMConst::EvDisconnected) {
        // These point at objects owned elsewhere and must not outlast the connection's roster.
        // Clearing m_rosterShown also stops RefreshRows from touching headers until the next
        // roster has ended.
        m_currentContact = nullptr;
        m_currentRoom = nullptr;
        m_model->Clear();
        m_rosterShown = false;
        ShowStatus(QStringLiteral("offline"));
        m_session.Roster().Groups.clear();
        ShowConnectPanel(kLinkRetry, m_session.ConnectionEndText(), false);
        // The timers stop and the queue is emptied before the export closes, so no late timeout
        // writes an export after the disconnect.
        m_exportTimer->stop();
        m_statusTimer->stop();
        m_pendingStatus.clear();
        m_export.CloseRosterExport();
    } else if (event == IMConst::EvPresence) {
        ShowStatus(m_session.Show());
    } else if (event == IMConst::EvBlock || event == IMConst::EvUnblock) {
        if (!tag)
            return;
        // The event names the contact by its jid attribute; one that is not in the roster has no
        // row to refresh.
        if (TJabberRosterItem* item = m_session.Roster().Find(tag->GetAttribute(QStringLiteral("jid"))))
            RefreshItem(item);
    } else if (event == u"/session/prefs") {
        PrefsChanged();
    }
}

// Runs at construction and again on each "/session/prefs" event, so every step has to bear
// repeating.
void TfrmRosterWindow::PrefsChanged()
{
    TPrefController& prefs = m_session.Prefs();
    m_blockers = prefs.FillStringList(QStringLiteral("blockers"));
    const bool inlineStatus = prefs.GetBool(QStringLiteral("inline_status"));
    m_model->SetInlineStatus(inlineStatus);
    m_transportGroup = prefs.GetString(QStringLiteral("roster_transport_grp"));
    // Zero is replaced in the preferences themselves, so later readers see 1 as well.
    if (prefs.GetInt(QStringLiteral("roster_filter")) == 0)
        prefs.SetInt(QStringLiteral("roster_filter"), 1);

    // Starts from the font the list has now: an empty family, or a size of zero or less, leaves
    // that part unchanged.
    QFont font = m_list->font();
    const QString family = prefs.GetString(QStringLiteral("roster_font_name"));
    if (!family.isEmpty())
        font.setFamily(family);
    const int size = prefs.GetInt(QStringLiteral("roster_font_size"));
    if (size > 0)
        font.setPointSize(size);
    m_list->setFont(font);
    QPalette listPalette = m_list->palette();
    // The window's own text colour is handed over as the fallback for the preference.
    listPalette.setColor(QPalette::Text, PrefColor(prefs.GetString(QStringLiteral("roster_font_color")),
                                                   palette().color(QPalette::Text)));
    m_list->setPalette(listPalette);

    QPalette panelPalette = m_pnlConnect->palette();
    panelPalette.setColor(QPalette::Window, PrefColor(prefs.GetString(QStringLiteral("roster_bg")), palette().color(QPalette::Base)));
    m_pnlConnect->setPalette(panelPalette);
    m_showHints = !inlineStatus;
    // Comes last because the rebuild reads the transport group and the inline setting stored
    // above.
    Redraw();
}

void TfrmRosterWindow::Redraw()
{
    QPalette listPalette = m_list->palette();
    listPalette.setColor(QPalette::Base, PrefColor(m_session.Prefs().GetString(QStringLiteral("roster_bg")), palette().color(QPalette::Base)));
    m_list->setPalette(listPalette);
    // The filter is set before Rebuild, so the rows are built with the current choice.
    m_model->SetOnlyOnline(m_session.Prefs().GetBool(QStringLiteral("roster_only_online")));
    QStringList groups = m_session.Roster().Groups;
    // Works on a copy: the transport group gets no header here but stays in the roster's list.
    groups.removeAll(m_transportGroup);
    // The rooms header is part of the list as much as the groups: it comes
    // back first, collapsed, and every group opens.
    const bool rooms = !m_session.Roster().Rooms().empty();
    m_model->Rebuild(groups, rooms, rooms ? TRosterModel::Expand::All : TRosterModel::Expand::AllButFirst);
    m_list->scrollToTop();
}

// --- Roster and presence events ---------------------------------------------

void TfrmRosterWindow::RosterCallback(const QString& event, TXMLTag*, TJabberRosterItem* item)
{
    TJabberRoster& roster = m_session.Roster();
    if (event == u"/roster/start") {
        // Until "/roster/end" arrives, items update the model without adding or dropping headers
        // one by one; RosterEnd then builds them together.
        m_rosterShown = false;
        if (m_links.ShowRosterTab)
            m_links.ShowRosterTab();
    } else if (event == u"/roster/end") {
        RosterEnd();
    } else if (event == u"/roster/room") {
        m_model->AddRoomsHeader();
        if (!m_session.Prefs().GetBool(QStringLiteral("roster_collapsed")))
            m_model->ExpandRooms();
        // The event brings no room with it, so the loop goes through every room the roster holds.
        // Each is joined with the account's user name as nick.
        for (const auto& [key, room] : roster.Rooms())
            RosterLater::JoinRoomHidden(room->JID.Jid(), m_session.Username());
    } else if (event == u"/roster/item" && item) {
        // Redraws only if the roster finds this very object under its bare or full JID. An item
        // the roster does not hold, or has replaced by another, must not change the rows.
        if (roster.Find(item->JabberID.Jid()) == item || roster.Find(item->JabberID.Full()) == item)
            RefreshItem(item);
        // A removed contact has had its rows refreshed above. What remains is to drop the
        // selection pointer, which could otherwise dangle, and to skip the card request.
        if (item->Subscription == u"remove") {
            if (m_currentContact == item)
                m_currentContact = nullptr;
            return;
        }
        const QString nick = item->RawNickname.trimmed();
        // A card is fetched when the nickname says nothing new: empty, or equal to the user part,
        // as "li" for "li@host". DirectoryChecked is set when a card is applied, so the item event
        // fired from there does not ask again. A request that fails leaves it unset, and a later
        // event retries.
        if (!item->DirectoryChecked && (nick.isEmpty() || nick == item->JabberID.User()))
            FetchCard(*item);
    }
}

void TfrmRosterWindow::RosterEnd()
{
    TJabberRoster& roster = m_session.Roster();
    // The group list may come unsorted from the profile, where a sorted
    // insert would not find the name it already holds.
    if (!roster.Groups.contains(IMConst::OtherContactsGroup))
        roster.AddGroup(IMConst::OtherContactsGroup);
    QStringList groups = roster.Groups;
    groups.removeAll(m_transportGroup);
    // Has to be read before Rebuild. A rooms header already at row 0, added by a "/roster/room"
    // event, is kept even if the roster holds no rooms.
    const bool rooms = !roster.Rooms().empty() || m_model->RoomsHeaderRow() == 0;
    RosterEndShown();
    const bool collapsed = m_session.Prefs().GetBool(QStringLiteral("roster_collapsed"));
    m_model->Rebuild(groups, rooms, collapsed ? TRosterModel::Expand::None : TRosterModel::Expand::All);
    // Set only after the rebuild, since from here on single items add and drop headers themselves.
    m_rosterShown = true;
    // Other programs find the whole roster as soon as the list shows it;
    // the export the fetch's items asked for is this one.
    m_exportTimer->stop();
    m_export.ExportRoster(m_session);
    m_list->scrollToTop();
}

void TfrmRosterWindow::RosterEndShown()
{
    // A roster that arrives again while the list is showing changes neither the panel nor the
    // tabs.
    if (!m_list->isHidden())
        return;
    m_animation->hide();
    m_pnlConnect->hide();
    m_list->show();
    ShowListTabs();
}

void TfrmRosterWindow::PresenceCallback(const QString& event, TXMLTag* tag, TJabberPres*)
{
    // A first presence of a contact comes as "online" and at once as
    // "available" again: the rows follow the second.
    if (event == u"/presence/error" || event == IMConst::EvPresOnline || !tag)
        return;
    const TJabberID from(tag->GetAttribute(QStringLiteral("from")));
    TJabberRoster& roster = m_session.Roster();
    // The bare JID is tried first; the full one finds contacts stored with a resource. A sender
    // under neither, such as a room occupant outside the roster, is ignored.
    TJabberRosterItem* item = roster.Find(from.Jid());
    if (!item)
        item = roster.Find(from.Full());
    if (!item)
        return;
    RefreshRows(item);
    // A presence changes no more of the copy than the contact's status: a
    // login's flood of presences costs no export of the whole roster each.
    // The statuses that came in one turn of the event loop are written
    // together, after one check that the section is still this client's.
    if (!m_export.IsOpen() || m_exportTimer->isActive())
        return;
    // Queued for the status timer, which is started by the first entry; later ones in the same
    // turn just join the queue.
    m_pendingStatus.push_back(from.Jid());
    if (!m_statusTimer->isActive())
        m_statusTimer->start();
}

void TfrmRosterWindow::ExportPendingStatuses()
{
    // Takes the queue and leaves it empty in one step. When a whole export is pending the taken
    // names can be dropped, as that export covers them.
    const QStringList bares = std::exchange(m_pendingStatus, {});
    // A whole export on its way writes every status anyway.
    if (m_exportTimer->isActive())
        return;
    // If the statuses alone cannot be written, the whole roster is exported instead.
    if (!m_export.ExportStatus(m_session, bares))
        ScheduleExport();
}

// For changes beyond a status, such as name, group or blocking: the whole roster is exported.
// PresenceCallback calls RefreshRows directly to avoid that cost.
void TfrmRosterWindow::RefreshItem(TJabberRosterItem* item)
{
    if (!item)
        return;
    RefreshRows(item);
    ScheduleExport();
}

void TfrmRosterWindow::RefreshRows(TJabberRosterItem* item)
{
    // Until the roster has arrived the headers come from the whole of it.
    if (m_rosterShown)
        AddMissingHeaders(*item);
    // The order matters. For a contact moved from A to B, the header for B comes first so the row
    // has a place, then the model moves the row and reports A as left, and only then can A be
    // checked for remaining contacts.
    const QStringList left = m_model->RefreshItem(item);
    if (m_rosterShown)
        DropEmptiedGroups(left);
}

void TfrmRosterWindow::ScheduleExport()
{
    // Does nothing while the export is closed, and a timer already running is not restarted.
    if (m_export.IsOpen() && !m_exportTimer->isActive())
        m_exportTimer->start();
}

void TfrmRosterWindow::AddMissingHeaders(const TJabberRosterItem& item)
{
    // A push (from another resource of the account, or the server) may file
    // the contact under a group the list has no header for: the header
    // comes, open, or the contact would be shown nowhere.
    if (item.Subscription == u"remove" || item.JabberID.User().isEmpty())
        return;
    // A contact without groups is treated as a member of the group for other contacts.
    const QStringList groups = item.Groups.isEmpty() ? QStringList{IMConst::OtherContactsGroup} : item.Groups;
    for (const QString& group : groups) {
        if (group.isEmpty() || group == m_transportGroup)
            continue;
        // A group whose spelling the push changed keeps one header, under
        // the spelling the roster holds now, open as it was.
        const QString name = m_session.Roster().GroupName(group);
        // If the roster now says "Friends" and the list has "friends", the old header's open or
        // closed state is noted, the header is deleted and a new one gets that state. With no old
        // header the group starts open.
        bool open = true;
        for (const QString& header : m_model->HeadersFor(name)) {
            if (header == name)
                continue;
            open = m_model->IsExpanded(header);
            m_model->DeleteGroup(header);
        }
        if (m_model->HasHeaderFor(name))
            continue;
        m_model->AddGroupHeader(name);
        if (open)
            m_model->ExpandGroup(name);
    }
}

void TfrmRosterWindow::DropEmptiedGroups(const QStringList& left)
{
    // A group its last contact left goes, header and name: the name would
    // otherwise be kept with the profile and come back empty after the next
    // login. Groups the user made and never filled are not touched here.
    TJabberRoster& roster = m_session.Roster();
    // The argument names the groups one contact has just left; each is judged on its own against
    // the whole roster.
    for (const QString& group : left) {
        if (group.compare(IMConst::OtherContactsGroup, Qt::CaseInsensitive) == 0)
            continue;
        // Scans the roster and stops at the first contact still in the group. Items marked
        // "remove" can still be in the roster while their removal is handled, so they do not count
        // as members.
        bool held = false;
        for (int i = 0; i < roster.Count() && !held; ++i) {
            const TJabberRosterItem* other = roster.Items(i);
            held = other->Subscription != u"remove" && IndexOfGroup(other->Groups, group) >= 0;
        }
        if (held)
            continue;
        for (const QString& header : m_model->HeadersFor(group))
            m_model->DeleteGroup(header);
        // Removes every spelling SameGroup accepts, since one left behind would bring the header
        // back at the next rebuild.
        roster.Groups.removeIf([&](const QString& name) { return SameGroup(name, group); });
    }
}

// --- Cards -----------------------------------------------------------------

void TfrmRosterWindow::FetchCard(TJabberRosterItem& item)
{
    // The id is made here because it serves twice: the callback captures it, and m_pendingCards
    // uses it as key.
    const QString id = m_session.GenerateID();
    auto* iq = new TJabberIQ(
        m_session, kCardTimeoutSeconds,
        [this, id](const QString& event, TXMLTag* reply) {
            // Comes first, whatever the outcome, so the destructor does not delete a request that
            // has already reported back.
            m_pendingCards.remove(id);
            // A card that does not come changes nothing.
            if (event != IMConst::IQReplyEvent || !reply || !m_session.Active())
                return;
            TXMLVCard card;
            card.Parse(*reply);
            ApplyVCard(reply->GetAttribute(QStringLiteral("from")), card.Nickname, card.Tels[TXMLVCard::WorkCell].Number);
        },
        id);
    iq->SetType(QStringLiteral("get"));
    iq->SetDestination(item.JabberID.Jid());
    // vcard-temp asks with the card element itself, not a "query".
    iq->Query()->SetName(QStringLiteral("vCard"));
    iq->SetNamespace(IMConst::VCardNS);
    // Entered before Send, so the callback finds its entry however early it runs.
    m_pendingCards.insert(id, iq);
    iq->Send();
}

void TfrmRosterWindow::ApplyVCard(const QString& from, const QString& nickname, const QString& mobile)
{
    TJabberRosterItem* item = m_session.Roster().Find(TJabberID(from).Jid());
    if (!item)
        return;
    // Set even if the card brings nothing new, so a contact with an empty card is not asked about
    // at every item event.
    item->DirectoryChecked = true;
    bool changed = false;
    // A card without a nickname or number leaves the contact's own alone.
    if (!nickname.isEmpty() && nickname != item->RawNickname) {
        item->RawNickname = nickname;
        changed = true;
    }
    if (!mobile.isEmpty() && mobile != item->Mobile) {
        item->Mobile = mobile;
        changed = true;
    }
    // A contact with the account's own user name keeps the new values in memory, but they are
    // neither sent by Update nor announced.
    if (!changed || item->JabberID.User() == m_session.Username())
        return;
    item->Update();
    // Comes back through RosterCallback, which redraws the row and schedules the export.
    m_session.FireRosterEvent(QStringLiteral("/roster/item"), nullptr, item);
}

// --- Rows and selection ----------------------------------------------------

void TfrmRosterWindow::ExpandGroup(const QString& name)
{
    m_model->ExpandGroup(name);
}

void TfrmRosterWindow::CollapseGroup(const QString& name)
{
    m_model->CollapseGroup(name);
}

void TfrmRosterWindow::UpdateGroup(const QString& name)
{
    // A collapsed group has no contact rows to update, so nothing happens, the export included.
    // For an open one the export runs at once, not through the timer.
    if (!m_model->IsExpanded(name))
        return;
    m_model->UpdateGroup(name);
    m_export.ExportRoster(m_session);
}

void TfrmRosterWindow::DeleteGroup(const QString& name)
{
    m_model->DeleteGroup(name);
}

void TfrmRosterWindow::ExpandRooms()
{
    m_model->ExpandRooms();
}

void TfrmRosterWindow::CollapseRooms()
{
    m_model->CollapseRooms();
}

void TfrmRosterWindow::RowClicked(int row)
{
    // Done before the row is checked, so any click on the list closes the search results.
    HideSearchResults();
    if (row < 0 || row >= m_model->rowCount())
        return;
    switch (m_model->Kind(row)) {
    case TRosterModel::RowKind::GroupHeader: {
        // For a header row the first sub-item is the group's name, the key the model's group calls
        // expect.
        const QString group = m_model->FirstSubItem(row);
        if (m_model->IsExpanded(group))
            m_model->CollapseGroup(group);
        else
            m_model->ExpandGroup(group);
        break;
    }
    case TRosterModel::RowKind::RoomsHeader:
        if (m_model->RoomsExpanded())
            m_model->CollapseRooms();
        else
            m_model->ExpandRooms();
        break;
    default:
        break;
    }
}

void TfrmRosterWindow::RowActivated(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    TMessagingWindows& windows = TMessagingWindows::Current();
    switch (m_model->Kind(row)) {
    case TRosterModel::RowKind::Contact: {
        const QString jid = m_model->Item(row)->JabberID.Jid();
        // The preference picks the action: 0 and 2 open a chat, 1 opens a message window, and any
        // other value does nothing.
        const int mode = m_session.Prefs().GetInt(QStringLiteral("roster_chat"));
        if (mode == 0 || mode == 2)
            StartChatWith(jid);
        else if (mode == 1)
            windows.StartMsg(jid);
        break;
    }
    case TRosterModel::RowKind::GroupHeader:
        break;
    case TRosterModel::RowKind::Room:
        windows.StartRoom(m_model->Room(row)->JID.Jid(), m_session.Username(), QString());
        break;
    default:
        RosterLater::MailCommand();
        break;
    }
}

void TfrmRosterWindow::StartChatWith(const QString& jid)
{
    TMessagingWindows::Current().StartChat(jid, QString(), true);
}

// Answers 0 whether or not a chat was started, so the sender cannot tell the two apart. An empty
// list or a blank first item is ignored.
qint64 TfrmRosterWindow::HandleMessage(quint32 message, const QVariant& lParam)
{
    if (message != ipc::kRosterStartChatMessage)
        return 0;
    // The sender's list: item 0 is the contact, in the roster or not.
    const QStringList list = lParam.toStringList();
    if (!list.isEmpty() && !list.front().trimmed().isEmpty())
        StartChatWith(list.front().trimmed());
    return 0;
}

// Returns 0 for nothing usable, 1 for a contact, 2 for a group and 3 for a room, and leaves the
// match in m_currentContact, m_currentGroup or m_currentRoom. A negative row means the current
// selection.
int TfrmRosterWindow::ClassifySelection(int row)
{
    // Reset first, so a result of 0 leaves no pointer or name from an earlier call.
    m_currentContact = nullptr;
    m_currentRoom = nullptr;
    m_currentGroup.clear();
    const QModelIndexList selected = m_list->selectionModel()->selectedRows();
    const bool explicitRow = row >= 0;
    if (!explicitRow) {
        // Selected rows come in no promised order, so the topmost is searched for: 7, 3 and 5 give
        // 3.
        for (const QModelIndex& index : selected)
            if (row < 0 || index.row() < row)
                row = index.row();
    }
    if (row < 0 || row >= m_model->rowCount())
        return 0;
    const int state = m_model->StateIndex(row);
    if (state == 0 && m_model->FirstSubItem(row).isEmpty())
        return 0;
    // A given row, or a single selected one, stands for its own contact or room. With two or more
    // rows selected and none given, a contact row falls through and the result is 2, with the
    // group taken from the topmost row.
    if (state == 1 && (explicitRow || selected.size() < 2)) {
        if (TJabberRosterItem* item = m_model->Item(row)) {
            m_currentContact = item;
            return 1;
        }
        if (TJabberRoom* room = m_model->Room(row)) {
            m_currentRoom = room;
            return 3;
        }
        return 0;
    }
    m_currentGroup = m_model->FirstSubItem(row);
    return 2;
}

// The topmost selected row decides: a contact gives itself, a group header gives the group's
// contacts, and a room gives an empty list. With contacts in rows 4 and 6 selected, the result
// holds row 4's alone. The pointers still belong to the roster, so callers must not delete or keep
// them.
QList<TJabberRosterItem*> TfrmRosterWindow::GetSelectedItems(bool onlineOnly)
{
    QList<TJabberRosterItem*> items;
    int row = -1;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        if (row < 0 || index.row() < row)
            row = index.row();
    if (row < 0)
        return items;
    switch (m_model->Kind(row)) {
    case TRosterModel::RowKind::Contact: {
        TJabberRosterItem* item = m_model->Item(row);
        // An offline contact gives an empty list when only online ones are wanted; for a group,
        // GetGroupItems receives the same flag.
        if (!onlineOnly || item->IsOnline())
            items << item;
        break;
    }
    case TRosterModel::RowKind::GroupHeader:
        for (TJabberRosterItem* item : m_session.Roster().GetGroupItems(m_model->FirstSubItem(row), onlineOnly))
            items << item;
        break;
    default:
        break;
    }
    return items;
}
