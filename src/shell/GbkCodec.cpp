#include "GbkCodec.h"

#include <cstdio>
#include <iconv.h>
#include <memory>
#include <vector>

namespace gbk {
namespace {

constexpr unsigned kLeadFirst = 0x81;
constexpr unsigned kTrailFirst = 0x40;
constexpr unsigned kTrailCount = 0xFF - kTrailFirst;  // 0x40..0xFE
constexpr char16_t kEscapeBase = 0xDC00;               // U+DC80..U+DCFF carry raw bytes

struct Tables {
    // Two-byte characters by (lead - 0x81) * kTrailCount + (trail - 0x40); 0 when invalid.
    std::vector<char16_t> decode = std::vector<char16_t>((0xFF - kLeadFirst) * kTrailCount, 0);
    char16_t decode80 = 0;  // the single byte 0x80
    // GBK form of every BMP code point: byte pair (high byte first), a single byte, or 0.
    std::vector<quint16> encode = std::vector<quint16>(0x10000, 0);

    Tables()
    {
        iconv_t cd = iconv_open("UTF-16LE", "GBK");
        if (cd == iconv_t(-1))
            return;
        auto convert = [cd](const char* in, size_t inSize) -> char16_t {
            char16_t out[2] = {0, 0};
            char* inPtr = const_cast<char*>(in);
            char* outPtr = reinterpret_cast<char*>(out);
            size_t inLeft = inSize;
            size_t outLeft = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0 || outLeft != 2)
                return 0;
            return out[0];
        };
        for (unsigned c = 0; c < 0x80; ++c)
            encode[c] = quint16(c);
        const char euro = char(0x80);
        decode80 = convert(&euro, 1);
        if (decode80 != 0 && encode[decode80] == 0)
            encode[decode80] = 0x80;
        else
            decode80 = 0;
        for (unsigned lead = kLeadFirst; lead < 0xFF; ++lead) {
            for (unsigned trail = kTrailFirst; trail < 0xFF; ++trail) {
                const char pair[2] = {char(lead), char(trail)};
                const char16_t u = convert(pair, 2);
                // Only one byte sequence may stand for a character, or a
                // save could change the bytes of a loaded file.
                if (u == 0 || (u >= 0xD800 && u < 0xE000) || encode[u] != 0)
                    continue;
                encode[u] = quint16(lead << 8 | trail);
                decode[(lead - kLeadFirst) * kTrailCount + (trail - kTrailFirst)] = u;
            }
        }
        iconv_close(cd);
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

void appendReference(QByteArray& out, char32_t code)
{
    char buffer[16];
    const int n = std::snprintf(buffer, sizeof buffer, "&#x%X;", unsigned(code));
    out.append(buffer, n);
}

} // namespace

QString Decode(const char* data, qsizetype size)
{
    const Tables& t = tables();
    QString out(size, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* end = p + size;
    qsizetype n = 0;
    while (p < end) {
        const unsigned b = *p;
        if (b < 0x80) {
            dst[n++] = char16_t(b);
            ++p;
            continue;
        }
        if (b >= kLeadFirst && b < 0xFF && p + 1 < end && p[1] >= kTrailFirst && p[1] < 0xFF) {
            const char16_t u = t.decode[(b - kLeadFirst) * kTrailCount + (p[1] - kTrailFirst)];
            if (u != 0) {
                dst[n++] = u;
                p += 2;
                continue;
            }
        }
        dst[n++] = (b == 0x80 && t.decode80) ? t.decode80 : char16_t(kEscapeBase + b);
        ++p;
    }
    out.truncate(n);
    return out;
}

void AppendEncoded(QByteArray& out, const QChar* text, qsizetype size, Unmappable unmappable)
{
    const Tables& t = tables();
    const auto* src = reinterpret_cast<const char16_t*>(text);
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = src[i];
        if (u < 0x80) {
            out.append(char(u));
            continue;
        }
        const quint16 code = t.encode[u];
        if (code > 0xFF) {
            out.append(char(code >> 8));
            out.append(char(code & 0xFF));
        } else if (code != 0) {
            out.append(char(code));
        } else if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) {
            out.append(char(u - kEscapeBase));
        } else if (unmappable == Unmappable::Question) {
            out.append('?');
            if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(src[i + 1]))
                ++i;
        } else if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(src[i + 1])) {
            appendReference(out, QChar::surrogateToUcs4(u, src[i + 1]));
            ++i;
        } else {
            appendReference(out, u);
        }
    }
}

QByteArray Encode(const QString& text, Unmappable unmappable)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 2);
    AppendEncoded(out, text.constData(), text.size(), unmappable);
    return out;
}

bool CanEncode(const QString& text)
{
    const Tables& t = tables();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 && t.encode[u] == 0 && !(u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF))
            return false;
    }
    return true;
}

} // namespace gbk
