// The schedule file: round trip, the matching of time ranges, and files
// that cannot be read, which are never replaced.
#include "TZarnSchedulerStorage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
}

ScheduleItem item(const char* caption, const char* start, const char* finish, const char* message = "")
{
    ScheduleItem i;
    i.Caption = QString::fromUtf8(caption);
    i.Start = at(start);
    i.Finish = at(finish);
    i.Message = QString::fromUtf8(message);
    return i;
}

QByteArray readFile(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(SchedulerStorageTest, FileRoundTrip)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Scheduler.scd"));
    TZarnSchedulerStorage storage;
    ASSERT_TRUE(storage.LoadFromFile(file));  // missing: empty and writable
    EXPECT_TRUE(storage.Items().empty());
    storage.Add(item("报税", "2026-12-09 09:00", "2026-12-09 10:30", "季度预缴\n第二行"));
    storage.Add(item("Meeting \"A\"", "2026-12-10 00:00", "2026-12-10 00:00"));
    ASSERT_TRUE(storage.SaveToFile(file));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Scheduler.scd")});

    TZarnSchedulerStorage again;
    ASSERT_TRUE(again.LoadFromFile(file));
    EXPECT_EQ(again.Items(), storage.Items());
    EXPECT_EQ(again.Items()[0].Resource, QStringLiteral("1"));
}

TEST(SchedulerStorageTest, UnreadableFileIsNeverOverwritten)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Scheduler.scd"));
    const QByteArray cases[] = {
        "not json at all",
        "{\"format\":\"other\",\"version\":1,\"items\":[]}",
        "{\"format\":\"zarn-schedule\",\"version\":2,\"items\":[]}",
        "{\"format\":\"zarn-schedule\",\"version\":1,\"items\":[{\"caption\":\"x\",\"start\":\"yesterday\"}]}",
        "{\"format\":\"zarn-schedule\",\"version\":1,\"items\":[1]}",
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        TZarnSchedulerStorage storage;
        EXPECT_FALSE(storage.LoadFromFile(file));
        EXPECT_TRUE(storage.ReadOnly());
        EXPECT_FALSE(storage.Add(item("x", "2026-12-09 09:00", "2026-12-09 10:00")));
        QString error;
        EXPECT_FALSE(storage.SaveToFile(file, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(readFile(file), bytes);
    }
}

TEST(SchedulerStorageTest, RangesTakeHalfOpenTimes)
{
    TZarnSchedulerStorage storage;
    storage.Add(item("ends at midnight", "2026-12-09 20:00", "2026-12-10 00:00"));
    storage.Add(item("starts at midnight", "2026-12-10 00:00", "2026-12-10 01:00"));
    storage.Add(item("instant at midnight", "2026-12-10 00:00", "2026-12-10 00:00"));
    storage.Add(item("spans", "2026-12-09 23:00", "2026-12-10 01:00"));
    const QDateTime midnight = at("2026-12-10 00:00");
    struct Case {
        const char* name;
        std::vector<int> found;
    } const cases[] = {
        {"before midnight", storage.ItemsBetween(at("2026-12-09 00:00"), midnight)},
        {"after midnight", storage.ItemsBetween(midnight, at("2026-12-11 00:00"))},
        {"ended by midnight", storage.ItemsEndedBy(midnight)},
    };
    const std::vector<int> expected[] = {{0, 3}, {1, 2, 3}, {0}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(cases[i].found, expected[i]);
    }
}
