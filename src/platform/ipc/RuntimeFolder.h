#pragma once

#include <QString>

namespace ipc {

// The folder where the user's instance locks and local sockets live
// ($XDG_RUNTIME_DIR, else a private folder under the temporary folder);
// created with access for the user alone.
QString RuntimeFolder();

// The path of a named lock or socket in that folder. Names are reduced to
// characters that are safe in a file name.
QString RuntimePath(const QString& name, const QString& suffix);

} // namespace ipc
