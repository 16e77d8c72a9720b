// The answering side of the negotiation over "Mivo:iq:udp".
#include "IMConstants.h"
#include "MediaConstants.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMessagingWindows.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TMivoUDPHeader.h"
#include "TXMLTag.h"
#include "ZarnMessageBox.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

const QStringList& KnownTypes()
{
    static const QStringList types{MediaConst::TypeFile,     MediaConst::TypeMultiFile, MediaConst::TypeInstantMail,
                                   MediaConst::TypePowerPoint, MediaConst::TypeShareList, MediaConst::TypeShareFile,
                                   MediaConst::TypeAudio,    MediaConst::TypeVideo,     MediaConst::TypeWhiteboard};
    return types;
}

// How an offer went away while its question was open.
enum class Withdrawal { None, Offline, Cancelled };

// The question a type asks before it is accepted; empty: no question.
QString QuestionOf(const TUDPOffer& offer)
{
    if (offer.Type == MediaConst::TypePowerPoint)
        return offer.From + MediaConst::AskPowerPoint;
    if (offer.Type == MediaConst::TypeAudio)
        return offer.From + MediaConst::AskAudio;
    if (offer.Type == MediaConst::TypeVideo)
        return offer.From + MediaConst::AskVideo;
    if (offer.Type == MediaConst::TypeWhiteboard)
        return offer.From + MediaConst::AskWhiteboard;
    if (offer.Type == MediaConst::TypeShareFile)
        return offer.From + MediaConst::AskShareFileHead + offer.FileName + MediaConst::AskShareFileTail;
    return {};
}

// By value: the posted call that runs it may be freed with its context
// while the question is open.
void AskNow(QPointer<TMediaContext> context, TJabberSession* session, QString question, QString caption,
            std::function<void(TMediaContext::Answer)> answer)
{
    const bool yes = ZarnMessageBox::Show(nullptr, question, caption, ZarnMessageBox::Icon::Question,
                                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    if (!context)
        return;
    if (!session->Active())
        answer(TMediaContext::Answer::SessionEnded);
    else
        answer(yes ? TMediaContext::Answer::Yes : TMediaContext::Answer::No);
}

} // namespace

void TMediaContext::AskLater(const QString& question, const QString& caption, std::function<void(Answer)> answer)
{
    QPointer<TMediaContext> self(this);
    TJabberSession* session = &m_session;
    QTimer::singleShot(0, this, [self, session, question, caption, answer = std::move(answer)] {
        AskNow(self, session, question, caption, answer);
    });
}

void TMediaContext::UDPRequestCallback(TXMLTag& packet)
{
    TXMLTag* query = packet.GetFirstTag(QStringLiteral("query"));
    if (!query || !query->TagExists(QStringLiteral("taskid")))
        return;
    TUDPOffer offer;
    offer.From = packet.GetAttribute(QStringLiteral("from"));
    offer.Id = packet.GetAttribute(QStringLiteral("id"));
    bool close = false;
    const TXMLTagList children = query->ChildTags();
    for (int i = 0; i < children.Count(); ++i) {
        const TXMLTag* child = children.Get(i);
        const QString& name = child->GetName();
        if (name == u"host")
            offer.Hosts << child->Data();
        else if (name == u"filenames")
            offer.FileNames << child->Data();
        else if (name == u"filesizes")
            offer.FileSizes << child->Data();
        else if (name == u"close")
            close = true;
    }
    const QUuid guid = ParseGuidText(query->GetBasicText(QStringLiteral("taskid")));
    if (guid.isNull() || offer.From.isEmpty())
        return;
    TMivoBaseUDPTask* task = m_controller->FindTask(guid);
    // Candidates and closing count only from the JID the task was made with.
    if (task && task->PeerJID() != offer.From)
        return;
    if (close) {
        emit TransferClosed(guid, offer.From);
        return;
    }
    if (task) {
        task->ConnectTo(offer.Hosts);
        return;
    }
    offer.Type = query->GetBasicText(QStringLiteral("type"));
    // Candidates for a task that no longer exists here: the sender hears so
    // at once rather than asking again and again.
    if (offer.Type.isEmpty() && !offer.Id.isEmpty()) {
        SendError(offer.From, offer.Id, QStringLiteral("404"), QString());
        return;
    }
    if (!KnownTypes().contains(offer.Type))
        return;
    if (const TXMLTag* desc = query->GetFirstTag(QStringLiteral("desc"))) {
        offer.Desc = desc->Data();
        offer.FileName = desc->GetAttribute(QStringLiteral("filename"));
        offer.FileSize = desc->GetAttribute(QStringLiteral("filesize")).toLongLong();
    }
    offer.Task = new TMivoBaseUDPTask(*m_controller, guid);
    offer.Task->SetPeerJID(offer.From);
    Dispatch(offer);
}

