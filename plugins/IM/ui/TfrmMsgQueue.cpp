/*
 * Holds the queued events twice, as rows of the tree and as objects in m_events, and row n belongs
 * to event n. Logging and loading append to both, and removal takes the same positions out of
 * both; selecting and opening rely on that match to find the event behind a row. Logging and
 * removing rewrite the spool, from which a newly built window fills itself. The free functions at
 * the end keep a single window and move it between the main window's panel and a floating state.
 */
#include "TfrmMsgQueue.h"

#include "MessageFont.h"
#include "ImgLst24b.h"
#include "PrefColor.h"
#include "TExRichEdit.h"
#include "TJabberEvent.h"
#include "TJabberID.h"
#include "TJabberRoster.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"
#include "TfrmMivo.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kCannotWriteSpool = QStringLiteral("Mivo could not create or write to the spool directory specified in the options.");
// Used for a column whose stored width is 0.
constexpr int kDefaultWidths[] = {100, 125, 200};

// The window deletes itself on close, and the QPointer then turns null by itself. GetMsgQueue sees
// that and builds a new window instead of handing out a dead pointer.
QPointer<TfrmMsgQueue>& Queue()
{
    static QPointer<TfrmMsgQueue> queue;
    return queue;
}

QString DateText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
} // namespace

TfrmMsgQueue::TfrmMsgQueue(QWidget* parent) : TfrmDockable(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmMsgQueue"));
    setWindowTitle(QStringLiteral("事件查看"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Vertical, this);
    layout->addWidget(split);
    m_list = new QTreeWidget(split);
    m_list->setObjectName(QStringLiteral("lstEvents"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({QStringLiteral("来自"), QStringLiteral("日期/时间"), QStringLiteral("主题")});
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list has the focus when keys are typed, so its key presses are caught through
    // eventFilter.
    m_list->installEventFilter(this);
    m_txtMsg = new TExRichEdit(split);
    m_txtMsg->setObjectName(QStringLiteral("txtMsg"));
    m_txtMsg->setReadOnly(true);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("popMsgQueue"));
    QAction* remove = m_popup->addAction(QStringLiteral("删除"));
    remove->setObjectName(QStringLiteral("mnuDelete"));
    connect(remove, &QAction::triggered, this, &TfrmMsgQueue::RemoveSelected);
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_popup->popup(m_list->viewport()->mapToGlobal(at)); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TfrmMsgQueue::SelectionChanged);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OpenSelected(); });
    connect(m_list->header(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { ColumnResized(column, width); });

    if (MainSession) {
        const TPrefController& prefs = MainSession->Prefs();
        const QColor background = PrefColor(prefs.GetString(QStringLiteral("roster_bg")), palette().color(QPalette::Base));
        for (QWidget* w : {static_cast<QWidget*>(m_list), static_cast<QWidget*>(m_txtMsg)}) {
            QPalette p = w->palette();
            p.setColor(QPalette::Base, background);
            w->setPalette(p);
        }
        m_txtMsg->setFont(MessageFont(prefs, m_txtMsg->font()));
        // setColumnWidth makes the header report a resize, which ColumnResized would store.
        // Without the flag a default such as 125 for the second column would be written to the
        // preferences as if it had been chosen.
        m_applyingWidths = true;
        for (int i = 0; i < 3; ++i) {
            const int stored = prefs.GetInt(QStringLiteral("quecol_%1").arg(i + 1));
            m_list->setColumnWidth(i, stored != 0 ? stored : kDefaultWidths[i]);
        }
        m_applyingWidths = false;
    }
    resize(460, 320);
    // Has to follow the creation of m_list, since loading adds rows to it.
    LoadEvents();
    FinishCreate();
}

TfrmMsgQueue::~TfrmMsgQueue() = default;

