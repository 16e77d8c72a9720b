#pragma once

#include "CallPacing.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class TChatCall;
class TMediaContext;
class TfrmChat;

// The calls of one client: one voice call and one video call at a time.
// It lives beside the client's media context, so that two clients in one
// process (tests) each have their own.
class TCallState : public QObject
{
    Q_OBJECT
public:
    static TCallState& Of(TMediaContext& context);

    // The sound devices of a voice call are open, in the window `AudioOwner`.
    bool AudioActive = false;
    QPointer<TChatCall> AudioOwner;
    // A camera is open for a video call, in the window `VideoOwner`.
    bool VideoActive = false;
    QPointer<TChatCall> VideoOwner;
    bool ForceKeyFrame = false;
    // G.729 frames not yet sent.
    TVoiceEncodeBuffer EncodedAudio;

    // Opens (or brings forward) the chat window of a full JID for an
    // accepted offer or invitation; the program's chat list by default.
    std::function<TfrmChat*(const QString& jid)> OpenChat;

    // Every chat window's call part of this client, for stop requests.
    void Add(TChatCall* call);
    QList<TChatCall*> Calls() const;

private:
    using QObject::QObject;
    QList<QPointer<TChatCall>> m_calls;
};
