#pragma once

#include "TSignalListener.h"
#include "TXPLite.h"

// A packet listener: called for the packets its path filter accepts.
class TPacketListener : public TSignalListener
{
public:
    TPacketListener(const QString& filter, TSignalCallback callback);

    const TXPLite& Filter() const { return m_filter; }

private:
    TXPLite m_filter;
};
