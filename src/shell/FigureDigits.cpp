/*
 * Counts the digits that matter in a plainly written figure, stripping zeros from the front of the
 * whole part and the end of the fraction.
 */
#include "FigureDigits.h"

#include <QRegularExpression>

int PlainFigureDigits(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^[-+]?([0-9]*)(?:\\.([0-9]*))?$"));
    const QRegularExpressionMatch match = plain.match(text);
    if (!match.hasMatch() || (match.capturedLength(1) == 0 && match.capturedLength(2) == 0))
        return -1;
    QStringView whole = match.capturedView(1);
    QStringView fraction = match.capturedView(2);
    while (whole.startsWith(QLatin1Char('0')))
        whole = whole.mid(1);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    // "-007.250" leaves "7" and "25", which gives 3; "0.00" gives 0.
    return int(whole.size() + fraction.size());
}
