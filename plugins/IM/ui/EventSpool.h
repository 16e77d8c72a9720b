#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class TJabberEvent;

// The file the event queue keeps its events in, so that they outlive the
// program: one "spool" element on a single UTF-8 line ended by CR LF, no
// declaration, one "event" child per event with its fields as attributes
// in a fixed order and one "data" child per text line.
namespace EventSpool {
using EventList = std::vector<std::unique_ptr<TJabberEvent>>;

QByteArray Write(const EventList& events);
// The events of a spool text; none when it does not parse, and then
// `readable` (when given) is false.
EventList Read(const QByteArray& text, bool* readable = nullptr);

// Replaces the file through a temporary file in its folder, so a crash
// mid-write leaves the old spool. False when the folder cannot be made or
// the file not written.
bool Save(const QString& path, const EventList& events);
// Nothing when the file is missing or unreadable. A file that does not
// parse is renamed aside (".damaged-<time>"), so the next save cannot
// overwrite events someone may still recover from it.
EventList Load(const QString& path);
} // namespace EventSpool
