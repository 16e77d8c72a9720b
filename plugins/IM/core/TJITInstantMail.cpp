/*
 * Builds the packets that offer an instant mail and accept one: Request sends the offer and
 * Acknowledge answers an offer under its id.
 */
#include "TJITInstantMail.h"

#include "TXMLTag.h"

TJITSendInstantMail::TJITSendInstantMail(TJabberIBBController& controller, const QString& sid, const QString& peer,
                                         const QString& fileName)
    : TJabberIBBTask(controller, sid, peer), m_fileName(fileName)
{
}

void TJITSendInstantMail::Request(const QString& id)
{
    TXMLTag* query = nullptr;
    auto packet = NewPacket(QStringLiteral("set"), id, &query);
    TXMLTag* info = query->AddTag(QStringLiteral("taskinfo"));
    info->SetAttribute(QStringLiteral("tasktype"), QStringLiteral("sendinstantmail"));
    info->AddBasicTag(QStringLiteral("filename"), m_fileName);
    // The task details must be in place by now, as the packet is given away here.
    Send(std::move(packet));
}

void TJITSendInstantMail::DoAccepted()
{
    // Without a handler nothing happens; each further call fires it again.
    if (OnAccepted)
        OnAccepted();
}

void TJITRcvInstantMail::Acknowledge(const QString& id)
{
    Send(NewPacket(QStringLiteral("result"), id, nullptr));
}
