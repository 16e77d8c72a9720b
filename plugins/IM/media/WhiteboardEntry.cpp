/*
 * Keeps a media context to one whiteboard and decides what happens when another is asked for. The
 * user's request and both kinds of accepted offer first look up the context's board: the same
 * contact gets it brought to the front, another contact is turned away by a toast or an error
 * reply. Only without a board is a new one made and stored in the context. In-band pieces then
 * find it through the same slot, and are dropped while it is empty.
 */
#include "WhiteboardEntry.h"

#include "IMConstants.h"
#include "MediaConstants.h"
#include "TJabberIBBController.h"
#include "TJabberID.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMessagingWindows.h"
#include "TMivoBaseUDPTask.h"
#include "TXMLTag.h"
#include "TfrmMivoWB.h"
#include "WhiteboardTexts.h"

#include <QPointer>

namespace {

void Toast(const QString& text)
{
    TMessagingWindows::Current().ShowToast(text, IMConst::ToastImage);
}

void BringToFront(TfrmMivoWB& board)
{
    ShowDockable(&board);
    board.raise();
    board.activateWindow();
}

// Same user, domain and resource; the bare form matches any resource.
bool SameContact(const QString& boardJid, const QString& jid)
{
    return TJabberID(boardJid).Jid().compare(TJabberID(jid).Jid(), Qt::CaseInsensitive) == 0;
}

TfrmMivoWB* NewBoard(TMediaContext& context, const QString& jid, bool initiator)
{
    auto* board = new TfrmMivoWB(context, jid, initiator);
    // The slot is filled before the board is shown or invites, so pieces and further requests that
    // arrive meanwhile already find it.
    context.Whiteboard() = board;
    return board;
}

void RefuseBusy(TMediaContext& context, const QString& to, const QString& id)
{
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("error"));
    iq->SetAttribute(QStringLiteral("to"), to);
    // The answer repeats the id of the request, which is how the other side matches the error to
    // its own iq.
    iq->SetAttribute(QStringLiteral("id"), id);
    iq->AddBasicTag(QStringLiteral("error"), WhiteboardText::BusyError)->SetAttribute(QStringLiteral("code"), QStringLiteral("405"));
    context.Session().SendTag(std::move(iq));
}

} // namespace

namespace WhiteboardEntry {

TfrmMivoWB* Current(const TMediaContext& context)
{
    return context.Whiteboard().data();
}

TfrmMivoWB* OpenWhiteboard(TMediaContext& context, const QString& jid)
{
    if (TfrmMivoWB* board = Current(context)) {
        if (SameContact(board->ContactJid(), jid))
            BringToFront(*board);
        else
            Toast(WhiteboardText::OneBoardOnly);
        // The open board is returned in both cases, so after the toast the caller holds a board
        // whose contact is not jid.
        return board;
    }
    TfrmMivoWB* board = NewBoard(context, jid, true);
    ShowDockable(board);
    // Invite may end with the board destroyed. The guarded pointer then turns null, where the
    // plain one would dangle.
    QPointer<TfrmMivoWB> guard(board);
    if (!board->Invite())
        return nullptr;
    return guard.data();
}

// Takes over the task in every case: a new board receives it, and when a board is already open it
// is deleted here. The caller must not use the task after a nullptr result.
TfrmMivoWB* AcceptWhiteboardUDP(TMediaContext& context, TMivoBaseUDPTask* task, const QString& from, const QString& id,
                                const QStringList& hosts)
{
    if (TfrmMivoWB* board = Current(context)) {
        if (SameContact(board->ContactJid(), from)) {
            // A repeated offer from the board's own contact only raises the window; no error is
            // sent, and the running board keeps the transport it has.
            BringToFront(*board);
        } else {
            RefuseBusy(context, from, id);
        }
        delete task;
        return nullptr;
    }
    TfrmMivoWB* board = NewBoard(context, from, false);
    ShowDockable(board);
    board->AcceptTask(task, id, hosts);
    return board;
}

TfrmMivoWB* AcceptWhiteboardOOB(TMediaContext& context, const QString& from, const QString& url, const QString& id)
{
    if (TfrmMivoWB* board = Current(context)) {
        if (SameContact(board->ContactJid(), from))
            BringToFront(*board);
        else
            RefuseBusy(context, from, id);
        return nullptr;
    }
    // The text after "whiteboard:" names nothing this board could use; no
    // transport is agreed for such a board, so it stays on its own.
    Q_UNUSED(url);
    TfrmMivoWB* board = NewBoard(context, from, false);
    // Request id and inert state are set before the board is shown, so it does not appear as one
    // that could send.
    board->SetRequestId(id);
    board->SetInert();
    ShowDockable(board);
    return board;
}

void HandleWhiteboardIBBPacket(TMediaContext& context, TXMLTag& packet)
{
    if (TfrmMivoWB* board = Current(context))
        board->HandleIBBPacket(packet);
}

void TakeWhiteboardOffers(TMediaContext& context)
{
    // The handler is stored in the context and holds it only weakly. Should it run after the
    // context is gone, nobody else would take the offer's task, so it is deleted there.
    QPointer<TMediaContext> guard(&context);
    context.SetOfferHandler(MediaConst::TypeWhiteboard, [guard](const TUDPOffer& offer) {
        if (guard)
            AcceptWhiteboardUDP(*guard, offer.Task, offer.From, offer.Id, offer.Hosts);
        else
            delete offer.Task;
    });
}

void TakeWhiteboardPieces(TJabberIBBController& controller, TMediaContext& context)
{
    // The controller may outlive the context, in which case the pieces are ignored. The packet is
    // only borrowed, so there is nothing to free.
    QPointer<TMediaContext> guard(&context);
    controller.SetOfferHandler(WhiteboardText::TaskType, [guard](TXMLTag& packet) {
        if (guard)
            HandleWhiteboardIBBPacket(*guard, packet);
    });
}

} // namespace WhiteboardEntry
