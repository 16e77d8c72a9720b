/*
 * Turns the print format text into settings per page, group by group; a later group overrides an
 * earlier one for the same page.
 */
#include "FormPrintFormat.h"

#include <QStringList>

namespace {

// More pages than any template holds: a range this long is a typing error,
// not thousands of print entries.
constexpr qint64 kMaxPages = 4096;

bool strictInteger(const QString& text, int* value)
{
    bool ok = false;
    *value = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

bool ParsePrintFormats(const QString& text, std::map<int, TFormPrintFormat>& formats)
{
    for (const QString& group : text.split(QLatin1Char('*'))) {
        if (group.isEmpty())
            break;
        const QStringList parts = group.split(QLatin1Char('.'));
        const QStringList range = parts[0].split(QLatin1Char('~'));
        int first = 0, last = 0;
        bool ok = strictInteger(range[0], &first);
        if (ok)
            ok = range.size() == 2 ? strictInteger(range[1], &last) : (last = first, true);
        // Subtracting in 64 bits keeps extreme ranges from overflowing; "0~4095" is the longest
        // range from page 0 that passes.
        if (!ok || last < first || qint64(last) - first >= kMaxPages) {
            formats.clear();
            return false;
        }
        TFormPrintFormat format;
        format.Orientation = parts.size() > 1 && parts[1].toUpper() == QLatin1String("P") ? 0 : 1;
        format.Flag = parts.size() > 2 && parts[2] == QLatin1String("0") ? 0 : 1;
        // Replaces the whole format, so an orientation and flag already read are dropped too.
        if (parts.size() > 3 && !strictInteger(parts[3], &format.Scale))
            format = TFormPrintFormat{1, 0, 100};
        // Testing for the last page before the increment keeps `page` from overflowing when `last`
        // is the largest int.
        for (int page = first;; ++page) {
            formats[page] = format;
            if (page == last)
                break;
        }
    }
    return true;
}
