// The chat window's commands for its contact, the client queries and the
// profile side panel.
#include "SafeFileWriter.h"
#include "TfrmChat.h"

#include "MsgDisplay.h"
#include "IMConstants.h"
#include "IMRoutines.h"
#include "TChatController.h"
#include "TExRichEdit.h"
#include "TJabberID.h"
#include "TJabberIQ.h"
#include "TJabberMessage.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberProfile.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TXMLStream.h"
#include "TMessageLog.h"
#include "TMessagingWindows.h"
#include "TMivoWindows.h"
#include "TModalGuard.h"
#include "DirectConnection.h"
#include "TFrmUserMsgHistory.h"
#include "TPrefController.h"
#include "TXMLVCard.h"
#include "TfrmCustomNotify.h"
#include "ZarnFileDialog.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFileInfo>
#include <QPointer>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

namespace {
// Fixed width of the profile panel.
constexpr int kSidePanelWidth = 170;
// Used both as the share the file panel asks of the splitter and as the amount a floating window
// grows on opening and shrinks on closing, so the two changes cancel out.
constexpr int kFilePanelWidth = 270;
// What the file panel leaves at least to the conversation.
constexpr int kMinConversationWidth = 350;

// The order is tied to the `values` array in FillProfile, which is indexed by grid row. The grid
// takes its row count from this list, so a label added here needs a value at the same index there.
const QStringList& ProfileRows()
{
    static const QStringList rows{QStringLiteral("公  司"), QStringLiteral("姓  名"), QStringLiteral("号  码"),
                                  QStringLiteral("电子邮件"), QStringLiteral("电话号码"), QStringLiteral("手机号码")};
    return rows;
}
} // namespace

// Makes one action in each menu given and returns the first. The first copy takes the plain name
// and the second the name with a "1" added: "mnuSave" in the pop-up menu, "mnuSave1" in the bar.
// With `pop` null the bar's copy is the first and keeps the plain name, as "N12" does. Item,
// UpdateCommands and the connecting code below find the copies by these names.
QAction* TfrmChat::AddCommand(const QString& name, const QString& text, QMenu* pop, QMenu* bar, bool enabled)
{
    QAction* first = nullptr;
    int copy = 0;
    for (QMenu* menu : {pop, bar}) {
        if (!menu)
            continue;
        QAction* action = menu->addAction(text);
        action->setObjectName(copy == 0 ? name : name + u'1');
        action->setEnabled(enabled);
        if (!first)
            first = action;
        ++copy;
    }
    return first;
}

// Searches the window's whole tree of children on each call. The actions are found because each
// menu owns those it creates and the menus hang below this window.
QAction* TfrmChat::Item(const QString& name) const
{
    for (QAction* action : findChildren<QAction*>())
        if (action->objectName() == name)
            return action;
    return nullptr;
}

