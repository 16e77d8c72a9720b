/*
 * Recognises drags of the contact list by its token and turns the list's present selection into
 * JIDs; the drag data itself is not read for contacts.
 */
#include "ContactDrops.h"

#include "TJabberRosterItem.h"
#include "TRosterModel.h"
#include "TfrmMivo.h"

#include <QMimeData>

bool IsContactListDrag(const QMimeData* data)
{
    const TfrmMivo* main = TfrmMivo::Instance();
    if (!main || !data)
        return false;
    const QByteArray& token = main->GetContactList().DragToken;
    // A missing format yields empty data, which would equal an empty token, so that is ruled out
    // first.
    return !token.isEmpty() && data->data(TRosterModel::ContactsMimeType) == token;
}

QStringList DraggedContactJids()
{
    const TfrmMivo* main = TfrmMivo::Instance();
    if (!main || !main->GetContactList().SelectedItems)
        return {};
    QStringList jids;
    for (const TJabberRosterItem* item : main->GetContactList().SelectedItems(false))
        if (const QString jid = item->JabberID.Jid(); !jids.contains(jid))
            jids << jid;
    return jids;
}
