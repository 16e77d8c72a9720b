// The contact list's search bar ("请输入联系人号码或名称查找..."), its result
// list, the recent-contacts tab and their shared menu popFind.
#include "TfrmRosterWindow.h"

#include "IMConstants.h"
#include "IMRoutines.h"
#include "ImgLst24b.h"
#include "RosterStatusImage.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"
#include "ZarnMessageBox.h"

#include <QBoxLayout>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>

namespace {

const QString kPrompt = QStringLiteral("请输入联系人号码或名称查找...");
const QString kNoSession = QStringLiteral("连接已断开，不能进行查找操作");
// Holds the JID of a line's roster contact. In the recent list it is empty for someone outside the
// roster, and Qt::UserRole + 2 holds the JID as it was delivered.
constexpr int kJidRole = Qt::UserRole + 1;

// The name padded to 30 characters; a right-to-left name goes into an
// isolate, the blanks after it, so that they and the user name that
// follows keep to its right.
QString PadTo30(const QString& name)
{
    // The padding counts the plain name, before any isolate marks: 4 characters get 26 blanks, and
    // 30 or more get none, as max() keeps the count from going negative.
    return IsolateRightToLeft(name) + QString(std::max<qsizetype>(0, 30 - name.size()), u' ');
}

// Watches the edit's keys and focus, the result list's mouse and the recent
// list's right button for the contact list.
class SearchFilter : public QObject
{
    Q_OBJECT
public:
    SearchFilter(TfrmRosterWindow& window) : QObject(&window), m_window(window)
    {
        setObjectName(TfrmRosterWindow::FilterName);
    }

protected:
    // Events of three widgets meet here. Arrow keys and Enter are consumed, so the edit keeps the
    // focus while they move through and pick from the result list; focus changes, mouse moves and
    // other keys still reach their widget.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QLineEdit* edit = m_window.EdtFind();
        QListWidget* results = m_window.LbResult();
        if (watched == edit && event->type() == QEvent::FocusIn) {
            // With an empty edit the index is renewed before the typing starts; with text left in
            // it, the results for that text are shown again.
            if (edit->text().isEmpty())
                m_window.BuildSearchIndex();
            else
                m_window.ShowSearchResults(m_window.Search(edit->text()));
        } else if (watched == edit && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const int row = results->currentRow();
            if (key == Qt::Key_Up) {
                if (row > 0)
                    results->setCurrentRow(row - 1);
                return true;
            }
            if (key == Qt::Key_Down) {
                if (row < results->count() - 1)
                    results->setCurrentRow(row + 1);
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_window.EdtFindEnter();
                return true;
            }
        } else if (watched == results->viewport() && event->type() == QEvent::MouseMove) {
            if (QListWidgetItem* item = results->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint()))
                results->setCurrentItem(item);
        } else if (watched == m_window.LbLastUser()->viewport() &&
                   (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            QListWidget* recent = m_window.LbLastUser();
            if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton) {
                if (QListWidgetItem* item = recent->itemAt(mouse->position().toPoint())) {
                    recent->setCurrentItem(item);
                    // The press chooses the line and the release opens the menu, but only if the
                    // press hit a line. Both are consumed, so the list's own extended selection
                    // does not react to the right button.
                    m_armed = true;
                }
                return true;
            }
            if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::RightButton) {
                if (m_armed && !recent->selectedItems().isEmpty())
                    m_window.PopFindFromRecent(mouse->globalPosition().toPoint());
                m_armed = false;
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TfrmRosterWindow& m_window;
    bool m_armed = false;
};

} // namespace

