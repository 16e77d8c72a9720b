#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs an outside program with `input` on its standard input and returns its
// standard output; a failure to start, a non-zero exit or a run longer than
// `timeoutMs` fails the current test and gives an empty result.
QByteArray RunOutsideTool(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                          int timeoutMs = 30000);

// The system's Python, which sees the Debian python3-* modules.
inline QString SystemPython()
{
    return QStringLiteral("/usr/bin/python3");
}
