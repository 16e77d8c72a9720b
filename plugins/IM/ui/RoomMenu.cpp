/*
 * Connects the room entries of a menu to the windows they open, and loads stored bookmarks with an
 * asynchronous query. The reply callback first hands the storage tag to the roster, then walks the
 * roster's bookmarks and starts the rooms marked for joining.
 */
#include "RoomMenu.h"

#include "IMConstants.h"
#include "TJabberBookmark.h"
#include "TJabberIQ.h"
#include "TJabberRoster.h"
#include "TJabberSession.h"
#include "TfmNewRoom.h"
#include "TfrmBookmark.h"
#include "TfrmJoinRoom.h"
#include "TfrmRoom.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace {
constexpr int kBookmarkSeconds = 30;
} // namespace

void AddRoomMenuItems(QMenu* tools)
{
    // The slot is a plain function pointer, so the lambdas passed in can capture nothing; with the
    // menu as context, the connections end when it is destroyed.
    const auto add = [tools](const QString& name, const QString& text, void (*slot)()) {
        QAction* action = tools->addAction(text);
        action->setObjectName(name);
        QObject::connect(action, &QAction::triggered, tools, slot);
    };
    add(QStringLiteral("mnuNewRoom"), QStringLiteral("创建会议"), [] { ShowNewRoom(); });
    add(QStringLiteral("mnuFindRoom"), QStringLiteral("查找会议"), [] { ShowFindRoom(false); });
    add(QStringLiteral("mnuJoinRoom"), QStringLiteral("加入会议"), [] { ShowFindRoom(true); });
    add(QStringLiteral("mnuBookmark"), QStringLiteral("会议书签"), [] { ShowBookmark(QString()); });
}

void FetchRoomBookmarks(TJabberSession& session)
{
    // The callback keeps a reference to the session, so the session must still exist when the
    // reply arrives.
    auto* iq = new TJabberIQ(
        session, kBookmarkSeconds,
        [&session](const QString& event, TXMLTag* reply) {
            // An event other than a reply, a missing tag or an error reply leaves the roster as it
            // was and joins nothing.
            if (event != IMConst::IQReplyEvent || !reply || reply->GetAttribute(QStringLiteral("type")) != u"result")
                return;
            const TXMLTag* query = reply->GetFirstTag(QStringLiteral("query"));
            const TXMLTag* storage = query ? query->GetFirstTag(QStringLiteral("storage")) : nullptr;
            if (!storage)
                return;
            // Must come before the loop, which reads the bookmarks back from the roster and not
            // from the reply.
            session.Roster().TakeStoredBookmarks(*storage);
            for (const auto& [key, bookmark] : session.Roster().Bookmarks())
                if (bookmark->AutoJoin && bookmark->Kind == u"conference")
                    StartRoomEx(key, bookmark->Nick.isEmpty() ? session.Username() : bookmark->Nick, false, QString());
        },
        session.GenerateID());
    iq->SetType(QStringLiteral("get"));
    iq->SetNamespace(IMConst::PrivateNS);
    iq->Query()->AddTag(QStringLiteral("storage"))->SetAttribute(QStringLiteral("xmlns"), IMConst::BookmarksNS);
    iq->Send();
}
