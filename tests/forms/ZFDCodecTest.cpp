// The form-data codec against the key vectors, itself (round trips) and
// outside readers: openssl for the cipher, unzip and the back-end fixture's
// own Python decoder for packages.
#include "OutsideTool.h"
#include "QtPrinters.h"
#include "TZFDGenerator.h"
#include "TZFDPKZipCompressor.h"
#include "TZarnException.h"
#include "ZFDFormFile.h"
#include "ZarnSecrets.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// TZFDGenerator, openssl and the Python decoder are all given these same eight bytes. The literal
// cipher texts in the "hello" and "12345678" vectors hold only for this key, so changing it means
// recomputing them.
const QByteArray kCodecKey = QByteArray::fromHex("3FB874CE0F2CA09E");
const QString kFormName = QStringLiteral("T_20080101_20081231_090507.zfd");

// The generator is seeded, so the same size and seed give the same bytes in every run and a
// failure can be repeated. Size 0 gives an empty array.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    // The buffer starts with undefined content. The loop below must write every element before the
    // array is returned.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char& b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

// The text is long and repetitive, so deflate shrinks it, which the method 8 case relies on. It is
// also pure ASCII, so it survives the trip through the decoder's JSON unchanged although the
// header declares GBK.
QByteArray formXml()
{
    QByteArray xml("<?xml version=\"1.0\" encoding=\"GBK\"?><form>");
    for (int i = 0; i < 200; ++i)
        xml += "<cell name=\"A" + QByteArray::number(i) + "\">" + QByteArray::number(i * 17) + "</cell>";
    return xml + "</form>";
}

