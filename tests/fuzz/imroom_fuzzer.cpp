// Hostile room traffic into a room window: the input is parsed as stanzas
// and each is fed to the window's presence and message handlers as if the
// room had sent it (the sender rewritten into the room when the first byte
// asks so). Nothing may crash, and the occupant list stays consistent.
#include "IMConstants.h"
#include "TJabberProfile.h"
#include "TJabberRoom.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"
#include "TZarnGlobals.h"
#include "TfrmRoom.h"

#include "FuzzApp.h"

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

// Windows that show nothing and open no join window.
class QuietWindows : public TMessagingWindows
{
public:
    void ShowToast(const QString&, int) override {}
    void DoNotify(QObject*, int, const QString&, const QString&, int) override {}
};

const QString kRoom = QStringLiteral("room@conference.localhost");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 64 * 1024)
        return 0;
    FuzzApp<QApplication>();
    static QTemporaryDir root;
    static QuietWindows windows;
    TZarnGlobals::Instance().InstallRoot = root.path() + u'/';
    TMessagingWindows::Install(&windows);
    const uint8_t flags = data[0];
    TJabberSession session(root.path() + QStringLiteral("/ZarnIM.xml"));
    TJabberProfile* profile = session.Prefs().CreateProfile(QStringLiteral("fuzz"));
    profile->Username = QStringLiteral("alice");
    profile->Server = QStringLiteral("localhost");
    session.ActivateProfile(session.Prefs().ProfileCount() - 1);
    session.Prefs().BeginUpdate();
    session.Prefs().SetInt(QStringLiteral("notify_keyword"), flags & 0x01);
    session.Prefs().SetStringList(QStringLiteral("keywords"), {QStringLiteral("a(b"), QStringLiteral("zarn")});
    session.Prefs().SetBool(QStringLiteral("regex_keywords"), flags & 0x02);
    {
        QPointer<TfrmRoom> window = new TfrmRoom(session);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->SetRoomJID(kRoom);
        window->MyNick = QStringLiteral("alice");
        window->FixedRoom = flags & 0x04;
        TXMLTagParser parser;
        parser.ParseString(QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1)), QString());
        while (std::unique_ptr<TXMLTag> tag = parser.PopTag()) {
            if (flags & 0x08) {
                const QString from = tag->GetAttribute(QStringLiteral("from"));
                tag->SetAttribute(QStringLiteral("from"), kRoom + (from.isEmpty() ? QString() : u'/' + from.section(u'/', -1)));
            }
            if (tag->GetName() == u"presence")
                window->PresenceEvent(*tag);
            else
                window->MessageEvent(*tag);
        }
        if (window) {
            if (window->lstRoster()->count() != int(window->DisplayList().size()))
                std::abort();
            delete window.data();
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    session.Prefs().EndUpdate();
    return 0;
}
