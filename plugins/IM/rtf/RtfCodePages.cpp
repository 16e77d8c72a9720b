#include "RtfCodePages.h"

#include <map>

int RtfCharsetCodePage(int charset)
{
    switch (charset) {
    case 0: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
    }
}

namespace {

QByteArray CodePageName(int codePage)
{
    switch (codePage) {
    case 936: return "GBK";
    case 950: return "Big5";
    case 932: return "Shift_JIS";
    case 949: return "windows-949";
    case 10000: return "macintosh";
    case 437: return "IBM437";
    case 65001: return "UTF-8";
    default: return "windows-" + QByteArray::number(codePage);
    }
}

// Code pages that hold ASCII as it is: 7-bit text needs no converter.
bool KeepsAscii(int codePage)
{
    switch (codePage) {
    case 874:
    case 936:
    case 949:
    case 950:
    case 1250:
    case 1251:
    case 1252:
    case 1253:
    case 1254:
    case 1255:
    case 1256:
    case 1257:
    case 1258:
    case 65001: return true;
    default: return false;
    }
}

bool IsAscii(const QByteArray& bytes)
{
    for (const char c : bytes)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

} // namespace

// Opening an ICU converter costs more than reading a short message, so
// each thread keeps the ones it has used.
QString DecodeCodePage(const QByteArray& bytes, int codePage)
{
    if (KeepsAscii(codePage) && IsAscii(bytes))
        return QString::fromLatin1(bytes);
    thread_local std::map<int, QStringDecoder> decoders;
    auto it = decoders.find(codePage);
    if (it == decoders.end()) {
        QStringDecoder decoder(CodePageName(codePage).constData());
        if (!decoder.isValid())
            decoder = QStringDecoder("windows-1252");
        if (!decoder.isValid())
            decoder = QStringDecoder(QStringDecoder::Latin1);
        it = decoders.emplace(codePage, std::move(decoder)).first;
    }
    it->second.resetState();
    return it->second.decode(bytes);
}

QByteArray EncodeGbk(QStringView character)
{
    thread_local QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        return {};
    encoder.resetState();
    // The error flag outlives resetState(), so a character GBK cannot hold
    // is known by ICU's substitute (SUB, or "?").
    const QByteArray bytes = encoder.encode(character);
    if (bytes.isEmpty() || bytes == "?" || bytes == "\x1a")
        return {};
    return bytes;
}
