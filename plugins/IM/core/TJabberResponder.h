#pragma once

#include <QString>

class TJabberSession;
class TXMLTag;

// Base of the automatic answers to "get" queries of one namespace: it
// listens for them from construction to destruction and hands each to
// iqCallback, which the concrete responder implements.
class TJabberResponder
{
public:
    TJabberResponder(TJabberSession& session, const QString& ns);
    virtual ~TJabberResponder();
    TJabberResponder(const TJabberResponder&) = delete;
    TJabberResponder& operator=(const TJabberResponder&) = delete;

    virtual void iqCallback(const QString& event, TXMLTag* tag) = 0;

protected:
    TJabberSession& m_session;

private:
    int m_listenerId = -1;
};

// What the message list hands a sender's normal messages to: the
// controller of an open message window. The tag stays the caller's.
class TMsgController
{
public:
    virtual ~TMsgController() = default;
    virtual void MsgCallback(TXMLTag* tag, int value) = 0;
};
