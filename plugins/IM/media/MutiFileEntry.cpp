/*
 * Connects multi-file transfers to the chat windows in both directions. An incoming offer goes
 * from the context's handler to OpenOffer, which opens the sender's chat, replaces a transfer
 * window already in its file panel and shows a receiving one. Outgoing files come in through hooks
 * that look the window up in the panel on each call, so the panel is the state both directions
 * share. When a window closes, a queued call hides the panel.
 */
#include "MutiFileEntry.h"

#include "MediaConstants.h"
#include "TFrmMutiFileSend.h"
#include "TJabberID.h"
#include "TMediaContext.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoWindows.h"
#include "TModalGuard.h"
#include "TfrmChat.h"

#include <QPointer>

#include <memory>

namespace MutiFileEntry {

namespace {

// An offer's task not yet given to a window is freed with the last copy of
// the hold, if no window ever takes it.
struct THeldTask
{
    // Guarded, because the task can be destroyed while the user's box is still open; the
    // destructor then deletes null, which does nothing.
    QPointer<TMivoBaseUDPTask> Task;
    ~THeldTask() { delete Task.data(); }
};

void OpenOffer(const QPointer<TMediaContext>& guard, const TUDPOffer& offer)
{
    if (!guard)
        return;
    const TJabberID from(offer.From);
    TfrmChat* chat = StartChat(from.Jid(), from.Resource(), true);
    if (!chat) {
        // No window will take the task, so it is freed here.
        delete offer.Task;
        return;
    }
    if (TFrmMutiFileSend* old = TFrmMutiFileSend::InPanel(chat->PnFile())) {
        // The user is answering a box of the window this offer replaces,
        // and the box is its child: the new window comes once answered.
        if (TModalGuard::Asking(old)) {
            // Copies of the callback share this one holder, so the task is freed once, however
            // often the callback is copied.
            auto held = std::make_shared<THeldTask>();
            held->Task = offer.Task;
            TModalGuard::After(old, [guard, offer, held] {
                TUDPOffer again = offer;
                again.Task = held->Task.data();
                // Ownership leaves the holder before the new attempt, or the task would be deleted
                // under the window that has just received it. The attempt repeats all the checks,
                // as chat and panel may have changed meanwhile.
                held->Task = nullptr;
                if (again.Task)
                    OpenOffer(guard, again);
            });
            return;
        }
        delete old;
    }
    chat->CloseHistoryPanel();
    chat->ShowFilePanel(true);
    TFrmMutiFileSend* window =
        TFrmMutiFileSend::OpenMultiFileReceive(TMutiFileRoad::FromContext(*guard), chat->PnFile(), offer.Task, offer.From,
                                               offer.Hosts, offer.FileSizes, offer.FileNames, offer.Desc);
    QPointer<TfrmChat> owner(chat);
    QObject::connect(window, &TFrmMutiFileSend::Closed, chat, [owner] {
        // The chat window hides its panel once the transfer window is gone,
        // unless the next offer's window took its place meanwhile.
        QMetaObject::invokeMethod(owner.data(), [owner] {
            if (!owner)
                return;
            const TFrmMutiFileSend* shown = TFrmMutiFileSend::InPanel(owner->PnFile());
            if (!shown || shown->isHidden())
                owner->ShowFilePanel(false);
        }, Qt::QueuedConnection);
    });
}

} // namespace

void TakeMultiFileOffers(TMediaContext& context)
{
    QPointer<TMediaContext> guard(&context);
    context.SetOfferHandler(MediaConst::TypeMultiFile, [guard](const TUDPOffer& offer) { OpenOffer(guard, offer); });
}

void InstallChatHooks(TMediaContext* (*mainContext)())
{
    // The current hooks are read, changed and stored back, so that hooks set elsewhere survive;
    // starting from an empty set would drop them.
    TMivoWindows::TMediaHooks hooks = TMivoWindows::Install().MediaHooks();
    hooks.MultiFileState = [](QWidget* panel) {
        const TFrmMutiFileSend* window = TFrmMutiFileSend::InPanel(panel);
        // 0 means no window, 1 a window whose transfer has not started, 2 a started one.
        return !window ? 0 : window->Started() ? 2 : 1;
    };
    hooks.CloseMultiFile = [](QWidget* panel) { delete TFrmMutiFileSend::InPanel(panel); };
    hooks.SendMultiFiles = [mainContext](QWidget* panel, const QString& jid, const QStringList& files) {
        TFrmMutiFileSend* window = TFrmMutiFileSend::InPanel(panel);
        TMediaContext* context = mainContext();
        // An open window is reused and gets the new files too. Closed is connected at creation, so
        // later calls add no second handler.
        if (!window && context) {
            window = TFrmMutiFileSend::OpenMultiFileSend(TMutiFileRoad::FromContext(*context), panel, jid);
            if (window) {
                QPointer<QWidget> host(panel);
                QObject::connect(window, &TFrmMutiFileSend::Closed, panel, [host] {
                    QMetaObject::invokeMethod(host.data(), [host] {
                        // The hook knows just a widget, so the chat is found by climbing its
                        // parents; if the panel is gone, the loop ends at once.
                        for (QWidget* up = host; up; up = up->parentWidget())
                            if (auto* chat = qobject_cast<TfrmChat*>(up)) {
                                chat->ShowFilePanel(false);
                                return;
                            }
                    }, Qt::QueuedConnection);
                });
            }
        }
        if (!window)
            return false;
        QPointer<TFrmMutiFileSend> target(window);
        // The files arrive from the event loop, after the hook has returned true; a window gone by
        // then drops them.
        QMetaObject::invokeMethod(window, [target, files] { if (target) target->FilesDropped(files); }, Qt::QueuedConnection);
        return true;
    };
    TMivoWindows::Install().SetMediaHooks(std::move(hooks));
}

} // namespace MutiFileEntry
