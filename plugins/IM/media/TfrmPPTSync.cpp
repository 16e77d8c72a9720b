// The presentation's slide show and its page sync with the peer.
#include "TfrmPPT.h"

#include "IMConstants.h"
#include "PresentationTexts.h"
#include "TFrmPPTExt.h"
#include "TJabberID.h"
#include "TJabberIQ.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMivoUDPHeader.h"
#include "TPresentationRequest.h"
#include "TSlideConverter.h"
#include "TSlideShowWindow.h"
#include "TXMLTag.h"

#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {
// Both values are shared by every console in the process and are read only when a converter or a
// probe timer is set up, so a setter changes later ones and not those already running.
int g_conversionLimitMs = TSlideConverter::DefaultLimitMs;
int g_probeIntervalMs = 10000;
} // namespace

void TfrmPPT::SetConversionLimit(int ms)
{
    g_conversionLimitMs = ms;
}

void TfrmPPT::SetProbeInterval(int ms)
{
    g_probeIntervalMs = ms;
}

// ---- The slide show ----

void TfrmPPT::StartConversion(std::function<void(const QString& pdf)> converted)
{
    // From here on a non-null m_converter tells OpenInPowerPoint that a conversion was begun, so
    // it starts no second one.
    m_converter = new TSlideConverter(this);
    m_converter->SetTimeLimit(g_conversionLimitMs);
    connect(m_converter, &TSlideConverter::Converted, this, std::move(converted));
    connect(m_converter, &TSlideConverter::Failed, this, [this](const QString& error) {
        // The presenter names the deck it refuses; the viewer is told what
        // the conversion said.
        Toast(m_presenter ? PptText::DeckRefused(QFileInfo(m_filePath).fileName(), error) : error);
        // The close is queued because closeEvent runs ClosePowerPoint, which deletes the converter
        // whose signal is being handled here.
        CloseLater();
    });
    // Started last, with the limit set and both signals connected, so even an immediate result is
    // heard.
    m_converter->Start(m_filePath);
}

void TfrmPPT::PrepareDeck()
{
    // Converted before anything goes: a deck that shows nothing is refused
    // here, with its reason, instead of busying the contact and then
    // failing on both sides as if the network had.
    StartConversion([this](const QString& pdf) {
        // Loads the PDF only to learn whether it opens. This window is never shown and goes with
        // the lambda; ShowOpened loads the same PDF again into the real one.
        TSlideShowWindow probe;
        QString error;
        if (!probe.Load(pdf, &error)) {
            Toast(PptText::DeckRefused(QFileInfo(m_filePath).fileName(), error));
            CloseLater();
            return;
        }
        // An offer made while closing would create a task after DropTask has already run.
        if (!m_closing)
            OfferPresentation();
    });
}

void TfrmPPT::OpenInPowerPoint()
{
    if (m_closing)
        return;
    // The presenter's deck was converted before it was offered.
    if (m_converter) {
        // The presenter gets here once the file went through and reuses the PDF from PrepareDeck.
        // A show that is already open is kept, so a second call opens no second window.
        if (!m_show && !m_converter->PdfFile().isEmpty())
            ShowOpened(m_converter->PdfFile());
        return;
    }
    // The viewer's way: the received file at m_filePath is converted for the first time, and the
    // show opens when the converter reports.
    StartConversion([this](const QString& pdf) { ShowOpened(pdf); });
}

void TfrmPPT::ShowOpened(const QString& pdf)
{
    auto* show = new TSlideShowWindow;
    show->setAttribute(Qt::WA_DeleteOnClose);
    // Set before Load, so that when loading fails ClosePowerPoint still finds the hidden window
    // and deletes it. The window has no parent and frees itself when closed; the QPointer then
    // turns null, which is why the commands test m_show.
    m_show = show;
    const QRect desktop = show->screen() ? show->screen()->geometry() : QRect(0, 0, 1024, 768);
    show->setGeometry(desktop);
    QString error;
    if (!show->Load(pdf, &error)) {
        Toast(m_presenter ? PptText::DeckRefused(QFileInfo(m_filePath).fileName(), error) : error);
        CloseLater();
        return;
    }
    show->show();
    // The console stays above the show.
    raise();
    if (m_bar)
        m_bar->FillPages(show->SlidesCount());
    m_opened = true;
    // Ends the busy animation that has been running since BuildWindow and enables the page
    // buttons.
    SetSyncing(false);
    StartProbing();
    emit PresentationOpened();
}

