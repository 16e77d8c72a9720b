/*
 * Encrypts and decrypts whole byte arrays with single DES in ECB mode, using a tail of its own in
 * place of the library's padding. The last block holds the 0 to 7 bytes left over, zeros, and
 * their count in its final byte. The stream, file and string functions all go through
 * DesStreamForm and differ only in where the bytes come from and go to.
 */
#include "DesStreamCipher.h"

#include "Base64.h"
#include "CryptoProviders.h"
#include "FileErrors.h"
#include "SafeFileWriter.h"
#include "TZarnException.h"

#include <QFile>
#include <openssl/evp.h>

namespace {

constexpr int kBlock = 8;

[[noreturn]] void invalidFormat()
{
    throw TZarnException(QStringLiteral("Invalid file format"));
}

class EcbCipher {
public:
    EcbCipher(const QByteArray& key, bool encrypt) : ctx_(EVP_CIPHER_CTX_new())
    {
        if (key.size() != kBlock)
            throw TZarnException(QStringLiteral("A DES key has 8 bytes"));
        if (!ctx_ ||
            EVP_CipherInit_ex2(ctx_, crypto::DesEcb(), reinterpret_cast<const unsigned char*>(key.constData()),
                               nullptr, encrypt ? 1 : 0, nullptr) != 1)
            throw TZarnException(QStringLiteral("Cannot start the DES cipher"));
        // With the library's padding off, each run gives exactly as many bytes as it takes, which
        // the test of `written` relies on. Decryption would otherwise hold back the last block.
        EVP_CIPHER_CTX_set_padding(ctx_, 0);
    }
    ~EcbCipher() { EVP_CIPHER_CTX_free(ctx_); }
    EcbCipher(const EcbCipher&) = delete;
    EcbCipher& operator=(const EcbCipher&) = delete;

    // `size` is a multiple of the block size; in and out may be the same buffer.
    void run(const char* in, char* out, qsizetype size)
    {
        // EVP lengths are int: large inputs go through in pieces of whole blocks.
        constexpr qsizetype kPiece = qsizetype(1) << 30;
        // The piece size, 2^30, is a multiple of 8, so no block is split between two calls.
        for (qsizetype done = 0; done < size; done += kPiece) {
            const int n = int(std::min(kPiece, size - done));
            int written = 0;
            if (EVP_CipherUpdate(ctx_, reinterpret_cast<unsigned char*>(out + done), &written,
                                 reinterpret_cast<const unsigned char*>(in + done), n) != 1 ||
                written != n)
                throw TZarnException(QStringLiteral("DES failed"));
        }
    }

private:
    EVP_CIPHER_CTX* ctx_;
};

QByteArray encryptStream(const QByteArray& source, const QByteArray& key)
{
    // Example: 13 bytes give whole = 8 and rest = 5, so the last block is 5 data bytes, two zeros
    // and the count 5, 16 bytes in all. For 16 bytes the rest is 0 and a block of zeros still
    // follows, making 24.
    const qsizetype whole = source.size() / kBlock * kBlock;
    const int rest = int(source.size() - whole);
    QByteArray out(whole + kBlock, Qt::Uninitialized);
    EcbCipher cipher(key, true);
    cipher.run(source.constData(), out.data(), whole);
    char last[kBlock] = {};
    std::copy_n(source.constData() + whole, rest, last);
    last[kBlock - 1] = char(rest);
    cipher.run(last, out.data() + whole, kBlock);
    return out;
}

QByteArray decryptStream(const QByteArray& source, const QByteArray& key)
{
    // Bytes after the last whole block are ignored; input shorter than one block is refused.
    const qsizetype blocks = source.size() / kBlock;
    if (blocks == 0)
        invalidFormat();
    QByteArray out(blocks * kBlock, Qt::Uninitialized);
    EcbCipher(key, false).run(source.constData(), out.data(), out.size());
    const int count = static_cast<unsigned char>(out.at(out.size() - 1));
    // encryptStream writes 0 to 7 here, so a larger count means other data or another key.
    if (count >= kBlock)
        invalidFormat();
    // Example: 16 bytes with count 5 keep 8 + 5 = 13.
    out.truncate((blocks - 1) * kBlock + count);
    return out;
}

} // namespace

QByteArray DesStreamForm(const QByteArray& source, const QByteArray& key, bool encrypt)
{
    return encrypt ? encryptStream(source, key) : decryptStream(source, key);
}

// Decrypts the whole blocks without interpreting a count, so it also works on just the beginning
// of an encrypted stream. Input under 8 bytes gives an empty result, and the key is then not
// checked.
QByteArray DesStreamPrefix(const QByteArray& source, const QByteArray& key)
{
    QByteArray out(source.size() / kBlock * kBlock, Qt::Uninitialized);
    if (!out.isEmpty())
        EcbCipher(key, false).run(source.constData(), out.data(), out.size());
    return out;
}

std::unique_ptr<QBuffer> CryptStreamDES(QIODevice& source, bool encrypt, const QByteArray& dataFileKey)
{
    source.seek(0);
    auto result = std::make_unique<QBuffer>();
    result->setData(DesStreamForm(source.readAll(), dataFileKey, encrypt));
    result->open(QIODevice::ReadWrite);
    // The buffer is handed over standing at its end; rewind it before reading.
    result->seek(result->size());
    return result;
}

void CryptFileDES(const QString& sourceFile, const QString& targetFile, bool encrypt, const QByteArray& dataFileKey)
{
    QFile source(sourceFile);
    OpenOrThrow(source, QIODevice::ReadOnly);
    // The conversion is finished and the source closed before the target is opened, so invalid
    // input leaves the target alone and both names may be the same file.
    const QByteArray result = DesStreamForm(source.readAll(), dataFileKey, encrypt);
    source.close();
    SafeFileWriter target(targetFile);
    OpenOrThrow(target, QIODevice::WriteOnly);
    // The commit is tried only after a complete write.
    ThrowUnlessWritten(target, target.write(result) == result.size() && target.commit());
}

void DecryptFileDES(const QString& sourceFile, const QString& targetFile, const QByteArray& dataFileKey)
{
    CryptFileDES(sourceFile, targetFile, false, dataFileKey);
}

QByteArray EncryptStringDES(const QByteArray& keyText, const QByteArray& plainText)
{
    // DES needs exactly 8 bytes: a longer key text is cut, a shorter one filled with zero bytes,
    // so "abc" gets five of them.
    QByteArray key = keyText.left(kBlock);
    key.append(kBlock - key.size(), '\0');
    return EncodePaddedBase64(DesStreamForm(plainText, key, true));
}