// Empty without a session. SaveEvents and LoadEvents both take an empty path as "no spool", and
// the queue then lives in memory only.
QString TfrmMsgQueue::SpoolPath()
{
    return MainSession ? MainSession->Prefs().GetString(QStringLiteral("spool_path")) : QString();
}

// Appends at the end, as its callers do with m_events. Adding a row without its event, or in
// another place, would make later rows open or delete the wrong event.
void TfrmMsgQueue::AddRow(const TJabberEvent& event)
{
    auto* row = new QTreeWidgetItem(m_list, {event.Caption, DateText(event.Time), event.Text});
    row->setIcon(0, ImgLst24b::Icon(event.ImageIndex));
}

// The event must not be null, as it is written to at once. Its caption is the raw sender unless
// the roster knows the contact, under the full JID or else the one Jid() gives.
void TfrmMsgQueue::LogEvent(std::unique_ptr<TJabberEvent> event, const QString& text, int image)
{
    event->ImageIndex = image;
    event->Text = text;
    event->Caption = event->From;
    if (MainSession) {
        // The contact's name, under its full JID first.
        const TJabberID from(event->From);
        const TJabberRosterItem* contact = MainSession->Roster().Find(from.Full());
        if (!contact)
            contact = MainSession->Roster().Find(from.Jid());
        if (contact)
            event->Caption = contact->Nickname();
    }
    // The row is made before the move, because the pointer is null afterwards.
    AddRow(*event);
    m_events.push_back(std::move(event));
    SaveEvents();
}

// Hands over the whole list each time, not just the change. On failure the user gets a toast and
// the events stay in memory.
void TfrmMsgQueue::SaveEvents()
{
    const QString path = SpoolPath();
    if (path.isEmpty())
        return;
    if (!EventSpool::Save(path, m_events))
        TMessagingWindows::Current().ShowToast(kCannotWriteSpool, ImgLst24b::Notice);
}

// Adds to what is already there without clearing it, so a second call on a filled window would
// show each stored event twice.
void TfrmMsgQueue::LoadEvents()
{
    const QString path = SpoolPath();
    if (path.isEmpty())
        return;
    for (auto& event : EventSpool::Load(path)) {
        AddRow(*event);
        m_events.push_back(std::move(event));
    }
}

void TfrmMsgQueue::SelectionChanged()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        m_txtMsg->clear();
        return;
    }
    // With several rows selected the text pane keeps what it showed before.
    if (selected.size() != 1)
        return;
    const int row = m_list->indexOfTopLevelItem(selected.first());
    if (row < 0 || row >= int(m_events.size()))
        return;
    const QStringList lines = m_events[size_t(row)]->Lines();
    if (!lines.isEmpty())
        m_txtMsg->setPlainText(lines.join(u'\n'));
}

// A row past the end becomes the last one. If rows 3 and 4 of five are removed, three remain, so
// the requested row 3 becomes row 2.
void TfrmMsgQueue::SelectRow(int row)
{
    const int count = m_list->topLevelItemCount();
    if (count == 0)
        return;
    if (row >= count)
        row = count - 1;
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    m_list->setCurrentItem(item);
    item->setSelected(true);
    m_list->scrollToItem(item);
    m_list->setFocus();
}

// With rows 1 and 3 of five selected, row 3 goes first, then row 1, and position ends at 1, where
// the former row 2 now stands.
void TfrmMsgQueue::RemoveSelected()
{
    QList<int> rows;
    for (QTreeWidgetItem* item : m_list->selectedItems())
        rows << m_list->indexOfTopLevelItem(item);
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    // From the last to the first, so the positions still to go stay valid.
    int position = rows.first();
    // Taking out a selected row changes the selection, and SelectionChanged would then run while
    // rows and events do not match. The blocker lasts to the end of the method, which is why
    // SelectionChanged is called by hand at the end.
    const QSignalBlocker quiet(m_list);
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        // takeTopLevelItem gives up ownership of the row, so it must be deleted here.
        delete m_list->takeTopLevelItem(*it);
        m_events.erase(m_events.begin() + *it);
        position = *it;
    }
    m_list->clearSelection();
    SaveEvents();
    if (m_events.empty()) {
        m_list->clear();
        m_txtMsg->clear();
        return;
    }
    SelectRow(position);
    SelectionChanged();
}

