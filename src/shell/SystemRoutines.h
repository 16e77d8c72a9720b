#pragma once

#include <QString>
#include <QStringList>

// Masks every floating-point exception for the whole process, with rounding
// to nearest: a division by zero in a form yields an infinity, never a trap.
void MaskFloatingPointExceptions();

// Deletes, under `folder` and its sub-folders, every file whose name ends in
// one of `endings` (compared without regard to case); folders stay. Failures
// are ignored. Returns the number of files deleted.
int DeleteFilesByExtension(const QString& folder, const QStringList& endings);

// Replaces bin/ZarnLoader.exe by bin/ZarnLoader.exe_new when that exists;
// any failure leaves both files as they were and is not reported.
void ReplaceLoaderProgram(const QString& binFolder);

// The loader program's file name, fixed by the update packages that deliver it.
inline constexpr const char* kLoaderProgramName = "ZarnLoader.exe";

// Starts the client when the user's desktop session starts ("1") or stops
// doing so: the desktop's autostart entry "ZarnAutoRun".
void SetAutoRun(bool enabled, const QString& binFolder);
// The autostart entry's file.
QString AutoRunEntryPath();
