/*
 * Pairs a callback with the path filter that selects its packets.
 */
#include "TPacketListener.h"

TPacketListener::TPacketListener(const QString& filter, TSignalCallback callback)
    : TSignalListener(std::move(callback)), m_filter(filter)
{
}
