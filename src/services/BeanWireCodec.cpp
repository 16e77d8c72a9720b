/*
 * Applies and removes the two optional layers around a bean's XML text. A request is compressed
 * before it is encrypted, so a reply must be decrypted before it is expanded; each flag switches
 * its layer alone. Both directions end by rejecting an empty result.
 */
#include "BeanWireCodec.h"

#include "CryptoProviders.h"
#include "DesStreamCipher.h"
#include "TZarnException.h"
#include "ZlibRoutines.h"

#include <openssl/evp.h>
#include <memory>

namespace beanwire {

QByteArray DesKey(const QByteArray& keyText)
{
    // A key text of "abc" gets five zero bytes; one of eight or more bytes gets none.
    QByteArray key = keyText.left(8);
    key.append(8 - key.size(), '\0');
    return key;
}

QByteArray DecryptStringDES(const QByteArray& keyText, const QByteArray& base64Text)
{
    QByteArray cipher = QByteArray::fromBase64(base64Text);  // skips foreign characters
    // ECB works on whole 8-byte blocks, so a 20-byte input is cut to 16.
    cipher.truncate(cipher.size() - cipher.size() % 8);
    if (cipher.isEmpty())
        return {};
    const QByteArray key = DesKey(keyText);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray plain(cipher.size(), '\0');
    int written = 0;
    // With padding off, the update call writes every block at once instead of holding back the
    // last, so no final call is needed.
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), crypto::DesEcb(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
                          reinterpret_cast<const unsigned char*>(cipher.constData()), int(cipher.size())) != 1)
        throw TZarnException(QStringLiteral("DES decryption failed"));
    plain.truncate(written);
    while (!plain.isEmpty() && plain.back() == '\0')
        plain.chop(1);
    qsizetype begin = 0, end = plain.size();
    // The cast matters: where char is signed, a UTF-8 byte such as 0xE4 would be negative and be
    // stripped as a blank.
    while (begin < end && static_cast<unsigned char>(plain[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(plain[end - 1]) <= 0x20)
        --end;
    return plain.mid(begin, end - begin);
}

QByteArray EncodeRequest(const QByteArray& xml, bool zip, bool des, const QByteArray& keyText)
{
    QByteArray x = xml;
    if (zip)
        x = CompressString(x, true, true);
    if (des)
        x = EncryptStringDES(DesKey(keyText), x);
    // Trimming serves the test only; the text is sent as it is.
    if (x.trimmed().isEmpty())
        throw TZarnException(QStringLiteral("The request encodes to an empty text"));
    return x;
}

QByteArray DecodeReply(const QByteArray& reply, bool zip, bool des, const QByteArray& keyText)
{
    QByteArray r = reply;
    if (des)
        r = DecryptStringDES(keyText, r);
    if (zip)
        r = CompressString(r, false, true);
    if (r.isEmpty())
        throw TZarnException(QStringLiteral("The reply decodes to an empty text"));
    return r;
}

} // namespace beanwire
