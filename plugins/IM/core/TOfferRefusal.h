#pragma once

#include "TResponders.h"

#include <QString>
#include <functional>

class TJabberSession;

// Waits for the error answer to a peer-to-peer offer. Such an offer is an iq
// "set" that gets no "result": the peer either connects, or answers with an
// iq "error" under the offer's id, a refusal ("406") or any other error (the
// server bouncing it for a resource that is gone). Errors with other ids or
// from anyone but the peer are not this offer's. Reports once; the owner
// drops the watch when the transfer moves on, so a late answer finds nobody;
// dropping it from inside the report is fine.
class TOfferRefusal
{
public:
    enum class Answer { Refused, Failed };
    // What the sending windows show for either answer.
    static inline const QString RefusedText = QStringLiteral("对方拒绝接收文件！");
    static inline const QString FailedText = QStringLiteral("对方无法接收文件！");

    TOfferRefusal(TJabberSession& session, const QString& peer, const QString& id, std::function<void(Answer)> onAnswer);

private:
    TFactoryResponder m_responder;
};
