/*
 * Decodes the setting text of a form into bytes and works out the difference a cell edit makes;
 * the two functions share no state and depend only on their arguments.
 */
#include "EditFrameRoutines.h"

#include "Figure.h"
#include "TZarnFormDataSetting.h"
#include "TZarnTemplate.h"

#include <QStringList>

void ApplyDataSettingText(TZarnFormDataSetting& setting, const QString& text)
{
    if (text.trimmed().isEmpty())
        return;
    const QStringList fields = text.split(QLatin1Char('*'));
    // Fields count from 1, so check has(number) first or the index runs past the list. An empty
    // field gives a null character, which matches no digit and takes the last branch: 2 for byte
    // 5.
    const auto first = [&](int number) { return fields[number - 1].isEmpty() ? QChar() : fields[number - 1][0]; };
    const auto has = [&](int number) { return fields.size() >= number; };

    setting.SetByte(1, fields[0] == QLatin1String("0") ? 0 : 1);
    if (has(2)) {
        const QChar c = first(2);
        setting.SetByte(2, c == u'1' ? 1 : c == u'2' ? 2 : 0);
    }
    // The sense is inverted here: "1*2*0" sets bytes 1 to 3 to 1, 2, 1, clears byte 4 and leaves 5
    // and 6.
    if (has(3))
        setting.SetByte(3, first(3) == u'0' ? 1 : 0);
    setting.SetByte(4, has(4) && fields[3] == QLatin1String("1") ? 1 : 0);
    if (has(5)) {
        const QChar c = first(5);
        setting.SetByte(5, c == u'0' ? 0 : c == u'1' ? 1 : 2);
    }
    if (has(6))
        setting.SetByte(6, first(6) == u'0' ? 0 : 1);
}

QString CellEditBalance(const QString& oldText, const QString& newText, const QString& previous)
{
    QString before = oldText, after = newText, suffix;
    // The sign comes off only when both sides have it: "5%" to "7.5%" gives "2.5%".
    if (before.endsWith(QLatin1Char('%')) && after.endsWith(QLatin1Char('%'))) {
        before.chop(1);
        after.chop(1);
        suffix = QStringLiteral("%");
    }
    const QString a = TZarnTemplate::GetNumericText(before);
    const QString b = TZarnTemplate::GetNumericText(after);
    if (a.isEmpty() || b.isEmpty())
        return previous;
    // Figures as shown may carry an exponent ("1E+15"); the difference is
    // exact on their digits (0.3 - 0.1 gives "0.2", 10^14 + .75 keeps .75).
    const std::optional<Figure> x = Figure::Parse(a, Figure::Syntax{false, true});
    const std::optional<Figure> y = Figure::Parse(b, Figure::Syntax{false, true});
    if (!x || !y)
        return {};
    return (*y - *x).Text() + suffix;
}
