// Hostile packets into a session without a server and with every model of
// contacts, presence, chats and events listening, and the automatic
// answers, subscription and notice controllers and an agents list: the
// input is parsed as stanzas and dispatched as if received (and read as
// cards); the first byte picks the message treatment, the delivery and
// acceptance preferences, and whether the user is away. Nothing may crash,
// and chat queues stay bounded.
#include "IMConstants.h"
#include "TChatController.h"
#include "TGUIFactory.h"
#include "TJabberChatList.h"
#include "TJabberEvent.h"
#include "TJabberLastRoster.h"
#include "TJabberMessage.h"
#include "TJabberPPDB.h"
#include "TJabberProfile.h"
#include "TJabberRoster.h"
#include "TJabberSession.h"
#include "TAgents.h"
#include "TMessageLog.h"
#include "TResponders.h"
#include "TSubController.h"
#include "TXMLVCard.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"
#include "TTicker.h"
#include "TXMLTagParser.h"
#include "TZarnGlobals.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

// A clock that never runs: requests wait for their replies for ever.
class StillTicker : public TTicker
{
public:
    void Start(int, std::function<void()>) override {}
    void Stop() override {}
};

// Windows that show nothing; a chat window takes its queue as the real one does.
class QuietWindows : public TMessagingWindows
{
public:
    void ShowToast(const QString&, int) override {}
    ChatWindow StartChat(const QString& jid, const QString& resource, bool) override
    {
        if (TChatController* chat = session ? session->ChatList().FindChat(jid, resource) : nullptr)
            chat->Queue.clear();
        return {};
    }
    void DoNotify(QObject*, int, const QString&, const QString&, int) override {}

    TJabberSession* session = nullptr;
};

void Inspect(const TXMLTag& tag)
{
    if (tag.GetName() == u"message") {
        const auto message = TJabberMessage::CreateFromTag(tag);
        try {
            (void)message->GetRTF();
        } catch (const EMessageDecodeError&) {
        }
        (void)message->GetTag()->XML();
    }
    (void)CreateJabberEvent(tag);
    TXMLVCard card;
    card.Parse(tag);
    TXMLTag out(QStringLiteral("iq"));
    card.FillTag(out);
    (void)out.XML();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static QTemporaryDir root;
    static QuietWindows windows;
    TZarnGlobals::Instance().InstallRoot = root.path() + u'/';
    TMessagingWindows::Install(&windows);

    const uint8_t flags = data[0];
    TJabberSession session(root.path() + QStringLiteral("/ZarnIM.xml"));
    windows.session = &session;
    session.SetTickerFactory([] { return std::make_unique<StillTicker>(); });
    TJabberProfile* profile = session.Prefs().CreateProfile(QStringLiteral("fuzz"));
    profile->Username = QStringLiteral("alice");
    profile->Server = QStringLiteral("localhost");
    session.ActivateProfile(session.Prefs().ProfileCount() - 1);
    session.Prefs().BeginUpdate();
    session.Prefs().SetInt(IMConst::PrefMsgTreatment, flags % 3);
    session.Prefs().SetBool(IMConst::PrefExpanded, flags & 0x04);
    session.Prefs().SetBool(IMConst::PrefMsgQueue, flags & 0x08);
    session.Prefs().SetInt(IMConst::PrefInviteTreatment, (flags >> 4) & 1);
    session.Prefs().SetInt(IMConst::PrefS10nAutoAccept, (flags >> 5) & 3);
    session.Prefs().SetBool(IMConst::PrefLog, flags & 0x02);
    TGUIFactory factory(session);
    TResponders responders(session);
    TSubController subscriptions(session);
    TNotifyController notices;
    notices.SetSession(session);
    TAgents* agents = session.NewAgentsList(QStringLiteral("localhost"));
    session.Roster().Fetch();  // its request is "jcl_1", the rooms' "jcl_2"
    session.LastRoster().Fetch();
    if (flags & 0x40)
        session.Pause();

    TXMLTagParser parser;
    parser.ParseString(QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1)), QString());
    while (std::unique_ptr<TXMLTag> tag = parser.PopTag()) {
        Inspect(*tag);
        if (tag->GetName() == u"iq")
            agents->ParseAgents(*tag);
        session.FireEvent(IMConst::PacketEvent, tag.get());
    }
    session.Play();
    for (int i = 0; i < session.Roster().Count(); ++i)
        (void)session.Roster().Items(i)->XML();
    for (const QString& group : std::as_const(session.Roster().Groups))
        (void)session.Roster().GetGroupItems(group, flags & 0x80);
    (void)agents->GetFirstSearch();
    // The text history must not grow from run to run.
    if (const QString folder = LogFolder(session); !folder.isEmpty())
        QDir(folder).removeRecursively();
    windows.session = nullptr;
    session.Prefs().EndUpdate();
    return 0;
}
