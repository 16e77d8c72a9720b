#pragma once

// The exports a plug-in library offers, looked up by name and called on the
// GUI thread in this order: Init once after loading, Active at each
// activation of its page (returning the widget it shows in `parent`),
// Inactive at deactivation, Fini before the library is unloaded.
class QApplication;
class QWidget;

extern "C" {
// Expands the client's "<KIND:argument>" placeholders in a text. The returned
// text belongs to the client and stays valid until the next call on the same
// thread.
typedef const char* (*ZarnConfigureCallback)(const char* text);

typedef int (*ZarnPluginInit)(QApplication* application, QWidget* mainWindow, ZarnConfigureCallback configure);
typedef QWidget* (*ZarnPluginActive)(QWidget* parent);
typedef int (*ZarnPluginInactive)();
typedef int (*ZarnPluginFini)(QWidget* parent);
}
