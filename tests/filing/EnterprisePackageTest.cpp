/*
 * Checks that a password-protected zip package gives back its database byte for byte, or throws
 * and leaves no file behind. The packages come from the outside zip program, so the reader is
 * measured against an independent writer. Each row of kCases chooses payload, compression,
 * password and damage; the fixture writes the package into a temporary folder, and the test
 * extracts it into another folder below that. A second test skips the extraction and feeds
 * TraditionalZipCipher the raw member bytes from libzip, where the header must be decrypted before
 * the data.
 */
#include "EnterprisePackage.h"
#include "TZarnException.h"
#include "TableDatabase.h"
#include "TraditionalZipCipher.h"

#include "OutsideTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <zip.h>

namespace {

// The rows of kCases that expect success repeat this text, so change them together.
const QString kPassword = QStringLiteral("SlowBoatCrossesLakesXY");

// More than one read chunk; text that deflates, or bytes that do not.
QByteArray content(bool compressible)
{
    QByteArray bytes;
    // A fixed start gives the same bytes on every run, so a failure can be repeated.
    quint32 state = 12345;
    while (bytes.size() < 700 * 1024) {
        // Unsigned overflow wraps, which the generator relies on. The incompressible branch takes
        // the top byte, as the low bits of such a generator repeat after short cycles.
        state = state * 1103515245u + 12345u;
        if (compressible)
            bytes += "account " + QByteArray::number(state % 97) + " period " + QByteArray::number(state % 12) + '\n';
        else
            bytes += char(state >> 24);
    }
    return bytes;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// deflated picks both the payload and zip's compression level, so the two always fit.
struct PackageCase {
    const char* name;
    bool deflated;
    const char* password;  // the one the reader is given
    bool damaged;          // a byte of the member's data flipped
    bool readable;
};

// The header's password check is so short that a wrong password can pass it by chance; those rows
// must fail even then.
const PackageCase kCases[] = {
    {"stored", false, "SlowBoatCrossesLakesXY", false, true},
    {"deflated", true, "SlowBoatCrossesLakesXY", false, true},
    {"stored_wrong_password", false, "NotThePassword", false, false},
    {"deflated_wrong_password", true, "NotThePassword", false, false},
    {"stored_damaged", false, "SlowBoatCrossesLakesXY", true, false},
    {"deflated_damaged", true, "SlowBoatCrossesLakesXY", true, false},
};

class EnterprisePackageTest : public ::testing::TestWithParam<PackageCase> {
protected:
    // Each test gets a new fixture, so rows never share a package, and the folder is removed with
    // it.
    QTemporaryDir dir;

    // A package written by `zip -P` holding `data` as its database.
    QString makePackage(const QByteArray& data, bool deflated)
    {
        const QString source = dir.filePath(QStringLiteral("source/") + QLatin1String(tabledb::Database::kFileName));
        QDir().mkpath(QFileInfo(source).path());
        QFile file(source);
        // Not an ASSERT, which cannot be used in a function that returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        // Closed before zip runs, so that no bytes are still in the buffer.
        file.close();
        const QString package = dir.filePath(QStringLiteral("package.zip"));
        // -j drops the folder from the stored name, so the member carries just the database's file
        // name.
        QStringList arguments{QStringLiteral("-q"), QStringLiteral("-X"), QStringLiteral("-j"), QStringLiteral("-P"),
                              kPassword};
        arguments << (deflated ? QStringLiteral("-9") : QStringLiteral("-0")) << package << source;
        RunOutsideTool(QStringLiteral("zip"), arguments);
        return package;
    }
};

TEST_P(EnterprisePackageTest, UnpacksTheDatabaseOrNothing)
{
    const PackageCase& c = GetParam();
    const QByteArray data = content(c.deflated);
    const QString package = makePackage(data, c.deflated);
    if (c.damaged) {
        QFile file(package);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Past the local header, its name and extra field, and the
        // encryption header.
        const int at = 30 + (uchar(bytes[26]) | uchar(bytes[27]) << 8) + (uchar(bytes[28]) | uchar(bytes[29]) << 8) +
                       TraditionalZipCipher::kHeaderSize + 1000;
        bytes[at] = char(bytes[at] ^ 0x5A);
        // readAll left the position at the end, where a write would append.
        file.seek(0);
        file.write(bytes);
    }
    const QString folder = dir.filePath(QStringLiteral("temp"));
    const QString database = tabledb::Database::filePathIn(folder);
    if (c.readable) {
        EnterprisePackage::Extract(package, QLatin1String(c.password), folder);
        EXPECT_EQ(readFile(database), data);
    } else {
        EXPECT_THROW(EnterprisePackage::Extract(package, QLatin1String(c.password), folder), TZarnException);
        EXPECT_FALSE(QFileInfo::exists(database));
    }
    // Hidden files are listed too, so a leftover temporary file fails the test.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              c.readable ? QStringList{QLatin1String(tabledb::Database::kFileName)} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Packages, EnterprisePackageTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The cipher itself, on a member's raw bytes as libzip hands them over
// undecrypted: the header fits the password and the data comes out whole.
TEST(TraditionalZipCipherTest, DecryptsWhatZipEncrypted)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("tables.db"));
    const QByteArray data = content(false);
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    const QString package = dir.filePath(QStringLiteral("package.zip"));
    RunOutsideTool(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-X"), QStringLiteral("-j"),
                                           QStringLiteral("-0"), QStringLiteral("-P"), kPassword, package, source});

    int error = 0;
    // Discarding closes the archive without writing anything back.
    std::unique_ptr<zip_t, void (*)(zip_t*)> archive(zip_open(QFile::encodeName(package).constData(), ZIP_RDONLY, &error),
                                                     [](zip_t* a) { zip_discard(a); });
    ASSERT_TRUE(archive);
    zip_stat_t stat;
    ASSERT_EQ(zip_stat_index(archive.get(), 0, 0, &stat), 0);
    ASSERT_EQ(stat.encryption_method, ZIP_EM_TRAD_PKWARE);
    // Declared after archive, so it is closed first.
    std::unique_ptr<zip_file_t, void (*)(zip_file_t*)> raw(zip_fopen_index(archive.get(), 0, ZIP_FL_ENCRYPTED),
                                                           [](zip_file_t* f) { zip_fclose(f); });
    ASSERT_TRUE(raw);
    // comp_size counts the encryption header: 716800 stored bytes + 12 = 716812.
    QByteArray bytes(qsizetype(stat.comp_size), Qt::Uninitialized);
    ASSERT_EQ(zip_fread(raw.get(), bytes.data(), stat.comp_size), zip_int64_t(stat.comp_size));

    char header[TraditionalZipCipher::kHeaderSize];
    std::copy_n(bytes.constData(), TraditionalZipCipher::kHeaderSize, header);
    TraditionalZipCipher cipher(kPassword.toUtf8());
    // The header's check byte can stem from the CRC or from the time, so both are passed.
    ASSERT_TRUE(cipher.DecryptHeader(header, stat.crc, stat.mtime));
    QByteArray plain = bytes.mid(TraditionalZipCipher::kHeaderSize);
    // In two pieces: the stream goes on across calls.
    cipher.Decrypt(plain.data(), 1000);
    cipher.Decrypt(plain.data() + 1000, plain.size() - 1000);
    EXPECT_EQ(plain, data);
}

} // namespace