void TMediaContext::Dispatch(TUDPOffer& offer)
{
    const bool share = offer.Type == MediaConst::TypeShareList || offer.Type == MediaConst::TypeShareFile;
    if (share && m_session.IsUnShared(offer.From)) {
        DenyUDPShareRequest(offer.From, offer.Id);
        delete offer.Task;
        return;
    }
    const TOfferHandler handler = m_handlers.value(offer.Type);
    // An offer nobody here can take is refused at once, so that no offerer waits.
    if (!handler) {
        RefuseUDPRequest(offer.From, offer.Id);
        delete offer.Task;
        return;
    }
    const QString question = QuestionOf(offer);
    if (question.isEmpty()) {
        handler(offer);
        return;
    }
    // The task stays meanwhile, so that the offerer's candidates find it; an
    // offerer who goes offline while the question is open is not answered.
    QPointer<TMivoBaseUDPTask> task(offer.Task);
    auto withdrawn = std::make_shared<Withdrawal>(Withdrawal::None);
    offer.Task->OnConnectionLost = [withdrawn](TMivoBaseUDPTask*) { *withdrawn = Withdrawal::Offline; };
    // The offerer takes the offer back while the user is asked.
    const QUuid guid = offer.Task->Guid();
    const QString from = offer.From;
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = connect(this, &TMediaContext::TransferClosed, this, [withdrawn, guid, from](const QUuid& closed, const QString& by) {
        if (closed == guid && by == from && *withdrawn == Withdrawal::None)
            *withdrawn = Withdrawal::Cancelled;
    });
    const QString caption = offer.Type == MediaConst::TypeShareFile ? MediaConst::ShareFileCaption : MediaConst::RequestCaption;
    AskLater(question, caption, [this, offer, task, withdrawn, watch](Answer answer) {
        disconnect(*watch);
        // Freed with the controller, or by a closing datagram, meanwhile.
        if (!task || task->Released())
            return;
        task->OnConnectionLost = nullptr;
        if (*withdrawn == Withdrawal::Cancelled) {
            // Nobody waits for an answer: a yes hears why nothing opens.
            if (answer == Answer::Yes)
                TMessagingWindows::Current().ShowToast(MediaConst::PeerCancelledText, IMConst::ToastImage);
            delete offer.Task;
            return;
        }
        Answered(offer, answer, *withdrawn == Withdrawal::Offline);
    });
}

void TMediaContext::Answered(const TUDPOffer& offer, Answer answer, bool withdrawn)
{
    const TOfferHandler handler = m_handlers.value(offer.Type);
    if (answer == Answer::SessionEnded || withdrawn) {
        // A yes to an offerer that left meanwhile cannot be kept: the user
        // hears why nothing opens.
        if (withdrawn && answer == Answer::Yes)
            TMessagingWindows::Current().ShowToast(MediaConst::PeerOfflineText, IMConst::ToastImage);
        delete offer.Task;
        return;
    }
    if (answer == Answer::No || !handler) {
        RefuseUDPRequest(offer.From, offer.Id);
        delete offer.Task;
        return;
    }
    handler(offer);
}
