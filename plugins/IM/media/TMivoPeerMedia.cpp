/*
 * Joins the messaging core and its windows to the main session's media context. Install runs first
 * and fills the window and chat hooks, which look the context up when they are used.
 * CreateUDPController later builds the context, gives it to the caller and registers the handlers
 * for incoming offers. The object itself keeps just a QPointer, so requests and hooks that need
 * the context do nothing before it is made or after its owner frees it.
 */
#include "TMivoPeerMedia.h"

#include "AvPlayerEntry.h"
#include "CallEntry.h"
#include "MutiFileEntry.h"
#include "OOBRequests.h"
#include "PresentationEntry.h"
#include "RecorderEntry.h"
#include "SessionMediaEnd.h"
#include "TfrmPPT.h"
#include "TAVWizardForm.h"
#include "TBuildShareListThread.h"
#include "TfmGetShare.h"
#include "TfrmGetSreenImage.h"
#include "TfrmMyShare.h"
#include "TfrmTransfer.h"
#include "TIBBShareServer.h"
#include "TJabberIBBController.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMessagingWindows.h"
#include "TMivoUDPController.h"
#include "TMivoUDPTransferTask.h"
#include "TMivoWindows.h"
#include "TransferEntry.h"
#include "WhiteboardEntry.h"

namespace {
// The preferences page of share permissions.
constexpr int SharePermissionPage = 1;
} // namespace

TMivoPeerMedia& TMivoPeerMedia::Install()
{
    // Static storage lets the hooks below use the object without capturing it, however long the
    // windows keep them.
    static TMivoPeerMedia media;
    TMessagingMedia::Install(&media);
    TMivoWindows::TMediaHooks hooks;
    // Without a list to fill, the call serves to send a probe if the external address is still
    // unknown, so that a later transfer can offer it.
    hooks.GetHostList = [] {
        if (TMediaContext* context = media.MainContext())
            context->Controller().GetHostList(nullptr);
    };
    hooks.BuildShareList = [] {
        if (TMediaContext* context = media.MainContext())
            TBuildShareListThread::Create(context->Shares());
    };
    hooks.ShowMyShare = [] {
        if (TMediaContext* context = media.MainContext())
            ShowMyShare(context->Shares(), [] { TMessagingWindows::Current().ShowPrefs(SharePermissionPage); });
    };
    hooks.StartSendFile = [](const QString& jid, const QString& file) {
        if (TMediaContext* context = media.MainContext())
            TfrmTransfer::StartSendFile(*context, media.IBBController(), jid, file);
    };
    hooks.OpenContactShareList = [](const QString& jid) {
        // The in-band controller is passed as a function, so it is looked up when needed and not
        // when the window opens.
        if (TMediaContext* context = media.MainContext())
            OpenContactShareList(*context, []() -> TJabberIBBController& { return media.IBBController(); }, jid);
    };
    // The slot stays unset where the editor is not available. An editor that leaves the picture
    // untouched gives back a null image.
    if (TfrmGetSreenImage::Available())
        hooks.ShowScreenImageEditor = [] {
            QImage picture;
            ShowScreenImageEditor(picture);
            return picture;
        };
    hooks.ShowAVWizard = [] { ::ShowAVWizard(); };
    hooks.OpenWhiteboard = [](const QString& jid) {
        if (TMediaContext* context = media.MainContext())
            WhiteboardEntry::OpenWhiteboard(*context, jid);
    };
    TMivoWindows::Install().SetMediaHooks(std::move(hooks));
    MutiFileEntry::InstallChatHooks([] { return media.MainContext(); });
    PresentationEntry::InstallChatHooks([] { return media.MainContext(); },
                                        []() -> TJabberIBBController& { return media.IBBController(); });
    CallEntry::InstallChatHooks([] { return media.MainContext(); });
    AvPlayerEntry::InstallHooks();
    RecorderEntry::InstallMailHooks();
    return media;
}

// Overridden although the base reads the same: the base has its own private pointer, which stays
// null here because its CreateUDPController is replaced.
void TMivoPeerMedia::UDPRequestCallback(TXMLTag& packet)
{
    if (m_main)
        m_main->UDPRequestCallback(packet);
}

void TMivoPeerMedia::OOBRequestCallback(TXMLTag& packet)
{
    if (m_main && MainSession)
        ::OOBRequestCallback(*m_main, IBBController(), packet);
}

void TMivoPeerMedia::PresentationSyncCallback(TXMLTag& packet)
{
    if (m_main)
        TfrmPPT::PresentationSyncCallback(*m_main, packet);
}

std::unique_ptr<QObject> TMivoPeerMedia::CreateUDPController(int port)
{
    if (!MainSession)
        return nullptr;
    TMediaContext::Options options;
    options.Port = port;
    auto context = std::make_unique<TMediaContext>(*MainSession, std::move(options));
    // Set before the handlers are installed, so whatever reaches this object from then on finds
    // the context. The connection below has the context as both sender and receiver and ends with
    // it.
    m_main = context.get();
    // One watch of the contacts' presence ends the tasks of both roads.
    QObject::connect(context.get(), &TMediaContext::PeerWentOffline, context.get(),
                     [this](const QString& jid) { PeerGone(jid); });
    TMivoUDPTransferTask::TakeInstantMailOffers(*context, [this]() -> TJabberIBBController& { return IBBController(); });
    InstallTransferOffers(*context, [this]() -> TJabberIBBController& { return IBBController(); });
    // This call, the next one and TakeWhiteboardPieces are tied to the in-band controller of this
    // moment. InstallMediaHandlers repeats the same three for a controller it is given, so a
    // handler added to one place belongs in the other too.
    TIBBShareServer::Install(*context, IBBController());
    InstallIBBFileOffers(IBBController(), *context);
    MutiFileEntry::TakeMultiFileOffers(*context);
    PresentationEntry::TakePresentationOffers(*context);
    WhiteboardEntry::TakeWhiteboardOffers(*context);
    CallEntry::TakeCallOffers(*context);
    WhiteboardEntry::TakeWhiteboardPieces(IBBController(), *context);
    return context;
}

std::unique_ptr<TUDPTransferTask> TMivoPeerMedia::CreateUDPTask(const QString& guid, QObject* parent)
{
    // Null without a context; callers must be ready for that.
    return m_main ? TMivoUDPTransferTask::Create(*m_main, guid, parent) : nullptr;
}

QStringList TMivoPeerMedia::UDPHostList() const
{
    return m_main ? TMivoUDPTransferTask::HostList(*m_main) : QStringList();
}

void TMivoPeerMedia::InstallMediaHandlers(TJabberIBBController& controller)
{
    // Without a context there is nothing to serve yet; CreateUDPController installs the same
    // handlers on the current controller when it makes one.
    if (m_main) {
        TIBBShareServer::Install(*m_main, controller);
        InstallIBBFileOffers(controller, *m_main);
        WhiteboardEntry::TakeWhiteboardPieces(controller, *m_main);
    }
}

void TMivoPeerMedia::EndSessionMedia()
{
    if (m_main)
        EndSessionMediaWindows(*m_main);
}

TMediaContext* TMivoPeerMedia::MainContext() const
{
    return m_main.data();
}