// Builds the search bar, recent list and tabs and hides them until ShowListTabs(). The contact
// list and the window's QVBoxLayout must exist already. The result list stays out of the layout
// because it floats over the contact list and is placed by ShowSearchResults().
void TfrmRosterWindow::CreateSearchBar()
{
    m_pnfind = new QWidget(this);
    m_pnfind->setObjectName(QStringLiteral("pnfind"));
    auto* bar = new QHBoxLayout(m_pnfind);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(2);
    m_edtFind = new QLineEdit(m_pnfind);
    m_edtFind->setObjectName(QStringLiteral("EdtFind"));
    m_edtFind->setPlaceholderText(kPrompt);
    bar->addWidget(m_edtFind, 1);
    auto* enter = new QToolButton(m_pnfind);
    enter->setObjectName(QStringLiteral("SpEnter"));
    enter->setText(QStringLiteral("→"));
    bar->addWidget(enter);
    auto* reset = new QToolButton(m_pnfind);
    reset->setObjectName(QStringLiteral("SpReset"));
    reset->setText(QStringLiteral("×"));
    bar->addWidget(reset);

    m_lbLastUser = new QListWidget(this);
    m_lbLastUser->setObjectName(QStringLiteral("LbLastUser"));
    m_lbLastUser->setIconSize(QSize(16, 16));
    m_lbLastUser->setUniformItemSizes(true);
    m_lbLastUser->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lbLastUser->setStyleSheet(QStringLiteral("QListWidget::item { height: 16px; }"));

    m_tabUsers = new QTabBar(this);
    m_tabUsers->setObjectName(QStringLiteral("TabUsers"));
    m_tabUsers->setShape(QTabBar::RoundedSouth);
    m_tabUsers->addTab(QStringLiteral("联系人列表"));
    m_tabUsers->addTab(QStringLiteral("最近联系人"));

    // Over the contact list, right under the search bar.
    m_lbResult = new QListWidget(this);
    m_lbResult->setObjectName(QStringLiteral("LbResult"));
    m_lbResult->setMouseTracking(true);
    m_lbResult->hide();

    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->insertWidget(layout->indexOf(m_list), m_pnfind);
    layout->addWidget(m_lbLastUser, 1);
    layout->addWidget(m_tabUsers);
    m_pnfind->hide();
    m_lbLastUser->hide();
    m_tabUsers->hide();

    auto* filter = new SearchFilter(*this);
    m_edtFind->installEventFilter(filter);
    m_lbResult->viewport()->installEventFilter(filter);
    m_lbLastUser->viewport()->installEventFilter(filter);
    // textEdited comes only from typing, so setText() in LbResultClick() and clear() in
    // ResetSearch() do not start a new search.
    connect(m_edtFind, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!m_session.Active()) {
            TMessagingWindows::Current().ShowToast(kNoSession, IMConst::ToastImage);
            ResetSearch();
            return;
        }
        HideSearchResults();
        ShowSearchResults(Search(text));
    });
    connect(m_lbResult, &QListWidget::itemClicked, this, [this] { LbResultClick(); });
    connect(enter, &QToolButton::clicked, this, &TfrmRosterWindow::SpEnterClick);
    connect(reset, &QToolButton::clicked, this, &TfrmRosterWindow::ResetSearch);
    // Connected after the tabs were added, because the first addTab() already emits
    // currentChanged.
    connect(m_tabUsers, &QTabBar::currentChanged, this, [this](int index) {
        HideSearchResults();
        m_pnfind->setVisible(index == 0);
        m_list->setVisible(index == 0);
        m_lbLastUser->setVisible(index == 1);
    });
    connect(m_lbLastUser, &QListWidget::itemDoubleClicked, this, [this] { LbLastUserDblClick(); });

    // Both hooks capture this window, so they may be called only while it exists.
    m_session.SetRecentContactsHook([this](const QStringList& jids) { RecentListCallback(jids); });
    m_session.SetDisconnectHook([this](TJabberSession&) { ClearRecentList(); });
    CreatePopFind();
}

void TfrmRosterWindow::ShowListTabs()
{
    m_pnfind->show();
    m_tabUsers->show();
    m_tabUsers->setCurrentIndex(0);
    // setCurrentIndex(0) emits nothing if the first tab is current already, so the list is shown
    // and the recent list hidden here as well.
    m_list->show();
    m_lbLastUser->hide();
}