// Builds the menus in three passes: the actions with their names, then the checkable marks, then
// the connections. The later passes look the actions up by object name, so a name has to be final
// before they run.
void TfrmChat::BuildMenus()
{
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("BarMenu"));
    m_barMenu = m_menuBar->addMenu(QStringLiteral("联系人(&C)"));
    m_barMenu->setObjectName(QStringLiteral("mnuContact"));
    QMenu* options = m_menuBar->addMenu(QStringLiteral("选项(&O)"));
    options->setObjectName(QStringLiteral("mnuOptions"));
    ChatColumn()->insertWidget(0, m_menuBar);
    m_popContact = new QMenu(this);
    m_popContact->setObjectName(QStringLiteral("popContact"));

    // Files, the whiteboard, presentations and co-browsing need the media
    // part; without it they stay off.
    QAction* history = AddCommand(QStringLiteral("mnuHistory"), QStringLiteral("显示历史记录..."), m_popContact, nullptr, true);
    // The bar words this command differently from the pop-up menu, so its copy is made by hand.
    // The name must still be the pop-up's plus "1", or the connection below misses it.
    m_barMenu->addAction(QStringLiteral("查看历史记录(&H)..."))->setObjectName(QStringLiteral("mnuHistory1"));
    QAction* profile = AddCommand(QStringLiteral("mnuProfile"), QStringLiteral("显示个人资料"), m_popContact, nullptr, true);
    m_barMenu->addAction(QStringLiteral("查看联系人资料(&P)"))->setObjectName(QStringLiteral("mnuProfile1"));
    QAction* clear = AddCommand(QStringLiteral("popClearHistory"), QStringLiteral("清除历史记录"), m_popContact, m_barMenu, true);
    QAction* addContact = AddCommand(QStringLiteral("popAddContact"), QStringLiteral("添加到联系人名单..."), m_popContact, m_barMenu, true);
    QAction* block = AddCommand(QStringLiteral("mnuBlock"), QStringLiteral("阻止联系人"), m_popContact, m_barMenu, true);
    // Files go through the media part; without it the command stays off.
    QAction* sendFile = AddCommand(QStringLiteral("mnuSendFile"), QStringLiteral("发送文件"), m_popContact, m_barMenu, false);
    // AddCommand gave both copies the same text; the bar's copy gets its own wording here.
    Item(QStringLiteral("mnuSendFile1"))->setText(QStringLiteral("发送文件或照片"));
    m_popContact->addSeparator();
    m_barMenu->addSeparator();
    QMenu* ctcp = m_popContact->addMenu(QStringLiteral("Client Info"));
    ctcp->setObjectName(QStringLiteral("C1"));
    QMenu* ctcp2 = m_barMenu->addMenu(QStringLiteral("Client Info"));
    ctcp2->setObjectName(QStringLiteral("C2"));
    for (QMenu* menu : {ctcp, ctcp2}) {
        for (const QString& query : {QStringLiteral("Version Request"), QStringLiteral("Time Request"), QStringLiteral("Last Activity")}) {
            QAction* action = menu->addAction(query);
            // These follow the same naming rule, but are connected on the spot because each one
            // carries its own query text. That text is also the key CTCPClick compares with, so
            // changing the label alone would leave the command without effect.
            action->setObjectName(menu == ctcp ? query : query + u'1');
            connect(action, &QAction::triggered, this, [this, query] { CTCPClick(query); });
        }
    }
    QAction* save = AddCommand(QStringLiteral("mnuSave"), QStringLiteral("保存会话"), m_popContact, m_barMenu, true);
    const bool whiteboard = bool(TMivoWindows::Install().MediaHooks().OpenWhiteboard);
    // With no pop-up copy the bar's action has the plain name, which is why UpdateCommands lists
    // "N12" without an added "1".
    QAction* board = AddCommand(QStringLiteral("N12"), QStringLiteral("使用白板(&W)"), nullptr, m_barMenu, whiteboard);
    QAction* powerpoint = AddCommand(QStringLiteral("Powerpoint1"), QStringLiteral("Powerpoint演讲(&S)"), nullptr, m_barMenu,
                                     bool(TMivoWindows::Install().MediaHooks().OpenPresentation));
    QAction* coBrowse = AddCommand(QStringLiteral("W1"), QStringLiteral("共同浏览网页(&W)"), nullptr, m_barMenu,
                                   bool(TMivoWindows::Install().MediaHooks().OpenCoBrowse));
    AddCommand(QStringLiteral("R1"), QStringLiteral("打开接收的文件(&R)"), nullptr, m_barMenu, false);
    m_barMenu->addSeparator();
    QAction* close = AddCommand(QStringLiteral("N4"), QStringLiteral("关闭(&X)"), nullptr, m_barMenu, true);

    QAction* onTop = AddCommand(QStringLiteral("mnuOnTop"), QStringLiteral("总在最前面"), m_popContact, options, true);
    QAction* returns = AddCommand(QStringLiteral("mnuReturns"), QStringLiteral("嵌入回车"), m_popContact, options, true);
    QAction* wrap = AddCommand(QStringLiteral("mnuWordwrap"), QStringLiteral("自动换行"), m_popContact, options, true);
    QAction* notify = AddCommand(QStringLiteral("NotificationOptions1"), QStringLiteral("通知选项 ..."), m_popContact, options, true);
    // The naming rule made this copy "NotificationOptions11". After the renaming it no longer fits
    // the rule, so the connecting helper below names it as a special case.
    Item(QStringLiteral("NotificationOptions11"))->setObjectName(QStringLiteral("NotificationOptions2"));
    QAction* viewRight = AddCommand(QStringLiteral("mnuViewRight"), QStringLiteral("显示侧边条(&R)"), nullptr, options,
                                    bool(TMivoWindows::Install().MediaHooks().EnsureCallPanel));
    viewRight->setCheckable(true);

    // Matching by the start of the name catches the pop-up copy and the bar copy in one go.
    for (QAction* checkable : findChildren<QAction*>()) {
        const QString name = checkable->objectName();
        if (name.startsWith(u"mnuOnTop") || name.startsWith(u"mnuReturns") || name.startsWith(u"mnuWordwrap"))
            checkable->setCheckable(true);
    }
    // Connects one slot to both copies of a command. It starts from the first copy's name: for
    // "mnuSave" it takes "mnuSave" and "mnuSave1". A command that has one copy simply matches
    // once.
    const auto both = [this](QAction* first, auto slot) {
        const QString base = first->objectName();
        for (QAction* action : findChildren<QAction*>())
            if (action->objectName() == base || action->objectName() == base + u'1' ||
                (base == u"NotificationOptions1" && action->objectName() == u"NotificationOptions2"))
                connect(action, &QAction::triggered, this, slot);
    };
    both(history, [this] { doHistory(); });
    both(profile, [this] { doProfile(); });
    connect(MsgLogButton(), &QAction::triggered, this, [this] { MsgLogButtonClick(); });
    both(clear, [this] { ClearLogOfJID(m_session, LogJid()); });
    both(addContact, [this] { doAddToRoster(); });
    both(block, [this] { mnuBlockClick(); });
    both(save, [this] { mnuSaveClick(); });
    both(sendFile, [this] { mnuSendFileClick(); });
    both(board, [this] { N12Click(); });
    both(onTop, [this] { ToggleOnTop(); });
    both(returns, [this] { ToggleReturns(m_session.Prefs()); });
    both(wrap, [this] { ToggleWordwrap(m_session.Prefs()); });
    both(notify, [this] { NotificationOptionsClick(); });
    // The local action `close` hides the window's method of that name, so the call goes through
    // `this`.
    connect(close, &QAction::triggered, this, [this] { this->close(); });
    connect(powerpoint, &QAction::triggered, this, [this] { Powerpoint1Click(); });
    connect(coBrowse, &QAction::triggered, this, [this] { W1Click(); });
    connect(viewRight, &QAction::triggered, this, [this] { mnuViewRightClick(); });
    // The connection type can change between two looks at a menu.
    for (QMenu* menu : {m_popContact, m_barMenu})
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });
}

