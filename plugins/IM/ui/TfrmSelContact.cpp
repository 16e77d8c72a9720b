/*
 * Shows the roster tree in a dialog and hands back the JID of one contact. The constructor loads
 * the tree with the online-only flag, first from the stored preference and later from the context
 * menu action. A double click below the top level ends the dialog with mrOk. GetSelectedJid reads
 * the tree's live selection, so callers must ask while the dialog still exists.
 */
#include "TfrmSelContact.h"

#include "ModalResult.h"
#include "OkCancelButtons.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TPrefController.h"
#include "TframeTreeRoster.h"

#include <QAction>
#include <QTreeWidget>
#include <QVBoxLayout>

TfrmSelContact::TfrmSelContact(TJabberSession& session, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmSelContact"));
    setWindowTitle(QStringLiteral("选择联系人"));
    m_frame = new TframeTreeRoster(session, this);
    m_frame->setObjectName(QStringLiteral("frameTreeRoster1"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_frame, 1);
    AddOkCancelButtons(*this, *layout);
    resize(300, 420);

    m_onlineOnly = new QAction(QStringLiteral("只显示联机用户"), this);
    m_onlineOnly->setCheckable(true);
    m_frame->treeRoster()->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_frame->treeRoster()->addAction(m_onlineOnly);
    connect(m_onlineOnly, &QAction::triggered, this, [this](bool checked) { m_frame->LoadRoster(checked); });
    connect(m_frame->treeRoster(), &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* node) { NodeDoubleClicked(node); });

    m_frame->Initialize();
    // setChecked does not emit triggered, so the lambda above stays quiet here and the first load
    // needs its own call.
    m_onlineOnly->setChecked(session.Prefs().GetBool(QStringLiteral("roster_only_online")));
    m_frame->LoadRoster(m_onlineOnly->isChecked());
}

TfrmSelContact::~TfrmSelContact()
{
    // Must happen in this body: the base destructor deletes the child widgets, the frame among
    // them, afterwards.
    m_frame->Finalize();
}

void TfrmSelContact::SetSingleSelection()
{
    m_frame->treeRoster()->setSelectionMode(QAbstractItemView::SingleSelection);
}

void TfrmSelContact::NodeDoubleClicked(QTreeWidgetItem* node)
{
    if (!node || !node->parent())
        return;
    setResult(mrOk);
    done(mrOk);
}

QString TfrmSelContact::GetSelectedJid() const
{
    // With several nodes selected the first in this list decides; SetSingleSelection rules that
    // case out.
    const QList<QTreeWidgetItem*> selected = m_frame->treeRoster()->selectedItems();
    if (selected.isEmpty() || TframeTreeRoster::NodeLevel(selected.front()) < 2)
        return QString();
    const TJabberRosterItem* item = TframeTreeRoster::NodeItem(selected.front());
    return item ? item->JabberID.Full() : QString();
}
