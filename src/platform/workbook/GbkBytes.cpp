/*
 * Measures and encodes characters in GBK by way of iconv. ASCII is answered directly; other
 * characters go one at a time through a converter kept per thread. An empty encoding means
 * failure, which the size function counts as one byte and the code function reports as "?".
 */
#include "GbkBytes.h"

#include <iconv.h>

namespace workbook {

namespace {
// The GBK bytes of one character, empty when GBK has none.
struct Converter {
    // Opened once for each thread that encodes, as iconv_open is costly and a descriptor must not
    // be shared between threads at work.
    iconv_t cd = iconv_open("GBK", "UTF-16LE");
    ~Converter()
    {
        if (cd != iconv_t(-1))
            iconv_close(cd);
    }
};

QByteArray encodeOne(QStringView character)
{
    thread_local Converter converter;
    const iconv_t cd = converter.cd;
    if (cd == iconv_t(-1))
        return {};
    QByteArray in(reinterpret_cast<const char*>(character.utf16()), character.size() * 2);
    char out[8];
    char* inPtr = in.data();
    std::size_t inLeft = std::size_t(in.size());
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    // Resets the conversion state, so that an earlier failed character cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == std::size_t(-1) || inLeft != 0)
        return {};
    return QByteArray(out, qsizetype(outPtr - out));
}

qsizetype unitSize(QStringView text, qsizetype i)
{
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
}
} // namespace

std::vector<int> gbkByteSizes(const QString& text)
{
    std::vector<int> sizes(std::size_t(text.size()), 0);
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = unitSize(text, i);
        if (text[i].unicode() < 0x80) {
            sizes[std::size_t(i)] = 1;
        } else {
            const QByteArray bytes = encodeOne(QStringView(text).sliced(i, n));
            sizes[std::size_t(i)] = bytes.isEmpty() ? 1 : int(bytes.size());
        }
        i += n;
    }
    return sizes;
}

int gbkCode(QStringView character)
{
    if (character.isEmpty())
        return 0;
    if (character[0].unicode() < 0x80)
        return character[0].unicode();
    const QByteArray bytes = encodeOne(character.left(unitSize(character, 0)));
    if (bytes.isEmpty())
        return '?';
    int code = 0;
    // The cast prevents sign extension: bytes 0xB0 0xA1 give 176 * 256 + 161 = 45217.
    for (char b : bytes)
        code = code * 256 + static_cast<unsigned char>(b);
    return code;
}

} // namespace workbook
