// What the two co-browsing windows say to each other: opening, commands and
// their answers, and the handler of incoming requests.
#include "TCoBrowseFrom.h"

#include "IMConstants.h"
#include "TJabberID.h"
#include "TJabberIQ.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TMivoWindows.h"
#include "TXMLStream.h"
#include "TXMLTag.h"
#include "TfrmChat.h"

#include <QApplication>
#include <QUuid>
#include <memory>

namespace {

constexpr int kToastImage = 22;

// The request element without its command.
std::unique_ptr<TXMLTag> Request(const QString& id, const QString& to, const QString& webid, TXMLTag** query)
{
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
    iq->SetAttribute(QStringLiteral("id"), id);
    iq->SetAttribute(QStringLiteral("to"), to);
    *query = iq->AddTag(QStringLiteral("query"));
    (*query)->SetAttribute(QStringLiteral("xmlns"), IMConst::IqBrowseWebNS);
    (*query)->AddBasicTag(CoBrowse::WebId, webid);
    // The pointer handed back through query belongs to the returned iq, so anything added through
    // it must go in before the iq is moved into SendTag.
    return iq;
}

} // namespace

void TCoBrowseFrom::Toast(const QString& text)
{
    TMessagingWindows::Current().ShowToast(text, kToastImage);
}

void TCoBrowseFrom::ContactLeft(const QString& from)
{
    // With a bare m_jid, the departure of whichever resource of the contact counts. m_closing is
    // set before close() so that SendCommand and CommandReply, which test it, do not toast or
    // close again on the way down.
    if (m_closing || !IsFromContact(from))
        return;
    m_closing = true;
    Toast(CoBrowse::ToastOffline);
    close();
}

TCoBrowseFrom* TCoBrowseFrom::OpenCoBrowse(TfrmChat* chat, const QString& jid)
{
    if (!chat)
        return nullptr;
    // Held by QPointer because SendCommand below can close the window before it was ever shown.
    QPointer<TCoBrowseFrom> window = new TCoBrowseFrom(chat->Session(), true);
    window->m_chat = chat;
    chat->CoBrowseForm = window.data();
    window->m_jid = jid;
    // Find compares this text exactly, case and braces included, so both sides must carry it
    // unchanged.
    window->m_webid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    // m_jid and m_webid must be set by now: SendCommand takes the destination and the session id
    // from them.
    window->SendCommand(CoBrowse::Open);
    if (!window || window->m_closing)
        return nullptr;
    window->show();
    return window;
}

TCoBrowseFrom* TCoBrowseFrom::OpenCoBrowseViewer(const QString& guid, TfrmChat* chat, const QString& jid)
{
    if (!chat)
        return nullptr;
    // Sends nothing itself: the id is the contact's own, and CoBrowseCallback acknowledges the
    // open.
    auto* window = new TCoBrowseFrom(chat->Session(), false);
    window->m_chat = chat;
    chat->CoBrowseForm = window;
    window->m_jid = jid;
    window->m_webid = guid;
    window->show();
    return window;
}

TCoBrowseFrom* TCoBrowseFrom::Find(const QString& webid, const TJabberSession& session)
{
    // A closing window is skipped, so a late command for it finds no session. The messaging
    // session is compared by identity, as an id is only looked up on the connection it arrived on.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TCoBrowseFrom*>(top);
            window && !window->m_closing && window->m_webid == webid && &window->m_session == &session)
            return window;
    return nullptr;
}

bool TCoBrowseFrom::IsFromContact(const QString& from) const
{
    // A contact stored with resource Home accepts requests from Home and refuses those from Work;
    // one stored without a resource accepts both. The bare part ignores case, the resource does
    // not.
    const TJabberID sender(from);
    const TJabberID contact(m_jid);
    if (sender.Jid().compare(contact.Jid(), Qt::CaseInsensitive) != 0)
        return false;
    return contact.Resource().isEmpty() || sender.Resource() == contact.Resource();
}

void TCoBrowseFrom::SendCommand(const QString& command, const QString& value)
{
    const bool closing = command == CoBrowse::Close;
    QString to = m_jid;
    const TJabberID contact(m_jid);
    // A server answers an iq sent to a bare JID itself instead of passing it to a client, so a
    // resource is looked up from presence, anew for each command. A full JID is used without
    // asking presence.
    if (contact.Resource().isEmpty()) {
        const TJabberPres* pres = m_session.PPDB().FindPres(contact.Jid(), QString());
        if (!pres) {
            Toast(CoBrowse::ToastOffline);
            // Nobody to tell that the window closes.
            if (!closing && !m_closing) {
                m_closing = true;
                close();
            }
            return;
        }
        to = pres->FromJID().Full();
    }
    TXMLTag* query = nullptr;
    if (!m_session.Stream() || !m_session.Stream()->Active()) {
        // During a close the failure stays silent, because the window is already on its way out
        // and another close() would re-enter it.
        if (!m_closing) {
            Toast(CoBrowse::ToastSendFailed);
            close();
        }
        return;
    }
    // The close goes out as a plain tag, with no TJabberIQ and no entry in m_pending, since the
    // window will not be there to handle an answer.
    if (closing) {
        auto iq = Request(m_session.GenerateID(), to, m_webid, &query);
        query->AddTag(CoBrowse::Close);
        m_session.SendTag(std::move(iq));
        return;
    }
    // The callback has to erase its own request from m_pending, but that pointer exists only once
    // the constructor has returned. The shared holder is captured empty and filled right after.
    auto sent = std::make_shared<TJabberIQ*>(nullptr);
    QPointer<TCoBrowseFrom> self(this);
    auto* iq = new TJabberIQ(
        m_session, CoBrowse::ReplySeconds,
        [self, sent](const QString& event, TXMLTag* reply) {
            if (!self)
                return;
            // Erased before CommandReply, which may close the window and leave self null.
            self->m_pending.erase(*sent);
            self->CommandReply(event, reply);
        },
        m_session.GenerateID());
    *sent = iq;
    iq->SetType(QStringLiteral("set"));
    iq->SetDestination(to);
    iq->SetNamespace(IMConst::IqBrowseWebNS);
    iq->Query()->AddBasicTag(CoBrowse::WebId, m_webid);
    // A command without a value, such as open, becomes an empty element; one with a value carries
    // it as the element's text.
    if (value.isEmpty())
        iq->Query()->AddTag(command);
    else
        iq->Query()->AddBasicTag(command, value);
    // Registered before sending, so that the callback finds the entry whenever it runs.
    m_pending.insert(iq);
    iq->Send();
}