// Sets the commands from a table of action names, where a name missing from the menus is skipped.
// Apart from "mnuSendFile", the entries are the bar's actions, and these also depend on the stream
// being up; the pop-up copies of the profile, add and block commands are not touched here.
void TfrmChat::UpdateCommands()
{
    const auto& hooks = TMivoWindows::Install().MediaHooks();
    // Sending files needs both the media part's hook and a direct connection, the same pair
    // dragEnterEvent asks for.
    const bool files = bool(hooks.SendMultiFiles) && DirectConnection(m_session);
    const std::pair<const char*, bool> items[] = {
        {"mnuSendFile", files},
        {"mnuSendFile1", files && m_connected},
        {"mnuProfile1", m_connected},
        {"popAddContact1", m_connected},
        {"mnuBlock1", m_connected},
        {"N12", bool(hooks.OpenWhiteboard) && m_connected},
        {"Powerpoint1", bool(hooks.OpenPresentation) && m_connected},
        {"W1", bool(hooks.OpenCoBrowse) && m_connected},
    };
    for (const auto& [name, enabled] : items)
        if (QAction* action = Item(QString::fromLatin1(name)))
            action->setEnabled(enabled);
}

void TfrmChat::doProfile()
{
    TMessagingWindows::Current().ShowProfile(JabberId->Jid());
}

