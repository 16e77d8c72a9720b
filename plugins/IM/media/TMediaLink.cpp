/*
 * Builds the transport's view of a session from callbacks that ask it afresh on each call, so the
 * session must outlive the link.
 */
#include "TMediaLink.h"

#include "MediaConstants.h"
#include "TJabberSession.h"
#include "TXMLStream.h"

#include <chrono>

TMediaLink TMediaLink::FromSession(TJabberSession& session)
{
    TMediaLink link;
    link.Connected = [&session] { return session.Active(); };
    link.LocalIP = [&session] { return session.Stream() ? session.Stream()->LocalAddress() : QString(); };
    link.Server = [&session] { return session.Server(); };
    link.Tickers = [&session] { return session.CreateTicker(); };
    link.Clock = &TMediaLink::SystemTick;
    link.ProbePort = MediaConst::ProbePort;
    return link;
}

quint32 TMediaLink::SystemTick()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast wraps; unsigned differences still hold across it: 5 - 4294967290 gives 11.
    return quint32(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
