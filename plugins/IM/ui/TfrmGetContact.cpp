/*
 * Lets the user pick a roster contact or type an ID and hands back the resulting JID. PageShown is
 * the one place that sets m_jid and enables OK, and it runs after a change of page, selection or
 * text. The constructor leaves the list empty: ShowGetContact first sets the online filter, then
 * calls FillRoster, which reads it, and only then runs the dialog.
 */
#include "TfrmGetContact.h"

#include "ImgLst24b.h"
#include "ModalResult.h"
#include "OkCancelButtons.h"
#include "RosterStatusImage.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int ItemRole = Qt::UserRole + 1;

} // namespace

TfrmGetContact::TfrmGetContact(TJabberSession& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("TfrmGetContact"));
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));

    auto* contactPage = new QWidget;
    m_lbContact = new QLabel(contactPage);
    m_lbContact->setObjectName(QStringLiteral("lbContact"));
    m_lvRoster = new QListWidget(contactPage);
    m_lvRoster->setObjectName(QStringLiteral("lvRoster"));
    m_lvRoster->setViewMode(QListView::ListMode);
    m_lvRoster->setIconSize(QSize(24, 24));
    auto* contactLayout = new QVBoxLayout(contactPage);
    contactLayout->addWidget(m_lbContact);
    contactLayout->addWidget(m_lvRoster, 1);
    m_pages->addTab(contactPage, QStringLiteral("我的联系人(&C)"));

    auto* otherPage = new QWidget;
    m_lbOther = new QLabel(otherPage);
    m_lbOther->setObjectName(QStringLiteral("lbOther"));
    auto* sidLabel = new QLabel(QStringLiteral("输入SID(&S):"), otherPage);
    m_lbedtSID = new QLineEdit(otherPage);
    m_lbedtSID->setObjectName(QStringLiteral("lbedtSID"));
    sidLabel->setBuddy(m_lbedtSID);
    auto* hint = new QLabel(QStringLiteral("键入此人完整的Zarn ID (例如: zhangsan@%1)")
                                .arg(session.Server().isEmpty() ? QStringLiteral("127.0.0.1") : session.Server()),
                            otherPage);
    hint->setObjectName(QStringLiteral("lblHint"));
    hint->setWordWrap(true);
    auto* otherLayout = new QVBoxLayout(otherPage);
    otherLayout->addWidget(m_lbOther);
    otherLayout->addWidget(sidLabel);
    otherLayout->addWidget(m_lbedtSID);
    otherLayout->addWidget(hint);
    otherLayout->addStretch(1);
    m_pages->addTab(otherPage, QStringLiteral("其他(&O)"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    m_ok = AddOkCancelButtons(*this, *layout);
    resize(320, 400);

    // Connected after the widgets exist: the first addTab already emits currentChanged, and
    // PageShown needs m_ok and both inputs.
    connect(m_pages, &QTabWidget::currentChanged, this, [this] { PageShown(); });
    connect(m_lvRoster, &QListWidget::itemSelectionChanged, this, [this] { PageShown(); });
    connect(m_lbedtSID, &QLineEdit::textChanged, this, [this] { PageShown(); });
    // The click that selects the entry has already set m_jid through PageShown, so the dialog can
    // close at once.
    connect(m_lvRoster, &QListWidget::itemDoubleClicked, this, [this] { done(mrOk); });
    PageShown();
}

// The visible page alone decides. A typed ID leaves m_jid when the roster page is shown and comes
// back on return, since the edit keeps its text. OK needs a selected entry or, on the other page,
// text that isn't only spaces.
void TfrmGetContact::PageShown()
{
    if (m_pages->currentIndex() == 0) {
        const QList<QListWidgetItem*> selected = m_lvRoster->selectedItems();
        const auto* item = selected.isEmpty()
                               ? nullptr
                               : reinterpret_cast<const TJabberRosterItem*>(selected.front()->data(ItemRole).value<quintptr>());
        m_jid = item ? item->JabberID.Jid().trimmed() : QString();
        m_ok->setEnabled(item != nullptr);
    } else {
        m_jid = m_lbedtSID->text().trimmed();
        m_ok->setEnabled(!m_jid.isEmpty());
    }
}

void TfrmGetContact::FillRoster()
{
    m_lvRoster->clear();
    TJabberRoster& roster = m_session.Roster();
    const QString own = m_session.BareJID();
    struct Row
    {
        QString caption;
        TJabberRosterItem* item;
        int image;
    };
    std::vector<Row> rows;
    for (int i = 0; i < roster.Count(); ++i) {
        TJabberRosterItem* item = roster.Items(i);
        // Leaves out entries whose JID has no user part, and the user's own account in whatever
        // case it is written.
        if (item->JabberID.User().isEmpty() || item->JabberID.Jid().compare(own, Qt::CaseInsensitive) == 0)
            continue;
        // A null presence counts as offline. Without the filter it is passed on to PickerImage as
        // null.
        const TJabberPres* presence = m_session.PPDB().FindPres(item->JabberID.Jid(), QString());
        if (m_onlineOnly && (!presence || presence->PresType() == u"unavailable"))
            continue;
        rows.push_back({item->Nickname(), item, RosterStatusImage::PickerImage(m_session, *item, presence)});
    }
    // Ordered by the user's locale; the sort is stable, so contacts with equal names keep the
    // roster's order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.caption.localeAwareCompare(b.caption) < 0; });
    for (const Row& row : rows) {
        auto* entry = new QListWidgetItem(ImgLst24b::Icon(row.image), row.caption, m_lvRoster);
        // Only the address is stored and nothing is owned, so the roster items must outlive the
        // entries; PageShown casts it back to read the JID.
        entry->setData(ItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(row.item)));
    }
    // The list was rebuilt without a selection, so m_jid and OK are brought in line here and not
    // left to a signal.
    PageShown();
}

bool ShowGetContact(TJabberSession& session, const QString& caption, const QString& rosterPrompt, const QString& idPrompt,
                    bool onlineOnly, QString& jid, QWidget* parent)
{
    TfrmGetContact dialog(session, parent);
    dialog.setWindowTitle(caption);
    dialog.lbContact()->setText(rosterPrompt);
    dialog.lbOther()->setText(idPrompt);
    dialog.SetOnlineOnly(onlineOnly);
    dialog.FillRoster();
    const int result = dialog.exec();
    jid = dialog.Jid();
    return result == mrOk;
}
