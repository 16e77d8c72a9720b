#include "TCallLeg.h"

#include "MediaConstants.h"
#include "TChatCall.h"
#include "TMediaContext.h"
#include "TMivoBaseUDPTask.h"

#include <QAction>

TCallLeg::TCallLeg(TChatCall& call, TCallReassembly::Kind kind) : m_call(call), m_reassembly(kind) {}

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

bool TCallLeg::StopFrom(const QString& from)
{
    if (!m_task || m_task->PeerJID() != from)
        return false;
    Stop();
    TChatCall::FreeTask(m_task);
    ButtonUp();
    return true;
}

void TCallLeg::WindowClosing()
{
    m_offer.Cancel();
    Stop();
    TChatCall::FreeTask(m_task);
}
