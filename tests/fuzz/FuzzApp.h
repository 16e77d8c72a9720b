#pragma once
// One application object per fuzz process, made on the first input and kept
// for every later one: the widgets, timers and sockets a target reaches need
// it. Widgets draw offscreen.
#include <QtGlobal>

template <class Application>
Application& FuzzApp()
{
    static int argc = 1;
    static char name[] = "fuzzer";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static Application app(argc, argv);
    return app;
}