// Creates the profile and file panels and rearranges the base window's layout around them. It
// relies on the first item of the outer layout being a horizontal row whose first widget is the
// conversation column, so the base window must have built its layout before this runs.
void TfrmChat::BuildSidePanel()
{
    m_pnShow = new QWidget(this);
    m_pnShow->setObjectName(QStringLiteral("PnShow"));
    m_pnShow->setFixedWidth(kSidePanelWidth);
    auto* layout = new QVBoxLayout(m_pnShow);
    layout->setContentsMargins(2, 2, 2, 2);
    m_grid = new QTableWidget(int(ProfileRows().size()), 1, m_pnShow);
    m_grid->setObjectName(QStringLiteral("cxVerticalGrid1"));
    m_grid->setVerticalHeaderLabels(ProfileRows());
    m_grid->horizontalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The cells are filled up front because FillProfile writes into the existing items without
    // checking that there is one.
    for (int row = 0; row < m_grid->rowCount(); ++row)
        m_grid->setItem(row, 0, new QTableWidgetItem);
    layout->addWidget(m_grid);
    layout->addStretch(1);
    m_pnFile = new QWidget(this);
    m_pnFile->setObjectName(QStringLiteral("PnFile"));
    m_pnFile->hide();
    setAcceptDrops(true);
    // The file panel shares the conversation column's place through the
    // splitter; the profile panel sits at the right.
    auto* row = qobject_cast<QHBoxLayout*>(this->layout()->itemAt(0)->layout());
    QWidget* column = row ? row->itemAt(0)->widget() : nullptr;
    m_spFile = new QSplitter(Qt::Horizontal, this);
    m_spFile->setObjectName(QStringLiteral("SpFile"));
    m_spFile->setChildrenCollapsible(false);
    if (row && column) {
        // The splitter takes the column's old place at the start of the row, with the column
        // inside it.
        row->removeWidget(column);
        // The order matters: ShowFilePanel takes widget 0 as the conversation column, and
        // SetFilePanelWidth gives its sizes as conversation first, panel second.
        m_spFile->addWidget(column);
        m_spFile->addWidget(m_pnFile);
        // Extra room from a resize goes to the conversation while the file panel keeps its width.
        m_spFile->setStretchFactor(0, 1);
        m_spFile->setStretchFactor(1, 0);
        row->insertWidget(0, m_spFile, 1);
        row->addWidget(m_pnShow);
    }
    connect(m_spFile, &QSplitter::splitterMoved, this, [this] {
        // Pushes the handle back when the user drags it too far. In a window 700 wide, a panel
        // dragged to 400 is set back to 350. Setting the sizes from code does not emit
        // splitterMoved, so the correction does not call itself.
        const int wanted = m_pnFile->width();
        const int allowed = SpFileCanResize(wanted);
        if (allowed != wanted)
            SetFilePanelWidth(allowed);
    });
}

// In a window 800 wide a request for 500 gives 450 and one for 270 stays 270. In a window 300 wide
// the difference is negative and the answer is 0.
int TfrmChat::SpFileCanResize(int newSize) const
{
    return std::max(0, std::min(newSize, width() - kMinConversationWidth));
}

// The handle is taken off first because the splitter's sizes do not include it. With a splitter of
// 625, a handle of 5 and a panel of 270, the conversation gets 350.
void TfrmChat::SetFilePanelWidth(int panelWidth)
{
    const int total = m_spFile->width() - m_spFile->handleWidth();
    m_spFile->setSizes({std::max(0, total - panelWidth), panelWidth});
}

// Asks whether the panels would show if this window did, so the answer holds before the window is
// shown or while its tab is in the background.
bool TfrmChat::SidePanelShown() const
{
    return m_pnFile->isVisibleTo(this) || CallPanelShown();
}

// Must run before the new panel is made visible: the width is noted when no side panel is open
// yet, and a panel that already counted as shown would prevent that. A second panel keeps the
// width noted for the first. In a docked window the note is cleared, so a later close does not
// return to a stale width.
void TfrmChat::SidePanelOpening()
{
    if (!isWindow())
        m_widthWithoutPanels = -1;
    else if (!SidePanelShown())
        m_widthWithoutPanels = m_widthWithPanels = width();
}

