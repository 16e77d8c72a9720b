#pragma once

class TJabberSession;

// The list of received messages and events waiting for the user.
class TJabberMsgList
{
public:
    explicit TJabberMsgList(TJabberSession& session) : m_session(session) {}

private:
    [[maybe_unused]] TJabberSession& m_session;
};
