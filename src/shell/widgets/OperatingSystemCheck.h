#pragma once

// The start-up check of the system the client runs on: warns, in a box
// captioned "操作系统检查", when the primary screen is narrower than 1024
// pixels. (Operating-system versions are not checked: every system the
// client builds for is supported.) Returns true: nothing here ends the program.
bool CheckOperatingSystem();
