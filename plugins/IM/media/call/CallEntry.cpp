/*
 * Routes the ways a call can begin or end to the call part of the right chat window. Starts,
 * offers and invitations go through WithCall, which opens the contact's window, gets its TChatCall
 * and lets a small function act on it. Button hooks already have a window and use CallOf, while
 * stop requests and the end of the session walk the calls listed in the context's state.
 * TakeCallOffers and InstallChatHooks connect all this to the media context and the chat windows,
 * so they have to run before offers or clicks can arrive here.
 */
#include "CallEntry.h"

#include "MediaConstants.h"
#include "TCallState.h"
#include "TChatCall.h"
#include "TJabberID.h"
#include "TMediaContext.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoWindows.h"
#include "TVideoCall.h"
#include "TVoiceCall.h"
#include "TfrmChat.h"

#include <QAction>
#include <QPointer>

namespace {

TfrmChat* OpenChat(TMediaContext& context, const QString& jid)
{
    // An opener stored by TakeCallOffers takes precedence; without one, the JID is split for
    // StartChat.
    const auto& open = TCallState::Of(context).OpenChat;
    if (open)
        return open(jid);
    const TJabberID id(jid);
    return StartChat(id.Jid(), id.Resource(), true);
}

// The contact's chat window, opened when needed, with its call part
// handed to `act`; null when no window could be opened.
template <class Act>
TfrmChat* WithCall(TMediaContext& context, const QString& jid, Act act)
{
    TfrmChat* chat = OpenChat(context, jid);
    if (chat)
        act(TChatCall::For(*chat, context));
    // Non-null says only that the window opened. What `act` achieved is not reported.
    return chat;
}

// The window's call part: the one it has, else one on the main context.
TChatCall* CallOf(TfrmChat* chat, TMediaContext* (*mainContext)())
{
    if (!chat)
        return nullptr;
    if (TChatCall* call = TChatCall::Find(*chat))
        return call;
    TMediaContext* context = mainContext();
    return context ? &TChatCall::For(*chat, *context) : nullptr;
}

} // namespace

namespace CallEntry {

void TakeCallOffers(TMediaContext& context, std::function<TfrmChat*(const QString& jid)> openChat)
{
    TCallState::Of(context).OpenChat = std::move(openChat);
    // The QPointer turns null when the context is destroyed, so a handler that is still called
    // refuses the offer and does not touch a dead object.
    QPointer<TMediaContext> guard(&context);
    context.SetOfferHandler(MediaConst::TypeAudio, [guard](const TUDPOffer& offer) {
        // A null result means that no window opened and AcceptTask never ran, so the task is still
        // the handler's to delete. Once a window has opened, the task has been handed to
        // AcceptTask and must not be deleted here.
        if (!guard || !AcceptAudioTask(*guard, offer.Task, offer.From, offer.Id, offer.Hosts))
            delete offer.Task;
    });
    context.SetOfferHandler(MediaConst::TypeVideo, [guard](const TUDPOffer& offer) {
        if (!guard || !AcceptVideoTask(*guard, offer.Task, offer.From, offer.Id, offer.Hosts))
            delete offer.Task;
    });
}

void InstallChatHooks(TMediaContext* (*mainContext)())
{
    // Starts from the hooks already installed, so those not set below keep their values.
    TMivoWindows::TMediaHooks hooks = TMivoWindows::Install().MediaHooks();
    // The function is captured and not its result, so each click asks for the main context of that
    // moment.
    hooks.AudioButtonClick = [mainContext](TfrmChat* chat, bool down) {
        // When no call part can take the click, the button is released again, so that it does not
        // stay down without a call.
        if (TChatCall* call = CallOf(chat, mainContext))
            call->Voice().AudioButtonClick(down);
        else if (chat)
            chat->AudioButton()->setChecked(false);
    };
    hooks.VideoButtonClick = [mainContext](TfrmChat* chat, bool down) {
        if (TChatCall* call = CallOf(chat, mainContext))
            call->Video().VideoButtonClick(down);
        else if (chat)
            chat->VideoButton()->setChecked(false);
    };
    hooks.EnsureCallPanel = [mainContext](TfrmChat* chat) {
        if (TChatCall* call = CallOf(chat, mainContext))
            call->Panel();
    };
    hooks.ChatDestroying = [](TfrmChat* chat) {
        // Only looks for an existing call part: a window that is closing must not be given a new
        // one.
        if (TChatCall* call = chat ? TChatCall::Find(*chat) : nullptr)
            call->WindowClosing();
    };
    hooks.StartAudioChat = [mainContext](const QString& jid) {
        if (TMediaContext* context = mainContext())
            StartAudioChat(*context, jid);
    };
    hooks.StartVideoChat = [mainContext](const QString& jid) {
        if (TMediaContext* context = mainContext())
            StartVideoChat(*context, jid);
    };
    TMivoWindows::Install().SetMediaHooks(std::move(hooks));
}

TfrmChat* StartAudioChat(TMediaContext& context, const QString& jid)
{
    // As if the user had pressed the button: it stays down.
    return WithCall(context, jid, [](TChatCall& call) {
        // In Qt, setChecked() does not count as a click, so the click handler is called
        // separately.
        call.Chat().AudioButton()->setChecked(true);
        call.Voice().AudioButtonClick(true);
    });
}

TfrmChat* StartVideoChat(TMediaContext& context, const QString& jid)
{
    return WithCall(context, jid, [](TChatCall& call) {
        call.Chat().VideoButton()->setChecked(true);
        call.Video().VideoButtonClick(true);
    });
}

TfrmChat* AcceptAudioTask(TMediaContext& context, TMivoBaseUDPTask* task, const QString& jid, const QString& id,
                          const QStringList& hosts)
{
    // Capturing by reference works because WithCall runs the function before it returns and does
    // not keep it.
    return WithCall(context, jid, [&](TChatCall& call) { call.Voice().AcceptTask(task, id, hosts); });
}

TfrmChat* AcceptVideoTask(TMediaContext& context, TMivoBaseUDPTask* task, const QString& jid, const QString& id,
                          const QStringList& hosts)
{
    return WithCall(context, jid, [&](TChatCall& call) { call.Video().AcceptTask(task, id, hosts); });
}

TfrmChat* AcceptAudioURL(TMediaContext& context, const QString& jid, const QString& /*url*/, const QString& id)
{
    return WithCall(context, jid, [&](TChatCall& call) { call.RequestId = id; });
}

TfrmChat* AcceptVideoURL(TMediaContext& context, const QString& jid, const QString& url, const QString& id)
{
    return WithCall(context, jid, [&](TChatCall& call) {
        call.RequestId = id;
        call.Video().ConnectVideoURL(jid, url);
    });
}

bool StopAudioChat(TMediaContext& context, const QString& jid)
{
    // The first call that accepts the JID ends the search, so one request stops at most one call.
    for (TChatCall* call : TCallState::Of(context).Calls())
        if (call->Voice().StopFrom(jid))
            return true;
    return false;
}

bool StopVideoChat(TMediaContext& context, const QString& jid)
{
    for (TChatCall* call : TCallState::Of(context).Calls())
        if (call->Video().StopFrom(jid))
            return true;
    return false;
}

void EndCalls(TMediaContext& context)
{
    for (TChatCall* call : TCallState::Of(context).Calls())
        call->EndWithSession();
}

} // namespace CallEntry
