// Form-type option flags, the setting bytes and the names of form files.
#include "FormFileRoutines.h"
#include "QtPrinters.h"
#include "TZarnException.h"
#include "TZarnFormDataSetting.h"
#include "TZarnFormType.h"
#include "TZarnGlobals.h"
#include "TempRoot.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// The period the naming tests share. Their expected names print only its dates, as 20080101 and
// 20081231, so the midnight times don't show.
const QDateTime kBegin(QDate(2008, 1, 1), QTime(0, 0));
const QDateTime kEnd(QDate(2008, 12, 31), QTime(0, 0));

// Positions count from 1, so position p is checked against character p - 1 of the expected string.
TEST(TZarnFormTypeTest, ConfigFlagsByPosition)
{
    struct Case {
        const char* config;
        const char* setPositions;  // one character per position 1..8
    };
    // A position past the end of the string reads as unset: "1" sets position 1 and leaves 2 to 8
    // clear. A character need not be '1' to set its position: in "2Y 0" the '2', the 'Y' and the
    // blank set 1 to 3, and only the '0' leaves 4 clear.
    const Case cases[] = {
        {"", "00000000"},
        {"10000001", "10000001"},
        {"1", "10000000"},
        {"0000101", "00001010"},
        {"2Y 0", "11100000"},
        {"00000000", "00000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        TZarnFormType type;
        type.FtConfig = QLatin1String(c.config);
        for (int p = 1; p <= 8; ++p)
            EXPECT_EQ(type.GetConfigFlag(p), c.setPositions[p - 1] == '1') << "position " << p;
        // Positions outside 1..8 answer false, even though 0 and -1 would fall before the first
        // character.
        EXPECT_FALSE(type.GetConfigFlag(0));
        EXPECT_FALSE(type.GetConfigFlag(-1));
        EXPECT_FALSE(type.GetConfigFlag(9));
    }
}

// The two strings complement each other, so each named flag is seen both set and clear. "10000001"
// sets positions 1 and 8; "0111110" sets 2 to 6 and, having seven characters, leaves 8 to read as
// unset.
TEST(TZarnFormTypeTest, NamedFlags)
{
    TZarnFormType type;
    type.FtConfig = QStringLiteral("10000001");
    EXPECT_TRUE(type.HasFilingXmlExport());
    EXPECT_TRUE(type.WritesDataXmlOnSave());
    EXPECT_FALSE(type.EncryptsFilingFiles());
    EXPECT_FALSE(type.HasExcelExport());
    EXPECT_FALSE(type.HasOnlineSubmit());
    EXPECT_FALSE(type.HasPreSubmitCheck());
    EXPECT_FALSE(type.OpensWebFilingAfterSubmit());
    type.FtConfig = QStringLiteral("0111110");
    EXPECT_FALSE(type.HasFilingXmlExport());
    EXPECT_TRUE(type.EncryptsFilingFiles());
    EXPECT_TRUE(type.HasExcelExport());
    EXPECT_TRUE(type.HasOnlineSubmit());
    EXPECT_TRUE(type.HasPreSubmitCheck());
    EXPECT_TRUE(type.OpensWebFilingAfterSubmit());
    EXPECT_FALSE(type.WritesDataXmlOnSave());
}

TEST(TZarnFormDataSettingTest, NewSettingReadsItsDefaults)
{
    TZarnFormDataSetting setting;
    const int expected[] = {1, 0, 0, 0, 2, 1};
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(setting.Byte(n), expected[n - 1]) << "byte " << n;
    EXPECT_EQ(setting.PackageEncryptorKind(), 0);
    EXPECT_EQ(setting.PackageCompressorKind(), 0);
    EXPECT_EQ(setting.ExportEncryptorKind(), 2);
    EXPECT_EQ(setting.ExportCompressorKind(), 1);
    // Changing byte 2 changes the package encryptor at once: the named kinds are read from the
    // numbered bytes, not kept apart from them.
    setting.SetByte(2, 2);
    EXPECT_EQ(setting.PackageEncryptorKind(), 2);
    // Byte numbers just outside 1..6 read as 0 and don't throw.
    EXPECT_EQ(setting.Byte(0), 0);
    EXPECT_EQ(setting.Byte(7), 0);
}

TEST(FormFileRoutinesTest, FolderRoutines)
{
    TempRoot root;
    TZarnGlobals globals(root.path());
    EXPECT_EQ(GetTemplatePath(globals), root.path() + QStringLiteral("template/"));
    EXPECT_EQ(GetAccountDataPath(globals, QStringLiteral("ABC")), root.path() + QStringLiteral("data/ABC/"));
    // The account id "-1" yields an empty path, not a folder named -1 and not an exception, so a
    // caller must check for empty before joining a file name to it.
    EXPECT_EQ(GetAccountDataPath(globals, QStringLiteral("-1")), QString());
    EXPECT_EQ(GetCurrentAccountDataPath(globals), QString()) << "no account is current";
    globals.CurrentAccountId = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(GetCurrentAccountDataPath(globals),
              root.path() + QStringLiteral("data/0123456789ABCDEF0123456789ABCDEF/"));
    // The id becomes one folder name under data/, so separators, dot names and an empty id throw:
    // "../x" would otherwise lead out of data/, and "" would give data/ itself.
    for (const char* bad : {"../x", "a/b", "..", ".", "", "a\\b"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(GetAccountDataPath(globals, QLatin1String(bad)), TZarnException);
    }
}

// The time is passed in, which keeps the names predictable; its parts are padded to two digits, so
// 9:05:07 becomes 090507.
TEST(FormFileRoutinesTest, MakeFormFileName)
{
    EXPECT_EQ(MakeFormFileName(QStringLiteral("T"), kBegin, kEnd, QTime(9, 5, 7)),
              QStringLiteral("T_20080101_20081231_090507.zfd"));
    EXPECT_EQ(MakeFormFileName(QStringLiteral("企业所得税"), kBegin, kEnd, QTime(23, 59, 59)),
              QStringLiteral("企业所得税_20080101_20081231_235959.zfd"));
}

TEST(FormFileRoutinesTest, SameSecondGetsTheNextFreeSecond)
{
    TempRoot root;
    const QString folder = root.folder(QStringLiteral("data/ACC"));
    root.writeFile(QStringLiteral("template/t.xlsx"), "template bytes");
    const QString templ = root.path() + QStringLiteral("template/t.xlsx");
    const QTime now(9, 5, 7);

    // Three forms made within one second: none replaces another.
    const QString first = CopyTemplateToNewForm(templ, folder, QStringLiteral("T"), kBegin, kEnd, now);
    // Changed contents make an overwrite visible: had a later copy reused this name, the file
    // would read "template bytes" again.
    root.writeFile(QStringLiteral("data/ACC/") + first, "edited form");
    const QString second = CopyTemplateToNewForm(templ, folder, QStringLiteral("T"), kBegin, kEnd, now);
    const QString third = CopyTemplateToNewForm(templ, folder, QStringLiteral("T"), kBegin, kEnd, now);
    EXPECT_EQ(first, QStringLiteral("T_20080101_20081231_090507.zfd"));
    EXPECT_EQ(second, QStringLiteral("T_20080101_20081231_090508.zfd"));
    EXPECT_EQ(third, QStringLiteral("T_20080101_20081231_090509.zfd"));
    QFile kept(folder + first);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("edited form"));
    // Seconds 07 to 09 are taken, so the next free name ends in 10. Only the whole name counts:
    // with the prefix U, 07 is still free.
    EXPECT_EQ(MakeFreeFormFileName(folder, QStringLiteral("T"), kBegin, kEnd, now),
              QStringLiteral("T_20080101_20081231_090510.zfd"));
    EXPECT_EQ(MakeFreeFormFileName(folder, QStringLiteral("U"), kBegin, kEnd, now),
              QStringLiteral("U_20080101_20081231_090507.zfd"));
    EXPECT_THROW(CopyTemplateToNewForm(templ + QStringLiteral(".missing"), folder, QStringLiteral("T"), kBegin, kEnd,
                                       now),
                 TZarnException);
}

// Here the folder doesn't exist beforehand and its path has no trailing slash, unlike the one in
// the test above; the copy must cope with both.
TEST(FormFileRoutinesTest, CopyCreatesTheAccountFolder)
{
    TempRoot root;
    root.writeFile(QStringLiteral("template/t.xlsx"), "template bytes");
    const QString folder = root.path() + QStringLiteral("data/NEW");
    const QString name = CopyTemplateToNewForm(root.path() + QStringLiteral("template/t.xlsx"), folder,
                                               QStringLiteral("T"), kBegin, kEnd, QTime(1, 2, 3));
    EXPECT_TRUE(QFileInfo(folder + QLatin1Char('/') + name).isFile());
}

TEST(FormFileRoutinesTest, FormatExportFileName)
{
    struct Case {
        const char* pattern;
        const char* expected;
    };
    // The arguments are begin date, end date and "X", numbered from 0, so "%2:s" picks "X". Unused
    // arguments are fine, but a wrong type, a fourth "%s" or a lone "%" gives an empty name
    // without even the extension. Precision cuts ("%.4s" leaves 2008), while width only pads:
    // "%10s" puts two blanks before the eight digits and "%-3s" leaves 20081231 whole.
    const Case cases[] = {
        {"%s_%s_%s", "20080101_20081231_X.xml"},
        {"%s", "20080101.xml"},
        {"%d", ""},
        {"%s_%s_%s_%s", ""},
        {"%2:s-%0:s", "X-20080101.xml"},
        {"A%%%s", "A%20080101.xml"},
        {"%.4s", "2008.xml"},
        {"%10s|%-3s|", "  20080101|20081231|.xml"},
        {"plain", "plain.xml"},
        {"%", ""},
        {"%S", "20080101.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FormatExportFileName(QLatin1String(c.pattern), QStringLiteral("X"), QStringLiteral(".xml"), kBegin,
                                       kEnd),
                  QLatin1String(c.expected));
    }
}

} // namespace
