/*
 * Collects contacts whose presence came back as an error and lets the user delete them from the
 * roster. AddPacket turns such a packet into a checked row, and btnRemoveClick looks up the
 * checked rows' contacts again and removes them. A file-wide pointer tracks the current window:
 * the constructor sets it, closing or destruction clears it, and ShowInvalidRoster reuses the
 * window while it is set.
 */
#include "TfrmInvalidRoster.h"

#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TXMLTag.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A QPointer turns null by itself when its window is destroyed.
QPointer<TfrmInvalidRoster> s_instance;

} // namespace

TfrmInvalidRoster::TfrmInvalidRoster(TJabberSession& session, QWidget* parent) : TfrmDockable(parent), m_session(session)
{
    s_instance = this;
    setObjectName(QStringLiteral("frmInvalidRoster"));
    setWindowTitle(QStringLiteral("Invalid Roster Items"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(420, 260);
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Contact ID"), QStringLiteral("Item"), QStringLiteral("Pres. Error")});
    m_list->setColumnWidth(0, 100);
    m_list->setColumnWidth(1, 80);
    m_list->setColumnWidth(2, 200);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Toggle Checkboxes"), this, &TfrmInvalidRoster::ToggleCheckboxes)
        ->setObjectName(QStringLiteral("mnuToggle"));
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(m_list->viewport()->mapToGlobal(at)); });
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* remove = new QPushButton(QStringLiteral("Remove"), this);
    remove->setObjectName(QStringLiteral("btnRemove"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setDefault(true);
    buttons->addWidget(remove);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(remove, &QPushButton::clicked, this, &TfrmInvalidRoster::btnRemoveClick);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

TfrmInvalidRoster::~TfrmInvalidRoster()
{
    // A newer window may have taken the pointer already; it must not be cleared then.
    if (s_instance == this)
        s_instance = nullptr;
}

TfrmInvalidRoster* TfrmInvalidRoster::Instance()
{
    return s_instance;
}

void TfrmInvalidRoster::AddPacket(const TXMLTag& tag)
{
    const QString from = tag.GetAttribute(QStringLiteral("from"));
    // Repeated errors from one sender add no second row. The address stays in m_jids after its row
    // is removed, so it isn't listed again in this window.
    if (m_jids.contains(from, Qt::CaseInsensitive))
        return;
    const TJabberRosterItem* item = m_session.Roster().Find(from);
    if (!item)
        return;
    m_jids << from;
    auto* row = new QTreeWidgetItem(m_list);
    row->setText(0, from);
    row->setText(1, item->Nickname());
    if (const TXMLTag* error = tag.GetFirstTag(QStringLiteral("error")))
        row->setText(2, error->Data());
    row->setCheckState(0, Qt::Checked);
    // The roster's full address is kept apart from the shown sender, for the lookup on removal.
    row->setData(0, Qt::UserRole, item->JabberID.Full());
}

void TfrmInvalidRoster::btnRemoveClick()
{
    // Runs backwards, since deleting a row shifts the indexes of those after it.
    for (int i = m_list->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* row = m_list->topLevelItem(i);
        if (row->checkState(0) != Qt::Checked)
            continue;
        // A contact that has left the roster meanwhile gives no item; its row is deleted all the
        // same.
        if (TJabberRosterItem* item = m_session.Roster().Find(row->data(0, Qt::UserRole).toString()))
            item->Remove();
        delete row;
    }
}

void TfrmInvalidRoster::ToggleCheckboxes()
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_list->topLevelItem(i);
        row->setCheckState(0, row->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

void TfrmInvalidRoster::closeEvent(QCloseEvent* event)
{
    // WA_DeleteOnClose frees the window later, from the event loop. Clearing the pointer now keeps
    // ShowInvalidRoster from returning a window about to vanish.
    if (s_instance == this)
        s_instance = nullptr;
    TfrmDockable::closeEvent(event);
}

TfrmInvalidRoster* ShowInvalidRoster(TJabberSession& session)
{
    TfrmInvalidRoster* window = TfrmInvalidRoster::Instance();
    if (!window)
        window = new TfrmInvalidRoster(session);
    ShowDockable(window);
    return window;
}
