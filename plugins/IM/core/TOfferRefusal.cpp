/*
 * Watches a session for the iq error that answers one offer and reports it once. The constructor
 * registers the closure built by Watch, which matches id and sender and maps the error code to an
 * answer.
 */
#include "TOfferRefusal.h"

#include "StanzaErrors.h"
#include "TJabberIBBController.h"
#include "TXMLTag.h"

#include <memory>

namespace {

// Shared with the listener: the owner may drop the watch from inside the
// report, while the listener is still running.
std::function<void(TXMLTag&)> Watch(const QString& peer, const QString& id,
                                    std::function<void(TOfferRefusal::Answer)> onAnswer)
{
    auto fired = std::make_shared<bool>(false);
    return [peer, id, fired, onAnswer = std::move(onAnswer)](TXMLTag& tag) {
        // An empty id matches nothing; otherwise errors without an id would count as answers.
        if (*fired || id.isEmpty() || tag.GetAttribute(QStringLiteral("id")) != id ||
            !SamePeerJID(peer, tag.GetAttribute(QStringLiteral("from"))))
            return;
        *fired = true;
        // The local copy keeps the callback alive if the report destroys the closure that holds
        // onAnswer.
        const std::function<void(TOfferRefusal::Answer)> report = onAnswer;
        report(StanzaErrorCode(tag) == 406 ? TOfferRefusal::Answer::Refused : TOfferRefusal::Answer::Failed);
    };
}

} // namespace

TOfferRefusal::TOfferRefusal(TJabberSession& session, const QString& peer, const QString& id,
                             std::function<void(Answer)> onAnswer)
    : m_responder(session, QStringLiteral("/packet/iq[@type=\"error\"]"), Watch(peer, id, std::move(onAnswer)))
{
}
