#pragma once

#include "TSignal.h"

// The signal of received packets. Each listener has a path filter; a packet
// that no listener takes (none matched, or every one that matched raised)
// is dispatched again as "/unhandled".
class TPacketSignal : public TSignal
{
public:
    QString KindName() const override { return QStringLiteral("TPacketSignal"); }
    // `path` is "/packet" followed by the filter; the whole path is the key.
    TSignalListener* RegisterListener(const QString& path, TSignalCallback callback) override;
    void Invoke(const QString& event, TXMLTag* tag) override;
};
