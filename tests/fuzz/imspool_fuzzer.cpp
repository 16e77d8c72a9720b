// Hostile spool files into the event queue's reader: whatever it reads is
// written again and read back, and must come back field for field.
#include "EventSpool.h"
#include "TJabberEvent.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const EventSpool::EventList events = EventSpool::Read(bytes);
    const QByteArray written = EventSpool::Write(events);
    if (!written.endsWith("\r\n") || written.count('\n') != 1)
        abort();
    const EventSpool::EventList again = EventSpool::Read(written);
    if (again.size() != events.size())
        abort();
    for (size_t i = 0; i < events.size(); ++i) {
        const TJabberEvent& a = *events[i];
        const TJabberEvent& b = *again[i];
        if (a.EventKind != b.EventKind || a.From != b.From || a.ID != b.ID || a.Caption != b.Caption ||
            a.ImageIndex != b.ImageIndex || a.Elapsed != b.Elapsed || a.Lines() != b.Lines())
            abort();
    }
    return 0;
}
