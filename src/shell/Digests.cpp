/*
 * Computes MD5 and SHA-1 digests through OpenSSL's EVP interface and spells them as upper-case
 * hexadecimal. The one-shot functions, the stream and file readers and MD5Stream feed the same
 * Digest wrapper, whose result then goes through hexJoined, with or without colons. A digest takes
 * its data in order and is finished once; nothing may be added after that.
 */
#include "Digests.h"

#include "CryptoProviders.h"
#include "FileErrors.h"
#include "TZarnException.h"

#include <QFile>
#include <QIODevice>
#include <memory>
#include <openssl/evp.h>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr qint64 kStreamChunk = 1 << 16;

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Owns one EVP context. The constructor starts the digest or throws, so a constructed object is
// ready for any number of update calls, then one final.
class Digest {
public:
    explicit Digest(const EVP_MD* md) : ctx_(EVP_MD_CTX_new(), &EVP_MD_CTX_free)
    {
        if (!ctx_ || EVP_DigestInit_ex2(ctx_.get(), md, nullptr) != 1)
            throw TZarnException(QStringLiteral("Cannot start a digest"));
    }
    void update(const char* data, qsizetype size) { EVP_DigestUpdate(ctx_.get(), data, size_t(size)); }
    QByteArray final()
    {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(ctx_.get(), out, &size);
        // The call reports the real length (16 bytes for MD5, 20 for SHA-1), and only that part of
        // the larger buffer is copied.
        return QByteArray(reinterpret_cast<const char*>(out), int(size));
    }

private:
    DigestContext ctx_;
};

QString digestOfStream(QIODevice& stream)
{
    Digest digest(crypto::Md5());
    QByteArray buffer(kStreamChunk, Qt::Uninitialized);
    // Reads at most 64 KB at a time, so a large file is not held in memory whole.
    for (;;) {
        const qint64 n = stream.read(buffer.data(), buffer.size());
        if (n <= 0)
            break;
        digest.update(buffer.constData(), n);
    }
    return BytesToHex(digest.final());
}

QString hexJoined(const char* bytes, qsizetype count, bool colons)
{
    // Each byte takes two digits and a colon, less the colon not written before the first: 20
    // bytes give 59 characters. A count of zero gives an empty string, not a length of -1.
    const qsizetype width = colons ? 3 : 2;
    QString out(count > 0 ? count * width - (colons ? 1 : 0) : 0, Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < count; ++i) {
        if (colons && i > 0)
            *dst++ = QLatin1Char(':');
        // Unsigned, so that bytes from 0x80 up do not become negative indexes: 0xAF gives 10 and
        // 15, "AF".
        const auto b = static_cast<unsigned char>(bytes[i]);
        *dst++ = QLatin1Char(kHexDigits[b >> 4]);
        *dst++ = QLatin1Char(kHexDigits[b & 15]);
    }
    return out;
}

} // namespace

QString BytesToHex(const char* bytes, qsizetype count)
{
    return hexJoined(bytes, count, false);
}

QString BytesToHexColons(const char* bytes, qsizetype count)
{
    return hexJoined(bytes, count, true);
}

QString MD5Hex(const QByteArray& bytes)
{
    Digest digest(crypto::Md5());
    digest.update(bytes.constData(), bytes.size());
    return BytesToHex(digest.final());
}

QString MD5HexOfStream(QIODevice& stream)
{
    return digestOfStream(stream);
}

QString MD5HexOfFile(const QString& fileName)
{
    QFile file(fileName);
    OpenOrThrow(file, QIODevice::ReadOnly);
    return digestOfStream(file);
}

QString SHA1HexColons(const QByteArray& bytes)
{
    Digest digest(crypto::Sha1());
    digest.update(bytes.constData(), bytes.size());
    const QByteArray d = digest.final();
    return BytesToHexColons(d.constData(), d.size());
}

struct MD5Stream::Impl {
    Digest digest{crypto::Md5()};
};

MD5Stream::MD5Stream() : impl_(std::make_unique<Impl>()) {}

MD5Stream::~MD5Stream() = default;

void MD5Stream::Add(const QByteArray& bytes)
{
    impl_->digest.update(bytes.constData(), bytes.size());
}

QString MD5Stream::Hex()
{
    return BytesToHex(impl_->digest.final());
}