// The QFile closes when the function returns, so the bytes are flushed before an outside tool
// opens the path. The file lives only as long as the caller's QTemporaryDir.
QString writeTemp(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// A file that can't be opened reads as empty, just like an empty file. Callers therefore compare
// with content that is not empty, so a missing file still fails the test.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// openssl's plain DES-ECB of whole blocks (no padding of its own).
QByteArray opensslDes(const QByteArray& blocks, bool encrypt)
{
    // OpenSSL 3 keeps single DES in the legacy provider. Naming a provider explicitly stops the
    // default one from loading by itself, so both are listed.
    QStringList args{QStringLiteral("enc"), QStringLiteral("-des-ecb"), QStringLiteral("-nopad"),
                     QStringLiteral("-K"), QString::fromLatin1(kCodecKey.toHex()), QStringLiteral("-provider"),
                     QStringLiteral("legacy"), QStringLiteral("-provider"), QStringLiteral("default")};
    // Index 1 puts the switch right after the "enc" subcommand, among its options.
    if (!encrypt)
        args.insert(1, QStringLiteral("-d"));
    return RunOutsideTool(QStringLiteral("openssl"), args, blocks);
}

// The stream form's plain text: the bytes, then one final block of the rest,
// zeros and the rest's count.
QByteArray withFinalBlock(const QByteArray& bytes)
{
    // 13 bytes give whole = 8, so the last block is the 5 left-over bytes, two zeros and the count
    // 5. With 16 bytes nothing is left over, and a full block of seven zeros and the count 0 is
    // still added.
    const qsizetype whole = bytes.size() / 8 * 8;
    QByteArray last = bytes.mid(whole);
    // The count has to be taken before the zeros are appended, because after that the size is
    // always 7.
    const char count = char(last.size());
    last.append(7 - last.size(), '\0');
    last.append(count);
    return bytes.left(whole) + last;
}

// Output that is not JSON parses to a null document and comes back as an empty object. Tests
// therefore check for emptiness or the number of entries before they look at values.
QJsonObject pythonOpen(const QByteArray& package)
{
    QTemporaryDir dir;
    const QString path = writeTemp(dir, QStringLiteral("package.bin"), package);
    const QByteArray out =
        RunOutsideTool(SystemPython(), {QStringLiteral(ZARN_SOURCE_DIR "/tests/fixtures/backend/zfd_package.py"),
                                        QStringLiteral("--key"), QString::fromLatin1(kCodecKey.toHex()), path});
    return QJsonDocument::fromJson(out).object();
}

// Encryptor 0 is DES, 1 is the certificate kind that gets refused, and the other values tested
// mean no encryption. Compressor 0 makes a zip archive, and the nonzero values tested mean plain
// concatenation.
TZFDGenerator generator(quint8 encryptor, quint8 compressor, const QString& name = kFormName)
{
    TZFDGenerator g(name, kCodecKey);
    g.SetEncryptorKind(encryptor);
    g.SetCompressorKind(compressor);
    return g;
}

// --- key vectors and the cipher -------------------------------------------

TEST(ZFDCipherTest, DefaultGeneratorUsesTheCodecKeySetting)
{
    // The setting is compared first, so a changed key shows up here and not just as a wrong cipher
    // text below. The "hello" vector is the one KeyVectors gets with an explicit key, so both ways
    // of construction must agree.
    EXPECT_EQ(ZarnSecrets::Current().FormFileKey.toHex().toUpper(), QByteArray("3FB874CE0F2CA09E"));
    const TZFDGenerator g;
    EXPECT_EQ(g.Encrypt("hello").toHex().toUpper(), QByteArray("64C419AE51C626E7"));
    EXPECT_EQ(g.FileName(), QString());
    EXPECT_EQ(g.EncryptorKind(), 0);
    EXPECT_EQ(g.CompressorKind(), 0);
}

// Fixed cipher texts catch a change made to Encrypt and Decrypt alike, which a round trip would
// let through. "hello" fits in one block, while the 8 bytes of "12345678" need a second block that
// holds only the count 0.
TEST(ZFDCipherTest, KeyVectors)
{
    struct Case {
        const char* plain;
        const char* cipherHex;
    };
    const Case cases[] = {
        {"hello", "64C419AE51C626E7"},
        {"12345678", "B08A538DC56B144DF1C314582824E281"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        const TZFDGenerator g(kFormName, kCodecKey);
        EXPECT_EQ(g.Encrypt(c.plain).toHex().toUpper(), QByteArray(c.cipherHex));
        EXPECT_EQ(g.Decrypt(QByteArray::fromHex(c.cipherHex)), QByteArray(c.plain));
    }
}

TEST(ZFDCipherTest, LengthsAndRoundTrips)
{
    const TZFDGenerator g(kFormName, kCodecKey);
    // The lengths sit on both sides of the block borders, where the final block changes shape.
    for (int n : {0, 1, 7, 8, 9, 15, 16, 17, 4099}) {
        SCOPED_TRACE(n);
        const QByteArray plain = randomBytes(n, quint32(n));
        const QByteArray cipher = g.Encrypt(plain);
        // There is always one final block, even when nothing is left over: 0 and 7 bytes give 8, 8
        // bytes give 16, and 4099 give 8 * 513 = 4104.
        EXPECT_EQ(cipher.size(), 8 * (n / 8 + 1));
        EXPECT_EQ(g.Decrypt(cipher), plain);
    }
}

TEST(ZFDCipherTest, MatchesOpensslBothWays)
{
    const TZFDGenerator g(kFormName, kCodecKey);
    // 1003 is 125 whole blocks and 3 bytes, so the final block holds data, four zeros and the
    // count 3. Because openssl runs without padding, its decryption leaves that block visible for
    // the comparison.
    const QByteArray plain = randomBytes(1003, 7);
    const QByteArray ours = g.Encrypt(plain);
    EXPECT_EQ(opensslDes(withFinalBlock(plain), true), ours);
    EXPECT_EQ(opensslDes(ours, false), withFinalBlock(plain));
}

TEST(ZFDCipherTest, RefusesWhatIsNotAFormFile)
{
    // openssl builds this block because Encrypt writes only counts from 0 to 7. The block is whole
    // and decrypts, so the count 9 is the one thing wrong with it.
    const QByteArray badCount = opensslDes(QByteArray("abcdefg") + char(9), true);
    ASSERT_EQ(badCount.size(), 8);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"shorter than a block", QByteArray("1234567")},
        {"not whole blocks", TZFDGenerator(kFormName, kCodecKey).Encrypt("hello") + "12345"},
        {"count byte above 7", badCount},
    };
    const TZFDGenerator g(kFormName, kCodecKey);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message is checked as well as the type, which EXPECT_THROW alone can't do.
        // ADD_FAILURE is reached only if Decrypt returns normally.
        try {
            g.Decrypt(c.bytes);
            ADD_FAILURE() << "no error";
        } catch (const TZarnException& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Invalid file format"))) << e.Message().toStdString();
        }
    }
}

