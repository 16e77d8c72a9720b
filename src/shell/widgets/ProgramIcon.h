#pragma once

#include <QIcon>

// The program's own icon: the windows' and the tray's picture.
QIcon ZarnProgramIcon();
