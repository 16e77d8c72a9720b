#include "TMivoPeerMedia.h"

#include "TBuildShareListThread.h"
#include "TJabberIBBController.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMessagingWindows.h"
#include "TMivoUDPController.h"
#include "TMivoUDPTransferTask.h"
#include "TMivoWindows.h"
#include "MutiFileEntry.h"
#include "TfrmMyShare.h"

namespace {
// The preferences page of share permissions.
constexpr int SharePermissionPage = 1;
} // namespace

TMivoPeerMedia& TMivoPeerMedia::Install()
{
    static TMivoPeerMedia media;
    TMessagingMedia::Install(&media);
    TMivoWindows::TMediaHooks hooks;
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
    TMivoWindows::Install().SetMediaHooks(std::move(hooks));
    MutiFileEntry::InstallChatHooks([] { return media.MainContext(); });
    return media;
}

void TMivoPeerMedia::UDPRequestCallback(TXMLTag& packet)
{
    if (m_main)
        m_main->UDPRequestCallback(packet);
}

std::unique_ptr<QObject> TMivoPeerMedia::CreateUDPController(int port)
{
    if (!MainSession)
        return nullptr;
    TMediaContext::Options options;
    options.Port = port;
    auto context = std::make_unique<TMediaContext>(*MainSession, std::move(options));
    m_main = context.get();
    TMivoUDPTransferTask::TakeInstantMailOffers(*context, [this]() -> TJabberIBBController& { return IBBController(); });
    MutiFileEntry::TakeMultiFileOffers(*context);
    return context;
}

std::unique_ptr<TUDPTransferTask> TMivoPeerMedia::CreateUDPTask(const QString& guid, QObject* parent)
{
    return m_main ? TMivoUDPTransferTask::Create(*m_main, guid, parent) : nullptr;
}

QStringList TMivoPeerMedia::UDPHostList() const
{
    return m_main ? TMivoUDPTransferTask::HostList(*m_main) : QStringList();
}

TMediaContext* TMivoPeerMedia::MainContext() const
{
    return m_main.data();
}
