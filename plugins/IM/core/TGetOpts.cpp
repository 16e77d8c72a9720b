/*
 * Parses a command line against parallel tables: the letter, mark and long name at one index
 * describe one option, and m_values keeps its result at that index. Parse has to run before IsSet
 * or Value can report an option, and each run discards the earlier results. Queries go by letter,
 * even for an option given by its long name.
 */
#include "TGetOpts.h"

TGetOpts::TGetOpts(const QString& letters, const QString& marks, const QString& longNames)
    : m_letters(letters), m_marks(marks), m_longNames(longNames.split(u','))
{
}

int TGetOpts::IndexOfLetter(QChar letter) const
{
    return int(m_letters.indexOf(letter.toLower()));
}

int TGetOpts::IndexOfLong(const QString& name) const
{
    return int(m_longNames.indexOf(name.toLower()));
}

void TGetOpts::Parse(const QStringList& arguments)
{
    m_values.assign(m_letters.size(), std::nullopt);
    m_plain.clear();
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // A lone "-" counts as plain, so a single-dash option has at least one character for the
        // letter lookup below.
        if (!arg.startsWith(u'-') || arg.size() < 2) {
            m_plain << arg;
            continue;
        }
        const bool doubleDash = arg.startsWith(QLatin1String("--"));
        const QString body = arg.mid(doubleDash ? 2 : 1);
        const qsizetype equals = body.indexOf(u'=');
        const QString name = equals < 0 ? body : body.left(equals);
        std::optional<QString> attached = equals < 0 ? std::nullopt : std::optional<QString>(body.mid(equals + 1));

        int index = IndexOfLong(name);
        // Long names win over letters: if "j" takes a value, "-jabc" gives it "abc" unless "jabc"
        // is itself a long name.
        if (index < 0 && !doubleDash) {
            // "-j value" or "-jvalue".
            index = IndexOfLetter(body.at(0));
            attached = body.size() > 1 ? std::optional<QString>(body.mid(1)) : std::nullopt;
        }
        if (index < 0)
            throw EGetOptError(QStringLiteral("Unknown option: %1").arg(arg));
        const bool takesValue = index < m_marks.size() && m_marks.at(index) == u':';
        if (!takesValue) {
            if (attached && !doubleDash && IndexOfLong(name) < 0)
                throw EGetOptError(QStringLiteral("Unknown option: %1").arg(arg));
            if (attached && (doubleDash || IndexOfLong(name) >= 0) && equals >= 0)
                throw EGetOptError(QStringLiteral("Option %1 takes no value").arg(arg));
            // An engaged but empty value marks a flag as given: IsSet is true while Value is
            // empty.
            m_values[index] = QString();
            continue;
        }
        if (!attached) {
            if (i + 1 >= arguments.size())
                throw EGetOptError(QStringLiteral("Option %1 needs a value").arg(arg));
            // The next argument is taken as it stands, even with a leading "-", so "-1" can be a
            // value.
            attached = arguments.at(++i);
        }
        m_values[index] = *attached;
    }
}

bool TGetOpts::IsSet(QChar letter) const
{
    const int index = IndexOfLetter(letter);
    return index >= 0 && index < int(m_values.size()) && m_values[index].has_value();
}

QString TGetOpts::Value(QChar letter) const
{
    const int index = IndexOfLetter(letter);
    return IsSet(letter) ? *m_values[index] : QString();
}