// Takes a negative `change` to narrow the window. Does nothing for a docked window.
void TfrmChat::WidenForSidePanel(int change, int newHeight)
{
    if (!isWindow())
        return;
    // Updated before the resize, because resizeEvent compares the new width with this value and
    // would otherwise see a difference the panels themselves made.
    if (m_widthWithoutPanels > 0)
        m_widthWithPanels += change;
    resize(width() + change, newHeight);
}

// Example: the panels made the window 870 wide, but the layout's minimum forces 900. The noted
// width becomes 900, so the extra 30 are not taken for a change by the user when the last panel
// closes.
void TfrmChat::resizeEvent(QResizeEvent* event)
{
    TfrmBaseChat::resizeEvent(event);
    // The layout widening the window to a panel's minimum is the panels'
    // width too: the user can only drag the window to its minimum from
    // above.
    if (isWindow() && m_widthWithoutPanels > 0 && SidePanelShown() && width() > m_widthWithPanels && width() <= minimumWidth())
        m_widthWithPanels = width();
}

// Must run after the panel is hidden, since it asks SidePanelShown whether another one is still
// open.
void TfrmChat::SidePanelClosed(int panelWidth)
{
    // A docked window keeps the tab's size.
    if (!isWindow())
        return;
    // The panels' minimum widths go before the window narrows: the
    // splitter's hints are read again (the layout keeps them until told)
    // and the window's minimum is worked out now, not when the layout's
    // posted request comes.
    m_spFile->updateGeometry();
    if (QLayout* outer = layout())
        outer->activate();
    // The window grew by more than the panel's width when the panel needed
    // more room than that: with the last panel gone it takes the width it
    // had before the first one came, changed by what the user changed while
    // the panels were open.
    if (!SidePanelShown() && m_widthWithoutPanels > 0) {
        // Example: the window was 600 wide, a panel made it 870 and the user dragged it to 900.
        // The user's change is 30, so the window goes back to 630, not 600.
        const int userChange = width() - m_widthWithPanels;
        // The note is reset to -1 before the resize starts, so resizeEvent no longer treats the
        // new width as the panels'.
        resize(std::exchange(m_widthWithoutPanels, -1) + userChange, height());
    } else {
        // Reached while another side panel stays open, or when no width was noted because the
        // window was docked when the panel opened. The window then gives back just this panel's
        // width.
        WidenForSidePanel(-panelWidth, height());
    }
}

// The order of steps carries the width bookkeeping: SidePanelOpening before the panel becomes
// visible, SidePanelClosed after it is hidden.
void TfrmChat::ShowFilePanel(bool visible)
{
    // Asking for the present state changes nothing. SendFiles relies on this when the panel is
    // already open, as the window would otherwise widen a second time.
    if (m_pnFile->isVisibleTo(this) == visible)
        return;
    QWidget* column = m_spFile->widget(0);
    if (visible)
        SidePanelOpening();
    // The conversation keeps its room while the panel is open: the
    // splitter stops there, and so does a narrowed window.
    column->setMinimumWidth(visible ? kMinConversationWidth : 0);
    m_pnFile->setVisible(visible);
    // The profile panel comes back when neither the file panel nor the call panel is open.
    m_pnShow->setVisible(!visible && !CallPanelShown());
    // A docked window keeps the tab's size; a floating one grows and shrinks.
    if (!visible)
        SidePanelClosed(kFilePanelWidth);
    else
        WidenForSidePanel(kFilePanelWidth, height());
    if (visible) {
        // Laid out at the new size before the splitter shares it.
        if (QLayout* outer = layout())
            outer->activate();
        // A docked window has not grown, so the panel may get less than it asks for: in a tab 500
        // wide it takes 150.
        SetFilePanelWidth(SpFileCanResize(kFilePanelWidth));
    }
}

