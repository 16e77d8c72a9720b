#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <vector>

// The parser's own error: an unknown option or a missing value.
class EGetOptError : public std::runtime_error
{
public:
    explicit EGetOptError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& Text() const { return m_text; }

private:
    QString m_text;
};

// A getopt-style command-line parser: option letters with "takes a value"
// marks (":" takes one, "-" none) and long names in the same order.
// Options are "-" and a letter in either case (a value attached or in the
// next argument), or "--" or "-" and a long name in lower case, followed by
// "=" and the value or with the value in the next argument. An argument
// that does not begin with "-" is a plain argument. Linux paths begin with
// "/", so "/" does not introduce options here.
class TGetOpts
{
public:
    TGetOpts(const QString& letters, const QString& marks, const QString& longNames);

    // Throws EGetOptError for an unknown option or a missing value.
    void Parse(const QStringList& arguments);

    bool IsSet(QChar letter) const;
    QString Value(QChar letter) const;
    const QStringList& PlainArguments() const { return m_plain; }

private:
    int IndexOfLetter(QChar letter) const;
    int IndexOfLong(const QString& name) const;

    QString m_letters;
    QString m_marks;
    QStringList m_longNames;
    std::vector<std::optional<QString>> m_values;
    QStringList m_plain;
};
