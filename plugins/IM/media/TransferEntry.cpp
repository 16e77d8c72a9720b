#include "TransferEntry.h"

#include "MediaConstants.h"
#include "TJabberIBBController.h"
#include "TMediaContext.h"
#include "TXMLTag.h"
#include "TfrmTransfer.h"
#include "TransferShareTask.h"
#include "TransferTexts.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

void InstallTransferOffers(TMediaContext& context, std::function<TJabberIBBController&()> ibb)
{
    QPointer<TMediaContext> guard(&context);
    context.SetOfferHandler(MediaConst::TypeFile, [guard, ibb](const TUDPOffer& offer) {
        if (guard)
            TfrmTransfer::HandleUDPFileOffer(*guard, ibb(), offer);
    });
    context.SetOfferHandler(MediaConst::TypeShareList, [guard](const TUDPOffer& offer) {
        if (guard)
            ServeShareListUDP(*guard, offer);
    });
    context.SetOfferHandler(MediaConst::TypeShareFile, [guard](const TUDPOffer& offer) {
        if (guard)
            ServeShareFileUDP(*guard, offer);
    });
}

void InstallIBBFileOffers(TJabberIBBController& controller, TMediaContext& context)
{
    QPointer<TMediaContext> guard(&context);
    controller.SetOfferHandler(TransferText::TaskSendFile, [guard, &controller](TXMLTag& packet) {
        // Answered from a queued call: the window may ask whether to
        // overwrite, and no dialog runs inside the packet dispatch.
        // The call dies with the controller, which it reaches.
        std::shared_ptr<TXMLTag> copy = TXMLTag::CreateCopy(packet);
        QTimer::singleShot(0, &controller.Context(), [guard, copy, &controller] {
            if (guard)
                TfrmTransfer::HandleIBBFileOffer(*guard, controller, *copy);
        });
    });
}