// Works on the current item, not the whole selection, and only while the session is active. The
// event window gets its own copy, so the queued event stays listed and can be removed
// independently.
void TfrmMsgQueue::OpenSelected()
{
    if (!MainSession || !MainSession->Active())
        return;
    QTreeWidgetItem* item = m_list->currentItem();
    const int row = item ? m_list->indexOfTopLevelItem(item) : -1;
    if (row < 0 || row >= int(m_events.size()))
        return;
    TMessagingWindows::Current().ShowEvent(TJabberEvent::CreateCopy(*m_events[size_t(row)]));
}

void TfrmMsgQueue::ColumnResized(int column, int width)
{
    // The keys exist for three columns only, quecol_1 to quecol_3, and widths applied by the
    // constructor are not written back.
    if (m_applyingWidths || !MainSession || column < 0 || column > 2)
        return;
    MainSession->Prefs().SetInt(QStringLiteral("quecol_%1").arg(column + 1), width);
}

bool TfrmMsgQueue::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool keypad = key->modifiers() & Qt::KeypadModifier;
        const int code = key->key();
        // Backspace and Delete work anywhere, D only off the keypad and 4 only on it. Returning
        // true keeps the key from the list, which would otherwise use a letter to search its rows.
        if (code == Qt::Key_Backspace || code == Qt::Key_Delete || (code == Qt::Key_D && !keypad) ||
            (code == Qt::Key_4 && keypad)) {
            RemoveSelected();
            return true;
        }
    }
    return TfrmDockable::eventFilter(watched, event);
}

// In expanded mode a queue that is not docked refuses to close.
void TfrmMsgQueue::closeEvent(QCloseEvent* event)
{
    if (MainSession && MainSession->Prefs().GetBool(QStringLiteral("expanded")) && !Docked()) {
        event->ignore();
        return;
    }
    // Only the memory is emptied. SaveEvents must not be called after this point: it would replace
    // the spool with an empty list, and the next window would have nothing to load.
    m_list->clear();
    m_events.clear();
    TfrmDockable::closeEvent(event);
}

TfrmMsgQueue* FindMsgQueue()
{
    return Queue().data();
}

TfrmMsgQueue* GetMsgQueue()
{
    if (!Queue())
        Queue() = new TfrmMsgQueue;
    return Queue().data();
}

// Does nothing if the queue already sits in this panel. A panel without a layout gets one, while
// an existing layout is reused.
void DockMsgQueue(QWidget* panel)
{
    TfrmMsgQueue* queue = GetMsgQueue();
    if (!panel || queue->parentWidget() == panel)
        return;
    queue->setParent(panel, Qt::Widget);
    if (!panel->layout()) {
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    panel->layout()->addWidget(queue);
    queue->SetDockState(true, nullptr);
    // Changing the parent hides a widget in Qt, so it has to be shown again.
    queue->show();
}

// Chooses by the "expanded" preference at each call, so a queue docked earlier is taken out of its
// panel once that mode is off. Without a main window or session it floats.
void ShowMsgQueue()
{
    TfrmMivo* main = TfrmMivo::Instance();
    if (main && MainSession && MainSession->Prefs().GetBool(QStringLiteral("expanded"))) {
        DockMsgQueue(main->pnlRight());
        return;
    }
    TfrmMsgQueue* queue = GetMsgQueue();
    if (queue->parentWidget()) {
        // Left in the main window's panel by expanded mode: it floats again.
        queue->setParent(nullptr, Qt::Window);
        queue->SetDockState(false, nullptr);
    }
    ShowDockable(queue);
}
