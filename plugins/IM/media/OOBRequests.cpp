/*
 * Handles out-of-band iq requests and sends the URLs that answer them. OOBRequestCallback splits a
 * stanza two ways: one with a task child is a share request, answered with a URL on the context's
 * file server or a denial, and any other is dispatched by the prefix of its URL. Call and
 * whiteboard offers first ask the user and then accept or refuse; stops, instant mail and HTTP
 * file offers go straight to their handlers. The request's id travels through the share and
 * question paths, so that the peer can match the answer.
 */
#include "OOBRequests.h"

#include "CallEntry.h"
#include "IMConstants.h"
#include "InstantMailURL.h"
#include "MediaConstants.h"
#include "TBuildShareListThread.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMediaLink.h"
#include "TMivoFileServer.h"
#include "TPrefController.h"
#include "TShareListState.h"
#include "TXMLTag.h"
#include "TfrmTransfer.h"
#include "TransferTexts.h"
#include "WhiteboardEntry.h"
#include "ZarnMessageBox.h"

#include <QFileInfo>

namespace {

// Publishes the file and sends its URL as a new iq "set" that reuses the request's id. The task
// text tells the peer what the URL is for; an empty name leaves the attribute out.
void SendURL(TMediaContext& context, const QString& to, const QString& id, const QString& file, const QString& task,
             const QString& name)
{
    TJabberSession& session = context.Session();
    // A host set in the preferences wins over the local address of the session's link, which is
    // used when the preference is empty.
    QString host = session.Prefs().GetString(TransferText::PrefXferIP);
    if (host.isEmpty())
        host = TMediaLink::FromSession(session).LocalIP();
    // Published first, so that the URL names the port the server listens on.
    TMivoFileServer& server = context.FileServer();
    server.AddFile(file);
    // The port really bound is used while the server listens, and the configured one otherwise.
    const int port = server.Listening() ? int(server.ServerPort()) : server.Port();
    // The URL shows the bare file name, without folders: /share/a/b.txt is offered as b.txt.
    const QString url = QStringLiteral("http://%1:%2/%3").arg(host).arg(port).arg(QFileInfo(file).fileName());
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
    iq->SetAttribute(QStringLiteral("to"), to);
    iq->SetAttribute(QStringLiteral("id"), id);
    TXMLTag* query = iq->AddTag(QStringLiteral("query"));
    query->SetAttribute(QStringLiteral("xmlns"), IMConst::IqOobNS);
    query->AddBasicTag(QStringLiteral("url"), url);
    query->AddTag(QStringLiteral("desc"));
    TXMLTag* taskTag = query->AddBasicTag(QStringLiteral("task"), task);
    if (!name.isEmpty())
        taskTag->SetAttribute(QStringLiteral("name"), name);
    session.SendTag(std::move(iq));
}

// Answers a request for the share list or for one shared file. Unknown task texts are dropped
// without a reply, while a known one that cannot be met gets a denial or a refusal.
void HandleShareRequestOOB(TMediaContext& context, const QString& from, const QString& id, const TXMLTag& task)
{
    const QString request = task.Data();
    // Answers of the other direction carry "send".
    if (request.contains(QStringLiteral("send")))
        return;
    const bool list = request == TransferText::TaskGetShareList;
    if (!list && request != TransferText::TaskGetShareFile)
        return;
    // Tested before any work, so a peer without access does not cause a list to be built.
    if (context.Session().IsUnShared(from)) {
        DenyOOBShareRequest(context, from, id);
        return;
    }
    if (list) {
        TShareListState& shares = context.Shares();
        // The list is built on first demand. The file is looked for again afterwards, because
        // building may leave none; the peer then gets a refusal, not the denial that means missing
        // rights.
        if (!QFileInfo(shares.ShareListPath()).isFile())
            TBuildShareListThread::BuildShareList(shares, shares.Generation);
        if (!QFileInfo(shares.ShareListPath()).isFile()) {
            RefuseOOBRequest(context, from, id);
            return;
        }
        SendShareListURL(context, from, id, shares.ShareListPath());
        return;
    }
    // Served only from inside the shared folders; a peer of the other
    // system joins names with "\".
    const QString name = task.GetAttribute(QStringLiteral("name"));
    QString file = name;
    file.replace(u'\\', u'/');
    // An empty name, a missing file and a path outside the shares all get the same denial. The
    // test runs on the converted path, the same one that is sent later.
    if (file.isEmpty() || !QFileInfo(file).isFile() || !context.IsSharedPath(file)) {
        DenyOOBShareRequest(context, from, id);
        return;
    }
    SendShareFileURL(context, from, id, file);
}

} // namespace

