/*
 * Browses Jabber objects with jabber:iq:browse requests and shows an object's children, namespaces
 * and possible actions in a dockable window. An address from the box, a clicked item or the
 * history goes through Browse, which answers from a process-wide cache or sends a request; both
 * ways end in BrowseCallback, which fills m_items and then the two list widgets. The tree serves
 * the report style and the icon list the other three, and both are filled on each browse, so a
 * change of style needs no new request. The history list and m_position drive Back and Forward,
 * which call Browse directly and so add no entries.
 */
#include "TfrmBrowse.h"

#include "TfrmBookmark.h"

#include "BrowseImages.h"
#include "IMConstants.h"
#include "IMRoutines.h"
#include "TJabberID.h"
#include "TJabberIQ.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"
#include "TXMLTag.h"
#include "TfrmCfgTransports.h"
#include "TfrmJUD.h"
#include "TfrmProfile.h"
#include "TfrmRegister.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QActionGroup>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int kBrowseTimeoutSeconds = 30;
constexpr int kToastImage = 22;
constexpr int kHistoryShown = 11;
const QString kBrowseNS = QStringLiteral("jabber:iq:browse");
const QString kMucNS = QStringLiteral("http://jabber.org/protocol/muc");
const char* const kGatewayKinds[] = {"oicq", "icq", "msn", "aim", "yahoo"};
const QString kViewPref = QStringLiteral("browse_view");

// Three namespaces count as a conference: the older jabber:iq:conference, the multi-user chat one
// and gc-1.0. One of them is enough.
bool IsConference(const QStringList& namespaces)
{
    return namespaces.contains(QStringLiteral("jabber:iq:conference")) || namespaces.contains(kMucNS)
        || namespaces.contains(QStringLiteral("gc-1.0"));
}

// The kind must be the first label of the address, dot included: an address starting with "icq."
// gives "icq", while one starting with "oicq." cannot match "icq", so the order of the table does
// not matter. The comparison is case-sensitive, and an address that fits no kind gives an empty
// string.
QString GatewayKind(const QString& jid)
{
    for (const char* kind : kGatewayKinds)
        if (jid.startsWith(QLatin1String(kind) + u'.'))
            return QString::fromLatin1(kind);
    return {};
}

// The "#" target is a placeholder: a click makes the label emit linkActivated, and the slot
// connected to that signal does the work.
QLabel* ActionLink(const QString& text, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text), parent);
    label->setObjectName(name);
    return label;
}
} // namespace

// Names are compared exactly, and a "category" attribute wins over the element name. An element
// "item" with category "conference" gives icon 1, an element "service" without the attribute gives
// icon 5, and an unlisted name falls through to icon 4.
TBrowseCategory BrowseCategory(const TXMLTag& object)
{
    QString category = object.GetAttribute(QStringLiteral("category"));
    if (category.isEmpty())
        category = object.GetName();
    static const std::pair<const char*, TBrowseCategory> kCategories[] = {
        {"service", {5, QStringLiteral("服务")}},          {"conference", {1, QStringLiteral("会议")}},
        {"user", {0, QStringLiteral("Zarn用户")}},         {"application", {7, QStringLiteral("应用")}},
        {"headline", {6, QStringLiteral("Headline Svc.")}}, {"render", {2, QStringLiteral("Rendering Svc.")}},
        {"keyword", {3, QStringLiteral("Keyword Lookup")}},
    };
    for (const auto& [name, entry] : kCategories)
        if (category == QLatin1String(name))
            return entry;
    return {4, QStringLiteral("Jabber 对象")};
}

// The function-local static is built on first use and shared by all browser windows, so a reply
// fetched in one window can answer another.
TBrowseCache& TBrowseCache::Instance()
{
    static TBrowseCache cache;
    return cache;
}

// The cache keeps ownership. The returned pointer is valid until the same JID is stored again or
// the cache is cleared; null means there is no entry.
const TXMLTag* TBrowseCache::Find(const QString& jid) const
{
    const auto at = m_replies.find(jid);
    return at == m_replies.end() ? nullptr : at->second.get();
}

// Takes ownership and replaces an earlier reply for the JID, which destroys the old tag and
// invalidates pointers Find gave out for it.
void TBrowseCache::Store(const QString& jid, std::unique_ptr<TXMLTag> reply)
{
    m_replies[jid] = std::move(reply);
}

