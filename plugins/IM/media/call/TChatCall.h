#pragma once

#include "TSignalListener.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class TCallPanel;
class TCallState;
class TJabberIQ;
class TJabberSession;
class TMediaContext;
class TMivoBaseUDPTask;
class TPendingIQ;
class TVideoCall;
class TVoiceCall;
class TfrmChat;

// The call part of one chat window: its voice call, its video call, the
// call panel `pnlRight` and what both calls say to the contact. A child of
// the window, made on first use.
class TChatCall : public QObject
{
    Q_OBJECT
public:
    // The window's call part; made with `context` when it has none.
    static TChatCall& For(TfrmChat& chat, TMediaContext& context);
    static TChatCall* Find(const TfrmChat& chat);
    ~TChatCall() override;

    TfrmChat& Chat() const { return m_chat; }
    TMediaContext& Context() const { return m_context; }
    TJabberSession& Session() const;
    TCallState& State() const;
    TVoiceCall& Voice() const { return *m_voice; }
    TVideoCall& Video() const { return *m_video; }
    // The panel, placed in the window on first use.
    TCallPanel& Panel();
    bool HasPanel() const { return m_panel != nullptr; }
    // Shows the panel (as "显示侧边条" would) when it is hidden.
    void ShowPanel();
    // Hides the panel when it is shown.
    void HidePanel();

    // The id of the accepted request, answered once the devices are open.
    QString RequestId;

    // The window is going away: its own calls end; another window's call
    // and the codec it uses are left alone.
    void WindowClosing();
    bool Closing() const { return m_closing; }
    // The session ends: both calls end at once, the contact told; the
    // window stays.
    void EndWithSession();

    // The contact has a resource or a presence entry.
    bool ContactOnline() const;
    // The session's stream knows its server address.
    bool NetworkUp() const;
    // The window's full JID, else the one of the contact's presence entry;
    // empty when neither is known.
    QString Target() const;
    void Toast(const QString& text) const;

    // A new task with a new id towards `peer`, in media mode, not bound.
    TMivoBaseUDPTask* NewTask(const QString& peer) const;
    // Binds the window's handlers to a task; `lost` hears that the
    // contact's presence went.
    using TTaskHandler = std::function<void(TMivoBaseUDPTask*)>;
    using TDataHandler = std::function<void(TMivoBaseUDPTask*, const QByteArray&)>;
    static void BindTask(TMivoBaseUDPTask& task, TDataHandler received, TTaskHandler status, TTaskHandler error, TTaskHandler lost);
    // The task knows the contact's address: neither new nor connecting.
    static bool TaskConnected(const TMivoBaseUDPTask& task);
    // Unbinds and frees a task once any report it is making is over.
    static void FreeTask(QPointer<TMivoBaseUDPTask>& task);

    // The offer of a call of `type` on the task, answered to `callback`
    // within five minutes; false when it could not be sent.
    bool SendOffer(TPendingIQ& pending, TMivoBaseUDPTask& task, const QString& type, TSignalCallback callback) const;
    // The acceptance: an iq "result" with `RequestId` to the contact.
    void SendAcceptance(const QString& to) const;
    // "audiostop" or "videostop"; nothing without a target or a stream.
    void SendStop(const QString& url, const QString& desc) const;

private:
    TChatCall(TfrmChat& chat, TMediaContext& context);

    TfrmChat& m_chat;
    TMediaContext& m_context;
    TCallPanel* m_panel = nullptr;
    std::unique_ptr<TVoiceCall> m_voice;
    std::unique_ptr<TVideoCall> m_video;
    bool m_closing = false;
};
