/*
 * Routes events to signals by the start of their path, and new callbacks by their first path
 * segment. The signals are owned here and report their listeners back through AddListenerInfo and
 * RemoveListenerInfo, which lets a caller unregister with nothing but the id. The index holds
 * plain pointers, so an entry must go before its listener is freed.
 */
#include "TSignalDispatcher.h"

#include "IMConstants.h"
#include "XMLUtils.h"

TSignalDispatcher::TSignalDispatcher() = default;

TSignalDispatcher::~TSignalDispatcher()
{
    // Signals free their listeners; nothing may reach the index meanwhile.
    m_index.clear();
    for (NamedSignal& s : m_signals)
        s.signal->SetDispatcher(nullptr);
}

TSignal* TSignalDispatcher::AddSignal(const QString& name, std::unique_ptr<TSignal> signal)
{
    TSignal* raw = signal.get();
    raw->SetDispatcher(this);
    m_signals.push_back({name, name.toLower(), std::move(signal)});
    return raw;
}

TSignal* TSignalDispatcher::FindSignal(const QString& name, Qt::CaseSensitivity cs) const
{
    for (const NamedSignal& s : m_signals)
        if (s.name.compare(name, cs) == 0)
            return s.signal.get();
    return nullptr;
}

void TSignalDispatcher::DispatchSignal(const QString& event, TXMLTag* tag)
{
    // This is a prefix test on text, not on segments: a signal named "/session" also receives
    // "/sessions/new". More than one signal can get the same event.
    const QString matching = TrimText(event).toLower();
    for (size_t i = m_signals.size(); i-- > 0;)
        if (matching.startsWith(m_signals[i].lowerName))
            m_signals[i].signal->Invoke(event, tag);
}

int TSignalDispatcher::RegisterCallback(const QString& path, TSignalCallback callback)
{
    // The search starts at 1 to pass over the leading slash: "/session/open" gives "/session", and
    // "/session" alone has no second slash and is taken whole.
    const qsizetype second = path.indexOf(u'/', 1);
    const QString first = second < 0 ? path : path.left(second);
    TSignal* signal = first == IMConst::PacketEvent ? FindSignal(first) : FindSignal(first, Qt::CaseInsensitive);
    if (!signal)
        return -1;
    const TSignalListener* listener = signal->RegisterListener(path, std::move(callback));
    return listener ? listener->Id() : -1;
}

void TSignalDispatcher::UnRegisterCallback(int id)
{
    if (id >= 0)
        DeleteListener(id);
}

void TSignalDispatcher::AddListenerInfo(int id, TSignal* signal, TSignalListener* listener)
{
    m_index.insert(id, TListenerInfo{id, signal, listener});
}

void TSignalDispatcher::RemoveListenerInfo(int id)
{
    m_index.remove(id);
}

void TSignalDispatcher::DeleteListener(int id)
{
    const auto it = m_index.constFind(id);
    if (it == m_index.constEnd())
        return;
    // Copied because the removal below invalidates the iterator. DelListener then asks for the
    // same id to be removed again, which does nothing.
    const TListenerInfo info = *it;
    m_index.remove(id);
    info.Signal->DelListener(info.Listener);
}

void TSignalDispatcher::SetOwner(int id, const QString& owner)
{
    const auto it = m_index.constFind(id);
    if (it != m_index.constEnd() && it->Listener)
        it->Listener->SetOwner(owner);
}

int TSignalDispatcher::TotalCount() const
{
    int total = 0;
    for (const NamedSignal& s : m_signals)
        total += s.signal->Count();
    return total;
}