TfrmBrowse::TfrmBrowse(QWidget* parent) : TfrmDockable(parent)
{
    setObjectName(QStringLiteral("frmBrowse"));
    // The window deletes itself when closed, so a caller must not delete it or use its pointer
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Mivo 浏览器"));
    resize(560, 400);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    // Each call appends its button to the bar at once, so the order of the calls, mixed with the
    // label and the address box below, is the order on screen.
    const auto tool = [this, bar](const QString& name, const QString& hint, const QString& text) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setToolTip(hint);
        button->setText(text);
        bar->addWidget(button);
        return button;
    };
    m_back = tool(QStringLiteral("btnBack"), QStringLiteral("后退"), QStringLiteral("<"));
    m_fwd = tool(QStringLiteral("btnFwd"), QStringLiteral("前进"), QStringLiteral(">"));
    QToolButton* home = tool(QStringLiteral("btnHome"), QStringLiteral("主服务"), QStringLiteral("⌂"));
    QToolButton* viewStyle = tool(QStringLiteral("btnViewStyle"), QStringLiteral("改变视图"), QStringLiteral("▦"));
    m_viewMenu = new QMenu(viewStyle);
    m_viewMenu->setObjectName(QStringLiteral("popViewStyle"));
    viewStyle->setMenu(m_viewMenu);
    viewStyle->setPopupMode(QToolButton::InstantPopup);
    auto* styles = new QActionGroup(m_viewMenu);
    // The enum values are cast to int so that the tuples share one type, which the braced list in
    // a range-for needs.
    for (const auto& [name, caption, style] : {std::tuple{"mnuViewReport", "详细资料", int(vsReport)}, std::tuple{"mnuViewLarge", "大图标", int(vsIcon)},
                                               std::tuple{"mnuViewSmall", "小图标", int(vsSmallIcon)}, std::tuple{"mnuViewList", "列表", int(vsList)}}) {
        QAction* item = m_viewMenu->addAction(QString::fromUtf8(caption));
        item->setObjectName(QString::fromLatin1(name));
        item->setCheckable(true);
        // A plain copy for the lambda below, because a structured binding cannot be captured
        // portably before C++20.
        const int chosen = style;
        item->setData(chosen);
        styles->addAction(item);
        // triggered comes from the user choosing the entry, not from setChecked, so the check
        // marks set by SetViewStyle do not call it again.
        connect(item, &QAction::triggered, this, [this, chosen] { SetViewStyle(chosen, true); });
    }
    m_bookmark = tool(QStringLiteral("btnBookmark"), QStringLiteral("加到书签"), QStringLiteral("☆"));
    bar->addWidget(new QLabel(QStringLiteral("Jabber 地址:"), this));
    m_cboJID = new QComboBox(this);
    m_cboJID->setObjectName(QStringLiteral("cboJID"));
    m_cboJID->setEditable(true);
    bar->addWidget(m_cboJID, 1);
    QToolButton* go = tool(QStringLiteral("btnGo"), QString(), QStringLiteral("转到"));
    QToolButton* refresh = tool(QStringLiteral("btnRefresh"), QStringLiteral("Re-Browse this object"), QStringLiteral("↻"));
    // The window's own close button at the right end of the tool bar, also
    // when it sits docked as a tab.
    QToolButton* closeButton = tool(QStringLiteral("btnClose"), QString(), QStringLiteral("X"));
    closeButton->setAutoRaise(true);
    connect(closeButton, &QToolButton::clicked, this, &QWidget::close);
    layout->addLayout(bar);
    m_back->setEnabled(false);
    m_fwd->setEnabled(false);

    auto* body = new QHBoxLayout;
    m_view = new QTreeWidget(this);
    m_view->setObjectName(QStringLiteral("vwBrowse"));
    m_view->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Jabber ID"), QStringLiteral("Type")});
    m_view->setRootIsDecorated(false);
    // The widget sorts its rows itself, so a row number says nothing about the position in
    // m_items; items are looked up by JID instead.
    m_view->setSortingEnabled(true);
    m_view->sortByColumn(0, Qt::AscendingOrder);
    m_icons = new QListWidget(this);
    m_icons->setObjectName(QStringLiteral("vwBrowseIcons"));
    m_icons->setSortingEnabled(true);
    m_icons->setResizeMode(QListView::Adjust);
    m_views = new QStackedWidget(this);
    m_views->addWidget(m_view);
    m_views->addWidget(m_icons);
    body->addWidget(m_views, 2);
    auto* info = new QWidget(this);
    info->setObjectName(QStringLiteral("pnlInfo"));
    auto* infoLayout = new QVBoxLayout(info);
    m_image = new QLabel(info);
    m_image->setObjectName(QStringLiteral("imgIcon"));
    infoLayout->addWidget(m_image);
    m_header = new QLabel(info);
    m_header->setObjectName(QStringLiteral("lblHeader"));
    m_title = new QLabel(info);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    m_title->setWordWrap(true);
    infoLayout->addWidget(m_header);
    infoLayout->addWidget(m_title);
    infoLayout->addWidget(new QLabel(QStringLiteral("支持的命名空间:"), info));
    m_namespaces = new QListWidget(info);
    m_namespaces->setObjectName(QStringLiteral("List1"));
    infoLayout->addWidget(m_namespaces, 1);
    infoLayout->addWidget(new QLabel(QStringLiteral("可执行的操作:"), info));
    // Builds one action row, hidden until ShowObject finds the matching namespace. The link label
    // is passed out through the reference so that its signal can be connected later; the returned
    // widget is what gets shown and hidden.
    const auto action = [info, infoLayout](const QString& panel, const QString& link, const QString& text, QLabel*& label) {
        auto* widget = new QWidget(info);
        widget->setObjectName(panel);
        auto* row = new QHBoxLayout(widget);
        row->setContentsMargins(0, 0, 0, 0);
        label = ActionLink(text, link, widget);
        row->addWidget(label);
        infoLayout->addWidget(widget);
        widget->hide();
        return widget;
    };
    m_register = action(QStringLiteral("pRegister"), QStringLiteral("lblRegister"), QStringLiteral("注册这个服务"), m_registerLink);
    m_search = action(QStringLiteral("pSearch"), QStringLiteral("lblSearch"), QStringLiteral("使用这个服务查找"), m_searchLink);
    m_conf = action(QStringLiteral("pConf"), QStringLiteral("lblConf"), QStringLiteral("加入这个会议"), m_confLink);
    body->addWidget(info, 1);
    layout->addLayout(body, 1);
    m_status = new QStatusBar(this);
    layout->addWidget(m_status);

    m_menu = new QMenu(this);
    // Returns the action so that the caller can attach an "ns" property. UpdateItemMenu enables an
    // entry with that property by the selected item's namespaces and leaves the state of one
    // without it alone, apart from the conference and gateway entries.
    const auto entry = [this](const QString& name, const QString& caption, auto handler) {
        QAction* item = m_menu->addAction(caption);
        item->setObjectName(name);
        connect(item, &QAction::triggered, this, handler);
        return item;
    };
    // Wraps a handler so that the selection is read when the entry is triggered, not when the menu
    // is built, and nothing runs without a selected address. The handler is captured by value
    // because the wrapper outlives this constructor.
    const auto onSelected = [this](auto run) {
        return [this, run] {
            const QString jid = SelectedJid();
            if (!jid.isEmpty())
                run(jid);
        };
    };
    entry(QStringLiteral("mnuBrowse"), QStringLiteral("浏览"), onSelected([this](const QString& jid) {
        m_cboJID->setCurrentText(jid);
        Go();
    }));
    entry(QStringLiteral("mnuNewWindow"), QStringLiteral("Browse in New Window"), onSelected([this](const QString& jid) { BrowseTo(jid, true); }));
    entry(QStringLiteral("mnuProfile"), QStringLiteral("属性"), onSelected([](const QString& jid) { ShowProfile(jid); }));
    for (const auto& [name, caption, ns] : {std::tuple{"mnuVersion", "版本号", "jabber:iq:version"}, std::tuple{"mnuTime", "时间", "jabber:iq:time"},
                                            std::tuple{"mnuLast", "最后活动时间", "jabber:iq:last"}}) {
        // The lambda needs its own copy of the namespace, and the same string becomes the "ns"
        // property that decides when the entry is enabled.
        const QString space = QString::fromLatin1(ns);
        entry(QString::fromLatin1(name), QString::fromUtf8(caption), onSelected([space](const QString& jid) {
                  if (MainSession)
                      SendIQGetQuery(*MainSession, jid, space, nullptr);
              }))
            ->setProperty("ns", space);
    }
    entry(QStringLiteral("mnuSearch"), QStringLiteral("查找"), onSelected([](const QString& jid) { StartContactSearch(jid); }))
        ->setProperty("ns", QStringLiteral("jabber:iq:search"));
    entry(QStringLiteral("mnuRegister"), QStringLiteral("注册"), onSelected([](const QString& jid) { StartServiceRegistration(jid); }))
        ->setProperty("ns", QStringLiteral("jabber:iq:register"));
    entry(QStringLiteral("mnuConf"), QStringLiteral("加入会议"), onSelected([](const QString& jid) {
        if (!MainSession)
            return;
        // An address with a user part, as in room@service, names a room and goes to StartRoom; a
        // bare service address goes to ShowJoinRoom.
        if (!TJabberID(jid).User().isEmpty())
            TMessagingWindows::Current().StartRoom(jid, MainSession->Username(), QString());
        else
            TMessagingWindows::Current().ShowJoinRoom(jid, MainSession->Username(), QString());
    }));
    // The gateways' account dialog, for the five networks' gateways.
    entry(QStringLiteral("mnuGateway"), QStringLiteral("帐户设置"), onSelected([](const QString& jid) { ShowCfgTransport(GatewayKind(jid)); }));
    // A new conference bookmark for the selected item.
    const auto bookmark = [this] {
        const QString jid = SelectedJid();
        QString name;
        // SelectedJid gives the address alone, so the display name is looked up in m_items. The
        // toolbar button shares this handler and therefore bookmarks the selected item, not the
        // address in the box.
        for (const TBrowseItem& item : m_items)
            if (item.Jid == jid)
                name = item.Name;
        if (TfrmBookmark* window = ShowBookmark(QString())) {
            window->txtJID()->setText(jid);
            window->txtName()->setText(name);
        }
    };
    entry(QStringLiteral("mnuBookmark"), QStringLiteral("加到书签"), bookmark);
    connect(m_bookmark, &QToolButton::clicked, this, bookmark);
    // Both lists share one item menu. Its entries are updated just before it pops up, so they
    // match the selection at that moment, and the position is mapped from the viewport because
    // item views report it in viewport coordinates.
    for (QAbstractItemView* list : {static_cast<QAbstractItemView*>(m_view), static_cast<QAbstractItemView*>(m_icons)}) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
            UpdateItemMenu();
            m_menu->popup(list->viewport()->mapToGlobal(at));
        });
    }
    connect(m_view, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        // The address is read before Go(), which can clear the list and delete this item; the item
        // must not be used afterwards.
        m_cboJID->setCurrentText(item->text(1));
        Go();
    });
    connect(m_icons, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        m_cboJID->setCurrentText(item->data(Qt::UserRole).toString());
        Go();
    });
    // Applies the stored style without writing it back. This has to follow the creation of both
    // lists, the stack and the view menu, which SetViewStyle uses.
    SetViewStyle(MainSession ? MainSession->Prefs().GetInt(kViewPref) : int(vsIcon), false);

    connect(m_back, &QToolButton::clicked, this, &TfrmBrowse::Back);
    connect(m_fwd, &QToolButton::clicked, this, &TfrmBrowse::Forward);
    connect(home, &QToolButton::clicked, this, &TfrmBrowse::Home);
    connect(go, &QToolButton::clicked, this, &TfrmBrowse::Go);
    connect(refresh, &QToolButton::clicked, this, &TfrmBrowse::Refresh);
    connect(m_cboJID->lineEdit(), &QLineEdit::returnPressed, this, &TfrmBrowse::Go);
    // The three links act on the address in the box, unlike the item menu, which acts on the
    // selected child.
    connect(m_registerLink, &QLabel::linkActivated, this, [this] { StartServiceRegistration(m_cboJID->currentText()); });
    connect(m_searchLink, &QLabel::linkActivated, this, [this] {
        if (!m_cboJID->currentText().isEmpty())
            StartContactSearch(m_cboJID->currentText());
    });
    connect(m_confLink, &QLabel::linkActivated, this, [this] {
        m_view->clearSelection();
        const QString jid = m_cboJID->currentText();
        if (!MainSession || jid.isEmpty())
            return;
        if (!TJabberID(jid).User().isEmpty())
            TMessagingWindows::Current().StartRoom(jid, MainSession->Username(), QString());
        else
            TMessagingWindows::Current().ShowJoinRoom(jid, MainSession->Username(), QString());
    });
    FinishCreate();
}