TEST(ZFDCipherTest, CertificateKindIsRefused)
{
    for (quint8 compressor : {0, 1}) {
        SCOPED_TRACE(int(compressor));
        // Setting kind 1 must itself succeed, as this line stands outside the EXPECT_THROW checks.
        // The refusal comes when the generator is used, with or without a workbook and for either
        // compressor.
        const TZFDGenerator g = generator(1, compressor);
        EXPECT_THROW(g.Generate("workbook", formXml()), TZarnException);
        EXPECT_THROW(g.Generate(QByteArray(), formXml()), TZarnException);
        EXPECT_THROW(g.Encrypt("x"), TZarnException);
        EXPECT_THROW(g.Decrypt("12345678"), TZarnException);
    }
}

// --- packages --------------------------------------------------------------

struct PackageCase {
    // The name becomes the suffix of the gtest case, so it must be unique and made of letters and
    // digits only.
    const char* name;
    quint8 encryptor;
    quint8 compressor;
    bool withWorkbook;
};

// The fixture has no state of its own and serves only to hand a PackageCase to the test body.
class ZFDPackageTest : public ::testing::TestWithParam<PackageCase> {};

// Takes the package apart the way its kinds say it was made.
TEST_P(ZFDPackageTest, LayersAreAsTheKindsSay)
{
    const PackageCase& c = GetParam();
    const QByteArray workbook = c.withWorkbook ? randomBytes(3000, 11) : QByteArray();
    const QByteArray xml = formXml();
    const TZFDGenerator g = generator(c.encryptor, c.compressor);
    const QByteArray package = g.Generate(workbook, xml);

    // Only kind 0 wraps the package in DES. A fresh generator, left at its default kinds, removes
    // that outer layer.
    const bool des = c.encryptor == 0;
    const QByteArray payload = des ? TZFDGenerator(kFormName, kCodecKey).Decrypt(package) : package;
    // With DES the workbook is encrypted twice, first alone and then again with the whole payload.
    // Removing the outer layer still leaves cipher text in its place, while the XML is readable at
    // that point.
    const QByteArray innerWorkbook =
        des && c.withWorkbook ? TZFDGenerator(kFormName, kCodecKey).Encrypt(workbook) : workbook;
    if (c.compressor != 0) {
        // Without an archive the XML comes first and the workbook follows with no separator. In
        // the zip form the order is the reverse, workbook entry first.
        EXPECT_EQ(payload, xml + innerWorkbook);
        return;
    }
    // The names are written out instead of being computed by EntryName, so a mistake in that
    // function can't cancel itself out here.
    const QString n = QStringLiteral("T_20080101_20081231_090507.zfd");
    const QString x = QStringLiteral("T_20080101_20081231_090507.xml");
    const QStringList expected = c.withWorkbook ? QStringList{n, x} : QStringList{x};
    EXPECT_EQ(TZFDPKZipCompressor::EntryNames(payload), expected);
    const TZFDPKZipCompressor zip;
    EXPECT_EQ(zip.Unpack(payload, x), xml);
    if (c.withWorkbook) {
        EXPECT_EQ(zip.Unpack(payload, n), innerWorkbook);
    }
}

