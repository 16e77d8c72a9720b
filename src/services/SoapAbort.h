#pragma once

#include <mutex>

class QNetworkReply;

// Lets another thread cut off a SOAP exchange under way on a worker: the
// exchange ends at once with a transport error instead of waiting for a
// server that may never answer. One per call; Abort may come before, during
// or after the exchange.
class SoapAbort {
public:
    // Any thread. The reply is aborted in its own thread.
    void Abort();
    bool Aborted() const;

    // The exchange's side, on its thread: false when the call was abandoned
    // already (the caller aborts the reply itself).
    bool Attach(QNetworkReply* reply);
    // Before the reply is freed.
    void Detach();

private:
    mutable std::mutex mutex_;
    bool aborted_ = false;
    QNetworkReply* reply_ = nullptr;
};
