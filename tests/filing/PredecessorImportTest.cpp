/*
 * Checks the import of a predecessor program's data into an encrypted XML file. Taxpayer, settings
 * and loss rows become an XML text, which is written under a name made from the taxpayer and then
 * decrypted for comparison. The rows come in two ways, straight from memory or through a real MDB
 * file and its reader, and both ways must end in the same golden document. A difference in only
 * the second way therefore points to the database reading. The smaller tests cover the settings
 * mapping, the file name and a database that cannot be opened.
 */
#include "PredecessorImport.h"

#include "DesStreamCipher.h"
#include "GbkCodec.h"
#include "OutsideTool.h"
#include "QtPrinters.h"
#include "TZarnException.h"
#include "ZarnSecrets.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// The keys are the column names of the database table, so the same map can go directly to the XML
// builder or be written to an MDB file. Only the number and the name differ between taxpayers.
QVariantMap taxpayer(const QString& id, const QString& name)
{
    return {{QStringLiteral("NSRSBH"), id},          {QStringLiteral("NSRMC"), name},
            {QStringLiteral("DZ"), QStringLiteral("北京市海淀区1号")}, {QStringLiteral("YZBM"), QStringLiteral("100080")},
            {QStringLiteral("SWDJRQ"), QStringLiteral("2001-05-01")}, {QStringLiteral("CLRQ"), QStringLiteral("2001-03-15")},
            {QStringLiteral("FDDBR"), QStringLiteral("张三")},        {QStringLiteral("CWFZR"), QStringLiteral("李四")},
            {QStringLiteral("BSY"), QStringLiteral("王五")},          {QStringLiteral("BSYDH"), QStringLiteral("13800000000")},
            {QStringLiteral("EMAIL"), QStringLiteral("a@b.cn")},      {QStringLiteral("HYLX"), QStringLiteral("0610")},
            {QStringLiteral("ZCLX"), QStringLiteral("110")},          {QStringLiteral("ZGSWJG"), QStringLiteral("11101080000")}};
}

// The taxpayer number is fixed here; rows meant for another taxpayer must overwrite it, as the
// database test does.
QVariantMap settings(const char* year, const char* hdzsfs)
{
    return {{QStringLiteral("NSRSBH"), QStringLiteral("110108000000001")},
            {QStringLiteral("nd"), QLatin1String(year)},
            {QStringLiteral("ZXKJZD"), QStringLiteral("2")},
            {QStringLiteral("SYS"), QStringLiteral("2")},
            {QStringLiteral("ZSFS"), QStringLiteral("2")},
            {QStringLiteral("YJFS"), QStringLiteral("3")},
            {QStringLiteral("HDZSFS"), QLatin1String(hdzsfs)},
            {QStringLiteral("HDSDL"), QStringLiteral("0.1")},
            {QStringLiteral("HDDE"), QStringLiteral("500")},
            {QStringLiteral("JWSDYNSKDKFF"), QStringLiteral("2")},
            {QStringLiteral("BZKCDZCZEJSFS"), QStringLiteral("2")},
            {QStringLiteral("JDYJBL"), QStringLiteral("0.25")}};
}

QVariantMap loss(const char* form, const char* year)
{
    QVariantMap row{{QStringLiteral("SBLSH"), QLatin1String(form)}, {QStringLiteral("C03"), QLatin1String(year)}};
    // Each cell holds its own year and column number, so C04 of 2003 is "2003.04". No two cells of
    // a form are alike, and a value taken from the wrong row or column shows in the comparison.
    for (const char* c : {"C04", "C05", "C06", "C07", "C08", "C09", "C10", "C12"})
        row.insert(QLatin1String(c), QLatin1String(year) + QLatin1Char('.') + QLatin1String(c).mid(1));
    return row;
}

// Uses the client's own decryption, then turns the GBK bytes into text. The decrypted copy lives
// in a temporary folder that is removed on return, so it is read completely before that. The check
// is an EXPECT because an ASSERT cannot be used in a function that returns a value.
QString decryptedFile(const QString& path)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.xml"));
    DecryptFileDES(path, plain, ZarnSecrets::Current().DataFileKey);
    QFile file(plain);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return gbk::Decode(file.readAll());
}

