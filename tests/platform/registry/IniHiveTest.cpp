/*
 * Checks a registry kept in ini files. An IniHive maps a key path and a value name to a text in
 * one file, and a Registry keeps two such hives, for the machine and for the user, in one folder.
 * The tests write and read back through the same hive or a fresh one on the same path, and look at
 * the file itself where its name or its bytes matter. The last one fills a small disk to make a
 * write fail halfway.
 */
#include "Registry.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using registry::IniHive;
using registry::Registry;
using registry::Root;

TEST(IniHive, ReadsWhatWasWrittenWithoutRegardToCase)
{
    QTemporaryDir dir;
    // Neither the file nor its "etc" folder exists yet. Reading then gives no value, and the first
    // write has to create both.
    IniHive hive(dir.path() + QStringLiteral("/etc/machine.ini"));
    EXPECT_FALSE(hive.read(QStringLiteral("Software\\Zarn"), QStringLiteral("x")).has_value());

    hive.write(QStringLiteral("Software\\Zarn\\Zarn2026\\user"), QStringLiteral("username"), QStringLiteral("张三"));
    EXPECT_EQ(hive.readString(QStringLiteral("SOFTWARE\\zarn\\Zarn2026\\USER"), QStringLiteral("UserName")),
              QStringLiteral("张三"));
    // Backslashes at either end of a key path don't count.
    EXPECT_TRUE(hive.keyExists(QStringLiteral("\\Software\\Zarn\\Zarn2026\\user\\")));

    // A name in other case is the same value, so this replaces the text instead of adding a second
    // entry.
    hive.write(QStringLiteral("Software\\Zarn\\Zarn2026\\user"), QStringLiteral("USERNAME"), QStringLiteral("李四"));
    EXPECT_EQ(hive.readString(QStringLiteral("Software\\Zarn\\Zarn2026\\user"), QStringLiteral("username")),
              QStringLiteral("李四"));
}

TEST(IniHive, ValuesKeepLineBreaksBackslashesAndEquals)
{
    QTemporaryDir dir;
    IniHive hive(dir.path() + QStringLiteral("/user.ini"));
    // Holds what could be mistaken for file syntax: an equals sign, a backslash, both kinds of
    // line break and a line that looks like a section header.
    const QString value = QStringLiteral("a=b\\c\nsecond line\r\n[section]");
    hive.write(QStringLiteral("K"), QStringLiteral("v"), value);
    hive.write(QStringLiteral("K"), QStringLiteral("w"), QStringLiteral("after"));
    // A new hive on the same path has to take the value from the file, not from anything the first
    // object may remember.
    EXPECT_EQ(IniHive(hive.path()).readString(QStringLiteral("K"), QStringLiteral("v")), value);
    EXPECT_EQ(hive.readString(QStringLiteral("K"), QStringLiteral("w")), QStringLiteral("after"));
}

TEST(IniHive, RemoveDeletesOneValue)
{
    QTemporaryDir dir;
    IniHive hive(dir.path() + QStringLiteral("/user.ini"));
    // Removing what isn't there reports false and doesn't throw, even before the file exists.
    EXPECT_FALSE(hive.remove(QStringLiteral("K"), QStringLiteral("v")));
    hive.write(QStringLiteral("K"), QStringLiteral("v"), QStringLiteral("1"));
    hive.write(QStringLiteral("K"), QStringLiteral("w"), QStringLiteral("2"));
    EXPECT_TRUE(hive.remove(QStringLiteral("k"), QStringLiteral("V")));
    EXPECT_FALSE(hive.read(QStringLiteral("K"), QStringLiteral("v")).has_value());
    EXPECT_EQ(hive.readString(QStringLiteral("K"), QStringLiteral("w")), QStringLiteral("2"));
}

TEST(IniHive, RefusesNamesThatWouldBreakTheFile)
{
    QTemporaryDir dir;
    IniHive hive(dir.path() + QStringLiteral("/user.ini"));
    // A "]" would end the section header early, and a "=" in a name would move the point where
    // name and value are split.
    EXPECT_THROW(hive.write(QStringLiteral("K]x"), QStringLiteral("v"), QString()), std::invalid_argument);
    EXPECT_THROW(hive.write(QStringLiteral("K"), QStringLiteral("a=b"), QString()), std::invalid_argument);
}

TEST(Registry, TwoHivesAndRootNames)
{
    QTemporaryDir dir;
    Registry reg(dir.path());
    // Both hives get the same key and name with different texts, so a mix-up of the two would
    // show.
    reg.hive(Root::LocalMachine).write(QStringLiteral("K"), QStringLiteral("v"), QStringLiteral("machine"));
    reg.hive(Root::CurrentUser).write(QStringLiteral("K"), QStringLiteral("v"), QStringLiteral("user"));
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/machine.ini")));
    EXPECT_EQ(reg.hive(Registry::rootByName(QStringLiteral("HKEY_LOCAL_MACHINE"))).readString(QStringLiteral("K"), QStringLiteral("v")),
              QStringLiteral("machine"));
    EXPECT_EQ(reg.hive(Registry::rootByName(QStringLiteral("HKEY_CURRENT_USER"))).readString(QStringLiteral("K"), QStringLiteral("v")),
              QStringLiteral("user"));
    // The short form isn't known as a root name and falls back to the current user, not to the
    // machine.
    EXPECT_EQ(Registry::rootByName(QStringLiteral("HKLM")), Root::CurrentUser);
}

TEST(IniHive, AWriteThatDoesNotFitTheDiskKeepsTheOldHive)
{
    SmallDisk disk;
    const QString path = disk.FilePath(QStringLiteral("user.ini"));
    IniHive hive(path);
    hive.write(QStringLiteral("K"), QStringLiteral("v"), QStringLiteral("old"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    {
        // Lives in its own block, so it is gone before the checks below. The 6000 characters can't
        // fit into the 4096 bytes left.
        auto full = disk.LeaveRoom(4096);
        // Under QSaveFile's buffer: only the last flush meets the full disk.
        EXPECT_THROW(hive.write(QStringLiteral("K"), QStringLiteral("w"), QString(6000, QLatin1Char('x'))),
                     std::runtime_error);
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The old file must survive byte for byte, so a failed write may not have touched it in place.
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(hive.readString(QStringLiteral("K"), QStringLiteral("v")), QStringLiteral("old"));
    EXPECT_FALSE(hive.read(QStringLiteral("K"), QStringLiteral("w")).has_value());
    // Hidden files are listed too, so a temporary file left behind by the failed write would be
    // seen.
    EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("user.ini")});
}
