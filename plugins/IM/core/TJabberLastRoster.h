#pragma once

#include "TJabberID.h"

#include <vector>

class TJabberSession;

// The recent contacts as the server keeps them, most recent first.
class TJabberLastRoster
{
public:
    explicit TJabberLastRoster(TJabberSession& session) : m_session(session) {}

    std::vector<TJabberID> Items;
    void Clear() { Items.clear(); }

private:
    [[maybe_unused]] TJabberSession& m_session;
};
