#include "ErrorReasonText.h"

#include "SystemErrorText.h"
#include "TZarnException.h"
#include "TableDbError.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace {

struct DatabaseReason {
    const char* sqlite;  // the engine's text, as it ends up in the error
    int error;           // the system error it amounts to; 0: `text`
    const char* text;    // UTF-8
};

constexpr DatabaseReason kDatabaseReasons[] = {
    {"database or disk is full", ENOSPC, nullptr},
    {"disk I/O error", EIO, nullptr},
    {"attempt to write a readonly database", 0, "数据库只读，不能写入"},
    {"unable to open database file", 0, "无法打开数据库文件"},
    {"database is locked", 0, "数据库正在使用中"},
    {"file is not a database", 0, "数据库文件已损坏"},
    {"is damaged or encrypted with another password", 0, "数据库文件已损坏，或以其他密码加密"},
    {"database disk image is malformed", 0, "数据库文件已损坏"},
    {"out of memory", ENOMEM, nullptr},
};

QString databaseReason(const QString& message)
{
    // The system's reason, where the engine gives one, says more than the
    // engine's own words ("unable to open database file").
    for (const int error : {EROFS, ENOSPC, EDQUOT, EFBIG, EACCES, EPERM, EIO}) {
        if (message.contains(QString::fromLocal8Bit(std::strerror(error))))
            return SystemErrorText(error);
    }
    for (const DatabaseReason& r : kDatabaseReasons) {
        if (message.contains(QLatin1String(r.sqlite)))
            return r.error ? SystemErrorText(r.error) : QString::fromUtf8(r.text);
    }
    return QStringLiteral("数据库操作失败");
}

} // namespace

QString ErrorReasonText(const std::exception& error)
{
    if (const auto* zarn = dynamic_cast<const TZarnException*>(&error))
        return SystemErrorText(zarn->Message());
    if (const auto* database = dynamic_cast<const tabledb::Error*>(&error))
        return databaseReason(database->message());
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return SystemErrorText(ENOMEM);
    return SystemErrorText(QString::fromLocal8Bit(error.what()));
}
