/*
 * Turns text or files dropped on the contact list into outgoing messages or file transfers. Text
 * opens a message window to the contact under the drop, or one to many for a group row, and files
 * go one by one to a contact. Both slots classify the row before they read CurrentContact(), which
 * follows from that step.
 */
#include "TfrmRosterWindow.h"

#include "IMConstants.h"
#include "MivoLater.h"
#include "TJabberRosterItem.h"
#include "TRosterModel.h"
#include "TMessagingWindows.h"
#include "TfrmMsgRecv.h"
#include "XMLUtils.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>

namespace {
// The message carries the text as its body and as an out-of-band link,
// escaped, so text that looks like markup stays text.
void FillWithLink(TfrmMsgRecv* window, const QString& text)
{
    if (!window)
        return;
    window->AddMsgOut(text);
    window->AddExtraXML(QStringLiteral("<x xmlns=\"jabber:x:oob\"><url>") + EscapeXML(text) + QStringLiteral("</url></x>"));
    window->txtSendSubject()->setText(QStringLiteral("URL"));
}
} // namespace

void TfrmRosterWindow::onURLDrop(int row, const QString& dropped)
{
    // Only the first line is taken, and trimming also drops the carriage return of a Windows line
    // break.
    const QString text = dropped.section(u'\n', 0, 0).trimmed();
    switch (row < 0 ? 0 : ClassifySelection(row)) {
    case 1:
        FillWithLink(StartMsg(CurrentContact()->JabberID.Jid()), text);
        return;
    case 2: {
        m_list->selectionModel()->select(m_model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QStringList jids;
        for (const TJabberRosterItem* item : GetSelectedItems(true))
            jids << item->JabberID.Jid();
        if (!jids.isEmpty()) {
            FillWithLink(StartMsgToMany(jids), text);
            return;
        }
        // A group that yields no JIDs gets the same notice as a drop outside the rows.
        break;
    }
    default:
        break;
    }
    TMessagingWindows::Current().ShowToast(QStringLiteral("您必须选择一个以上的联系人."), IMConst::ToastImage);
}

void TfrmRosterWindow::onFilesDrop(int row, const QStringList& paths)
{
    if (row < 0 || m_model->Kind(row) != TRosterModel::RowKind::Contact)
        return;
    ClassifySelection(row);
    const TJabberRosterItem* contact = CurrentContact();
    if (!contact)
        return;
    for (const QString& path : paths)
        MivoLater::StartSendFile(contact->JabberID.Jid(), path);
}
