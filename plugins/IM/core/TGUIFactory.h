#pragma once

#include <QString>

class TJabberSession;
class TXMLTag;

// Opens the windows the session's "/session/gui/..." events ask for: a chat,
// a headline in the event queue, a message event, a refused presence, a
// subscription request. The windows themselves are TMessagingWindows'.
class TGUIFactory
{
public:
    explicit TGUIFactory(TJabberSession& session);
    ~TGUIFactory();
    TGUIFactory(const TGUIFactory&) = delete;
    TGUIFactory& operator=(const TGUIFactory&) = delete;

    void SessionCallback(const QString& event, TXMLTag* tag);

private:
    void Subscribe(const TXMLTag& tag);

    TJabberSession& m_session;
    int m_listenerId = -1;
};