TfrmBrowse::~TfrmBrowse() = default;

// Asks the list that the current style shows, since each widget keeps its own selection. The tree
// holds the address as the text of column 1, the icon list under Qt::UserRole. No selection gives
// an empty string.
QString TfrmBrowse::SelectedJid() const
{
    if (m_viewStyle != vsReport) {
        const QList<QListWidgetItem*> selected = m_icons->selectedItems();
        return selected.isEmpty() ? QString() : selected.front()->data(Qt::UserRole).toString();
    }
    const QList<QTreeWidgetItem*> selected = m_view->selectedItems();
    return selected.isEmpty() ? QString() : selected.front()->text(1);
}

void TfrmBrowse::SetViewStyle(int style, bool store)
{
    // A value outside 0 to 3, such as a stray preference of 7, becomes the icon style. This
    // happens before storing, so an invalid number is not written back.
    if (style < vsIcon || style > vsReport)
        style = vsIcon;
    m_viewStyle = style;
    for (QAction* item : m_viewMenu->actions())
        item->setChecked(item->data().toInt() == style);
    if (style == vsReport) {
        m_views->setCurrentWidget(m_view);
    } else {
        // The three non-report styles share one widget and differ in its layout: icon uses
        // 32-pixel images on a 96 by 72 grid, small icon fills rows from left to right, and list
        // fills columns from top to bottom. An empty grid size turns the grid off, so the last two
        // are placed by item size and spacing.
        m_icons->setViewMode(style == vsIcon ? QListView::IconMode : QListView::ListMode);
        m_icons->setFlow(style == vsList ? QListView::TopToBottom : QListView::LeftToRight);
        m_icons->setWrapping(true);
        m_icons->setIconSize(style == vsIcon ? QSize(32, 32) : QSize(16, 16));
        m_icons->setGridSize(style == vsIcon ? QSize(96, 72) : QSize());
        m_icons->setSpacing(style == vsIcon ? 0 : 2);
        m_views->setCurrentWidget(m_icons);
    }
    if (store && MainSession)
        MainSession->Prefs().SetInt(kViewPref, style);
}

