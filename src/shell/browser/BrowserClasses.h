#pragma once

// Before the application object exists: Qt WebEngine shares the GUI's OpenGL
// contexts, and as root its sandbox is off (Chromium refuses to start one).
void PrepareBrowserEngine();

// Registers the browser frame classes by name for module rows.
void RegisterBrowserClasses();
