/*
 * Numbers listeners from an atomic counter, so ids stay distinct across threads too.
 */
#include "TSignalListener.h"

#include <atomic>

namespace {
std::atomic<int> g_nextListenerId{0};
}

TSignalListener::TSignalListener(TSignalCallback callback)
    : m_id(g_nextListenerId.fetch_add(1)), m_callback(std::move(callback))
{
}

TSignalListener::~TSignalListener() = default;
