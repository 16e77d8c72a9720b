/*
 * Builds the encrypted login token for the filing page and the address that carries it.
 * BuildLoginToken turns the XML of a filled TLoginVO into GBK and encrypts it; WebFilingAddress
 * then percent-encodes the token and either puts it into the pattern's markers or appends it. No
 * state is kept between the calls.
 */
#include "LoginToken.h"

#include "DesStreamCipher.h"
#include "GbkCodec.h"

#include <QUrl>

namespace {

QString element(const char* name, const QString& value)
{
    const QString tag = QLatin1String(name);
    return QLatin1Char('<') + tag + QLatin1Char('>') + value.toHtmlEscaped() + QLatin1String("</") + tag +
           QLatin1Char('>');
}

// Replaces the "%s" markers of `pattern` in order; a "%%" stands for "%".
// Markers without an argument give nothing, arguments without a marker are
// dropped, as the formatting of the module table's patterns always did.
QString formatPattern(const QString& pattern, const QStringList& arguments)
{
    QString out;
    out.reserve(pattern.size() + 64);
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // The pattern is scanned once, so a "%" inside an inserted argument, such as the token's
        // "%2B", is not read as a marker. A "%" at the end or before another character is copied:
        // "a%sb%d" with {"X"} gives "aXb%d".
        if (c == QLatin1Char('%') && i + 1 < pattern.size()) {
            const QChar kind = pattern.at(i + 1);
            if (kind == QLatin1Char('s')) {
                if (next < arguments.size())
                    out += arguments.at(next);
                ++next;
                ++i;
                continue;
            }
            if (kind == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

QString TLoginVO::ToXml() const
{
    // Only the class name goes through arg(); the values are joined on afterwards, so a "%1"
    // inside a password stays text.
    return QStringLiteral("<LoginVO voclass=\"%1\">").arg(QString::fromLatin1(kVoClass).toHtmlEscaped()) +
           element("nsbm", Nsbm) + element("password", Password) + element("userType", UserType) +
           element("dn", Dn) + element("urlId", UrlId) + QStringLiteral("</LoginVO>");
}

QByteArray BuildLoginToken(const TLoginVO& login, const QString& keyText)
{
    return EncryptStringDES(gbk::Encode(keyText), gbk::Encode(login.ToXml()));
}

QString WebFilingAddress(const QString& base, const QString& pattern, const QByteArray& token,
                         const QString* formGuid)
{
    if (base.isEmpty())
        return {};
    QString address = base;
    if (!address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    const QString escaped = QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(token)));
    if (formGuid)
        return address + formatPattern(pattern, {escaped, *formGuid});
    return address + pattern + escaped;
}
