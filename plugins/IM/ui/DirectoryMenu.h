#pragma once

class QMenu;

// The main window's tools menu entries of the directory windows: the own
// vCard, the service browser, the own enterprise entry and the enterprise
// search.
void AddDirectoryMenuItems(QMenu* tools);