// Runs when the session disconnects and undoes ShowListTabs(), leaving the contact list without
// search bar and tabs.
void TfrmRosterWindow::ClearRecentList()
{
    try {
        m_lbLastUser->clear();
        ResetSearch();
        m_tabUsers->hide();
        m_lbLastUser->hide();
        m_pnfind->hide();
        m_list->show();
    } catch (...) {
        // Closing the stream goes on whatever the list does.
    }
}

// Maps what the user sees to a JID: nickname Office and user 1001 give the key Office(1001).
// Contacts without a nickname and the user's own entry are left out. Later roster changes are not
// followed; among other times, the index is rebuilt when the empty edit gets the focus.
void TfrmRosterWindow::BuildSearchIndex()
{
    m_searchIndex.clear();
    const TJabberRoster& roster = m_session.Roster();
    const QString self = m_session.Username();
    for (int i = 0; i < roster.Count(); ++i) {
        const TJabberRosterItem* item = roster.Items(i);
        const QString nick = item->Nickname();
        const QString user = item->JabberID.User();
        if (nick.isEmpty() || user == self)
            continue;
        const QString entry = nick + u'(' + user + u')';
        // Duplicates are ignored: the first contact keeps the entry. The
        // index keeps JIDs, not contacts, which a push may free.
        if (!m_searchIndex.contains(entry))
            m_searchIndex.insert(entry, item->JabberID.Jid());
    }
}

QStringList TfrmRosterWindow::Search(const QString& text) const
{
    const QString q = text.trimmed();
    QStringList jids;
    if (q.isEmpty())
        return jids;
    for (auto it = m_searchIndex.cbegin(); it != m_searchIndex.cend(); ++it) {
        // The index may be older than the roster, so contacts that are gone are skipped. The
        // current nickname is tested beside the key, which lets a renamed contact be found by both
        // names. The comparison is case-sensitive, and text such as fice(10 matches through the
        // key.
        const TJabberRosterItem* item = m_session.Roster().Find(it.value());
        if (!item)
            continue;
        if (item->JabberID.User().contains(q) || item->Nickname().contains(q) || it.key().contains(q))
            jids << it.value();
    }
    return jids;
}

// Each JID has to be in the roster, as Search() ensures, because the contact's name and user are
// read directly.
void TfrmRosterWindow::ShowSearchResults(const QStringList& jids)
{
    m_lbResult->clear();
    if (jids.isEmpty()) {
        m_lbResult->hide();
        m_findChosen.clear();
        return;
    }
    for (const QString& jid : jids) {
        const TJabberRosterItem* item = m_session.Roster().Find(jid);
        auto* line = new QListWidgetItem(PadTo30(item->Nickname()) + u'(' + item->JabberID.User() + u')', m_lbResult);
        line->setData(kJidRole, jid);
    }
    const int itemHeight = qMax(m_lbResult->sizeHintForRow(0), 1);
    const QRect under = m_pnfind->geometry();
    // Height for 16-pixel lines: three results need 14 + 48 = 62. Forty would need 654 and are cut
    // to the room below the bar, say 300. If less than one line fits, 14 + 16 = 30 is used all the
    // same.
    m_lbResult->setGeometry(under.left(), under.bottom() + 1, under.width(),
                            qMin(14 + itemHeight * int(jids.size()), qMax(height() - under.bottom() - 1, 14 + itemHeight)));
    m_lbResult->show();
    m_lbResult->raise();
    // The first line is preselected, so Enter alone takes it.
    m_lbResult->setCurrentRow(0);
}

void TfrmRosterWindow::HideSearchResults()
{
    if (m_lbResult)
        m_lbResult->hide();
}

void TfrmRosterWindow::ResetSearch()
{
    HideSearchResults();
    m_edtFind->clear();
    m_findChosen.clear();
}

