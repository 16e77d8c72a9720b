#pragma once

#include <QString>

// Appends one line (CR LF ended) to ErrorLog.txt in `programFolder` (bin/).
// The file is only ever appended to, so lines written by another process at
// the same time are kept. Throws TZarnException when it cannot be written.
void AppendErrorLog(const QString& programFolder, const QString& line);

inline constexpr const char* kErrorLogFileName = "ErrorLog.txt";
