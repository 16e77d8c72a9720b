// zfdtool as a user runs it: outputs match the codec and outside tools, and
// bad input leaves every file as it was.
#include "OutsideTool.h"
#include "QtPrinters.h"
#include "TZFDGenerator.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the zfdtool program as a child process and judges it by its exit code, its standard error
// and the files it leaves. Tests put input into a temporary directory with write(), run the tool
// through zfdtool() and fetch its output with read(). Exit codes are asserted before an output is
// read, because a failed run may leave nothing worth comparing.
const QByteArray kCodecKey = QByteArray::fromHex("3F70DE64A1945053");

struct ToolResult {
    // -1 stands for a run without a normal exit, so it matches neither the 0 nor the 1 the tests
    // expect.
    int exitCode = -1;
    QByteArray errors;
};

ToolResult zfdtool(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(ZFDTOOL_PATH), args);
    // A false return covers a program that never started as well as one still running after 30
    // seconds. The second wait lets the killed process end before QProcess is destroyed.
    // ADD_FAILURE marks the test as failed but does not leave the function.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "zfdtool did not finish";
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardError()};
}

class ZfdToolTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return dir.filePath(name); }
    // ASSERT_TRUE leaves only this helper, so the calling test goes on with the failure recorded.
    // WriteOnly truncates, which lets the loop over bad inputs reuse its file names. The file is
    // closed on return, before the tool is started.
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads as empty, so comparing with non-empty content also proves
    // that the file exists.
    QByteArray read(const QString& name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

TEST_F(ZfdToolTest, EncryptDecryptRoundTripMatchesTheCodec)
{
    write(QStringLiteral("book.bin"), "hello");
    ASSERT_EQ(zfdtool({QStringLiteral("encrypt"), file(QStringLiteral("book.bin")), file(QStringLiteral("f.zfd"))})
                  .exitCode,
              0);
    // The fixed bytes pin the format itself: a round trip alone would still pass if both
    // directions changed together. Five bytes of input become eight.
    EXPECT_EQ(read(QStringLiteral("f.zfd")).toHex().toUpper(), QByteArray("64C419AE51C626E7"));
    ASSERT_EQ(zfdtool({QStringLiteral("decrypt"), file(QStringLiteral("f.zfd")), file(QStringLiteral("back.bin"))})
                  .exitCode,
              0);
    EXPECT_EQ(read(QStringLiteral("back.bin")), QByteArray("hello"));
}

TEST_F(ZfdToolTest, BadInputLeavesEveryFileAsItWas)
{
    struct Case {
        const char* name;
        QByteArray input;
    };
    // The first two inputs are 13 and 3 bytes long, neither a multiple of 8. The third has 8
    // bytes, so its length is right and only its content can get it refused.
    const Case cases[] = {
        {"wrong length", QByteArray("0123456789abc")},
        {"shorter than a block", QByteArray("abc")},
        {"count byte above 7", QByteArray::fromHex("0000000000000000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(QStringLiteral("in.zfd"), c.input);
        // The output exists beforehand, so a tool that truncated it before checking the input
        // would be caught.
        write(QStringLiteral("out.bin"), "previous content");
        const ToolResult result =
            zfdtool({QStringLiteral("decrypt"), file(QStringLiteral("in.zfd")), file(QStringLiteral("out.bin"))});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.errors.contains("Invalid file format")) << result.errors.toStdString();
        EXPECT_EQ(read(QStringLiteral("in.zfd")), c.input);
        EXPECT_EQ(read(QStringLiteral("out.bin")), QByteArray("previous content"));
        // Decrypting in place fails the same way and keeps the file.
        EXPECT_EQ(zfdtool({QStringLiteral("decrypt"), file(QStringLiteral("in.zfd")), file(QStringLiteral("in.zfd"))})
                      .exitCode,
                  1);
        EXPECT_EQ(read(QStringLiteral("in.zfd")), c.input);
    }
}

TEST_F(ZfdToolTest, PackageAndUnpack)
{
    // Passed as plain text, not as a path: the package goes to pkg.bin, and the unpacked entries
    // take their base name from here.
    const QString name = QStringLiteral("T_20080101_20081231_090507.zfd");
    write(QStringLiteral("form.xml"), "<form><a>1</a></form>");
    // 10000 is 1250 times 8, so this covers input of whole blocks, where the round trip of "hello"
    // covers a partial one.
    write(QStringLiteral("book.bin"), QByteArray(10000, 'w'));
    ASSERT_EQ(zfdtool({QStringLiteral("--workbook"), file(QStringLiteral("book.bin")), QStringLiteral("package"), name,
                       file(QStringLiteral("form.xml")), file(QStringLiteral("pkg.bin"))})
                  .exitCode,
              0);
    // The archive carries the time it was made, so the tool's package is
    // checked by opening it, not against a second package byte for byte.
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("out"))));
    ASSERT_EQ(zfdtool({QStringLiteral("unpack"), name, file(QStringLiteral("pkg.bin")), file(QStringLiteral("out"))})
                  .exitCode,
              0);
    EXPECT_EQ(read(QStringLiteral("out/T_20080101_20081231_090507.xml")), QByteArray("<form><a>1</a></form>"));
    // The workbook entry is a ZFD form file in its own right.
    ASSERT_EQ(zfdtool({QStringLiteral("decrypt"), file(QStringLiteral("out/T_20080101_20081231_090507.zfd")),
                       file(QStringLiteral("book2.bin"))})
                  .exitCode,
              0);
    EXPECT_EQ(read(QStringLiteral("book2.bin")), QByteArray(10000, 'w'));
}

TEST_F(ZfdToolTest, CertificateKindIsRefusedAndWritesNothing)
{
    write(QStringLiteral("form.xml"), "<form/>");
    const ToolResult result = zfdtool({QStringLiteral("-e"), QStringLiteral("1"), QStringLiteral("package"),
                                       QStringLiteral("T.zfd"), file(QStringLiteral("form.xml")),
                                       file(QStringLiteral("pkg.bin"))});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.errors.contains("encryptor kind 1")) << result.errors.toStdString();
    // The directory is new for each test, so a pkg.bin here could only come from this run.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("pkg.bin"))));
}

} // namespace
