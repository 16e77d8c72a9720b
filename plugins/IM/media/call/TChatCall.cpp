/*
 * Ties one chat window to its voice and video calls: it finds or builds the window's call object,
 * places the side panel on demand, works out whether and where the contact can be reached, and
 * creates, binds and frees UDP tasks. Both calls keep a reference to this object and reach the
 * session, the shared call state and the panel through it. A task comes from NewTask, gets its
 * four handlers in BindTask and is given up through FreeTask.
 */
#include "TChatCall.h"

#include "CallDevices.h"
#include "IMConstants.h"
#include "MediaConstants.h"
#include "TCallPanel.h"
#include "TCallState.h"
#include "TJabberID.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMessagingWindows.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TPrefController.h"
#include "TVideoCall.h"
#include "TVoiceCall.h"
#include "TXMLStream.h"
#include "TfrmChat.h"

#include <QUuid>

TChatCall& TChatCall::For(TfrmChat& chat, TMediaContext& context)
{
    // An existing call part wins, and `context` is then ignored.
    if (TChatCall* call = Find(chat))
        return *call;
    auto* call = new TChatCall(chat, context);
    TCallState::Of(context).Add(call);
    return *call;
}

TChatCall* TChatCall::Find(const TfrmChat& chat)
{
    // The empty name matches any child. The constructor makes the call part a direct child of the
    // window, so nested widgets need no search.
    return chat.findChild<TChatCall*>(QString(), Qt::FindDirectChildrenOnly);
}

TChatCall::TChatCall(TfrmChat& chat, TMediaContext& context) : QObject(&chat), m_chat(chat), m_context(context)
{
    m_voice = std::make_unique<TVoiceCall>(*this);
    m_video = std::make_unique<TVideoCall>(*this);
}

TChatCall::~TChatCall()
{
    // The window's parts may be gone by now: the calls release their
    // devices, tasks and codecs without touching it.
    m_closing = true;
}

void TChatCall::WindowClosing()
{
    if (m_closing)
        return;
    // Set before the calls end: EndVideo then leaves the panel alone, and late offer replies are
    // ignored.
    m_closing = true;
    m_video->WindowClosing();
    m_voice->WindowClosing();
}

void TChatCall::EndWithSession()
{
    if (m_closing)
        return;
    m_video->End();
    m_voice->End();
}

TJabberSession& TChatCall::Session() const
{
    return m_chat.Session();
}

TCallState& TChatCall::State() const
{
    return TCallState::Of(m_context);
}

TCallPanel& TChatCall::Panel()
{
    if (!m_panel) {
        m_panel = new TCallPanel(&m_chat);
        m_chat.SetCallPanel(m_panel);
        const TPrefController& prefs = Session().Prefs();
        m_panel->BindVolumes(CallDevices::ChosenMicrophone(prefs), CallDevices::ChosenSpeaker(prefs));
        connect(m_panel, &TCallPanel::LayoutChanged, &m_chat, [this] { m_chat.CallPanelLayoutChanged(m_panel->PanelWidth(), m_panel->RequiredHeight()); });
        // Goes to the video call even when no camera is open; changeCapture then does nothing.
        connect(m_panel, &TCallPanel::CaptureSizeChanged, this, [this](QSize size) { m_video->changeCapture(size); });
    }
    return *m_panel;
}

void TChatCall::ShowPanel()
{
    Panel();
    // The menu click toggles the panel, so without this test a visible panel would be hidden.
    if (!m_chat.CallPanelShown())
        m_chat.mnuViewRightClick();
}

void TChatCall::HidePanel()
{
    if (m_panel && m_chat.CallPanelShown())
        m_chat.mnuViewRightClick();
}

bool TChatCall::ContactOnline() const
{
    return !m_chat.JabberId->Resource().isEmpty() || Session().PPDB().FindPres(m_chat.JabberId->Jid(), QString());
}

bool TChatCall::NetworkUp() const
{
    return Session().Stream() && !Session().Stream()->LocalAddress().isEmpty();
}

QString TChatCall::Target() const
{
    // The window's own resource comes first, as it names the exact client this chat is with.
    if (!m_chat.JabberId->Resource().isEmpty())
        return m_chat.JabberId->Full();
    if (const TJabberPres* pres = Session().PPDB().FindPres(m_chat.JabberId->Jid(), QString()))
        return pres->FromJID().Full();
    return {};
}

void TChatCall::Toast(const QString& text) const
{
    TMessagingWindows::Current().ShowToast(text, IMConst::ToastImage);
}

TMivoBaseUDPTask* TChatCall::NewTask(const QString& peer) const
{
    auto* task = new TMivoBaseUDPTask(m_context.Controller(), QUuid::createUuid());
    task->SetPeerJID(peer);
    task->SetMediaMode(true);
    return task;
}

void TChatCall::BindTask(TMivoBaseUDPTask& task, TDataHandler received, TTaskHandler status, TTaskHandler error, TTaskHandler lost)
{
    task.SetMediaMode(true);
    task.OnReceived = std::move(received);
    task.OnStatus = std::move(status);
    task.OnConnectionLost = std::move(lost);
    task.OnError = std::move(error);
}

bool TChatCall::TaskConnected(const TMivoBaseUDPTask& task)
{
    // An empty status means not started. Any status other than empty or connecting counts, not
    // only StConnected.
    return !task.Status().isEmpty() && task.Status() != MediaConst::StConnecting;
}

void TChatCall::FreeTask(QPointer<TMivoBaseUDPTask>& pointer)
{
    // The caller's pointer is emptied first, so its owner sees no task from here on while the
    // object lives until the event loop deletes it.
    TMivoBaseUDPTask* task = pointer.data();
    pointer.clear();
    if (!task)
        return;
    task->OnReceived = nullptr;
    task->OnStatus = nullptr;
    task->OnConnectionLost = nullptr;
    task->OnError = nullptr;
    // The task may be reporting right now: it goes once that is over.
    task->deleteLater();
}
