/*
 * Logs a user in, or registers an account and then logs in, as a chain of requests in which each
 * reply picks the next step. AuthGet asks which fields the server wants, AuthGetCallback answers
 * with one kind of credential, and AuthCallback settles the outcome with the session; a successful
 * Register joins the same chain at AuthGet. m_pending tracks the open request, so that starting
 * another or cancelling can drop it.
 */
#include "TStandardAuth.h"

#include "IMConstants.h"
#include "JabberUtils.h"
#include "StanzaErrors.h"
#include "TJabberID.h"
#include "TJabberIQ.h"
#include "TJabberSession.h"
#include "TXMLTag.h"

#include <optional>

namespace {

// A missing reply is not an error here, so callers test for null first.
bool IsError(const TXMLTag* reply)
{
    return reply && reply->GetAttribute(QStringLiteral("type")) == u"error";
}

// Some servers (Prosody) answer a login request they did not take with a
// result that repeats the field list instead of an error: only a result
// whose query holds no login field is a login.
bool RepeatsFieldList(const TXMLTag& reply)
{
    const TXMLTag* query = reply.GetFirstTag(QStringLiteral("query"));
    if (!query)
        return false;
    for (const char16_t* field : {u"username", u"password", u"digest", u"hash", u"resource", u"sequence", u"token"})
        if (query->GetFirstTag(QString::fromUtf16(field)))
            return true;
    return false;
}

// The sequence count of a zero-knowledge offer, when it is one the client
// will hash: the server picks it, so a hostile one could otherwise keep the
// client hashing for as long as it likes.
std::optional<int> AcceptableSequence(const TXMLTag& sequence)
{
    bool ok = false;
    const qlonglong count = sequence.Data().trimmed().toLongLong(&ok);
    // 1000 is still accepted and 1001 is not; 0 is valid and means no extra rounds.
    if (!ok || count < 0 || count > TStandardAuth::MaxZeroKnowledgeSequence)
        return std::nullopt;
    return int(count);
}

} // namespace

TStandardAuth::TStandardAuth(TJabberSession& session) : m_session(session) {}

TStandardAuth::~TStandardAuth()
{
    // The request's callback captures this object, so it must not outlive it.
    DropPending();
}

void TStandardAuth::SetTokenAuth(std::unique_ptr<TXMLTag> element)
{
    m_token = std::move(element);
}

void TStandardAuth::DropPending()
{
    delete std::exchange(m_pending, nullptr);
}

// Creates the next request with its type and namespace set; the caller fills in the query and
// sends it. The callback clears m_pending before it runs the handler because the request frees
// itself after reporting: a handler that starts the next step comes back here, and DropPending
// would otherwise delete the request still reporting.
TJabberIQ* TStandardAuth::NewRequest(const QString& type, const QString& ns,
                                     void (TStandardAuth::*handler)(const QString&, TXMLTag*))
{
    DropPending();
    auto* iq = new TJabberIQ(m_session, IMConst::AuthTimeoutSeconds,
                             [this, handler](const QString& event, TXMLTag* reply) {
                                 m_pending = nullptr;
                                 (this->*handler)(event, reply);
                             },
                             m_session.GenerateID());
    iq->SetType(type);
    iq->SetNamespace(ns);
    m_pending = iq;
    return iq;
}

QString TStandardAuth::DigestHash(const QString& streamId, const QString& password)
{
    return Sha1Hash((streamId + password).trimmed());
}

// The password hash joined with the token is hashed once, then `sequence` times more. With a
// sequence of 2 the result is H(H(H(H(password) + token))), where H is Sha1Hash.
QString TStandardAuth::ZeroKnowledgeHash(const QString& password, const QString& token, int sequence)
{
    QString hash = Sha1Hash(Sha1Hash(password).trimmed() + token.trimmed());
    for (int i = 0; i < sequence; ++i)
        hash = Sha1Hash(hash);
    return hash;
}

void TStandardAuth::AuthGet()
{
    TJabberIQ* iq = NewRequest(QStringLiteral("get"), IMConst::IqAuthNS, &TStandardAuth::AuthGetCallback);
    // The name may be empty with a token login; AuthCallback then takes it from the reply.
    if (!m_session.Username().isEmpty())
        iq->Query()->AddBasicTag(QStringLiteral("username"), m_session.Username());
    iq->Send();
}

