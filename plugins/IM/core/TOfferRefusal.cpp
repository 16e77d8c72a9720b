#include "TOfferRefusal.h"

#include "StanzaErrors.h"
#include "TJabberID.h"
#include "TJabberSession.h"
#include "TXMLTag.h"

#include <memory>

namespace {

bool SamePeer(const QString& a, const QString& b)
{
    const TJabberID x(a), y(b);
    return x.Jid().compare(y.Jid(), Qt::CaseInsensitive) == 0 && x.Resource() == y.Resource();
}

} // namespace

TOfferRefusal::TOfferRefusal(TJabberSession& session, const QString& peer, const QString& id,
                             std::function<void(Answer)> onAnswer)
    : m_session(session)
{
    // Shared with the listener: the owner may drop the watch from inside
    // the report, while the listener is still running.
    auto fired = std::make_shared<bool>(false);
    m_listener = m_session.RegisterCallback(
        QStringLiteral("/packet/iq[@type=\"error\"]"),
        [peer, id, fired, onAnswer = std::move(onAnswer)](const QString&, TXMLTag* tag) {
            if (*fired || !tag || id.isEmpty() || tag->GetAttribute(QStringLiteral("id")) != id ||
                !SamePeer(tag->GetAttribute(QStringLiteral("from")), peer))
                return;
            *fired = true;
            const std::function<void(Answer)> report = onAnswer;
            report(StanzaErrorCode(*tag) == 406 ? Answer::Refused : Answer::Failed);
        });
}

TOfferRefusal::~TOfferRefusal()
{
    m_session.UnRegisterCallback(m_listener);
}
