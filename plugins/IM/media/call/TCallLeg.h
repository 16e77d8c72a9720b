#pragma once

#include "CallMessages.h"
#include "TChatCall.h"
#include "TPendingIQ.h"

#include <QObject>
#include <QPointer>

class QAction;
class TChatCall;
class TMivoBaseUDPTask;

// What a chat window's voice call and video call have alike: the UDP task
// the call travels on and which side offered it, the offer waiting for its
// answer, the reassembly of the contact's messages, and the window's
// button that stays down while the call runs.
class TCallLeg : public QObject
{
    Q_OBJECT
public:
    ~TCallLeg() override;

    // The contact's stop: acts only when it comes from the JID the task was
    // negotiated with, and ends a call still connecting as well; nothing
    // is sent back to the side that ended it.
    bool StopFrom(const QString& from);
    // The window is going away: the offer is withdrawn, the call ends.
    void WindowClosing();
    // The session ends: the call ends at once and the contact is told,
    // also when an accepted call has not come about yet.
    void End();
    // An accepted offer: the task becomes the call's, the accepting side's
    // (any earlier task is freed, the request id kept for the acceptance),
    // and connects to the offered hosts; the devices open once it is
    // connected.
    void AcceptTask(TMivoBaseUDPTask* task, const QString& requestId, const QStringList& hosts);

    TMivoBaseUDPTask* Task() const { return m_task.data(); }
    bool OfferPending() const { return m_offer.Pending(); }

protected:
    TCallLeg(TChatCall& call, TCallReassembly::Kind kind);

    // Ends the call as the user letting go of the button does.
    virtual void Stop() = 0;
    // Ends the call the same way without a word to the contact, whose side
    // has already ended it.
    virtual void Drop() = 0;
    virtual QAction* Button() const = 0;
    // Points the task's events at this call.
    virtual void Bind(TMivoBaseUDPTask& task) = 0;
    // Binds the call's handlers, and the contact's end of the call (its
    // presence gone, its closing datagram) to PeerEnded.
    void BindCall(TMivoBaseUDPTask& task, TChatCall::TDataHandler received, TChatCall::TTaskHandler status,
                  TChatCall::TTaskHandler error);

    void ButtonUp();
    void ButtonDown();
    // A task that failed while still connecting: the offering side ends
    // the call and frees it.
    void ConnectFailed(TMivoBaseUDPTask* failed);
    // The contact's side of the call's task ended: the call ends here with
    // `text`, and nothing more goes to the contact, on the task or in band.
    void PeerEnded(TMivoBaseUDPTask* task, const QString& text);

    TChatCall& m_call;
    QPointer<TMivoBaseUDPTask> m_task;
    bool m_offerer = false;
    bool m_offeredBack = false;
    TPendingIQ m_offer;
    TCallReassembly m_reassembly;
    // What the user reads when the contact went offline or closed the call.
    const QString& m_goneText;
    const QString& m_closedText;
    // The stop request of the call's kind.
    const QString& m_stopUrl;
    const QString& m_stopDesc;
};
