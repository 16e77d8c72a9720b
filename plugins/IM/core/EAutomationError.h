#pragma once

#include <QString>
#include <stdexcept>

// An error inside an automation member; the member's guard turns it into
// its failure result with the text.
class EAutomationError : public std::runtime_error
{
public:
    explicit EAutomationError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& Text() const { return m_text; }

private:
    QString m_text;
};
