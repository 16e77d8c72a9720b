#pragma once

#include <QString>

// The name the desktop shows for a file: a desktop entry's (".desktop")
// Name, else the file's name without its folder.
QString ShellDisplayName(const QString& path);
