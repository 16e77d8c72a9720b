// The self-update check file: which names count as changed, and names that
// would leave the program folder refuse the whole list.
#include "AutoUpdateList.h"
#include "GbkCodec.h"

#include <gtest/gtest.h>

namespace {

// The text of a downloaded and of an installed check file, and the names expected to differ. The
// order of changed matters, as the lists are compared element by element.
struct UpdateCase
{
    const char* name;
    const char* fresh;
    const char* installed;
    bool refused;
    QStringList changed;
};

TEST(AutoUpdateListTest, CheckFileTable)
{
    // In the sixth row p has the values 4 and then 3 against an installed 3. The first value
    // decides, so p is reported, and once only. "sub/../../evil" goes down one folder and up two,
    // so it ends above the start.
    const UpdateCase cases[] = {
        {"identical files", "a.dll\t1\r\nb.exe\t2\r\n", "a.dll\t1\r\nb.exe\t2\r\n", false, {}},
        {"a new name counts as changed", "a.dll\t1\r\nnew.dll\t1\r\n", "a.dll\t1\r\n", false, {QStringLiteral("new.dll")}},
        {"a changed value", "a.dll\t2\r\nsub\\b.dll\t1\r\n", "a.dll\t1\r\nsub\\b.dll\t1\r\n", false, {QStringLiteral("a.dll")}},
        {"three new files", "x\t1\ny\t1\nz\t1\n", "", false, {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}},
        {"a name listed twice counts with its first value", "p\t3\r\np\t2\r\n", "p\t3\r\np\t2\r\n", false, {}},
        {"a name listed twice changed at its first value", "p\t4\r\np\t3\r\n", "p\t3\r\n", false, {QStringLiteral("p")}},
        {"a parent folder is refused", "a.dll\t1\r\n..\\..\\evil.exe\t1\r\n", "", true, {}},
        {"a nested parent folder is refused", "sub/../../evil\t1\n", "", true, {}},
        {"an absolute name is refused", "/etc/passwd\t1\n", "", true, {}},
        {"a drive is refused", "C:\\evil.exe\t1\n", "", true, {}},
        {"a leading backslash is refused", "\\evil.exe\t1\n", "", true, {}},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fresh = AutoUpdateList::Parse(QByteArray(c.fresh));
        // Parse refuses by returning no value; one bad name is enough, even after a good one.
        ASSERT_EQ(!fresh.has_value(), c.refused);
        if (c.refused)
            continue;
        // An empty text is a valid list without entries, so against it each fresh name is new.
        const auto installed = AutoUpdateList::Parse(QByteArray(c.installed));
        ASSERT_TRUE(installed.has_value());
        EXPECT_EQ(AutoUpdateList::ChangedNames(*fresh, *installed), c.changed);
    }
    // GBK names come through.
    const auto gbkList = AutoUpdateList::Parse(gbk::Encode(QStringLiteral("帮助.chm\t1\r\n")));
    ASSERT_TRUE(gbkList.has_value());
    // An entry is a pair with the name first, already decoded to Unicode.
    EXPECT_EQ(gbkList->first().first, QStringLiteral("帮助.chm"));
}

} // namespace