// The deletion is immediate and the guarded pointer m_history becomes null by itself, which is how
// MsgLogButtonClick later knows that the panel does not hold the message manager.
void TfrmChat::CloseHistoryPanel()
{
    if (m_history)
        delete m_history.data();
    ShowFilePanel(false);
}

void TfrmChat::mnuSendFileClick()
{
    const auto& hooks = TMivoWindows::Install().MediaHooks();
    if (!hooks.SendMultiFiles)
        return;
    // A window bound to a full JID goes ahead without this check; for a bare JID some presence of
    // the contact must be known.
    if (JabberId->Resource().isEmpty() && !m_session.PPDB().FindPres(JabberId->Jid(), QString())) {
        TMessagingWindows::Current().ShowToast(QStringLiteral("只能给联机用户发送文件."), 22);
        return;
    }
    // A transfer in the panel keeps it; an idle transfer window makes way.
    const int state = hooks.MultiFileState ? hooks.MultiFileState(m_pnFile) : 0;
    // By the handling here, state 2 is a running transfer, which keeps the panel, and 1 an idle
    // window, which is closed. With no state hook the value is 0 and the dialog opens straight
    // away.
    if (state == 2)
        return;
    if (state == 1) {
        hooks.CloseMultiFile(m_pnFile);
        ShowFilePanel(false);
    }
    // The window can start closing while the dialog is open, so that is checked before its members
    // are used again. A cancelled dialog gives an empty list, on which SendFiles returns at once.
    const QStringList paths = TModalGuard::Ask(this, [this] { return ZarnFileDialog::OpenFileNames(this, QStringLiteral("发送文件")); });
    if (TModalGuard::Closing(this))
        return;
    if (m_history)
        CloseHistoryPanel();
    SendFiles(paths);
}

void TfrmChat::N12Click()
{
    const auto& hooks = TMivoWindows::Install().MediaHooks();
    if (!hooks.OpenWhiteboard)
        return;
    // The local address has to be known as well, not just the stream to exist.
    if (!m_session.Stream() || m_session.Stream()->LocalAddress().isEmpty()) {
        TMessagingWindows::Current().ShowToast(QStringLiteral("网络不能连接，请检查网络设置."), 22);
        return;
    }
    // A JID that names a resource is used as it stands, without looking up its presence. A bare
    // one takes its resource from the presence found, and without one the user is told that the
    // contact must be online.
    QString target = JabberId->Full();
    if (JabberId->Resource().isEmpty()) {
        const TJabberPres* pres = m_session.PPDB().FindPres(JabberId->Jid(), QString());
        if (!pres) {
            TMessagingWindows::Current().ShowToast(QStringLiteral("只能与联机用户进行白板交流"), 22);
            return;
        }
        target = pres->FromJID().Full();
    }
    hooks.OpenWhiteboard(target);
}

// The common end of the menu command and of dropping files. An empty list or a missing hook leaves
// the panels as they are.
void TfrmChat::SendFiles(const QStringList& paths)
{
    const auto& hooks = TMivoWindows::Install().MediaHooks();
    if (paths.isEmpty() || !hooks.SendMultiFiles)
        return;
    if (m_history)
        CloseHistoryPanel();
    // The panel is shown before the hook fills it, and hidden again when the hook returns false.
    ShowFilePanel(true);
    // The full JID: the contact's current resource, or the one the window names.
    const TJabberPres* pres = m_session.PPDB().FindPres(JabberId->Jid(), JabberId->Resource());
    if (!hooks.SendMultiFiles(m_pnFile, pres ? pres->FromJID().Full() : JabberId->Full(), paths))
        ShowFilePanel(false);
}

void TfrmChat::dragEnterEvent(QDragEnterEvent* event)
{
    // Files are taken floating or docked as a tab, while the connection is direct.
    if (event->mimeData()->hasUrls() && bool(TMivoWindows::Install().MediaHooks().SendMultiFiles) && DirectConnection(m_session))
        event->acceptProposedAction();
    else
        TfrmBaseChat::dragEnterEvent(event);
}

