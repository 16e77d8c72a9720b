#include "WebEngineTestSetup.h"

#include "BrowserClasses.h"

#include <QByteArray>

// Qt WebEngine (Chromium) frees some objects through a base pointer of
// another size and keeps caches for the life of the process; the test
// program tells the sanitizers so, for that library alone.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\nleak:libudev.so\n";
}

namespace {

// Before the application object: the engine shares OpenGL contexts, and the
// tests run as root, where Chromium's sandbox cannot start.
const bool kEnginePrepared = [] {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    PrepareBrowserEngine();
    return true;
}();

} // namespace

bool WebEngineTestPrepared()
{
    return kEnginePrepared;
}
