/*
 * Links presentation offers, the chat windows and the presentation consoles. An offer to the
 * context opens the sender's chat, which is handed the task; the chat reaches the console code
 * through the media hooks, so InstallChatHooks has to run before a chat can use them. Page-sync
 * stanzas take a separate path, through a responder on the context's session. An offer's task is
 * deleted wherever the path ends early.
 */
#include "PresentationEntry.h"

#include "IMConstants.h"
#include "MediaConstants.h"
#include "TJabberID.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoWindows.h"
#include "TResponders.h"
#include "TfrmChat.h"
#include "TfrmPPT.h"

#include <QPointer>

namespace PresentationEntry {

void TakePresentationOffers(TMediaContext& context)
{
    QPointer<TMediaContext> guard(&context);
    context.SetOfferHandler(MediaConst::TypePowerPoint, [guard](const TUDPOffer& offer) {
        const TJabberID from(offer.From);
        // A context that is gone and a chat that cannot be opened end alike: the task has no taker
        // and is freed.
        TfrmChat* chat = guard ? StartChat(from.Jid(), from.Resource(), true) : nullptr;
        if (!chat) {
            delete offer.Task;
            return;
        }
        chat->AcceptPresentationTask(offer.Task, offer.From, offer.Hosts, offer.FileName, offer.FileSize);
    });
}

void InstallChatHooks(TMediaContext* (*mainContext)(), TJabberIBBController& (*ibb)())
{
    // Read, changed and stored back, which keeps the media hooks set by others.
    TMivoWindows::TMediaHooks hooks = TMivoWindows::Install().MediaHooks();
    hooks.OpenPresentation = [mainContext, ibb](QWidget* chat, const QString& file, const QString& jid) {
        // The context is asked for at each call, not at installation, so the hook follows the
        // current one; without a context, nothing opens.
        if (TMediaContext* context = mainContext())
            TfrmPPT::OpenPresentationConsole(*context, ibb(), file, qobject_cast<TfrmChat*>(chat), jid);
    };
    hooks.AcceptPresentation = [mainContext, ibb](QWidget* chat, QObject* task, const QString& jid, const QStringList& hosts,
                                                  const QString& fileName, qint64 fileSize) {
        // The hook passes a plain QObject. One of another type gives null here and is deleted
        // below through the original pointer.
        auto* udp = qobject_cast<TMivoBaseUDPTask*>(task);
        TMediaContext* context = mainContext();
        if (!context || !udp) {
            delete task;
            return;
        }
        TfrmPPT::AcceptPresentationUDP(*context, ibb(), udp, jid, qobject_cast<TfrmChat*>(chat), hosts, fileName, fileSize);
    };
    TMivoWindows::Install().SetMediaHooks(std::move(hooks));
}

// The caller owns the responder. The handler holds a guarded pointer, so a stanza that comes after
// the context is gone is ignored.
std::unique_ptr<TFactoryResponder> ListenForPresentationSync(TMediaContext& context)
{
    const QString path = QStringLiteral("/packet/iq[@type=\"set\"]/query[@xmlns=\"%1\"]").arg(IMConst::IqPptNS);
    QPointer<TMediaContext> guard(&context);
    return std::make_unique<TFactoryResponder>(context.Session(), path, [guard](TXMLTag& packet) {
        if (guard)
            TfrmPPT::PresentationSyncCallback(*guard, packet);
    });
}

} // namespace PresentationEntry
