// zarn-template-install on a template generated from resources/templates:
// the file it writes is what the engine loads and parses, and a bad source
// leaves the target as it was.

#include "Registry.h"
#include "TZarnFormMD.h"
#include "TZarnLocalExpQueries.h"
#include "TZarnTemplate.h"
#include "TZarnTemplateSources.h"
#include "TableDatabase.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "XlsxImporter.h"
#include "ZFDFormFile.h"
#include "ZarnSecrets.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the installer as a separate process and judges it by its exit code, its standard output and
// the files it leaves behind. These are read back as decrypted streams and, in one test, through
// the engine, for which the stub below supplies FullName. The exit codes seen here are 0 for
// success, 1 for a source that is no workbook and 2 for a call that names no source. Each test
// works in its own temporary folders, and the key tests depend on the order in which the tool
// looks for its root: the option, then ZARN_ROOT, then none.
struct Sources : TZarnTemplateSources {
    QStringList HiddenSheets(const TZarnFormMD&) override { return {}; }
    QString AccountField(const TZarnFormMD&, const QString& c) override
    {
        return c == QLatin1String("FullName") ? QStringLiteral("示例公司") : QString();
    }
    QString AccountProp(const TZarnFormMD&, const QString&, const QString&, const QString&) override { return {}; }
    QString GlobalValue(const QString&) override { return {}; }
};

// Waits up to a minute and returns the exit code. The result is -1 for a time-out, a crash and a
// program that cannot be started, since waitForFinished fails for that too. After a time-out or a
// failed start, output is left as it was.
int runTool(const QStringList& arguments, QByteArray* output = nullptr, const QString& zarnRoot = QString())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removes a ZARN_ROOT inherited from the machine, so that the result does not depend on where
    // the tests run. An empty zarnRoot means that the variable is absent, not that it is set to
    // nothing.
    env.remove(QStringLiteral("ZARN_ROOT"));
    if (!zarnRoot.isEmpty())
        env.insert(QStringLiteral("ZARN_ROOT"), zarnRoot);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TOOL_PATH), arguments);
    if (!p.waitForFinished(60000)) {
        p.kill();
        // kill() does not wait, so the process has to be waited for before the QProcess goes out
        // of scope.
        p.waitForFinished();
        return -1;
    }
    if (output)
        *output = p.readAllStandardOutput();
    // The exit code has a meaning only after a normal exit.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A file that cannot be opened looks like an empty one, so a caller that compares two results has
// to make sure first that one of them is not empty.
QByteArray fileBytes(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(TemplateInstallToolTest, InstalledTemplateLoadsAndParses)
{
    QTemporaryDir dir;
    // Neither level of this path exists yet, so the tool has to create both.
    const QString folder = dir.filePath(QStringLiteral("root/template"));
    QByteArray out;
    ASSERT_EQ(runTool({folder, QStringLiteral(TEMPLATE_DIR "/template-controls.xlsx")}, &out), 0);
    const QString file = folder + QStringLiteral("/template-controls.zfd");
    // Standard output carries the path of the written file and nothing else besides white space at
    // the ends.
    EXPECT_EQ(out.trimmed(), file.toUtf8());

    // The same workbook stream as importing the source here.
    workbook::Workbook source;
    workbook::XlsxImporter::loadFile(QStringLiteral(TEMPLATE_DIR "/template-controls.xlsx"), source);
    // Compares the decrypted contents, so this also shows that without a root the tool uses the
    // same key as this process.
    EXPECT_EQ(ReadFormFile(file, ZarnSecrets::Current().FormFileKey), workbook::WorkbookStream::save(source));

    tabledb::Session session;
    session.addPassword(QStringLiteral("test"));
    tabledb::Database db(QStringLiteral("ZarnDB"), dir.filePath(QStringLiteral("db")), session);
    db.open(tabledb::Database::OpenMode::CreateIfMissing);
    const QString columns = QStringLiteral(
        "(RuleID text, FormType integer, FiscalYear integer, SheetIndex integer, CellType integer, CellXY text, "
        "KeyWords text, eWordsList text, RuleSets text, CanGetData text, Remark text, EditDatetime text, "
        "AccountID text)");
    db.executeScript(QStringLiteral("create table t_KMBalanceList_Rule ") + columns + QStringLiteral(";") +
                     QStringLiteral("create table t_KMBalanceList_Rule_BZ ") + columns);
    TZarnLocalExpQueries queries(db);
    Sources sources;
    TZarnFormMD form;
    form.BizDateBegin = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    form.BizDateEnd = QDateTime(QDate(2026, 12, 31), QTime(0, 0));
    workbook::Workbook book;
    TZarnTemplate t(book, form, file, sources, queries);
    t.ParseWorkbook(true);
    EXPECT_EQ(book.sheetCount(), source.sheetCount());
    // The same count as in TZarnTemplateXlsxTest, where the test writes the form file from this
    // template itself.
    EXPECT_EQ(t.ControlRegions().size(), 15u);
    EXPECT_EQ(book.displayText(0, 1, 0), QStringLiteral("示例公司"));
}

TEST(TemplateInstallToolTest, NamedTargetAndSeveralSources)
{
    QTemporaryDir dir;
    // Without --name the target would take the source's base name and become demo-form.zfd.
    ASSERT_EQ(runTool({QStringLiteral("--name"), QStringLiteral("QYSDS.zfd"), dir.path(),
                       QStringLiteral(TEMPLATE_DIR "/demo-form.xlsx")}),
              0);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("QYSDS.zfd"))));
    ASSERT_EQ(runTool({dir.path(), QStringLiteral(TEMPLATE_DIR "/demo-form.xlsx"),
                       QStringLiteral(TEMPLATE_DIR "/dynamic-rows.xlsx")}),
              0);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("demo-form.zfd"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("dynamic-rows.zfd"))));
    // A folder without a source is a usage error, kept apart from the 1 that a bad source gives.
    EXPECT_EQ(runTool({QStringLiteral("--name"), QStringLiteral("x.zfd"), dir.path()}), 2);
}