// Keeps local files whose path has at most 255 characters and leaves the rest out without a
// notice. A drop of one such file and one web link sends the file; a drop with nothing usable goes
// to the base window.
void TfrmChat::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile() && url.toLocalFile().size() <= 255)
            paths << url.toLocalFile();
    if (paths.isEmpty()) {
        TfrmBaseChat::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    SendFiles(paths);
}

// The file panel holds one form at a time, and m_history tells which: set, the button closes the
// message manager; null with the panel open, a file transfer is there and keeps its place.
void TfrmChat::MsgLogButtonClick()
{
    if (m_pnFile->isVisibleTo(this)) {
        if (m_history)
            CloseHistoryPanel();
        else
            TMessagingWindows::Current().ShowToast(QStringLiteral("正在进行文件传输，不能查看聊天记录！"), 22);
        return;
    }
    const QString jid = LogJid();
    if (jid.isEmpty())
        return;
    ShowFilePanel(true);
    // What this window has not yet logged goes first, so the manager shows it.
    if (!LogQueue.isEmpty()) {
        // The queue is emptied right after it is written, so the same lines are not logged a
        // second time.
        WriteXMLLog(m_session, jid, LogQueue);
        LogQueue.clear();
    }
    m_history = ShowUserMsgHistory(m_session, m_pnFile, jid);
}

// The history page belongs to TMivoWindows; with another implementation of the messaging windows
// the command does nothing.
void TfrmChat::doHistory()
{
    if (auto* windows = dynamic_cast<TMivoWindows*>(&TMessagingWindows::Current()))
        windows->ShowMsgHistory(LogJid());
}

// Releasing a mouse button, left or right, over the JID label opens the contact's menu at the
// pointer. Returning true keeps the label from handling the event itself.
bool TfrmChat::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_lblJID && event->type() == QEvent::MouseButtonRelease) {
        m_popContact->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    }
    return TfrmBaseChat::eventFilter(watched, event);
}

// Prefers the full JID of a known presence, which reaches the contact's client. With no presence
// the bare JID is asked, and there the contact's server answers in its place.
QString TfrmChat::QueryTarget() const
{
    if (const TJabberPres* pres = m_session.PPDB().FindPres(JabberId->Jid(), JabberId->Resource()))
        return pres->FromJID().Full();
    return JabberId->Jid();
}

// Turns the menu text into the namespace of the query; an unknown text sends nothing.
void TfrmChat::CTCPClick(const QString& query)
{
    QString ns;
    if (query == u"Version Request")
        ns = QStringLiteral("jabber:iq:version");
    else if (query == u"Time Request")
        ns = QStringLiteral("jabber:iq:time");
    else if (query == u"Last Activity")
        ns = QStringLiteral("jabber:iq:last");
    else
        return;
    // The reply arrives later, when the window may be gone; the guarded pointer is null then and
    // the reply is dropped. Errors and events other than a reply are passed over silently.
    QPointer<TfrmChat> self(this);
    SendIQGetQuery(m_session, QueryTarget(), ns, [self](const QString& event, TXMLTag* reply) {
        if (!self || event != IMConst::IQReplyEvent || !reply || reply->GetAttribute(QStringLiteral("type")) != u"result")
            return;
        self->ShowQueryReply(*reply);
    });
}

// The namespace of the query element decides which lines are built. A reply without that element,
// or with another namespace, gives an empty text, which ShowQueryReply takes as nothing to show.
QString ClientQueryText(const TXMLTag& reply)
{
    const TXMLTag* query = reply.GetFirstTag(QStringLiteral("query"));
    if (!query)
        return {};
    const QString ns = query->GetAttribute(QStringLiteral("xmlns"));
    QStringList lines;
    if (ns == u"jabber:iq:time") {
        lines << QStringLiteral("Time Response");
        if (query->TagExists(QStringLiteral("display")))
            lines << QStringLiteral("Local Time: ") + query->GetBasicText(QStringLiteral("display"));
        // This attribute sits on the reply itself, not on its query element; without it the ping
        // line is left out.
        const QString elapsed = reply.GetAttribute(QStringLiteral("iq_elapsed_time"));
        if (!elapsed.isEmpty())
            lines << QStringLiteral("Ping Time: %1 seconds.").arg(elapsed);
    } else if (ns == u"jabber:iq:version") {
        lines << QStringLiteral("Version Response") << QStringLiteral("Description: ") + query->GetBasicText(QStringLiteral("name"))
              << QStringLiteral("Version: ") + query->GetBasicText(QStringLiteral("version"))
              << QStringLiteral("OS: ") + query->GetBasicText(QStringLiteral("os"));
    } else if (ns == u"jabber:iq:last") {
        lines << QStringLiteral("Idle for ") + SecsToDurationText(query->GetAttribute(QStringLiteral("seconds"))) + u'.';
    }
    return lines.join(u'\r');
}