void TCoBrowseFrom::CommandReply(const QString& event, TXMLTag* reply)
{
    if (m_closing)
        return;
    // A result needs no action. A time-out or an error answer to a single command, even one
    // stroke, ends the whole session.
    if (event == IMConst::IQTimeoutEvent) {
        Toast(CoBrowse::ToastNoAnswer);
        close();
    } else if (reply && reply->GetAttribute(QStringLiteral("type")) == u"error") {
        Toast(CoBrowse::ToastErrorAnswer);
        close();
    }
}

void TCoBrowseFrom::SendCoBrowseAck(TJabberSession& session, const TCoBrowseRequest& request)
{
    // Repeating the request's id is what matches this answer to the sender's waiting request and
    // stops its time-out.
    auto ack = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    ack->SetAttribute(QStringLiteral("type"), QStringLiteral("result"));
    ack->SetAttribute(QStringLiteral("id"), request.Id);
    ack->SetAttribute(QStringLiteral("to"), request.From);
    session.SendTag(std::move(ack));
}

void TCoBrowseFrom::CoBrowseCallback(TJabberSession& session, TXMLTag& packet)
{
    // A request that does not parse is dropped without an answer. A known session id leads to its
    // window, and an unknown one can only open a session.
    const std::optional<TCoBrowseRequest> request = ParseCoBrowseRequest(packet);
    if (!request)
        return;
    TCoBrowseFrom* window = Find(request->WebId, session);
    if (window) {
        // Only the contact moves or closes the window.
        if (!window->IsFromContact(request->From))
            return;
        using Command = TCoBrowseRequest::Command;
        // Cases that break share the acknowledgement after the switch; Close and a refused address
        // return on their own, because the window may be gone after close().
        switch (request->Cmd) {
        case Command::Close:
            Toast(CoBrowse::ToastPeerClosed);
            SendCoBrowseAck(session, *request);
            // The contact ended the session: its close is not answered
            // with ours.
            window->m_closing = true;
            window->close();
            return;
        case Command::Draw:
            // A stroke that does not parse, or one too many, is dropped.
            if (std::optional<TMivoWebDraw> stroke = WebDrawFromHex(request->Value);
                stroke && int(window->m_strokes.size()) < TMivoWebDraw::MaxStrokes) {
                window->m_strokes.push_back(std::move(*stroke));
                window->PaintStrokes();
            }
            break;
        case Command::Clear:
            window->RemoveStrokes();
            break;
        case Command::Scroll:
            window->ScrollTo(request->Value);
            break;
        case Command::Url:
            // A refused address gets no acknowledgement, and m_closing is left unset here, unlike
            // in Close.
            if (!window->NavigateTo(request->Value)) {
                Toast(CoBrowse::ToastBadAddress);
                window->close();
                return;
            }
            break;
        case Command::None:
            break;
        }
        // Dropped strokes and unreadable scroll positions are acknowledged too, otherwise the
        // contact's request would time out and close its window.
        SendCoBrowseAck(session, *request);
        return;
    }
    // An open from someone the user blocked opens nothing, and a stranger's
    // id must at least be one.
    if (!request->HasOpen || request->From.isEmpty() || !IsCoBrowseId(request->WebId)
        || session.IsBlocked(TJabberID(request->From).Jid()) || &session != MainSession)
        return;
    // No session is passed on here, so opens arriving on a session other than MainSession stop
    // above.
    StartCoBrowseView(request->From, request->Id, request->WebId);
    SendCoBrowseAck(session, *request);
}

void RegisterCoBrowseWindows()
{
    TMivoWindows& windows = TMivoWindows::Install();
    // Works on a copy of the installed hooks and puts it back with three replaced, which keeps the
    // others. Installing the media part afterwards could overwrite these.
    TMivoWindows::TMediaHooks hooks = windows.MediaHooks();
    hooks.OpenCoBrowse = [](TfrmChat* chat, const QString& jid) { TCoBrowseFrom::OpenCoBrowse(chat, jid); };
    hooks.OpenCoBrowseViewer = [](const QString& guid, TfrmChat* chat, const QString& jid) {
        TCoBrowseFrom::OpenCoBrowseViewer(guid, chat, jid);
    };
    // MainSession is read when a packet arrives, not at registration, and may be null then.
    hooks.CoBrowseCallback = [](TXMLTag& packet) {
        if (MainSession)
            TCoBrowseFrom::CoBrowseCallback(*MainSession, packet);
    };
    windows.SetMediaHooks(std::move(hooks));
}
