#pragma once

class QMenu;

// The main window's tools menu entries of the directory windows: the own
// vCard (and, as they come, the service browser and the own enterprise
// entry).
void AddDirectoryMenuItems(QMenu* tools);
