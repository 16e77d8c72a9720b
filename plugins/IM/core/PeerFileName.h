#pragma once

#include <QString>

// A file name that came from a peer (an offer's file name, a URL tail, an
// attachment's name) reduced to what may be created inside one folder: the
// part after the last "/", "\\" or ":". Empty when that part is "", "." or
// "..", or holds a control character: such a name names no file of ours.
QString PeerBaseName(const QString& name);
