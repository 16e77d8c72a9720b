// What a chat window's calls say to the contact over the session.
#include "TChatCall.h"

#include "CallTexts.h"
#include "IMConstants.h"
#include "MediaConstants.h"
#include "TJabberIQ.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TMivoUDPHeader.h"
#include "TPendingIQ.h"
#include "TXMLTag.h"

bool TChatCall::SendOffer(TPendingIQ& pending, TMivoBaseUDPTask& task, const QString& type, TSignalCallback callback) const
{
    // Without a socket of its own nobody could reach the call.
    if (!m_context.Controller().Bound() || task.PeerJID().isEmpty())
        return false;
    QStringList hosts;
    m_context.Controller().GetHostList(&hosts);
    TJabberIQ* iq = pending.Create(Session(), CallText::OfferTimeoutSeconds, QStringLiteral("set"), task.PeerJID(), IMConst::IqUdpNS,
                                   std::move(callback));
    iq->Query()->AddBasicTag(QStringLiteral("taskid"), GuidText(task.Guid()));
    iq->Query()->AddBasicTag(QStringLiteral("type"), type);
    iq->Query()->AddBasicTag(QStringLiteral("sync"), QStringLiteral("false"));
    for (const QString& host : std::as_const(hosts))
        iq->Query()->AddBasicTag(QStringLiteral("host"), host);
    iq->Send();
    return true;
}

void TChatCall::SendAcceptance(const QString& to) const
{
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("result"));
    iq->SetAttribute(QStringLiteral("to"), to.isEmpty() ? Target() : to);
    iq->SetAttribute(QStringLiteral("id"), RequestId);
    Session().SendTag(std::move(iq));
}

void TChatCall::SendStop(const QString& url, const QString& desc) const
{
    // Without a stream (the session ended first, as a logout does before
    // the windows close) there is nobody to tell: the contact has heard
    // the last presence instead.
    const QString to = Target();
    if (to.isEmpty() || !Session().Stream())
        return;
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
    iq->SetAttribute(QStringLiteral("to"), to);
    iq->SetAttribute(QStringLiteral("id"), Session().GenerateID());
    TXMLTag* query = iq->AddTag(QStringLiteral("query"));
    query->SetAttribute(QStringLiteral("xmlns"), IMConst::IqOobNS);
    query->AddBasicTag(QStringLiteral("url"), url);
    query->AddBasicTag(QStringLiteral("desc"), desc);
    Session().SendTag(std::move(iq));
}