void TStandardAuth::AuthGetCallback(const QString&, TXMLTag* reply)
{
    // A null reply ends as a general authentication error; only an error stanza with code 401
    // reports a missing account.
    if (!reply || IsError(reply)) {
        m_session.FireEvent(reply && StanzaErrorCode(*reply) == 401 ? IMConst::EvNoAccount : IMConst::EvAuthError, reply);
        return;
    }
    const TXMLTag* offer = reply->GetFirstTag(QStringLiteral("query"));
    if (!offer)
        return;
    const TXMLTag* sequence = offer->GetFirstTag(QStringLiteral("sequence"));
    const TXMLTag* token = offer->GetFirstTag(QStringLiteral("token"));
    const bool digest = offer->TagExists(QStringLiteral("digest"));
    if (!m_token && sequence && !token) {
        // Zero-knowledge without its token cannot be answered: a failed
        // login, not a wait without end.
        m_session.FireEvent(IMConst::EvAuthError, reply);
        return;
    }
    // The count exists only when both tags came and the number is acceptable. Without a token
    // element, a sequence lacking a count ends the login below, so the hash branch can dereference
    // both `token` and `sequenceCount`.
    const std::optional<int> sequenceCount = sequence && token ? AcceptableSequence(*sequence) : std::nullopt;
    if (!m_token && sequence && !sequenceCount) {
        m_session.FireEvent(IMConst::EvAuthError, reply);
        return;
    }

    TJabberIQ* iq = NewRequest(QStringLiteral("set"), IMConst::IqAuthNS, &TStandardAuth::AuthCallback);
    TXMLTag* query = iq->Query();
    if (!m_session.Username().isEmpty())
        query->AddBasicTag(QStringLiteral("username"), m_session.Username());
    query->AddBasicTag(QStringLiteral("resource"), m_session.Resource());
    // Order of preference: the token element, then the zero-knowledge hash if a sequence was
    // offered, then the digest, and the plain password last. The element is copied because later
    // logins present it again.
    if (m_token)
        query->AppendTag(TXMLTag::CreateCopy(*m_token));
    else if (!sequence && digest)
        query->AddBasicTag(QStringLiteral("digest"), DigestHash(m_session.StreamID(), m_session.Password()));
    else if (!sequence)
        query->AddBasicTag(QStringLiteral("password"), m_session.Password());
    else
        query->AddBasicTag(QStringLiteral("hash"), ZeroKnowledgeHash(m_session.Password(), token->Data(), *sequenceCount));
    iq->Send();
}

void TStandardAuth::AuthCallback(const QString&, TXMLTag* reply)
{
    if (!reply || IsError(reply) || RepeatsFieldList(*reply)) {
        m_session.SetAuthenticated(false, reply);
        return;
    }
    // The name is filled in before SetAuthenticated, so whatever that call sets off already sees
    // it.
    if (m_session.Username().isEmpty()) {
        const QString path = QStringLiteral("/iq/query[@xmlns=\"%1\"]/tokenauth[@xmlns=\"%2\"]/x[@xmlns=\"%3\"]/field[@var=\"jid\"]/value")
                                 .arg(IMConst::IqAuthNS, IMConst::TokenAuthNS, IMConst::XDataNS);
        if (const TXMLTag* value = reply->QueryXPTag(path))
            m_session.SetUsername(TJabberID(value->Data()).User());
    }
    m_session.SetAuthenticated(true, reply);
}

void TStandardAuth::Register()
{
    TJabberIQ* iq = NewRequest(QStringLiteral("set"), IMConst::IqRegisterNS, &TStandardAuth::RegistrationCallback);
    iq->Query()->AddBasicTag(QStringLiteral("username"), m_session.Username());
    iq->Query()->AddBasicTag(QStringLiteral("password"), m_session.Password());
    iq->Send();
}

void TStandardAuth::RegistrationCallback(const QString&, TXMLTag* reply)
{
    if (!reply || IsError(reply)) {
        m_session.FireEvent(IMConst::EvRegError, reply);
        return;
    }
    AuthGet();
}
