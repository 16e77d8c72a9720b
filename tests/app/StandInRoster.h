#pragma once

#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TfrmRosterWindow.h"

#include <QStringList>
#include <QTemporaryDir>

// The messaging windows as far as the contact list opens chats: recorded.
class ChatRecorder : public TMessagingWindows {
public:
    ChatRecorder() { Install(this); }
    ~ChatRecorder() override { Install(nullptr); }
    ChatWindow StartChat(const QString& jid, const QString&, bool) override
    {
        chats << jid;
        return {};
    }
    QStringList chats;
};

// A session that never connects, for real contact lists (TfrmRosterWindow)
// that the main window finds by their class name; it outlives them.
struct ContactListSession {
    QTemporaryDir dir;
    ChatRecorder recorder;
    TJabberSession session{dir.filePath(QStringLiteral("ZarnIM.xml"))};
};
