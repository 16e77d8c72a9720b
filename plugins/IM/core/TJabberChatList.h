#pragma once

class TJabberSession;

// The open one-to-one chats.
class TJabberChatList
{
public:
    explicit TJabberChatList(TJabberSession& session) : m_session(session) {}

private:
    [[maybe_unused]] TJabberSession& m_session;
};
