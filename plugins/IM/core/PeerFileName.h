#pragma once

#include <QString>

// A file name that came from a peer (an offer's file name, a URL tail, an
// attachment's name) reduced to what may be created inside one folder: the
// part after the last "/", "\\" or ":", fitted to the disk (FitNameToDisk).
// Empty when that part is "", "." or "..", or holds a control character:
// such a name names no file of ours.
QString PeerBaseName(const QString& name);

// A file system takes names of at most this many bytes.
inline constexpr qsizetype kMaxNameBytes = 255;
// The name as the disk can hold it: one longer than kMaxNameBytes in the
// file system's encoding keeps its extension and loses the end of its
// stem, so that a long name sent by a peer is taken under a shorter one
// rather than failing once all its data has arrived.
QString FitNameToDisk(const QString& name);
