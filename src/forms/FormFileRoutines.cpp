/*
 * Works out where templates and account data live, names form files, copies templates into new
 * forms and formats export names. A form name carries a time to the second, so a clash is settled
 * by stepping that time forward until a name is free. The path functions without a globals
 * argument pass on the shared TZarnGlobals instance. Export patterns go through a small reader of
 * "%s" conversions, which gives no text rather than throwing when a pattern does not fit.
 */
#include "FormFileRoutines.h"

#include "FolderRoutines.h"
#include "SafeFileWriter.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <optional>

namespace {

// The time in a name takes this many values, so a search of as many one-second steps tries each
// name once.
constexpr int kSecondsPerDay = 24 * 60 * 60;

QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString compactDate(const QDateTime& date)
{
    return date.date().toString(QStringLiteral("yyyyMMdd"));
}

// One "%[index:][-][width][.precision]s" conversion applied to `args`; the
// position moves past it. Nothing when the conversion cannot take a text.
std::optional<QString> formatConversion(const QString& pattern, qsizetype& pos, const QStringList& args,
                                        int& nextArg)
{
    // No digits leaves `number` unset and is no failure. Above 9999 reading stops with false
    // ("10000" at its fifth digit), so `value` cannot overflow and no width can ask for huge
    // padding.
    auto readNumber = [&](std::optional<int>& number) {
        int value = 0;
        bool any = false;
        while (pos < pattern.size() && pattern.at(pos).isDigit()) {
            value = value * 10 + pattern.at(pos).digitValue();
            if (value > 9999)
                return false;
            any = true;
            ++pos;
        }
        if (any)
            number = value;
        return true;
    };
    std::optional<int> first;
    if (!readNumber(first))
        return std::nullopt;
    bool leftAlign = false;
    std::optional<int> width;
    // A leading number is an index only when ":" follows, otherwise the width: "%2:8s" takes
    // args[2] in width 8, "%8s" the next argument in width 8. A bare ":" means index 0.
    if (pos < pattern.size() && pattern.at(pos) == QLatin1Char(':')) {
        nextArg = first.value_or(0);
        ++pos;
        first.reset();
    } else {
        width = first;
    }
    if (!width) {
        if (pos < pattern.size() && pattern.at(pos) == QLatin1Char('-')) {
            leftAlign = true;
            ++pos;
        }
        if (!readNumber(width))
            return std::nullopt;
    }
    std::optional<int> precision;
    if (pos < pattern.size() && pattern.at(pos) == QLatin1Char('.')) {
        ++pos;
        if (!readNumber(precision))
            return std::nullopt;
        if (!precision)
            precision = 0;
    }
    if (pos >= pattern.size() || pattern.at(pos).toLower() != QLatin1Char('s') || nextArg >= args.size())
        return std::nullopt;
    ++pos;
    // Counting goes on from an explicit index: "%2:s%0:s%s" gives the third, first and second
    // text.
    QString text = args.at(nextArg++);
    // Cutting comes before padding: "%8.4s" of "20240131" gives four spaces and "2024".
    if (precision && text.size() > *precision)
        text.truncate(*precision);
    if (width && text.size() < *width)
        text = leftAlign ? text.leftJustified(*width) : text.rightJustified(*width);
    return text;
}

} // namespace

QString GetTemplatePath(const TZarnGlobals& globals)
{
    return withSlash(globals.TemplateFolder());
}

QString GetTemplatePath()
{
    return GetTemplatePath(TZarnGlobals::Instance());
}

QString GetAccountDataPath(const TZarnGlobals& globals, const QString& accountId)
{
    // Answered before the checks below: "-1" gives an empty path, while an empty ID throws.
    if (accountId == QLatin1String("-1"))
        return {};
    if (accountId.isEmpty() || accountId == QLatin1String(".") || accountId == QLatin1String("..") ||
        accountId.contains(QLatin1Char('/')) || accountId.contains(QLatin1Char('\\')))
        throw TZarnException(QStringLiteral("Invalid account ID \"%1\"").arg(accountId));
    return withSlash(globals.DataFolder()) + accountId + QLatin1Char('/');
}

QString GetAccountDataPath(const QString& accountId)
{
    return GetAccountDataPath(TZarnGlobals::Instance(), accountId);
}