// Brings the menu in line with the selected item. Must run before the menu is shown, because
// nothing updates the entries when the selection changes.
void TfrmBrowse::UpdateItemMenu()
{
    const QString jid = SelectedJid();
    QStringList namespaces;
    // Stays at -1 when no item matches, which is no category's icon, so the test for a conference
    // below fails.
    int icon = -1;
    for (const TBrowseItem& item : m_items)
        if (item.Jid == jid) {
            namespaces = item.Namespaces;
            icon = item.IconIndex;
        }
    for (QAction* action : m_menu->actions()) {
        const QString ns = action->property("ns").toString();
        if (!ns.isEmpty())
            action->setEnabled(namespaces.contains(ns));
    }
    // Icon 1 is what BrowseCategory gives a conference, so an item in that category can be joined
    // even if it lists no namespaces. The lookup by name relies on the object names set in the
    // constructor; renaming an entry there would make findChild return null here.
    m_menu->findChild<QAction*>(QStringLiteral("mnuConf"))->setEnabled(icon == 1 || IsConference(namespaces));
    m_menu->findChild<QAction*>(QStringLiteral("mnuGateway"))->setVisible(!GatewayKind(jid).isEmpty());
}

QString TfrmBrowse::StatusText() const
{
    return m_status->currentMessage();
}

