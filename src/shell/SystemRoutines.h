#pragma once

#include "FolderRoutines.h"

#include <QString>
#include <QStringList>

// Masks every floating-point exception for the whole process, with rounding
// to nearest: a division by zero in a form yields an infinity, never a trap.
void MaskFloatingPointExceptions();

// Files and folders the process creates from here on are readable by their
// owner alone (mode 0600 and 0700 whatever road makes them): the data folder
// holds the user's returns and the installation's secrets.
void RestrictNewFilesToOwner();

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

// Starts the program named by the first word of `commandLine` (words split
// as a shell would, quotes kept together) in `workingFolder` without waiting.
// True when it started.
bool RunProgram(const QString& workingFolder, const QString& commandLine);

// The system's memory counters, in bytes (64-bit: today's machines pass 4 GiB).
struct TOSMemoryStatus {
    quint32 MemoryLoad = 0;  // percent of physical memory in use
    quint64 TotalPhys = 0;
    quint64 AvailPhys = 0;
    quint64 TotalPageFile = 0;  // swap
    quint64 AvailPageFile = 0;
    quint64 TotalVirtual = 0;  // this process's address space
    quint64 AvailVirtual = 0;
};
TOSMemoryStatus GetMemoryStatusInfo();

// The warning for a screen narrower than 1024 pixels, empty otherwise.
QString ScreenResolutionWarning(int width, int height);
// The caption of the start-up system check's boxes.
inline constexpr const char16_t* kOperatingSystemCheckCaption = u"操作系统检查";
