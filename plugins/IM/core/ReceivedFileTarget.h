#pragma once

#include <QString>

// Where a file from a peer is about to be written: the name in the user's
// download or mail folder. A symbolic link of that name is an entry like any
// other, never a way out of the folder: the write replaces the link itself.

// Something of that name is there that a received file would replace: a
// file, or a symbolic link wherever it points (also nowhere, or at a
// folder). A real folder is not: writing over it fails and says so.
bool TargetTaken(const QString& path);

// Just before the file is opened: a symbolic link of that name is removed
// (the link, never what it points to), so that the file is written in the
// folder and not through the link. Opening a file under a link's name would
// follow it. False with the reason when the link cannot be removed.
bool DropTargetLink(const QString& path, QString* error = nullptr);
