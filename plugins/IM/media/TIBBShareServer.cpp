/*
 * Answers peers' requests for the list of shared files or for a single file. Install puts one
 * handler on both offer types; it copies the request out of the packet, turns away unshared
 * contacts and queues the rest for the event loop. A list goes out without asking, once no builder
 * runs, while a file needs both a shared path and the user's consent. Either way the controller
 * takes over a sending task, which is then started under the request's id.
 */
#include "TIBBShareServer.h"

#include "MediaConstants.h"
#include "TJITShare.h"
#include "TJabberIBBController.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TShareListState.h"
#include "TXMLTag.h"
#include "ZarnMessageBox.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

// How often a share-list request looks whether the list builder is done.
constexpr int BuilderPollMs = 50;

// The request's values copied out of the packet, because serving starts only after the packet
// handler has returned.
struct TShareRequest
{
    QString From;
    QString Id;
    QString Sid;
    QString FileName;
};

// Missing tags leave their fields empty: without "query" there is no Sid and the handler drops the
// request; without "taskinfo" only FileName is empty, which a list request never reads.
TShareRequest ReadRequest(TXMLTag& packet)
{
    TShareRequest request;
    request.From = packet.GetAttribute(QStringLiteral("from"));
    request.Id = packet.GetAttribute(QStringLiteral("id"));
    if (TXMLTag* query = packet.GetFirstTag(QStringLiteral("query"))) {
        request.Sid = query->GetAttribute(QStringLiteral("sid"));
        if (TXMLTag* info = query->GetFirstTag(QStringLiteral("taskinfo")))
            request.FileName = info->GetBasicText(QStringLiteral("filename"));
    }
    return request;
}

// Refuses without an error code, unlike the user's own refusal, which carries 406.
void Deny(TJabberIBBController& controller, const TShareRequest& request)
{
    controller.SendError(request.From, request.Id, request.Sid, QString(), MediaConst::DeniedShareText);
}

// Streams the list once no builder runs (a list being rebuilt is not read half-written).
void ServeList(QPointer<TMediaContext> context, TJabberIBBController* controller, TShareRequest request)
{
    if (!context)
        return;
    TShareListState& shares = context->Shares();
    if (shares.Busy || shares.BuilderRunning()) {
        // Each retry starts from the top and so tests the context again. If the builder needs 120
        // ms more, the polls at 50 and 100 ms wait and the one at 150 ms serves. The timer is
        // bound to the controller's context object and does not fire once that is destroyed.
        QTimer::singleShot(BuilderPollMs, &controller->Context(), [context, controller, request] { ServeList(context, controller, request); });
        return;
    }
    QByteArray text;
    QFile file(shares.ShareListPath());
    // With no list path or an unreadable file the text stays empty, and the task is still started
    // so that the peer gets its answer.
    if (!shares.ShareListPath().isEmpty() && file.open(QIODevice::ReadOnly))
        text = file.readAll();
    auto task = std::make_unique<TJITSendShareList>(*controller, request.Sid, request.From, text);
    // The pointer is kept because AddTask takes the ownership; the task is registered under its
    // Sid before it starts.
    TJITSendShareList* raw = task.get();
    controller->AddTask(request.Sid, std::move(task));
    raw->Start(request.Id);
}

void ServeFile(QPointer<TMediaContext> context, TJabberIBBController* controller, TShareRequest request)
{
    if (!context)
        return;
    // Peers join listed names with "\"; the check works on "/" paths.
    const QString path = QString(request.FileName).replace(u'\\', u'/');
    // Checked before the user is asked, so a request for an unshared path brings up no question.
    if (request.FileName.isEmpty() || !context->IsSharedPath(path)) {
        Deny(*controller, request);
        return;
    }
    QPointer<QObject> controllerAlive(&controller->Context());
    // The watch starts before the question, so that it notices a requester who leaves while the
    // box is open.
    const std::shared_ptr<const bool> requesterGone = controller->WatchPeer(request.From);
    const QString question = request.From + MediaConst::AskShareFileHead + request.FileName + MediaConst::AskShareFileTail;
    const auto answer = ZarnMessageBox::Show(nullptr, question, MediaConst::ShareFileCaption, ZarnMessageBox::Icon::Question,
                                             QMessageBox::Yes | QMessageBox::No);
    // The question may have outlived the context, the controller, the
    // session (nobody is left to answer), the requester (who went offline:
    // nobody would read the file or hear a refusal), or the share.
    if (!context || !controllerAlive || !controller->Session().Active() || *requesterGone)
        return;
    // Anything but Yes counts as a refusal.
    if (answer != QMessageBox::Yes) {
        controller->SendError(request.From, request.Id, request.Sid, QStringLiteral("406"), MediaConst::RefusedText);
        return;
    }
    // Asked again because the share may have changed during the question; the user's Yes does not
    // replace this check.
    if (!context->IsSharedPath(path)) {
        Deny(*controller, request);
        return;
    }
    auto task = std::make_unique<TJITSendShareFile>(*controller, request.Sid, request.From, path);
    TJITSendShareFile* raw = task.get();
    controller->AddTask(request.Sid, std::move(task));
    raw->Start(request.Id);
}

} // namespace

void TIBBShareServer::Install(TMediaContext& context, TJabberIBBController& controller)
{
    QPointer<TMediaContext> guard(&context);
    TJabberIBBController* target = &controller;
    auto handler = [guard, target](TXMLTag& packet, bool list) {
        if (!guard)
            return;
        const TShareRequest request = ReadRequest(packet);
        // Without a sender or a stream id there is nothing to address an answer to, so the request
        // is dropped silently.
        if (request.From.isEmpty() || request.Sid.isEmpty())
            return;
        // This applies to lists and files alike, before anything is queued.
        if (guard->Session().IsUnShared(request.From)) {
            Deny(*target, request);
            return;
        }
        // Queued: the file question is a dialog, and no dialog runs inside
        // the packet dispatch.
        QTimer::singleShot(0, &target->Context(), [guard, target, request, list] {
            if (list)
                ServeList(guard, target, request);
            else
                ServeFile(guard, target, request);
        });
    };
    // Both offer types share the handler; the flag alone picks ServeList or ServeFile.
    controller.SetOfferHandler(IBBTaskType::GetShareList, [handler](TXMLTag& packet) { handler(packet, true); });
    controller.SetOfferHandler(IBBTaskType::GetShareFile, [handler](TXMLTag& packet) { handler(packet, false); });
}
