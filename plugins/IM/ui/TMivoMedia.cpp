#include "TMivoMedia.h"

#include "InstantFormTexts.h"
#include "TInstantForm.h"
#include "TJabberIBBController.h"
#include "TJabberSession.h"
#include "TMivoWindows.h"
#include "TXMLTag.h"

#include <QPointer>
#include <QTimer>

TMivoMedia& TMivoMedia::Install()
{
    // The peer-to-peer part derives from this one and may be installed already.
    if (auto* installed = dynamic_cast<TMivoMedia*>(&TMessagingMedia::Current()))
        return *installed;
    static TMivoMedia media;
    TMessagingMedia::Install(&media);
    return media;
}

TJabberIBBController& TMivoMedia::IBBController()
{
    if (!m_ibb || m_ibbSession != MainSession) {
        m_ibb.reset();
        m_ibbSession = MainSession;
        if (!MainSession)
            qFatal("the in-band controller needs the main session");
        m_ibb = std::make_unique<TJabberIBBController>(*MainSession);
        InstallOfferHandlers(*m_ibb);
        InstallMediaHandlers(*m_ibb);
    }
    return *m_ibb;
}

void TMivoMedia::InstallOfferHandlers(TJabberIBBController& controller)
{
    controller.SetOfferHandler(InstantText::TaskTypeOffer, [&controller](TXMLTag& packet) {
        // Answered from a queued call: the window may ask whether to
        // overwrite, and no dialog runs inside the packet dispatch. The call
        // dies with the controller, which it reaches.
        std::shared_ptr<TXMLTag> copy = TXMLTag::CreateCopy(packet);
        QTimer::singleShot(0, &controller.Context(), [copy, &controller] {
            TInstantForm::ReceiveInstantMailIBB(controller.Session(), controller, *copy);
        });
    });
}

void TMivoMedia::PeerGone(const QString& jid)
{
    // A controller of an earlier session has no tasks of this one's peers.
    if (m_ibb && m_ibbSession == MainSession)
        m_ibb->PeerGone(jid);
}

void TMivoMedia::IBBPacketCallback(TXMLTag& packet)
{
    if (MainSession)
        IBBController().Dispatch(packet);
}

void TMivoMedia::CoBrowseCallback(TXMLTag& packet)
{
    if (const auto& route = TMivoWindows::Install().MediaHooks().CoBrowseCallback)
        route(packet);
}
