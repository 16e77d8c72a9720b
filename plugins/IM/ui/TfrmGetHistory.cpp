/*
 * Picks a contact or a conference room that has a stored message log and opens its history. Fill
 * reads the log file names, splits them into rooms and the rest, and lists only those roster
 * contacts whose log is among the rest. PageShown keeps m_jid and the OK button in step with the
 * selected entry of the visible page. ShowHistoryOf skips the picker when it is given a JID.
 */
#include "TfrmGetHistory.h"

#include "ImgLst24b.h"
#include "JabberUtils.h"
#include "ModalResult.h"
#include "OkCancelButtons.h"
#include "RosterStatusImage.h"
#include "TJabberPPDB.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMessageLog.h"
#include "TMivoWindows.h"
#include "TMsgLogBook.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kConference = QStringLiteral("_conference");
constexpr int kRoomImage = 21;
constexpr int JidRole = Qt::UserRole + 1;

// label and list refer to the caller's member pointers and are set here. The page has no parent
// until addTab takes it over.
QWidget* Page(QLabel*& label, const QString& labelName, QListWidget*& list, const QString& listName)
{
    auto* page = new QWidget;
    label = new QLabel(page);
    label->setObjectName(labelName);
    list = new QListWidget(page);
    list->setObjectName(listName);
    list->setIconSize(QSize(24, 24));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(label);
    layout->addWidget(list, 1);
    return page;
}

} // namespace

TfrmGetHistory::TfrmGetHistory(TJabberSession& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("TfrmGetHistory"));
    setWindowTitle(QStringLiteral("打开历史消息记录"));
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_pages->addTab(Page(m_lbContact, QStringLiteral("lbContact"), m_lvRoster, QStringLiteral("lvRoster")),
                    QStringLiteral("我的联系人(&C)"));
    m_pages->addTab(Page(m_lbOther, QStringLiteral("lbOther"), m_lvRoom, QStringLiteral("lvRoom")), QStringLiteral("会议记录(&R)"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    m_ok = AddOkCancelButtons(*this, *layout);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    resize(320, 400);

    // Left until m_ok exists, since PageShown uses it and addTab emits currentChanged for the
    // first page.
    connect(m_pages, &QTabWidget::currentChanged, this, [this] { PageShown(); });
    for (QListWidget* list : {m_lvRoster, m_lvRoom}) {
        connect(list, &QListWidget::itemSelectionChanged, this, [this] { PageShown(); });
        // A click with Ctrl held can deselect the entry; closing with OK then would hand back an
        // empty JID.
        connect(list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
            if (item && item->isSelected())
                done(mrOk);
        });
    }
    PageShown();
}

void TfrmGetHistory::PageShown()
{
    QListWidget* list = m_pages->currentIndex() == 0 ? m_lvRoster : m_lvRoom;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    m_jid = selected.isEmpty() ? QString() : selected.front()->data(JidRole).toString().trimmed();
    m_ok->setEnabled(!selected.isEmpty());
}

void TfrmGetHistory::Fill()
{
    m_logNames.clear();
    m_roomNames.clear();
    for (const QString& file : XmlLogFileNames(LogFolder(m_session))) {
        // The writer names logs ".XML"; a log named ".xml" is found as well.
        QString name = file;
        // Cuts the extension off: "a.XML" becomes "a". A name without it is kept as it is.
        const qsizetype at = name.indexOf(QStringLiteral(".XML"), 0, Qt::CaseInsensitive);
        if (at >= 0)
            name.remove(at, 4);
        m_logNames << name;
    }
    std::sort(m_logNames.begin(), m_logNames.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Runs backwards so that takeAt doesn't shift the names still to be checked, and prepend keeps
    // the sorted order. From a, b_conference, c, d_conference it takes index 3, then 1, which
    // leaves a and c and gives b_conference, d_conference.
    for (qsizetype i = m_logNames.size() - 1; i >= 0; --i)
        if (m_logNames[i].contains(kConference))
            m_roomNames.prepend(m_logNames.takeAt(i));

    m_lvRoster->clear();
    const TJabberRoster& roster = m_session.Roster();
    const QString own = m_session.BareJID();
    struct Row
    {
        QString caption;
        QString jid;
        int image;
    };
    std::vector<Row> rows;
    for (int i = 0; i < roster.Count(); ++i) {
        const TJabberRosterItem* item = roster.Items(i);
        const QString bare = item->JabberID.Jid();
        // Log names are compared with the munged JID, ignoring case, so a contact without a log
        // isn't listed. Names with the conference mark have already left m_logNames.
        if (item->JabberID.User().isEmpty() || bare.compare(own, Qt::CaseInsensitive) == 0 ||
            !m_logNames.contains(MungeName(bare), Qt::CaseInsensitive))
            continue;
        const int base = RosterStatusImage::ShowImage(m_session.PPDB().FindPres(bare, QString()));
        rows.push_back({item->Nickname(), bare, RosterStatusImage::GatewayImage(item->JabberID.Domain(), base)});
    }
    // Stable, so contacts with equal names keep the roster's order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.caption.localeAwareCompare(b.caption) < 0; });
    for (const Row& row : rows) {
        auto* entry = new QListWidgetItem(ImgLst24b::Icon(row.image), row.caption, m_lvRoster);
        entry->setData(JidRole, row.jid);
        entry->setData(Qt::UserRole + 2, row.image);
    }

    m_lvRoom->clear();
    for (const QString& name : m_roomNames) {
        const qsizetype at = name.indexOf(kConference);
        QString jid = name;
        jid.replace(at, kConference.size(), QStringLiteral("@conference"));
        auto* entry = new QListWidgetItem(ImgLst24b::Icon(kRoomImage), name.left(at), m_lvRoom);
        entry->setData(JidRole, jid);
        entry->setData(Qt::UserRole + 2, kRoomImage);
    }
    // Opens on the rooms. The signal comes only when the page really changes, so PageShown is also
    // called directly.
    m_pages->setCurrentIndex(1);
    PageShown();
}

// jid is overwritten even when the dialog is cancelled, so callers have to go by the return value.
bool ShowHistoryPicker(TJabberSession& session, const QString& caption, const QString& contactLabel,
                       const QString& roomLabel, QString& jid, QWidget* parent)
{
    TfrmGetHistory dialog(session, parent);
    dialog.setWindowTitle(caption);
    dialog.lbContact()->setText(contactLabel);
    dialog.lbOther()->setText(roomLabel);
    dialog.Fill();
    const int result = dialog.exec();
    jid = dialog.Jid();
    return result == mrOk;
}

void ShowHistoryOf(TJabberSession& session, const QString& jid, QWidget* parent)
{
    // A copy, because the picker writes its choice into the variable it is given and jid is const.
    QString chosen = jid;
    if (chosen.isEmpty() &&
        !ShowHistoryPicker(session, QStringLiteral("打开历史消息记录"),
                           QStringLiteral("请在下面选择您想打开其消息记录的人的名字，然后单击“确定”。"),
                           QStringLiteral("请在下面选择您想打开其消息记录的会议的名字，然后单击“确定”。"), chosen, parent))
        return;
    // The cast gives null when the current windows object isn't a TMivoWindows, and then nothing
    // is opened.
    if (auto* windows = dynamic_cast<TMivoWindows*>(&TMessagingWindows::Current()))
        windows->ShowMsgHistory(chosen);
}
