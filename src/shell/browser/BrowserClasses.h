#pragma once

// Before the application object exists: Qt WebEngine shares the GUI's OpenGL
// contexts, and as root its sandbox is off (Chromium refuses to start one).
void PrepareBrowserEngine();

// Deletes every web page still alive below the application's windows, and
// what windows closed late left for the ended event loop to delete, so that
// each page goes before its profile: the default profile goes with the
// application object, and a page outliving it makes the engine warn at exit
// ("WebEnginePage still not deleted") and may crash it. Called at the end of
// the program, after its windows are gone.
void ReleaseWebPages();

// Registers the browser frame classes by name for module rows.
void RegisterBrowserClasses();