// The result goes into the conversation as a message with nothing but a body, and this method does
// not add it to LogQueue.
void TfrmChat::ShowQueryReply(const TXMLTag& reply)
{
    const QString text = ClientQueryText(reply);
    if (text.isEmpty())
        return;
    TJabberMessage line;
    line.SetBody(text);
    DisplayMsg(line, MsgList(), TmpEdit());
}

void TfrmChat::doAddToRoster()
{
    // "both" and "to" mean that the user already receives the contact's presence. With "from",
    // "none" or no roster entry the add dialog opens.
    const TJabberRosterItem* item = m_session.Roster().Find(JabberId->Jid());
    if (item && (item->Subscription == u"both" || item->Subscription == u"to")) {
        TMessagingWindows::Current().ShowToast(QStringLiteral("您已经认证了该用户"), 22);
        return;
    }
    TMessagingWindows::Current().ShowAddContact(JabberId->Jid());
}

void TfrmChat::mnuBlockClick()
{
    m_session.Block(*JabberId);
    DetachController();
}

void TfrmChat::mnuSaveClick()
{
    // The file is RTF: ".rtf" is its default extension.
    QString name = TModalGuard::Ask(this, [this] {
        return ZarnFileDialog::SaveFileName(this, QStringLiteral("保存会话"), QString(),
                                            QStringLiteral("RTF Files (*.rtf);;All Files (*)"));
    });
    if (name.isEmpty() || TModalGuard::Closing(this))
        return;
    // "talk" becomes "talk.rtf", while "talk.txt" keeps its name. The content is RTF in either
    // case.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".rtf");
    SafeFileWriter file(name);
    // The first step that fails ends the chain and the user is told. The commit counts too: a file
    // that was written but not committed is reported as not saved.
    if (!file.open(QIODevice::WriteOnly) || file.write(MsgList()->RTF()) < 0 || !file.commit())
        TMessagingWindows::Current().ShowToast(QStringLiteral("无法保存文件: ") + name, 22);
}

void TfrmChat::NotificationOptionsClick()
{
    TfrmCustomNotify dialog(this);
    dialog.AddEvent(QStringLiteral("Chat activity"));
    // Index 0 is the event added on the line before; the value is read back from the same index.
    dialog.SetEventValue(0, ChatActivityNotify);
    // A result other than 1, or a window that began to close meanwhile, leaves the setting
    // unchanged.
    if (TModalGuard::Ask(this, [&] { return dialog.Run(); }) == 1 && !TModalGuard::Closing(this))
        ChatActivityNotify = dialog.GetEventValue(0);
}

void TfrmChat::FillProfile(const TXMLTag& reply)
{
    TXMLVCard card;
    card.Parse(reply);
    // A card without a full name keeps the name the window already has.
    if (!card.FN.isEmpty())
        Nick = card.FN;
    // One value per label of ProfileRows, in the same order. The JID comes from the window rather
    // than from the card.
    const QString values[] = {card.OrgName, card.FN, JabberId->Jid(), card.Email,
                              card.Tels[TXMLVCard::HomeVoice].Number, card.Tels[TXMLVCard::HomeFax].Number};
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        m_grid->item(row, 0)->setText(values[row]);
        // The panel is narrow, so a value cut off in the cell can be read whole in the tooltip.
        m_grid->item(row, 0)->setToolTip(values[row]);
    }
    SetJID(Jid);
}