// The golden file is kept in UTF-8, unlike the GBK output, so the two are compared as decoded text
// and not byte by byte.
QString golden(const char* name)
{
    QFile file(QStringLiteral(BOOKKEEPING_FIXTURES "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

TEST(PredecessorImportTest, EncryptedFileEqualsTheGoldenDocument)
{
    QTemporaryDir dir;
    // The name contains characters that XML must escape, yet the file name below is expected to
    // keep them as they are.
    const QVariantMap payer = taxpayer(QStringLiteral("110108000000001"), QStringLiteral("北京<甲>&乙公司"));
    // One row in the middle belongs to another form, so the years of the main form are not
    // adjacent in the input.
    const std::vector<QVariantMap> rows{loss("200799FB06", "2003"), loss("200799FB06", "2004"),
                                        loss("OTHERFORM1", "2005"), loss("200799FB06", "2005"),
                                        loss("200799FB06", "2006"), loss("200799FB06", "2007"),
                                        loss("200799FB06", "2008")};
    const QString path = WriteInitDataFile(
        dir.path(), payer, BuildInitDataXml(payer, {settings("2006", "1"), settings("2007", "3")}, rows),
        ZarnSecrets::Current().DataFileKey);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("11101080000__北京<甲>&乙公司(110108000000001).xml"));
    EXPECT_EQ(decryptedFile(path), golden("initdata-golden.xml"));
}

struct SettingsCase {
    const char* name;
    const char* hdzsfs;  // null: no settings row
    const char* hdfs;
};

// 3 and 4 trade places and 2 is kept. Text that is not a number gives 1, the same as having no
// settings row at all.
const SettingsCase kSettingsCases[] = {
    {"three_becomes_four", "3", "4"}, {"four_becomes_three", "4", "3"}, {"two_stays", "2", "2"},
    {"not_a_number", "甲", "1"},      {"no_settings", nullptr, "1"},
};

class PredecessorSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(PredecessorSettingsTest, MapsTheCollectionMethod)
{
    const SettingsCase& c = GetParam();
    std::vector<QVariantMap> rows;
    // A null method leaves the list empty, which is different from a row whose value cannot be
    // read.
    if (c.hdzsfs)
        rows.push_back(settings("2007", c.hdzsfs));
    const QString xml = BuildInitDataXml(taxpayer(QStringLiteral("110108000000001"), QStringLiteral("甲")), rows, {});
    EXPECT_TRUE(xml.contains(QStringLiteral("<HDFS>%1</HDFS>").arg(QLatin1String(c.hdfs)))) << qPrintable(xml);
    if (!c.hdzsfs) {
        // With no settings row each of these elements must still be written, with its default
        // value.
        for (const char* defaults : {"<QYLX>0</QYLX>", "<YSSDL>0.25</YSSDL>", "<HDSE>0</HDSE>", "<ZSFS>1</ZSFS>",
                                     "<QYSDSBS>-1</QYSDSBS>", "<NDJDYJBL>0</NDJDYJBL>", "<BYKCJSFF>1</BYKCJSFF>"})
            EXPECT_TRUE(xml.contains(QLatin1String(defaults))) << defaults;
        // No loss rows are passed either, so this element comes out empty.
        EXPECT_TRUE(xml.contains(QStringLiteral("<mbks/>")));
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, PredecessorSettingsTest, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Path characters in the data must not lead out of the target folder. Slashes, backslashes and
// double dots are dropped from each part: "a/b\c..d" becomes "abcd", and an office code of ".."
// becomes nothing, which leaves the name starting with its two underscores.
TEST(PredecessorImportTest, FileNamesStayInTheirFolder)
{
    QVariantMap payer = taxpayer(QStringLiteral("../../110108000000001"), QStringLiteral("a/b\\c..d"));
    payer.insert(QStringLiteral("ZGSWJG"), QStringLiteral(".."));
    EXPECT_EQ(InitDataFileName(payer), QStringLiteral("__abcd(110108000000001).xml"));
    QTemporaryDir dir;
    const QString path = WriteInitDataFile(dir.path(), payer, QStringLiteral("<root/>"), ZarnSecrets::Current().DataFileKey);
    // Comparing the folder of the written file shows that the cleaned name is also the one used
    // for writing.
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
}

TEST(PredecessorImportTest, GarbageDatabaseIsRefused)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("qysds.MDB")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, 'x'));
    // Closing flushes the bytes, so that the source meets the full 8192 on disk.
    file.close();
    // The search goes by name and does not look at the content, so the garbage file is still
    // found; the refusal comes from opening it. The tests spell the name in different upper and
    // lower case, and it must be found each time.
    const QString found = MdbPredecessorSource::FindDatabase(dir.path());
    EXPECT_EQ(QFileInfo(found).fileName(), QStringLiteral("qysds.MDB"));
    // Caught by hand because the message is checked as well as the type. Without the failure after
    // the constructor, a file that opened would let the test pass.
    try {
        MdbPredecessorSource source(found);
        ADD_FAILURE() << "a garbage file opened";
    } catch (const TZarnException& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("连接旧版本数据库失败"));
    }
    // A folder that does not exist gives an empty path and no exception.
    EXPECT_TRUE(MdbPredecessorSource::FindDatabase(QDir::tempPath() + QStringLiteral("/none-here")).isEmpty());
}

