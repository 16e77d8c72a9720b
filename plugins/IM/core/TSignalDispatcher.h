#pragma once

#include "TSignal.h"

#include <QHash>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

// Where a listener id lives.
struct TListenerInfo
{
    int Id = -1;
    TSignal* Signal = nullptr;
    TSignalListener* Listener = nullptr;
};

// Holds one signal per first path segment ("/session", "/packet", ...) and
// delivers events to them. It owns its signals; listener ids map to their
// signal through its index.
class TSignalDispatcher
{
public:
    TSignalDispatcher();
    ~TSignalDispatcher();
    TSignalDispatcher(const TSignalDispatcher&) = delete;
    TSignalDispatcher& operator=(const TSignalDispatcher&) = delete;

    TSignal* AddSignal(const QString& name, std::unique_ptr<TSignal> signal);
    // The signal registered under that name, exactly or without regard to case.
    TSignal* FindSignal(const QString& name, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

    // Delivers the event, unchanged, to every signal whose name begins its
    // trimmed, lower-cased path, from the last registered signal to the first.
    void DispatchSignal(const QString& event, TXMLTag* tag);

    // Registers a callback by the path's first segment: "/packet" paths go to
    // the packet signal with the rest as filter, any other to the signal of
    // that name (any case) with the whole path as key. -1 when no signal
    // takes it.
    int RegisterCallback(const QString& path, TSignalCallback callback);
    // Negative ids are ignored.
    void UnRegisterCallback(int id);

    void AddListenerInfo(int id, TSignal* signal, TSignalListener* listener);
    void RemoveListenerInfo(int id);
    // Removes the listener of that id from its signal; unknown ids are ignored.
    void DeleteListener(int id);
    int TotalCount() const;
    // The signals in registration order, for the console's dump.
    int SignalCount() const { return int(m_signals.size()); }
    const QString& SignalName(int index) const { return m_signals.at(size_t(index)).name; }
    const TSignal& SignalAt(int index) const { return *m_signals.at(size_t(index)).signal; }
    // Labels the listener of that id with its owner; unknown ids are ignored.
    void SetOwner(int id, const QString& owner);

private:
    struct NamedSignal
    {
        QString name;
        QString lowerName;
        std::unique_ptr<TSignal> signal;
    };
    std::vector<NamedSignal> m_signals;
    QHash<int, TListenerInfo> m_index;
};
