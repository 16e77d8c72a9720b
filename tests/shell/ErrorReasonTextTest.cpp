#include "ErrorReasonText.h"

#include "QtPrinters.h"
#include "TZarnException.h"
#include "TableDbError.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What a box says after a failure: the program's own words stay, the
// system's and the database's English reasons come in Chinese.
TEST(ErrorReasonText, NamesEachKindOfErrorInTheBoxesWords)
{
    const struct {
        const char* name;
        std::function<void()> raise;
        QString expected;
    } cases[] = {
        {"own text", [] { throw TZarnException(QStringLiteral("模板文件不存在")); }, QStringLiteral("模板文件不存在")},
        {"system text in an own error", [] { throw TZarnException(systemText(ENOSPC)); }, QStringLiteral("磁盘已满")},
        {"system text", [] { throw std::runtime_error(std::strerror(EACCES)); }, QStringLiteral("没有访问权限")},
        {"no memory", [] { throw std::bad_alloc(); }, QStringLiteral("内存不足")},
        {"full database",
         [] {
             throw tabledb::Error(QStringLiteral("step failed in database 'main': database or disk is full "
                                                 "[insert into Form (ID) values (:id)]"));
         },
         QStringLiteral("磁盘已满")},
        {"database read error",
         [] { throw tabledb::Error(QStringLiteral("step failed in database 'main': disk I/O error [select 1]")); },
         QStringLiteral("磁盘读写错误")},
        // The engine's "disk I/O error" with the system's reason after it.
        {"database write past the file-size limit",
         [] {
             throw tabledb::Error(QStringLiteral("step failed in database 'main': disk I/O error (%1) [select 1]")
                                      .arg(QString::fromLocal8Bit(std::strerror(EFBIG))));
         },
         QStringLiteral("文件过大")},
        {"read-only database",
         [] {
             throw tabledb::Error(QStringLiteral("step failed in database 'main': attempt to write a readonly "
                                                 "database [update Account set FullName=:n]"));
         },
         QStringLiteral("数据库只读，不能写入")},
        {"database on a read-only disk",
         [] {
             throw tabledb::Error(QStringLiteral("Cannot open database file '/d/tables.db': unable to open database "
                                                 "file (%1)")
                                      .arg(QString::fromLocal8Bit(std::strerror(EROFS))));
         },
         QStringLiteral("磁盘只读，不能写入")},
        {"locked database",
         [] { throw tabledb::Error(QStringLiteral("step failed in database 'main': database is locked [x]")); },
         QStringLiteral("数据库正在使用中")},
        // The statement is nothing for the user to read.
        {"other database failure",
         [] {
             throw tabledb::Error(QStringLiteral("step failed in database 'main': UNIQUE constraint failed: "
                                                 "Module.ID [insert into Module (ID) values (:id)]"));
         },
         QStringLiteral("数据库操作失败")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            ADD_FAILURE() << "nothing raised";
        } catch (const std::exception& e) {
            EXPECT_EQ(ErrorReasonText(e), c.expected);
        }
    }
}

} // namespace