// A Jet 4 file made by the fixture's writer from tables of rows; every
// column is text, an absent value a null cell.
void makeMdb(const QString& path, const std::map<QString, std::vector<QVariantMap>>& tables)
{
    QJsonObject root;
    for (const auto& [name, rows] : tables) {
        // Rows may lack columns, so the list is the union of their keys in the order first met.
        // The cells are then written by position in this list, and each row must have one for
        // every column.
        QStringList columns;
        for (const QVariantMap& row : rows)
            for (const QString& key : row.keys())
                if (!columns.contains(key))
                    columns << key;
        QJsonArray jsonRows;
        for (const QVariantMap& row : rows) {
            QJsonArray cells;
            // A missing key becomes a JSON null, which is not the same as an empty string.
            for (const QString& column : columns)
                cells.append(row.contains(column) ? QJsonValue(row.value(column).toString()) : QJsonValue());
            jsonRows.append(cells);
        }
        root.insert(name, QJsonObject{{QStringLiteral("columns"), QJsonArray::fromStringList(columns)},
                                      {QStringLiteral("rows"), jsonRows}});
    }
    // The rows go to the script through its standard input; only the target path is an argument.
    RunOutsideTool(SystemPython(), {QStringLiteral(MDB_FIXTURES "/make_mdb.py"), path}, QJsonDocument(root).toJson());
}

// Reads the writer's file back with mdb-export, so that a fault in the fixture is not mistaken for
// one in the importer. The 300 numbers of 15 digits alone make 4500 characters, more than one
// 4096-byte Jet 4 page holds, so the rows have to span pages.
TEST(PredecessorMdbTest, WriterRowsComeBackFromMdbExport)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("QYSDS.mdb"));
    std::vector<QVariantMap> rows;
    for (int i = 0; i < 300; ++i)
        rows.push_back({{QStringLiteral("NSRSBH"), QStringLiteral("1101080000%1").arg(i, 5, 10, QLatin1Char('0'))},
                        {QStringLiteral("NSRMC"), QStringLiteral("北京第%1公司").arg(i)}});
    // This row has no name, and its ending 99999 lies outside the range 00000 to 00299 of the
    // loop.
    rows.push_back({{QStringLiteral("NSRSBH"), QStringLiteral("110108000099999")}});
    makeMdb(path, {{QStringLiteral("JC_QYXX"), rows}});
    const QString exported = QString::fromUtf8(RunOutsideTool(QStringLiteral("mdb-export"), {path, QStringLiteral("JC_QYXX")}));
    // Columns in name order, as the rows' maps hold them.
    QStringList expected{QStringLiteral("NSRMC,NSRSBH")};
    for (int i = 0; i < 300; ++i)
        expected << QStringLiteral("\"北京第%1公司\",\"1101080000%2\"").arg(i).arg(i, 5, 10, QLatin1Char('0'));
    // A null cell is exported as nothing before the comma, without the quotes a text value gets.
    expected << QStringLiteral(",\"110108000099999\"");
    EXPECT_EQ(exported.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
}

// Adds a second taxpayer with rows in all three tables, one of them between the first taxpayer's
// settings. The golden document is that of the first alone, so a query that fails to filter by
// number changes the result.
TEST(PredecessorMdbTest, DatabaseGivesTheGoldenDocument)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Qysds.MDB"));
    QVariantMap other = taxpayer(QStringLiteral("110108000000009"), QStringLiteral("无关公司"));
    QVariantMap otherSettings = settings("2009", "4");
    otherSettings.insert(QStringLiteral("NSRSBH"), QStringLiteral("110108000000009"));
    std::vector<QVariantMap> rows{loss("200799FB06", "2003"), loss("200799FB06", "2004"),
                                  loss("OTHERFORM1", "2005"), loss("200799FB06", "2005"),
                                  loss("200799FB06", "2006"), loss("200799FB06", "2007"),
                                  loss("200799FB06", "2008")};
    // loss() sets no taxpayer number, but the database rows need one to be selected by.
    for (QVariantMap& row : rows)
        row.insert(QStringLiteral("NSRSBH"), QStringLiteral("110108000000001"));
    QVariantMap otherLoss = loss("200799FB06", "2003");
    otherLoss.insert(QStringLiteral("NSRSBH"), QStringLiteral("110108000000009"));
    rows.push_back(otherLoss);
    makeMdb(path, {{QStringLiteral("JC_QYXX"),
                    {taxpayer(QStringLiteral("110108000000001"), QStringLiteral("北京<甲>&乙公司")), other}},
                   {QStringLiteral("JC_BBSZ"), {settings("2006", "1"), otherSettings, settings("2007", "3")}},
                   {QStringLiteral("SB_BBMX"), rows}});
    ASSERT_EQ(MdbPredecessorSource::FindDatabase(dir.path()), path);
    MdbPredecessorSource source(path);
    const auto taxpayers = source.Taxpayers();
    // Has to be an ASSERT, since the first element is used below.
    ASSERT_EQ(taxpayers.size(), 2u);
    const QString id = QStringLiteral("110108000000001");
    const QString file = WriteInitDataFile(dir.path(), taxpayers[0],
                                           BuildInitDataXml(taxpayers[0], source.Settings(id), source.ReturnRows(id)),
                                           ZarnSecrets::Current().DataFileKey);
    EXPECT_EQ(decryptedFile(file), golden("initdata-golden.xml"));
}

} // namespace