TEST(TemplateInstallToolTest, BadSourceLeavesTargetUntouched)
{
    QTemporaryDir dir;
    // Has the base name of the good template, so both runs aim at the same target file.
    const QString bad = dir.filePath(QStringLiteral("demo-form.xlsx"));
    {
        // The inner block closes the file, which puts the buffered bytes on disk before the tool,
        // another process, reads it.
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a workbook");
    }
    const QString folder = dir.filePath(QStringLiteral("t"));
    ASSERT_EQ(runTool({folder, QStringLiteral(TEMPLATE_DIR "/demo-form.xlsx")}), 0);
    const QString target = folder + QStringLiteral("/demo-form.zfd");
    const QByteArray before = fileBytes(target);
    // Guards the comparison below: two unreadable files would count as equal.
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(runTool({folder, bad}), 1);
    EXPECT_EQ(fileBytes(target), before);
    // The failed run may not leave a temporary or half-written file next to the target either.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("demo-form.zfd")});
}

// The installation's own form-file key, set in its machine hive, encrypts
// the templates; a root without the setting gets the default key.
TEST(TemplateInstallToolTest, KeyComesFromTheRootsMachineHive)
{
    workbook::Workbook source;
    workbook::XlsxImporter::loadFile(QStringLiteral(TEMPLATE_DIR "/demo-form.xlsx"), source);
    const QByteArray stream = workbook::WorkbookStream::save(source);
    // The same digits are stored as text in the machine hive below, so the tool has to convert
    // them from hex to get these eight bytes.
    const QByteArray own = QByteArray::fromHex("0102030405060708");
    const QByteArray fallback = ZarnSecrets::Current().FormFileKey;

    QTemporaryDir keyed, plain;
    // The hive lives in the etc folder under the root, while the root itself is what the tool is
    // given. The plain root gets no setting.
    registry::Registry(keyed.filePath(QStringLiteral("etc")))
        .hive(registry::Root::LocalMachine)
        .write(QLatin1String(ZarnSecrets::kRegistryKey), QStringLiteral("FormFileKey"), QStringLiteral("0102030405060708"));
    // An empty option or env means not given. In the third case the option names a root without a
    // key and the variable one with a key; the default key is expected, so the option wins and the
    // other root is not asked for the missing setting.
    struct Case {
        const char* what;
        QString option;   // --root
        QString env;      // ZARN_ROOT
        QByteArray key;
    } cases[] = {
        {"--root", keyed.path(), QString(), own},
        {"ZARN_ROOT", QString(), keyed.path(), own},
        {"--root before ZARN_ROOT", plain.path(), keyed.path(), fallback},
        {"root without the setting", plain.path(), QString(), fallback},
        {"no root", QString(), QString(), fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so a file left by an earlier one cannot satisfy the checks.
        QTemporaryDir out;
        QStringList args;
        if (!c.option.isEmpty())
            args << QStringLiteral("--root") << c.option;
        args << out.path() << QStringLiteral(TEMPLATE_DIR "/demo-form.xlsx");
        ASSERT_EQ(runTool(args, nullptr, c.env), 0);
        const QString file = out.filePath(QStringLiteral("demo-form.zfd"));
        EXPECT_EQ(ReadFormFile(file, c.key), stream);
        // The key that should not fit. If both keys were equal, the check at the end of the loop
        // would fail.
        const QByteArray other = c.key == own ? fallback : own;
        bool readsWithOther = false;
        try {
            // A wrong key may lead to an exception or to different bytes, and both count as not
            // readable.
            readsWithOther = ReadFormFile(file, other) == stream;
        } catch (const std::exception&) {
        }
        EXPECT_FALSE(readsWithOther);
    }
    // Options in either order.
    QTemporaryDir out;
    ASSERT_EQ(runTool({QStringLiteral("--name"), QStringLiteral("Q.zfd"), QStringLiteral("--root"), keyed.path(),
                       out.path(), QStringLiteral(TEMPLATE_DIR "/demo-form.xlsx")}),
              0);
    // Both options took effect: the file has the given name and opens with the key from the root's
    // hive.
    EXPECT_EQ(ReadFormFile(out.filePath(QStringLiteral("Q.zfd")), own), stream);
}

} // namespace