void TfrmRosterWindow::LbResultClick()
{
    QListWidgetItem* line = m_lbResult->currentItem();
    if (!line)
        return;
    m_findChosen = line->data(kJidRole).toString();
    if (const TJabberRosterItem* item = m_session.Roster().Find(m_findChosen))
        m_edtFind->setText(item->Nickname() + u'(' + item->JabberID.User() + u')');
    // Hidden before the next call: EdtFindEnter() comes back here while the list is visible, so
    // the two would call each other without end.
    m_lbResult->hide();
    EdtFindEnter();
}

// Enter has two stages. With results open, the highlighted line is taken, which ends in a second
// pass with the list hidden; that pass, or an Enter without results, opens a chat with
// m_findChosen if there is one.
void TfrmRosterWindow::EdtFindEnter()
{
    if (m_lbResult->isVisible()) {
        LbResultClick();
        return;
    }
    if (!m_findChosen.isEmpty())
        TMessagingWindows::Current().StartChat(m_findChosen, QString(), true);
    m_lbResult->hide();
}

void TfrmRosterWindow::SpEnterClick()
{
    if (!m_session.Active()) {
        TMessagingWindows::Current().ShowToast(kNoSession, IMConst::ToastImage);
        ResetSearch();
        return;
    }
    if (m_findChosen.isEmpty())
        return;
    PreparePopFind(m_findChosen, false, QString());
    m_popFind->popup(QCursor::pos());
}

void TfrmRosterWindow::RecentListCallback(const QStringList& jids)
{
    m_lbLastUser->clear();
    const bool inlineStatus = m_session.Prefs().GetBool(QStringLiteral("inline_status"));
    // Three cases: a roster contact shows its nickname and perhaps its status, one with an empty
    // nickname is skipped, and a JID outside the roster is shown as it is with image 0.
    for (const QString& jid : jids) {
        const TJabberRosterItem* item = m_session.Roster().Find(jid);
        QString text = jid;
        int image = 0;
        if (item) {
            text = item->Nickname();
            if (text.isEmpty())
                continue;
            const TJabberPres* pres = m_session.PPDB().FindPres(item->JabberID.Jid(), QString());
            if (inlineStatus && pres && !pres->Status().isEmpty())
                text += u'(' + pres->Status() + u')';
            image = RosterStatusImage::ContactImage(m_session, *item, pres);
        }
        auto* line = new QListWidgetItem(ImgLst24b::Icon(image), text, m_lbLastUser);
        line->setData(kJidRole, item ? item->JabberID.Jid() : QString());
        line->setToolTip(jid);
        line->setData(Qt::UserRole + 2, jid);
    }
}

void TfrmRosterWindow::LbLastUserDblClick()
{
    TMessagingWindows& windows = TMessagingWindows::Current();
    const bool messages = m_session.Prefs().GetInt(QStringLiteral("roster_chat")) == 1;
    // Opens a window for each selected line, not just the clicked one; roster_chat decides between
    // message and chat.
    for (const QListWidgetItem* line : m_lbLastUser->selectedItems()) {
        QString jid = line->data(kJidRole).toString();
        if (jid.isEmpty())
            jid = line->data(Qt::UserRole + 2).toString();
        if (messages)
            windows.StartMsg(jid);
        else
            windows.StartChat(jid, QString(), true);
    }
}

void TfrmRosterWindow::PopFindFromRecent(const QPoint& at)
{
    const QList<QListWidgetItem*> selected = m_lbLastUser->selectedItems();
    if (selected.isEmpty())
        return;
    const QString jid = selected.first()->data(kJidRole).toString();
    // The delivered JID is passed as hint only when the roster JID is empty, so chat and
    // properties still work for someone outside the roster. Only the first selected line counts.
    PreparePopFind(jid, true, jid.isEmpty() ? selected.first()->data(Qt::UserRole + 2).toString() : QString());
    m_popFind->popup(at);
}

#include "TfrmRosterWindowSearch.moc"
