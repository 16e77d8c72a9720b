/*
 * Hosts the messaging client inside one page of the platform window and keeps its profile in step
 * with the platform's settings. The first activation builds the session and the client window.
 * Later ones reuse them, copy user, server and proxy into the profile, then connect or show a link
 * text. The public value members are the shared state: ReadServer and ApplySettings fill them, and
 * ApplyServer, CreateProfile and the profile update read them, so reading comes before applying.
 * firstDone_ gates the show and hide events, the logout and the teardown in the destructor.
 */
#include "TZarnIMFrame.h"

#include "TfmMsgHistory.h"

#include "AppServices.h"
#include "IMConstants.h"
#include "IMStartup.h"
#include "TJabberProfile.h"
#include "TJabberSession.h"
#include "TMivoPeerMedia.h"
#include "TCoBrowseFrom.h"
#include "TMivoWindows.h"
#include "TPrefController.h"
#include "TUlmMainForm.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"
#include "TZarnUserHelper.h"
#include "TZarnUserProfile.h"
#include "TZarnUserRegisterWizrdForm.h"
#include "TfrmEmoticons.h"
#include "TfrmGetSreenImage.h"
#include "TfrmMivo.h"
#include "TfrmRosterWindow.h"

#include <QCoreApplication>
#include <QHideEvent>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QPointer>
#include <stdexcept>

namespace {

// These texts go to SetConnectTexts in pairs, link first and explanation second: one pair for a
// registered user working offline, the other for a user who is not registered.
const QString kStartLink = QStringLiteral("点击这里开始连接");
const QString kOfflineText = QStringLiteral("您目前是离线登录，尚未连接服务器");
const QString kRegisterLink = QStringLiteral("点击这里开始注册");
const QString kUnregisteredText = QStringLiteral("您尚未注册，不能正常登录服务平台。");

QString Expand(const QString& macro)
{
    // Without a configuration object the result is an empty string, so flags compared with "1"
    // read as false and an empty port text selects the default port.
    TZarnSytemConfig* config = TZarnSytemConfig::Instance();
    return config ? config->ExpandMacros(macro) : QString();
}

QString Cached(ConfigKey key)
{
    TZarnSytemConfig* config = TZarnSytemConfig::Instance();
    return config ? config->Text(key) : QString();
}

// A number, or the error that ends the activation.
int Number(const QString& text, const char* what)
{
    bool ok = false;
    // toInt rejects trailing characters, empty text and values outside int: " 5222 " gives 5222
    // after trimming, while "5222a" and "" throw. Callers with an optional number must therefore
    // test for empty text first.
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw std::invalid_argument(what);
    return value;
}

bool CurrentUserRegistered()
{
    // Missing services, a missing user helper or a missing profile all count as not registered,
    // which leads Activated to show the registration link instead of connecting.
    AppServices* services = AppServices::Current();
    if (!services || !services->users)
        return false;
    const TZarnUserProfile* profile = services->users->GetCurrentUserProfile();
    return profile && profile->RegInServ;
}

} // namespace

TZarnIMFrame::TZarnIMFrame(QWidget* parent) : TZarnCustomFrame(parent)
{
    setObjectName(QStringLiteral("ZarnIMFrame"));
    TMivoWindows::Install();
    TMivoPeerMedia::Install();
    RegisterMsgHistoryWindow();
    RegisterCoBrowseWindows();
}

// mivo_ is deleted explicitly because, as a child of the client panel, it would otherwise go only
// with the base class, after TeardownSession. The QPointer yields null if the window has already
// gone, and deleting null does nothing.
TZarnIMFrame::~TZarnIMFrame()
{
    // The frame goes at the program's exit: the messaging windows first,
    // then the messaging client itself.
    if (firstDone_) {
        delete TfrmEmoticons::Instance();
        if (TfrmGetSreenImage::Available())
            delete TfrmGetSreenImage::Instance();
        delete mivo_.data();
        TeardownSession();
    }
}

void TZarnIMFrame::showEvent(QShowEvent* event)
{
    TZarnCustomFrame::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimized window. They
    // are ignored so that minimizing and restoring does not log the user out and in again.
    if (firstDone_ && !event->spontaneous())
        SetActive(true);
}

void TZarnIMFrame::hideEvent(QHideEvent* event)
{
    TZarnCustomFrame::hideEvent(event);
    if (firstDone_ && !event->spontaneous())
        SetActive(false);
}

// ApplySettings must precede Connect, since it makes and activates the profile the session uses. A
// registered user connects only if not working offline and the session is not active yet, so
// activating the page again leaves a running connection alone.
void TZarnIMFrame::Activated()
{
    // Every error of the activation ends it without a message.
    try {
        FirstActivation();
        ApplySettings();
        TfrmMivo* mivo = mivo_;
        if (MainSession && mivo) {
            if (mivo->IsPlatformUserRegistered()) {
                if (TZarnGlobals::Instance().WorkingOffline) {
                    if (mivo->GetContactList().SetConnectTexts)
                        mivo->GetContactList().SetConnectTexts(kStartLink, kOfflineText);
                } else if (!MainSession->Active()) {
                    MainSession->Connect();
                }
            } else if (mivo->GetContactList().SetConnectTexts) {
                mivo->GetContactList().SetConnectTexts(kRegisterLink, kUnregisteredText);
            }
        }
        QCoreApplication::processEvents();
    } catch (const std::exception& error) {
        qWarning("messaging page: activation ended: %s", error.what());
    } catch (...) {
        qWarning("messaging page: activation ended");
    }
}

