#pragma once

#include <QString>
#include <cstring>
#include <sqlite3.h>

namespace tabledb {

// The system's reason behind the engine's last error, as " (reason)", when
// that error is the file system's (a full disk, a write refused or failed);
// empty otherwise. The engine says "disk I/O error" whether the disk is full
// or broken: the reason tells them apart.
inline QString FileSystemReason(sqlite3* db)
{
    switch (sqlite3_errcode(db) & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
        break;
    default:
        return {};
    }
    const int error = sqlite3_system_errno(db);
    return error ? QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(error))) : QString();
}

} // namespace tabledb