QString GetCurrentAccountDataPath(const TZarnGlobals& globals)
{
    return GetAccountDataPath(globals, globals.CurrentAccountId);
}

QString GetCurrentAccountDataPath()
{
    return GetCurrentAccountDataPath(TZarnGlobals::Instance());
}

QString MakeFormFileName(const QString& typeName, const QDateTime& begin, const QDateTime& end, const QTime& now)
{
    // One call with all four texts fills the places in a single pass, so a "%2" inside `typeName`
    // stays as typed; chained calls would replace it.
    return QStringLiteral("%1_%2_%3_%4.zfd")
        .arg(typeName, compactDate(begin), compactDate(end), now.toString(QStringLiteral("HHmmss")));
}

QString MakeFormFileName(const QString& typeName, const QDateTime& begin, const QDateTime& end)
{
    return MakeFormFileName(typeName, begin, end, QTime::currentTime());
}

// Looks without creating anything, so the name can still be taken before the caller uses it.
// CopyTemplateToNewForm runs its own search for that reason, with the copy as the deciding step.
QString MakeFreeFormFileName(const QString& folder, const QString& typeName, const QDateTime& begin,
                             const QDateTime& end, const QTime& now)
{
    const QString dir = withSlash(folder);
    for (int step = 0; step < kSecondsPerDay; ++step) {
        // addSecs wraps at midnight: after 23:59:59 comes 000000, with the period dates unchanged.
        const QString name = MakeFormFileName(typeName, begin, end, now.addSecs(step));
        if (!QFileInfo::exists(dir + name))
            return name;
    }
    throw TZarnException(QStringLiteral("No free form file name for %1 in %2").arg(typeName, folder));
}

QString CopyTemplateToNewForm(const QString& templateFile, const QString& folder, const QString& typeName,
                              const QDateTime& begin, const QDateTime& end, const QTime& now)
{
    // Checked before ForceFolder, so a missing template leaves no new folder behind.
    if (!QFileInfo(templateFile).isFile())
        throw TZarnException(QStringLiteral("The template %1 does not exist").arg(templateFile));
    ForceFolder(folder);
    const QString dir = withSlash(folder);
    for (int step = 0; step < kSecondsPerDay; ++step) {
        const QString target = dir + MakeFormFileName(typeName, begin, end, now.addSecs(step));
        if (QFileInfo::exists(target))
            continue;
        // The copy refuses an existing target, so a form made at the same
        // moment by another window is never overwritten: take the next
        // second. The template's mode stays behind: the return is the
        // user's alone.
        int code = 0;
        QString error;
        if (StagedFileWriter::CopyNew(templateFile, target, &code, &error))
            return QFileInfo(target).fileName();
        // Only a taken name is worth another second; any other failure ends the search.
        if (code != EEXIST)
            throw TZarnException(QStringLiteral("Cannot copy %1 to %2: %3").arg(templateFile, target, error));
    }
    throw TZarnException(QStringLiteral("No free form file name for %1 in %2").arg(typeName, folder));
}

QString FormatExportFileName(const QString& pattern, const QString& taxpayerId, const QString& suffix,
                             const QDateTime& begin, const QDateTime& end)
{
    const QStringList args{compactDate(begin), compactDate(end), taxpayerId};
    QString result;
    int nextArg = 0;
    for (qsizetype pos = 0; pos < pattern.size();) {
        const QChar c = pattern.at(pos++);
        if (c != QLatin1Char('%')) {
            result += c;
            continue;
        }
        if (pos < pattern.size() && pattern.at(pos) == QLatin1Char('%')) {
            result += QLatin1Char('%');
            ++pos;
            continue;
        }
        // Moves `pos` and `nextArg` itself. One conversion that fails drops the whole name, suffix
        // included.
        const std::optional<QString> text = formatConversion(pattern, pos, args, nextArg);
        if (!text)
            return {};
        result += *text;
    }
    return result + suffix;
}

bool IsPlainFileName(const QString& name)
{
    // The leading-dot test also covers "." and "..". A NUL would end the name early wherever it is
    // read as a C string.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.startsWith(QLatin1Char('.')) && !name.contains(QChar(0));
}
