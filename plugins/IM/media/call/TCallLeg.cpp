#include "TCallLeg.h"

#include "CallTexts.h"
#include "MediaConstants.h"
#include "TChatCall.h"
#include "TMediaContext.h"
#include "TMivoBaseUDPTask.h"

#include <QAction>

TCallLeg::TCallLeg(TChatCall& call, TCallReassembly::Kind kind)
    : m_call(call), m_reassembly(kind),
      m_goneText(kind == TCallReassembly::Kind::Voice ? CallText::VoicePeerGone : CallText::VideoPeerGone),
      m_closedText(kind == TCallReassembly::Kind::Voice ? CallText::VoicePeerClosed : CallText::VideoPeerClosed),
      m_stopUrl(kind == TCallReassembly::Kind::Voice ? CallText::AudioStopUrl : CallText::VideoStopUrl),
      m_stopDesc(kind == TCallReassembly::Kind::Voice ? CallText::AudioStopDesc : CallText::VideoStopDesc)
{
    // The contact's closing request for the call's task.
    connect(&call.Context(), &TMediaContext::TransferClosed, this, [this](const QUuid& guid, const QString& from) {
        if (m_task && m_task->Guid() == guid && m_task->PeerJID() == from)
            PeerEnded(m_task, m_closedText);
    });
}

TCallLeg::~TCallLeg()
{
    TChatCall::FreeTask(m_task);
}

void TCallLeg::ButtonUp()
{
    Button()->setChecked(false);
}

void TCallLeg::ButtonDown()
{
    Button()->setChecked(true);
}

void TCallLeg::AcceptTask(TMivoBaseUDPTask* task, const QString& requestId, const QStringList& hosts)
{
    if (m_task && m_task != task)
        TChatCall::FreeTask(m_task);
    m_offerer = false;
    m_offeredBack = false;
    m_task = task;
    Bind(*task);
    m_reassembly.Reset();
    m_call.RequestId = requestId;
    task->ConnectTo(hosts);
}

void TCallLeg::ConnectFailed(TMivoBaseUDPTask* failed)
{
    if (failed != m_task || failed->Status() != MediaConst::StConnecting)
        return;
    if (m_offerer) {
        Stop();
        TChatCall::FreeTask(m_task);
        return;
    }
    // The accepting side offers its own addresses once, so that the
    // contact can connect to it; when that fails too the task goes.
    if (!m_offeredBack) {
        m_offeredBack = true;
        m_call.Context().SendCandidates(*failed);
        return;
    }
    TChatCall::FreeTask(m_task);
}

void TCallLeg::BindCall(TMivoBaseUDPTask& task, TChatCall::TDataHandler received, TChatCall::TTaskHandler status,
                        TChatCall::TTaskHandler error)
{
    TChatCall::BindTask(
        task,
        [this, received = std::move(received)](TMivoBaseUDPTask* t, const QByteArray& message) {
            // An empty message is the contact's closing datagram; the task
            // frees itself once it has told us.
            if (message.isEmpty())
                PeerEnded(t, m_closedText);
            else
                received(t, message);
        },
        std::move(status), std::move(error), [this](TMivoBaseUDPTask* t) { PeerEnded(t, m_goneText); });
}

void TCallLeg::PeerEnded(TMivoBaseUDPTask* task, const QString& text)
{
    if (!task || task != m_task)
        return;
    m_offer.Cancel();
    Drop();
    TChatCall::FreeTask(m_task);
    ButtonUp();
    m_call.Toast(text);
}

bool TCallLeg::StopFrom(const QString& from)
{
    if (!m_task || m_task->PeerJID() != from)
        return false;
    PeerEnded(m_task, m_closedText);
    return true;
}

void TCallLeg::WindowClosing()
{
    m_offer.Cancel();
    Stop();
    TChatCall::FreeTask(m_task);
}

void TCallLeg::End()
{
    m_offer.Cancel();
    // A running call ends as the user letting go of the button ends it.
    Stop();
    if (!m_task)
        return;
    // Accepted, its devices not open yet: the contact's side has its own
    // open and waits for this one.
    Drop();
    TChatCall::FreeTask(m_task);
    ButtonUp();
    m_call.SendStop(m_stopUrl, m_stopDesc);
}
