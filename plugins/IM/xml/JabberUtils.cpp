/*
 * Converts between the text forms of the protocol and Qt values, without any state. The readers
 * report no errors but return an ordinary value as fallback, so a caller cannot tell an unreadable
 * number from a real 0, or an unreadable date from the present moment.
 */
#include "JabberUtils.h"

#include "TSecHash.h"
#include "XMLUtils.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTimeZone>

namespace {

// The code page of the system the client was written for; QtCore reaches
// it through ICU.
constexpr const char* kAnsiCodePage = "GBK";

// Reads exactly count ASCII digits. The bounds are checked before any character is touched, and
// *value is written only on success.
bool ReadDigits(QStringView text, qsizetype from, qsizetype count, int* value)
{
    if (from + count > text.size())
        return false;
    int v = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    *value = v;
    return true;
}

} // namespace

QString Sha1Hash(const QString& text)
{
    const TSecHash::Digest digest = TSecHash::ComputeString(text.toUtf8());
    QString out;
    out.reserve(40);
    // Each word is padded to 8 digits, so 0xABCD becomes "0000abcd"; without the padding the
    // result could be shorter than 40 digits.
    for (quint32 word : digest)
        out += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return out;
}

QString MimeEncodeString(const QString& text)
{
    QStringEncoder encoder(kAnsiCodePage);
    const QByteArray bytes = encoder.encode(text);
    return QString::fromLatin1(bytes.toBase64());
}

QString MimeDecodeString(const QString& text)
{
    QStringDecoder decoder(kAnsiCodePage);
    return decoder.decode(QByteArray::fromBase64(text.toLatin1()));
}

int SafeInt(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // An empty text or a lone sign has no digits and counts as 0.
    if (i == text.size())
        return 0;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c - u'0');
        // One more than INT_MAX passes here because 2147483648 is the magnitude of INT_MIN. The
        // sign is applied afterwards and the range checked again, so "-2147483648" is read and
        // "2147483648" gives 0. Leaving the loop early also keeps a long run of digits from
        // overflowing the qint64.
        if (value > qint64(INT_MAX) + 1)
            return 0;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return 0;
    return int(value);
}

int SafeIntStrict(const QString& text)
{
    return SafeInt(TrimText(text));
}

bool SafeBool(const QString& text)
{
    const QString t = TrimText(text).toLower();
    return t == u"yes" || t == u"true" || t == u"ok" || t == u"-1" || t == u"1";
}

QString BoolToXMLStr(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

QDateTime JabberToDateTime(const QString& text)
{
    // Character 9 (the "T") is not checked.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The fields sit at fixed positions: year 0, month 4, day 6, hour 9, minute 12, second 15,
    // which makes 17 characters. The length test must stay ahead of text[11] and text[14], which
    // are read without a check of their own. Anything after the 17th character is ignored.
    const bool read = ReadDigits(text, 0, 4, &year) && ReadDigits(text, 4, 2, &month) &&
                      ReadDigits(text, 6, 2, &day) && ReadDigits(text, 9, 2, &hour) && text.size() >= 17 &&
                      text[11] == u':' && ReadDigits(text, 12, 2, &minute) && text[14] == u':' &&
                      ReadDigits(text, 15, 2, &second);
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!read || !date.isValid() || !time.isValid())
        return QDateTime::currentDateTime();
    return QDateTime(date, time, QTimeZone::utc()).toLocalTime();
}

QString DateTimeToJabber(const QDateTime& time)
{
    // JabberToDateTime reads this form as UTC, so a time must already be in UTC to come back as
    // the same moment.
    return time.toString(QStringLiteral("yyyyMMdd'T'hh:mm:ss"));
}

// Replaces one character by one, so the length is kept, but different names can meet: "a@b" and
// "a/b" both become "a_b".
QString MungeName(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        switch (c.unicode()) {
        case u'@':
        case u':':
        case u'|':
        case u'<':
        case u'%':
        case u'>':
        case u'\\':
        case u'/':
        case u'*':
        case u' ':
            c = u'_';
            break;
        default:
            break;
        }
    }
    return out;
}
