/*
 * Builds form-encoded bodies in GBK; BuildFormBody passes each value through EncodeFormValue but
 * leaves names unescaped.
 */
#include "FormEncoding.h"

#include "GbkCodec.h"

namespace {
bool keptAsIs(unsigned char byte)
{
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9'))
        return true;
    switch (byte) {
    case '@': case '*': case '.': case '_': case '-': case '$': case '!': case '\'': case '(': case ')':
        return true;
    default:
        return false;
    }
}
} // namespace

// The escaping works on GBK bytes, not characters: "a b&c" becomes "a+b%26c".
QByteArray EncodeFormValue(const QString& value)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char c : gbk::Encode(value)) {
        // Unsigned, because a GBK byte above 0x7F could be negative as char and would then index
        // before the hex table.
        const auto byte = static_cast<unsigned char>(c);
        if (keptAsIs(byte)) {
            out += char(byte);
        } else if (byte == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

QByteArray BuildFormBody(const FormFields& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields) {
        // Even an empty name and value add "=", so the body is empty only before the first field.
        if (!body.isEmpty())
            body += '&';
        body += gbk::Encode(name);
        body += '=';
        body += EncodeFormValue(value);
    }
    return body;
}
