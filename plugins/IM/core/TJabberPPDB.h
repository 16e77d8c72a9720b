#pragma once

class TJabberSession;

// The presence database: who is online with which presence. The session
// only clears it when the connection ends; the model grows here.
class TJabberPPDB
{
public:
    explicit TJabberPPDB(TJabberSession& session) : m_session(session) {}
    void Clear() {}

private:
    [[maybe_unused]] TJabberSession& m_session;
};