// The refusals read as those of the UDP negotiation: the same iq "error".
void RefuseOOBRequest(TMediaContext& context, const QString& to, const QString& id)
{
    context.RefuseUDPRequest(to, id);
}

// Differs from RefuseOOBRequest in meaning: the peer lacks the right to the share, whereas a
// refusal says that the request was turned down.
void DenyOOBShareRequest(TMediaContext& context, const QString& to, const QString& id)
{
    context.DenyUDPShareRequest(to, id);
}

void SendShareListURL(TMediaContext& context, const QString& to, const QString& id, const QString& file)
{
    SendURL(context, to, id, file, TransferText::TaskSendShareList, QString());
}

// The path doubles as the task's name attribute, so the answer says which file it is for. A
// request for a\b.txt comes back named a/b.txt, because the separators were converted.
void SendShareFileURL(TMediaContext& context, const QString& to, const QString& id, const QString& file)
{
    SendURL(context, to, id, file, TransferText::TaskSendShareFile, file);
}

// Entry point for a stanza. One without a query or a sender is ignored, since there is nothing to
// act on or nobody to answer.
void OOBRequestCallback(TMediaContext& context, TJabberIBBController& ibb, TXMLTag& packet)
{
    const QString from = packet.GetAttribute(QStringLiteral("from"));
    const QString id = packet.GetAttribute(QStringLiteral("id"));
    const TXMLTag* query = packet.GetFirstTag(QStringLiteral("query"));
    if (!query || from.isEmpty())
        return;
    // The task is looked at before the URL. Answers made by SendURL carry both, and this order
    // keeps them from being shown as ordinary HTTP file offers.
    if (const TXMLTag* task = query->GetFirstTag(QStringLiteral("task"))) {
        HandleShareRequestOOB(context, from, id, *task);
        return;
    }
    const QString url = query->GetBasicText(QStringLiteral("url"));
    // Asked once the request's stanza is handled; a session that ended
    // while the question was open gets no answer.
    const auto askThen = [&](const QString& question, std::function<void(TMediaContext&)> accept) {
        // The inner callback runs after this function has returned, so it holds copies of the
        // sender, the id and the accept step. An answer that is neither Yes nor No sends nothing.
        TMediaContext* asking = &context;
        context.AskLater(from + question, MediaConst::RequestCaption,
                         [asking, from, id, accept = std::move(accept)](TMediaContext::Answer answer) {
                             if (answer == TMediaContext::Answer::Yes)
                                 accept(*asking);
                             else if (answer == TMediaContext::Answer::No)
                                 RefuseOOBRequest(*asking, from, id);
                         });
    };
    // The first matching prefix wins, so a new prefix that begins with an existing one must be
    // tested before it. A URL that matches none is dropped without a reply.
    if (url.startsWith(TransferText::UrlAudio)) {
        askThen(MediaConst::AskAudio, [from, url, id](TMediaContext& c) { CallEntry::AcceptAudioURL(c, from, url, id); });
    } else if (url.startsWith(TransferText::UrlVideo)) {
        askThen(MediaConst::AskVideo, [from, url, id](TMediaContext& c) { CallEntry::AcceptVideoURL(c, from, url, id); });
    } else if (url.startsWith(TransferText::UrlWhiteboard)) {
        askThen(MediaConst::AskWhiteboard,
                [from, url, id](TMediaContext& c) { WhiteboardEntry::AcceptWhiteboardOOB(c, from, url, id); });
    } else if (url.startsWith(TransferText::UrlVideoStop)) {
        CallEntry::StopVideoChat(context, from);
    } else if (url.startsWith(TransferText::UrlAudioStop)) {
        CallEntry::StopAudioChat(context, from);
    } else if (url.startsWith(TransferText::UrlInstantMail)) {
        ReceiveInstantMailURL(from, url, id);
    } else if (url.startsWith(TransferText::UrlHttp)) {
        TfrmTransfer::ShowHttpFileOffer(context, ibb, from, url, query->GetBasicText(QStringLiteral("desc")));
    }
}
