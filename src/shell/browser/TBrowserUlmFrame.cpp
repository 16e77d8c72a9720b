/*
 * Fills the login form fields from the installed user reader and stores the module's URL, then
 * lets the base frame activate.
 */
#include "TBrowserUlmFrame.h"

#include "TZarnModule.h"

namespace {
// A function-local static is built on first use, so the reader can be installed at any point of
// startup.
TBrowserUlmFrame::CurrentUserReader& currentUserReader()
{
    static TBrowserUlmFrame::CurrentUserReader reader;
    return reader;
}
} // namespace

void TBrowserUlmFrame::SetCurrentUserReader(CurrentUserReader reader)
{
    currentUserReader() = std::move(reader);
}

void TBrowserUlmFrame::Activated()
{
    const QPair<QString, QString> user = currentUserReader() ? currentUserReader()() : QPair<QString, QString>();
    ClearPostFields();
    AddPostField(QStringLiteral("loginName"), user.first);
    AddPostField(QStringLiteral("loginname"), user.first);
    AddPostField(QStringLiteral("loginPassword"), user.second);
    AddPostField(QStringLiteral("password"), user.second);
    if (Module())
        StoreURL(Module()->CurrentURL());
    TZarnBrowserFrame::Activated();
}
