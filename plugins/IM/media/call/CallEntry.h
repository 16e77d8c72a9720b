#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class TMediaContext;
class TMivoBaseUDPTask;
class TfrmChat;

// Where live calls enter: the chat window's buttons and the contact list
// (through the media hooks), accepted "audio"/"video" offers, "audioto:"
// and "videoto:" invitations, and the contact's stop requests.
namespace CallEntry {

// "audio" and "video" offers of the context (asked about by the context)
// open the contact's chat window, which accepts them. `openChat` opens the
// window of a full JID; empty: the program's chat list.
void TakeCallOffers(TMediaContext& context, std::function<TfrmChat*(const QString& jid)> openChat = {});
// The chat window's "音频"/"视频", its panel and its closing, and the
// contact list's "开始语音对话"/"开始视频对话", on the main context.
void InstallChatHooks(TMediaContext* (*mainContext)());

// The chat window of the JID, with its call button pressed.
TfrmChat* StartAudioChat(TMediaContext& context, const QString& jid);
TfrmChat* StartVideoChat(TMediaContext& context, const QString& jid);
TfrmChat* AcceptAudioTask(TMediaContext& context, TMivoBaseUDPTask* task, const QString& jid, const QString& id,
                          const QStringList& hosts);
TfrmChat* AcceptVideoTask(TMediaContext& context, TMivoBaseUDPTask* task, const QString& jid, const QString& id,
                          const QStringList& hosts);
// An accepted "audioto:" invitation only opens the window and keeps the
// request id: no voice travels on that road.
TfrmChat* AcceptAudioURL(TMediaContext& context, const QString& jid, const QString& url, const QString& id);
TfrmChat* AcceptVideoURL(TMediaContext& context, const QString& jid, const QString& url, const QString& id);
// The contact's "audiostop"/"videostop": the window whose call was
// negotiated with exactly that JID ends it; false when none was.
bool StopAudioChat(TMediaContext& context, const QString& jid);
bool StopVideoChat(TMediaContext& context, const QString& jid);
// The session ends: every call of the context ends at once, each contact
// told.
void EndCalls(TMediaContext& context);

} // namespace CallEntry