// The eight named combinations cover DES or none, zip or none, with and without a workbook. The
// last row shows that the unlisted values 200 and 7 act like 2 and 1.
const PackageCase kPackageCases[] = {
    {"DesZipWorkbook", 0, 0, true},   {"DesZipXmlOnly", 0, 0, false}, {"NoneNoneWorkbook", 2, 1, true},
    {"NoneNoneXmlOnly", 2, 1, false}, {"DesNoneWorkbook", 0, 1, true}, {"DesNoneXmlOnly", 0, 1, false},
    {"NoneZipWorkbook", 2, 0, true},  {"NoneZipXmlOnly", 2, 0, false}, {"OtherKindsAreNone", 200, 7, true},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ZFDPackageTest, ::testing::ValuesIn(kPackageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZFDPackageLayoutTest, BackendDecoderOpensAFullPackage)
{
    const QByteArray workbook = randomBytes(5000, 3);
    const QByteArray xml = formXml();
    const QJsonObject opened = pythonOpen(generator(0, 0).Generate(workbook, xml));
    ASSERT_FALSE(opened.isEmpty());
    // isNull is false for an absent key, so the decoder must have reported this field and set it
    // to null.
    EXPECT_TRUE(opened.value(QStringLiteral("test")).isNull());
    const QJsonArray entries = opened.value(QStringLiteral("entries")).toArray();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("T_20080101_20081231_090507.zfd"));
    EXPECT_EQ(entries[1].toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("T_20080101_20081231_090507.xml"));
    for (const auto& entry : entries)
        EXPECT_EQ(entry.toObject().value(QStringLiteral("method")).toInt(), 0) << "both entries are stored";
    EXPECT_EQ(opened.value(QStringLiteral("xml")).toString().toUtf8(), xml);
    // The decoder returns the workbook as hex, since JSON can't carry raw bytes. It has also
    // removed the inner encryption, because the result equals the plain workbook.
    EXPECT_EQ(QByteArray::fromHex(opened.value(QStringLiteral("workbook")).toString().toLatin1()), workbook);
}

