#pragma once

#include "TJabberIQ.h"

// A share request over "Mivo:iq:udp". The contact accepts with an iq "set"
// under the request's id, which counts as the answer here as a "result" or
// "error" does; on time-out the callback gets "timeout" with the request
// itself, so that the handler can read its id.
class TGetFileIQ : public TJabberIQ
{
public:
    TGetFileIQ(TJabberSession& session, int timeoutSeconds, TSignalCallback callback, const QString& id);
    ~TGetFileIQ() override;

    void Send();

protected:
    void Timeout() override;

private:
    void AcceptCallback(TXMLTag* reply);

    int m_acceptListener = -1;
    int m_ticks = 0;
    int m_timeoutSeconds;
};