// Empties the results and cancels the running request, so that a late reply for the previous
// address cannot fill the view of the next one. The title, header and status text stay until
// another object or an error replaces them.
void TfrmBrowse::ClearView()
{
    m_items.clear();
    m_view->clear();
    m_icons->clear();
    m_image->clear();
    m_namespaces->clear();
    for (QWidget* panel : {m_register, m_search, m_conf})
        panel->hide();
    m_request.Cancel();
}

void TfrmBrowse::Browse(const QString& jid, bool bypassCache)
{
    // An invalid address is turned down before ClearView, so the present results and a running
    // request stay as they are.
    if (!IsValidJID(jid)) {
        TMessagingWindows::Current().ShowToast(QStringLiteral("您所输入的Zarn ID是不正确的."), kToastImage);
        return;
    }
    ClearView();
    if (!bypassCache)
        if (const TXMLTag* cached = TBrowseCache::Instance().Find(jid)) {
            // A cached reply takes the same path as a network one, but at once, inside this call.
            // The const_cast only fits the callback's signature; the callback reads the tag
            // without changing it.
            BrowseCallback(QStringLiteral("cache"), const_cast<TXMLTag*>(cached));
            return;
        }
    if (!MainSession)
        return;
    // A reply and a failure both come back through BrowseCallback, told apart by the event name.
    // Without a session the view simply stays empty.
    m_request.Create(*MainSession, kBrowseTimeoutSeconds, QStringLiteral("get"), jid, kBrowseNS,
                     [this](const QString& event, TXMLTag* reply) { BrowseCallback(event, reply); })
        ->Send();
}