void TfrmPPT::ClosePowerPoint()
{
    // A console that never converted has nothing to close.
    if (m_show)
        delete m_show.data();
    m_opened = false;
    // Freeing the converter removes its folder with the PDF.
    delete m_converter;
    // closeEvent and the destructor both come through here. m_show clears itself as a QPointer,
    // but this raw pointer must be reset or the second call would delete the converter twice.
    m_converter = nullptr;
}

void TfrmPPT::GotoSlide(int page)
{
    // SyncToPage and Follow catch this error and end the console; a new caller has to do the same.
    if (!m_show)
        throw ESlideShowError("no slide show");
    m_show->GotoSlide(page);
    if (m_bar)
        m_bar->SelectPage(page);
}

// ---- Page sync ----

void TfrmPPT::SetSyncing(bool syncing)
{
    // The sync, window and end buttons are not in this list, so they keep working while a reply is
    // awaited.
    for (const char* name : {"btnFirst", "btnPrev", "btnNext", "btnLast"})
        Button(QString::fromLatin1(name))->setEnabled(!syncing);
    // A range of 0 to 0 makes QProgressBar show its busy animation; 0 to 1 with the value 0 leaves
    // it empty and still.
    m_animate->setRange(0, syncing ? 0 : 1);
    m_animate->setValue(0);
    if (m_bar) {
        m_bar->SetSyncing(syncing);
        if (syncing)
            m_bar->SetStatus(PptText::Syncing);
    }
}

void TfrmPPT::SendSync(const QString& command)
{
    const TJabberID contact(m_contact);
    const TJabberPres* pres = m_session.PPDB().FindPres(contact.Jid(), QString());
    if (!pres) {
        Toast(PptText::PeerOffline);
        // Without a presence a page command ends the console. For "close" the callers see to the
        // closing themselves.
        if (command != PptText::CommandClose)
            CloseLater();
        return;
    }
    // A presenter whose deck is still converting has offered nothing yet.
    if (m_guid.isNull())
        return;
    // The reply may arrive after the console is gone, so the callback holds a guarded pointer and
    // not a bare this.
    QPointer<TfrmPPT> self(this);
    const bool closing = command == PptText::CommandClose;
    auto* iq = new TJabberIQ(m_session, PptText::ReplySeconds,
                             [self, closing](const QString& event, TXMLTag* reply) {
                                 // The answer to "close" matters to nobody.
                                 if (self && !closing && !self->m_closing)
                                     self->SyncReply(event, reply);
                             },
                             m_session.GenerateID());
    iq->SetNamespace(IMConst::IqPptNS);
    iq->SetType(QStringLiteral("set"));
    iq->SetDestination(pres->FromJID().Full());
    iq->Query()->AddBasicTag(QStringLiteral("pptid"), GuidText(m_guid));
    // The query holds the GUID and either "close" or a page: SyncToPage(3) sends the page "3".
    if (closing)
        iq->Query()->AddTag(QStringLiteral("close"));
    else
        iq->Query()->AddBasicTag(QStringLiteral("page"), command);
    iq->Send();
}

void TfrmPPT::StartProbing()
{
    if (m_probe)
        return;
    m_probe = new QTimer(this);
    m_probe->setObjectName(QStringLiteral("tmrProbe"));
    m_probe->setInterval(g_probeIntervalMs);
    connect(m_probe, &QTimer::timeout, this, &TfrmPPT::Probe);
    m_probe->start();
}