void TZarnIMFrame::FirstActivation()
{
    // firstDone_ is set at the very end of this method. When SetupSession fails it stays false, so
    // the next activation tries again.
    if (firstDone_)
        return;
    PlatformMainWindow = GetMainWindow();
    if (!MainSession && !SetupSession()) {
        TeardownSession();
        return;
    }
    auto* mivo = new TfrmMivo(pnlClient());
    mivo_ = mivo;
    mivo->OnIsPlatformUserRegistered = CurrentUserRegistered;
    mivo->OnShowUserRegisterWizard = [this](const QString& mode) {
        AppServices* services = AppServices::Current();
        TZarnSytemConfig* config = TZarnSytemConfig::Instance();
        if (!services || !services->users || !config)
            return;
        // The static pointer keeps one wizard for repeated calls. It belongs to the top-level
        // window, and the QPointer turns null when that window deletes it, which makes the next
        // call build a new one.
        static QPointer<TZarnUserRegisterWizrdForm> wizard;
        if (!wizard)
            wizard = new TZarnUserRegisterWizrdForm(*services->users, *config,
                                                    TZarnGlobals::Instance().BinFolder() + QStringLiteral("RegProtocol.txt"),
                                                    window());
        wizard->Mode = mode;
        wizard->Execute();
    };
    // 系统配置 may change the server, port and proxy while the client runs:
    // every connect and reconnect goes the way the settings say at that
    // moment.
    mivo->OnBeforeConnect = [this] {
        TJabberProfile* profile = MainSession ? MainSession->ActiveProfile() : nullptr;
        if (!profile)
            return;
        // Server and proxy are applied in separate try blocks, so an invalid port does not stop
        // the proxy from being updated. The connection attempt goes on with the profile as it then
        // stands.
        try {
            ApplyServer(*profile);
        } catch (const std::exception& error) {
            qWarning("messaging page: server settings: %s", error.what());
        }
        try {
            ApplyProxy(*profile);
        } catch (const std::exception& error) {
            qWarning("messaging page: proxy settings: %s", error.what());
        }
    };
    mivo->hide();
    // Changing window flags hides a widget in Qt, so the explicit show() after FinishStartup is
    // needed for the client to appear in the panel.
    mivo->setWindowFlag(Qt::FramelessWindowHint, true);
    QLayout* layout = pnlClient()->layout();
    if (!layout) {
        layout = new QVBoxLayout(pnlClient());
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(mivo);
    mivo->FinishStartup();
    mivo->show();
    (new TfrmRosterWindow(*MainSession, mivo))->AttachTo(*mivo);
    mivo->DockContactList();
    TfrmEmoticons::Instance(); // the process-wide emoticon picker
    // The one screen image editor, which holds the hot key Ctrl+Alt+S.
    if (TfrmGetSreenImage::Available())
        TfrmGetSreenImage::Instance();

    if (auto* ulm = qobject_cast<TUlmMainForm*>(PlatformMainWindow.data())) {
        // These callbacks capture nothing and look up the client window and the session when
        // called, so they do not depend on this frame still existing. Without a client window or a
        // status function the text is "offline".
        ulm->OnGetStatusText = [](QString& text) {
            TfrmMivo* main = TfrmMivo::Instance();
            const auto& list = main ? main->GetContactList() : TfrmMivo::ContactList{};
            text = list.GetStatusText ? list.GetStatusText() : QStringLiteral("offline");
        };
        ulm->OnSetPresence = [](const QString& show, const QString& status, int priority) {
            if (MainSession)
                MainSession->SetPresence(show, status, priority);
        };
        ulm->OnSetInvisible = [] {
            if (MainSession)
                MainSession->SetInvisible();
        };
    }
    firstDone_ = true;
}

void TZarnIMFrame::ReadServer()
{
    const QString server = Expand(QStringLiteral("<GC:SYSTEM.IMSERVER>"));
    const QString portText = Expand(QStringLiteral("<GC:SYSTEM.IMSERVERPORT>"));
    // A port that is no number keeps the values read last.
    const int port = portText.trimmed().isEmpty() ? IMConst::DefaultClientPort : Number(portText, "the messaging port is not a number");
    // The members change only after the port has been parsed. Empty port text is not an error and
    // gives IMConst::DefaultClientPort.
    Server = server;
    PortText = portText;
    Port = port;
    UseSsl = Expand(QStringLiteral("<GC:SYSTEM.IMUSESSL>")) == QStringLiteral("1");
    TMessagingWindows::PlatformConnection connection{Server, Port, UserName, Password};
    TMivoWindows::Install().SetPlatformValues(Server, connection);
}

void TZarnIMFrame::ApplyServer(TJabberProfile& profile)
{
    ReadServer();
    profile.Server = Server;
    profile.Port = Port;
    // An odd port switches ssl on by itself: 5223 gives true even with UseSsl false, while 5222
    // leaves the decision to UseSsl. ApplySettings uses the same rule, so both places must change
    // together.
    profile.ssl = UseSsl || Port % 2 != 0;
}

void TZarnIMFrame::ApplySettings()
{
    UserName = Expand(QStringLiteral("<UI:UserName>"));
    Password = Expand(QStringLiteral("<UI:Password>"));
    DisplayName = Expand(QStringLiteral("<UI:Name>"));
    ReadServer();
    SmsUrl = Expand(QStringLiteral("<GC:SYSTEM.SMSURL>"));
    const QString serverSearch = Expand(QStringLiteral("<GC:IM.SERVERROSTERSEARCH>"));
    const QString localSearch = Expand(QStringLiteral("<GC:IM.LOCALROSTERSEARCH>"));
    const QString notFetch = Expand(QStringLiteral("<GC:IM.NOTFETCHROSTER>"));

    TMivoWindows::Install().SetSmsUrl(SmsUrl);
    TMivoWindows::Install().SetPlatformUserName(DisplayName);

    // A new installation has no messaging profile at all: the one named
    // after the user is made below, so only a missing user stops here.
    if (!MainSession || UserName.isEmpty())
        return;
    TPrefController& prefs = MainSession->Prefs();
    prefs.SetBool(QStringLiteral("server_roster_search"), serverSearch == QStringLiteral("1"));
    prefs.SetBool(QStringLiteral("local_roster_search"), localSearch == QStringLiteral("1"));
    prefs.SetBool(QStringLiteral("not_fetch_roster"), notFetch == QStringLiteral("1"));

    if (prefs.IndexOfProfile(UserName) < 0)
        CreateProfile();
    // Looked up again because CreateProfile may just have added the profile. The password is set
    // on the profile while SavePasswd stays false, and the profile is complete before it is saved
    // and activated.
    const int index = prefs.IndexOfProfile(UserName);
    TJabberProfile& profile = *prefs.Profile(index);
    profile.Username = UserName;
    profile.SavePasswd = false;
    profile.SetPassword(Password);
    profile.Server = Server;
    profile.Port = Port;
    profile.Resource = QStringLiteral("Zarn");
    profile.ssl = UseSsl || Port % 2 != 0;
    ApplyProxy(profile);
    prefs.SaveProfiles();
    MainSession->ActivateProfile(index);
}

void TZarnIMFrame::CreateProfile()
{
    // Relies on ApplySettings having checked MainSession and filled UserName, Server and Password.
    // Port, ssl and proxy are left to the caller, which sets them right afterwards.
    TJabberProfile* profile = MainSession->Prefs().CreateProfile(UserName);
    profile->Username = UserName;
    profile->Server = Server;
    profile->Resource = QStringLiteral("Zarn");
    profile->SavePasswd = false;
    profile->SetPassword(Password);
}

void TZarnIMFrame::ApplyProxy(TJabberProfile& profile)
{
    const QString type = Cached(ConfigKey::ProxyType);
    // Empty text and "0" both mean no proxy, and the else branch then clears every proxy field so
    // that nothing from an earlier setting remains. User name and password are copied only when
    // authentication is required.
    if (!type.isEmpty() && type != QStringLiteral("0")) {
        TZarnSytemConfig* config = TZarnSytemConfig::Instance();
        profile.SocksType = Number(type, "the proxy type is not a number");
        profile.SocksHost = Cached(ConfigKey::ProxyHost);
        profile.SocksPort = Number(Cached(ConfigKey::ProxyPort), "the proxy port is not a number");
        profile.SocksAuth = config && config->Flag(ConfigKey::NeedProxyAuthentication);
        profile.SocksUsername = profile.SocksAuth ? Cached(ConfigKey::ProxyUserName) : QString();
        profile.SocksPassword = profile.SocksAuth ? Cached(ConfigKey::ProxyPassword) : QString();
    } else {
        profile.SocksType = TJabberProfile::ProxyNone;
        profile.SocksHost.clear();
        profile.SocksPort = 0;
        profile.SocksAuth = false;
        profile.SocksUsername.clear();
        profile.SocksPassword.clear();
    }
}

void TZarnIMFrame::SetActive(bool active)
{
    TZarnCustomFrame::SetActive(active);
    // Logout runs only when the page is left after a completed first activation and while the
    // client window exists. An error is logged here and still passed on to the caller.
    if (active || !firstDone_ || !mivo_)
        return;
    try {
        mivo_->ActLogoutExecute();
    } catch (const std::exception& error) {
        qWarning("messaging page: logout: %s", error.what());
        throw;
    }
}

void TZarnIMFrame::QueryClose(QObject*, FrameCloseAction& action, bool closingAll)
{
    // Closing just this page hides it, so the client and its session survive for the next visit.
    // Closing everything frees the frame, and its destructor then ends the session.
    action = closingAll ? fcaFree : fcaHide;
}
