/*
 * Turns the bytes of an XML file into text. Decode first looks for a declared encoding name, maps
 * it through EncodingNamed and runs the matching decoder; without a name it tries UTF-8 and then
 * GBK, unless a byte order mark rules GBK out. An unknown name or a failed decoding sets Problem
 * and leaves Text empty, so callers must test Problem before they use the text.
 */
#include "XmlTextEncoding.h"

#include "GbkCodec.h"

#include <QStringDecoder>
#include <iconv.h>

namespace xmltext {
namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");
// A declaration is short; one that does not end within this many bytes is
// not taken as one.
constexpr qsizetype kMaxDeclaration = 1024;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

qsizetype SkipBlanks(const QByteArray& text, qsizetype at)
{
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return at;
}

std::optional<QString> DecodeUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the input an error instead of holding it
    // for a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// glibc's iconv, strict: any byte sequence it cannot read fails the whole.
std::optional<QString> DecodeGb18030(const QByteArray& bytes)
{
    // With the byte order named, iconv writes no byte order mark, and the output matches QString's
    // own storage on a little-endian machine.
    iconv_t cd = iconv_open("UTF-16LE", "GB18030");
    if (cd == iconv_t(-1))
        return std::nullopt;
    QString text(bytes.size(), Qt::Uninitialized);  // never more UTF-16 units than bytes
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* out = reinterpret_cast<char*>(text.data());
    size_t outLeft = size_t(text.size()) * sizeof(char16_t);
    const bool ok = iconv(cd, &in, &inLeft, &out, &outLeft) != size_t(-1) && inLeft == 0;
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    // The buffer was sized by input bytes: two characters of two bytes reserve four units but fill
    // four bytes, so the text is cut to two units.
    text.truncate(qsizetype(out - reinterpret_cast<char*>(text.data())) / qsizetype(sizeof(char16_t)));
    return text;
}

QString EncodingText(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        return QStringLiteral("UTF-8");
    case Encoding::Gbk:
        return QStringLiteral("GBK");
    case Encoding::Gb18030:
        return QStringLiteral("GB18030");
    }
    return {};
}

} // namespace

std::optional<QByteArray> DeclaredEncodingName(const QByteArray& bytes)
{
    const qsizetype start = bytes.startsWith(kUtf8Bom) ? kUtf8Bom.size() : 0;
    const QByteArray head = bytes.mid(start, kMaxDeclaration);
    // The blank after "<?xml" keeps out instructions such as "<?xml-stylesheet". The size test
    // comes first so that index 5 exists.
    if (!head.startsWith("<?xml") || head.size() < 6 || !IsBlank(head[5]))
        return std::nullopt;
    const qsizetype end = head.indexOf("?>");
    if (end < 0)
        return std::nullopt;
    const QByteArray declaration = head.left(end);
    // Pseudo-attributes: name, blanks, "=", blanks, a quoted value.
    qsizetype at = 5;
    // With version="1.0" encoding="GBK" the first round reads the name version and moves past its
    // closing quote, and the second returns GBK. A name without "=" or without a quoted value ends
    // the search with nothing.
    while ((at = SkipBlanks(declaration, at)) < declaration.size()) {
        const qsizetype nameStart = at;
        while (at < declaration.size() && !IsBlank(declaration[at]) && declaration[at] != '=')
            ++at;
        const QByteArray name = declaration.mid(nameStart, at - nameStart);
        at = SkipBlanks(declaration, at);
        if (at >= declaration.size() || declaration[at] != '=')
            return std::nullopt;
        at = SkipBlanks(declaration, at + 1);
        if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
            return std::nullopt;
        const char quote = declaration[at];
        const qsizetype valueEnd = declaration.indexOf(quote, at + 1);
        if (valueEnd < 0)
            return std::nullopt;
        // The attribute name must be in lower case; only the value is later compared without
        // regard to case.
        if (name == "encoding")
            return declaration.mid(at + 1, valueEnd - at - 1);
        at = valueEnd + 1;
    }
    return std::nullopt;
}

std::optional<Encoding> EncodingNamed(const QByteArray& name)
{
    const QByteArray n = name.trimmed().toUpper();
    if (n == "UTF-8" || n == "UTF8")
        return Encoding::Utf8;
    // "windows-936" and "MS936" are the registered aliases of GBK that
    // Windows programs write.
    if (n == "GBK" || n == "CP936" || n == "GB2312" || n == "X-GBK" || n == "WINDOWS-936" || n == "MS936" ||
        n == "EUC-CN")
        return Encoding::Gbk;
    if (n == "GB18030")
        return Encoding::Gb18030;
    return std::nullopt;
}

DecodedText Decode(const QByteArray& bytes)
{
    DecodedText result;
    const bool bom = bytes.startsWith(kUtf8Bom);
    const std::optional<QByteArray> declared = DeclaredEncodingName(bytes);
    std::optional<Encoding> encoding;
    if (declared) {
        encoding = EncodingNamed(*declared);
        if (!encoding) {
            // The name comes from the file, so no more than its first 64 bytes are shown. Latin-1
            // maps any byte to a character.
            result.Problem = QStringLiteral("文件声明的编码“%1”无法识别（可读 UTF-8、GBK、GB18030）")
                                 .arg(QString::fromLatin1(declared->left(64)));
            return result;
        }
    }
    // A declared encoding wins over the mark: a marked file that declares GBK loses the mark and
    // is decoded as GBK.
    const QByteArray body = bom ? bytes.mid(kUtf8Bom.size()) : bytes;
    if (!encoding) {
        // No declaration: UTF-8 when it reads as UTF-8 (a byte order mark
        // says so too), else the client's own GBK.
        if (std::optional<QString> text = DecodeUtf8(body)) {
            result.Text = std::move(*text);
            result.Read = Encoding::Utf8;
            return result;
        }
        // The bytes have already failed as UTF-8 here. With a byte order mark UTF-8 is kept all
        // the same, so the second attempt fails too and a problem is reported instead of garbled
        // GBK text.
        encoding = bom ? Encoding::Utf8 : Encoding::Gbk;
    }
    result.Read = *encoding;
    std::optional<QString> text;
    switch (*encoding) {
    case Encoding::Utf8:
        text = DecodeUtf8(body);
        break;
    case Encoding::Gbk:
        text = gbk::Decode(body);
        break;
    case Encoding::Gb18030:
        text = DecodeGb18030(body);
        break;
    }
    if (!text)
        result.Problem = QStringLiteral("文件不是有效的 %1 文本").arg(EncodingText(*encoding));
    else
        result.Text = std::move(*text);
    return result;
}

} // namespace xmltext
