#pragma once

#include "TJabberProfile.h"
#include "TJabberSession.h"

// Files go over sockets of their own, which only a direct socket connection
// to the server allows (not HTTP polling). Without an active profile the
// connection is the default, direct one.
inline bool DirectConnection(const TJabberSession& session)
{
    const TJabberProfile* profile = session.ActiveProfile();
    return !profile || profile->ConnectionType == TJabberProfile::SocketConnection;
}
