/*
 * Builds and opens encrypted form data by choosing an encryptor and a compressor from two numeric
 * kinds. The kinds are read anew on each call, so a setter affects the next operation, and the
 * same kinds and key must be set for reading as for writing. Generate combines both helpers, while
 * Encrypt and Decrypt use the encryptor alone.
 */
#include "TZFDGenerator.h"

#include "TZFDDESEncryptor.h"
#include "TZFDNoneCompressor.h"
#include "TZFDNoneEncryptor.h"
#include "TZFDPKIEncryptor.h"
#include "TZFDPKZipCompressor.h"
#include "ZarnSecrets.h"

TZFDGenerator::TZFDGenerator() : TZFDGenerator(QString(), ZarnSecrets::Current().FormFileKey) {}

TZFDGenerator::TZFDGenerator(QString fileName, QByteArray key) : fileName_(std::move(fileName)), key_(std::move(key))
{
}

TZFDGenerator::~TZFDGenerator() = default;

std::unique_ptr<TZFDEncryptor> TZFDGenerator::MakeEncryptor() const
{
    // The enum has a fixed underlying type, so casting any quint8 is well defined; a kind such as
    // 7 reaches the default branch.
    switch (ZFDEncryptorKind(encryptorKind_)) {
    case ZFDEncryptorKind::DES:
        return std::make_unique<TZFDDESEncryptor>();
    case ZFDEncryptorKind::PKI:
        return std::make_unique<TZFDPKIEncryptor>();
    default:
        return std::make_unique<TZFDNoneEncryptor>();
    }
}

std::unique_ptr<TZFDCompressor> TZFDGenerator::MakeCompressor() const
{
    if (ZFDCompressorKind(compressorKind_) == ZFDCompressorKind::PKZip)
        return std::make_unique<TZFDPKZipCompressor>();
    return std::make_unique<TZFDNoneCompressor>();
}

QByteArray TZFDGenerator::Encrypt(const QByteArray& source) const
{
    return MakeEncryptor()->Encrypt(source, key_);
}

QByteArray TZFDGenerator::Decrypt(const QByteArray& source) const
{
    return MakeEncryptor()->Decrypt(source, key_);
}

QString TZFDGenerator::EntryName(const QString& fileName, const QString& extension)
{
    // A folder in the name would become part of the entry names.
    const QString base = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    // Only the last extension goes: "a/b.2020.xls" with ".zfd" gives "b.2020.zfd".
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? base : base.left(dot)) + extension;
}

QByteArray TZFDGenerator::Generate(const QByteArray& workbook, const QByteArray& xml) const
{
    const std::unique_ptr<TZFDEncryptor> encryptor = MakeEncryptor();
    const std::unique_ptr<TZFDCompressor> compressor = MakeCompressor();
    const QString workbookName = EntryName(fileName_, QStringLiteral(".zfd"));
    const QString xmlName = EntryName(fileName_, QStringLiteral(".xml"));
    if (!workbook.isEmpty()) {
        // The workbook is encrypted twice, here and with the whole package, so a reader must
        // decrypt, unpack and decrypt the workbook entry again; the XML needs only the outer
        // decryption.
        const QByteArray encryptedWorkbook = encryptor->Encrypt(workbook, key_);
        return encryptor->Encrypt(compressor->PackPair(encryptedWorkbook, xml, workbookName, xmlName), key_);
    }
    return encryptor->Encrypt(compressor->Pack(xml, xmlName), key_);
}