// The box is set first because AddHistory saves and restores its text while rebuilding the
// drop-down list.
void TfrmBrowse::BrowseTo(const QString& jid, bool bypassCache)
{
    m_cboJID->setCurrentText(jid);
    Browse(jid, bypassCache);
    AddHistory(jid);
}

void TfrmBrowse::AddHistory(const QString& jid)
{
    // Drops the entries from m_position on, so a new address after going back replaces the forward
    // branch. At the newest entry m_position equals the size and nothing is dropped.
    while (m_history.size() > m_position)
        m_history.removeLast();
    m_history << jid;
    // Clearing and refilling the combo box changes its edit text, so the text is saved here and
    // put back afterwards.
    const QString text = m_cboJID->currentText();
    m_cboJID->clear();
    // The drop-down list offers the last 11 entries while m_history keeps the rest for Back: with
    // 14 entries mid(3) yields entries 3 to 13, and with fewer than 11 the max keeps the start at
    // 0.
    m_cboJID->addItems(m_history.mid(std::max<qsizetype>(0, m_history.size() - kHistoryShown)));
    m_cboJID->setCurrentText(text);
    // One past the last index means that the newest entry is on show; Back depends on this when it
    // steps.
    m_position = int(m_history.size());
    m_back->setEnabled(true);
}

// Handles both network events and the "cache" event from Browse. It appends to m_items and to both
// lists, so it relies on ClearView having emptied them first. An event other than these two adds
// no items.
void TfrmBrowse::BrowseCallback(const QString& event, TXMLTag* reply)
{
    TPendingIQ::ToastIfDisconnected(event);
    if (event == IMConst::IQReplyEvent || event == QStringLiteral("cache")) {
        const TXMLTagList children = reply ? reply->ChildTags() : TXMLTagList();
        // A missing reply, an error reply and a reply without a child element all end in the same
        // error title; the order of the tests keeps a null reply from being read.
        if (!reply || reply->GetAttribute(QStringLiteral("type")) == QStringLiteral("error") || children.IsEmpty()) {
            m_title->setText(QStringLiteral("浏览这个Jabber Object时出错!"));
        } else {
            // The first child of the reply is the browsed object. Its own children are the listed
            // items, except "ns" elements, which name namespaces: two "ns" and three other
            // children give three items.
            const TXMLTag* object = children.Get(0);
            for (const TXMLTag* child : object->ChildTags()) {
                if (child->GetName() == QStringLiteral("ns"))
                    continue;
                TBrowseItem item;
                item.Jid = child->GetAttribute(QStringLiteral("jid"));
                item.Name = child->GetAttribute(QStringLiteral("name"));
                item.Type = child->GetAttribute(QStringLiteral("type"));
                item.IconIndex = BrowseCategory(*child).Icon;
                for (const TXMLTag* ns : child->QueryTags(QStringLiteral("ns")))
                    item.Namespaces << ns->Data();
                m_items.push_back(std::move(item));
            }
            // Must follow the loop above, because the status text counts m_items.
            ShowObject(*object);
            // A reply from the cache is already stored, so only a fresh one is copied in. The copy
            // is needed because the cache owns its tags. The key is the jid the object itself
            // reports, and requests that bypassed the cache update it too.
            if (event == IMConst::IQReplyEvent)
                TBrowseCache::Instance().Store(object->GetAttribute(QStringLiteral("jid")), TXMLTag::CreateCopy(*reply));
        }
    }
    for (const TBrowseItem& item : m_items) {
        // Each item goes into both widgets, so either can be shown later. An item without a name
        // shows its address, and the tile carries the address under Qt::UserRole for SelectedJid
        // and the click handler.
        auto* row = new QTreeWidgetItem(m_view);
        row->setText(0, item.Name.isEmpty() ? item.Jid : item.Name);
        row->setText(1, item.Jid);
        row->setText(2, item.Type);
        row->setData(0, Qt::UserRole, item.IconIndex);
        row->setIcon(0, BrowseImages::Icon(item.IconIndex));
        auto* tile = new QListWidgetItem(BrowseImages::Icon(item.IconIndex), row->text(0), m_icons);
        tile->setData(Qt::UserRole, item.Jid);
        tile->setToolTip(item.Jid);
    }
}