void TfrmPPT::Probe()
{
    // One question is out at a time: a tick that comes while an answer is still awaited is
    // skipped.
    if (m_probing || m_closing || m_peerEnded)
        return;
    const TJabberPres* pres = m_session.PPDB().FindPres(TJabberID(m_contact).Jid(), QString());
    if (!pres) {
        PeerEnded(PptText::PeerOffline);
        return;
    }
    m_probing = true;
    QPointer<TfrmPPT> self(this);
    auto* iq = new TJabberIQ(m_session, PptText::ReplySeconds,
                             [self](const QString& event, TXMLTag* reply) {
                                 if (!self)
                                     return;
                                 // Cleared for every outcome, so that after a good answer the next
                                 // tick can ask again.
                                 self->m_probing = false;
                                 if (self->m_closing || self->m_peerEnded)
                                     return;
                                 // Unanswered: the contact's side fell silent;
                                 // refused: it no longer has the show.
                                 if (event == u"timeout" || !reply)
                                     self->PeerEnded(PptText::NoAnswer);
                                 else if (reply->GetAttribute(QStringLiteral("type")) == u"error")
                                     self->PeerEnded(PptText::PeerError);
                             },
                             m_session.GenerateID());
    iq->SetNamespace(IMConst::IqPptNS);
    iq->SetType(QStringLiteral("set"));
    iq->SetDestination(pres->FromJID().Full());
    iq->Query()->AddBasicTag(QStringLiteral("pptid"), GuidText(m_guid));
    // Neither a page nor "close" was added, so Follow on the other side has no slide to change and
    // just acknowledges.
    iq->Send();
}

void TfrmPPT::SyncToPage(int page)
{
    // The own show does not wait for the peer. Next on slide 3 sends "4", locks the page buttons
    // and moves to slide 4 at once; SyncReply unlocks the buttons when the answer comes.
    SendSync(QString::number(page));
    SetSyncing(true);
    if (m_bar)
        m_bar->SelectPage(page);
    try {
        GotoSlide(page);
    } catch (const ESlideShowError&) {
        CloseLater();
    }
}

void TfrmPPT::SyncReply(const QString& event, TXMLTag* reply)
{
    if (event == u"timeout" || !reply) {
        Toast(PptText::NoAnswer);
        CloseLater();
        return;
    }
    if (reply->GetAttribute(QStringLiteral("type")) == u"error") {
        Toast(PptText::PeerError);
        CloseLater();
        return;
    }
    SetSyncing(false);
    if (m_bar)
        m_bar->SetStatus(PptText::Synced);
}

void TfrmPPT::SendPresentationAck(TJabberSession& session, const QString& jid, const QString& id)
{
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("result"));
    // The result repeats the request's id, by which the asking side matches it to its waiting
    // request.
    iq->SetAttribute(QStringLiteral("id"), id);
    iq->SetAttribute(QStringLiteral("to"), jid);
    session.SendTag(std::move(iq));
}

void TfrmPPT::PresentationSyncCallback(TMediaContext& context, TXMLTag& packet)
{
    if (packet.GetAttribute(QStringLiteral("type")) != u"set")
        return;
    const std::optional<TPresentationRequest> request = ParsePresentationRequest(packet);
    if (!request)
        return;
    // Consoles that are already closing are not found, so a late request to one gets no answer.
    TfrmPPT* console = FindByGuid(context, request->PptId);
    // Only the console's contact moves or ends it; anyone else, like an
    // unknown presentation, gets no answer.
    if (!console || TJabberID(request->From).Jid().compare(TJabberID(console->m_contact).Jid(), Qt::CaseInsensitive) != 0)
        return;
    console->Follow(*request);
}

void TfrmPPT::Follow(const TPresentationRequest& request)
{
    if (request.Close) {
        // No acknowledgement goes out, and m_peerEnded keeps closeEvent from sending a "close"
        // back.
        PeerEnded(PptText::PeerClosed);
        return;
    }
    try {
        if (request.HasPage)
            GotoSlide(request.Page);
    } catch (const ESlideShowError&) {
        Toast(PptText::FollowFailed);
        // The peer gets "close" in place of the acknowledgement. CloseLater then sets m_ending, so
        // closeEvent does not send another.
        SendSync(PptText::CommandClose);
        CloseLater();
        return;
    }
    // Sent only after the slide has changed, so the peer's buttons unlock once this side has
    // followed. A request without a page comes straight here.
    SendPresentationAck(m_session, request.From, request.Id);
}