TEST(ZFDPackageLayoutTest, SingleEntryIsDeflatedUnlessThatGrowsIt)
{
    struct Case {
        const char* name;
        QByteArray xml;
        // 8 is zip's deflate and 0 is stored. With -1 the method is left unchecked, so either is
        // accepted for the empty XML.
        int method;
    };
    const Case cases[] = {
        {"compressible XML is deflated", formXml(), 8},
        {"random bytes are stored", randomBytes(4000, 5), 0},
        {"an empty XML is one empty entry", QByteArray(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray package = generator(0, 0).Generate(QByteArray(), c.xml);
        ASSERT_FALSE(package.isEmpty());
        const QJsonObject opened = pythonOpen(package);
        const QJsonArray entries = opened.value(QStringLiteral("entries")).toArray();
        ASSERT_EQ(entries.size(), 1);
        const QJsonObject entry = entries[0].toObject();
        EXPECT_EQ(entry.value(QStringLiteral("name")).toString(), QStringLiteral("T_20080101_20081231_090507.xml"));
        EXPECT_EQ(entry.value(QStringLiteral("size")).toInt(), c.xml.size());
        if (c.method >= 0) {
            EXPECT_EQ(entry.value(QStringLiteral("method")).toInt(), c.method);
        }
    }
}

TEST(ZFDPackageLayoutTest, OpensslAndUnzipAcceptThePackage)
{
    QTemporaryDir dir;
    const QByteArray package = generator(0, 0).Generate(randomBytes(2000, 9), formXml());
    QByteArray zip = opensslDes(package, false);
    // Calling back() on an empty array is not allowed, so the test stops here if openssl returned
    // nothing.
    ASSERT_GE(zip.size(), 8);
    // char may be signed, and a byte above 127 would then turn negative and pass the upper limit
    // below.
    const int count = static_cast<unsigned char>(zip.back());
    ASSERT_LE(count, 7);
    // A count of 3 drops 5 bytes, the four zeros and the count itself. A count of 0 drops the
    // whole final block.
    zip.chop(8 - count);
    const QString path = writeTemp(dir, QStringLiteral("package.zip"), zip);
    const QByteArray out = RunOutsideTool(QStringLiteral("unzip"), {QStringLiteral("-t"), path});
    EXPECT_TRUE(out.contains("No errors detected")) << out.toStdString();
    // No entry is protected by a zip password: bit 0 of the flags is clear.
    for (const auto& entry : pythonOpen(package).value(QStringLiteral("entries")).toArray())
        EXPECT_EQ(entry.toObject().value(QStringLiteral("flag_bits")).toInt() & 1, 0);
}

TEST(ZFDPackageLayoutTest, EntryNames)
{
    struct Case {
        const char* fileName;
        const char* workbookEntry;
        const char* xmlEntry;
    };
    // Directories are cut off and only the last extension is replaced, so "T.2008.zfd" keeps its
    // inner dot. A name without an extension simply gains one.
    const Case cases[] = {
        {"T_20080101_20081231_090507.zfd", "T_20080101_20081231_090507.zfd", "T_20080101_20081231_090507.xml"},
        {"noext", "noext.zfd", "noext.xml"},
        {"/root/data/ACC/T.2008.zfd", "T.2008.zfd", "T.2008.xml"},
        {"企业所得税年报_20080101_20081231_090507.zfd", "企业所得税年报_20080101_20081231_090507.zfd",
         "企业所得税年报_20080101_20081231_090507.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        const QString name = QString::fromUtf8(c.fileName);
        EXPECT_EQ(TZFDGenerator::EntryName(name, QStringLiteral(".zfd")), QString::fromUtf8(c.workbookEntry));
        EXPECT_EQ(TZFDGenerator::EntryName(name, QStringLiteral(".xml")), QString::fromUtf8(c.xmlEntry));
        const QJsonObject opened = pythonOpen(generator(0, 0, name).Generate("wb", "<a/>"));
        const QJsonArray entries = opened.value(QStringLiteral("entries")).toArray();
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(entries[0].toObject().value(QStringLiteral("name")).toString(), QString::fromUtf8(c.workbookEntry));
        EXPECT_EQ(entries[1].toObject().value(QStringLiteral("name")).toString(), QString::fromUtf8(c.xmlEntry));
        // GBK names, as the platform writes them: no UTF-8 flag.
        EXPECT_EQ(entries[1].toObject().value(QStringLiteral("flag_bits")).toInt() & 0x800, 0);
    }
}

TEST(ZFDPackageLayoutTest, BrokenArchivesGiveClearErrors)
{
    const TZFDPKZipCompressor zip;
    const QByteArray good = zip.Pack(formXml(), QStringLiteral("a.xml"));
    QByteArray damaged = good;
    // The middle of this one-entry archive lies in the compressed data, away from the headers. XOR
    // with a nonzero mask is sure to change the byte, so Unpack has to notice damaged content and
    // not just a bad structure.
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* entry;
    };
    const Case cases[] = {
        {"not a zip", QByteArray("plain text, not an archive"), "a.xml"},
        {"empty", QByteArray(), "a.xml"},
        {"cut short", good.left(good.size() - 10), "a.xml"},
        {"damaged data", damaged, "a.xml"},
        {"no such entry", good, "b.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(zip.Unpack(c.bytes, QLatin1String(c.entry)), TZarnException);
    }
    // The untouched archive still unpacks, so the errors above come from the damage and the wrong
    // name, not from Pack or the zip object.
    EXPECT_EQ(zip.Unpack(good, QStringLiteral("a.xml")), formXml());
}

// --- form files ------------------------------------------------------------

TEST(ZFDFormFileTest, WritesAndReadsByTheExactExtension)
{
    QTemporaryDir dir;
    const QByteArray workbook = randomBytes(777, 1);
    struct Case {
        const char* name;
        bool encrypted;
    };
    // The extension is compared with its case, so "form.ZFD" is stored as plain bytes. Each file
    // is written and read before the next one, so the test also works where both spellings name
    // the same file.
    const Case cases[] = {{"form.zfd", true}, {"form.ZFD", false}, {"form.xlsx", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.name));
        WriteFormFile(path, workbook, kCodecKey);
        const QByteArray stored = readAll(path);
        // The cipher has no random part and doesn't depend on the form name, so encrypting again
        // gives exactly the stored bytes.
        EXPECT_EQ(stored, c.encrypted ? TZFDGenerator(path, kCodecKey).Encrypt(workbook) : workbook);
        EXPECT_EQ(ReadFormFile(path, kCodecKey), workbook);
    }
}

TEST(ZFDFormFileTest, ADamagedFormFileIsReportedAndLeftAlone)
{
    QTemporaryDir dir;
    // "workbook" encrypts to 16 bytes, and the three extra ones make 19, which is not a whole
    // number of blocks.
    const QByteArray bytes = TZFDGenerator(kFormName, kCodecKey).Encrypt("workbook") + "xyz";
    const QString path = writeTemp(dir, QStringLiteral("bad.zfd"), bytes);
    try {
        ReadFormFile(path, kCodecKey);
        ADD_FAILURE() << "no error";
    } catch (const TZarnException& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("is not a form file"))) << e.Message().toStdString();
    }
    // A failed read must not rewrite, shorten or delete the user's file.
    EXPECT_EQ(readAll(path), bytes);
}

} // namespace