// Fills the side panel from the object's own attributes and its direct "ns" children; the
// children's namespaces matter to the item menu instead. The action panels appear only for
// namespaces found here.
void TfrmBrowse::ShowObject(const TXMLTag& object)
{
    const TBrowseCategory category = BrowseCategory(object);
    m_image->setPixmap(BrowseImages::Pixmap(category.Icon, 32));
    m_title->setText(category.Caption + QStringLiteral(": ") + object.GetAttribute(QStringLiteral("name")));
    m_header->setText(category.Caption);
    m_status->showMessage(QStringLiteral("%1 对象").arg(m_items.size()));
    QStringList namespaces;
    for (const TXMLTag* ns : object.QueryTags(QStringLiteral("ns")))
        namespaces << ns->Data();
    m_namespaces->addItems(namespaces);
    m_register->setVisible(namespaces.contains(QStringLiteral("jabber:iq:register")));
    m_search->setVisible(namespaces.contains(QStringLiteral("jabber:iq:search")));
    m_conf->setVisible(IsConference(namespaces));
}

void TfrmBrowse::Back()
{
    // After a new address m_position is one past the end, so the entry before the current one is
    // two back: with three entries 3 becomes 1. After a step through the history it is the index
    // on show, so one back is enough: 1 becomes 0.
    m_position = m_position >= m_history.size() ? m_position - 2 : m_position - 1;
    // Reached when there is no earlier entry, for example with a single one, where 1 - 2 gives -1.
    // The position is reset and the view stays as it is.
    if (m_position < 0) {
        m_position = 0;
        m_back->setEnabled(false);
        return;
    }
    m_fwd->setEnabled(true);
    m_cboJID->setCurrentText(m_history.value(m_position));
    Browse(m_history.value(m_position), false);
    if (m_position == 0)
        m_back->setEnabled(false);
}

void TfrmBrowse::Forward()
{
    ++m_position;
    if (m_position < m_history.size()) {
        m_back->setEnabled(true);
        m_cboJID->setCurrentText(m_history.value(m_position));
        Browse(m_history.value(m_position), false);
        if (m_position == m_history.size() - 1)
            m_fwd->setEnabled(false);
    } else {
        // Past the end, the position goes back to the size, the same state AddHistory leaves, so
        // the next Back steps correctly.
        m_position = int(m_history.size());
        m_fwd->setEnabled(false);
    }
}

void TfrmBrowse::Home()
{
    if (MainSession)
        m_cboJID->setCurrentText(MainSession->Server());
    Go();
    // Go enables the back button through AddHistory, so both buttons can only be disabled after
    // it. The history itself is kept.
    m_back->setEnabled(false);
    m_fwd->setEnabled(false);
}

void TfrmBrowse::Go()
{
    // Copied before Browse and AddHistory, so the address that is browsed is also the one
    // recorded.
    const QString jid = m_cboJID->currentText();
    Browse(jid, false);
    AddHistory(jid);
}

void TfrmBrowse::Refresh()
{
    const QString jid = m_cboJID->currentText();
    // Browse clears the view itself, but not for an invalid address; clearing here empties it in
    // that case as well.
    ClearView();
    Browse(jid, true);
    AddHistory(jid);
}

// A given address is fetched anew, while the session's own server may come from the cache. With no
// address and no session the window opens empty.
TfrmBrowse* StartBrowser(const QString& jid)
{
    auto* window = new TfrmBrowse;
    ShowDockable(window);
    if (!jid.isEmpty())
        window->BrowseTo(jid, true);
    else if (MainSession)
        window->BrowseTo(MainSession->Server(), false);
    return window;
}
