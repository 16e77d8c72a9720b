#pragma once

#include <functional>
#include <memory>

class TFactoryResponder;
class TJabberIBBController;
class TMediaContext;

namespace PresentationEntry {

// "powerpoint" offers to the context (asked about by the context) open the
// contact's chat window, which accepts them into a viewer console.
void TakePresentationOffers(TMediaContext& context);
// The chat window's "Powerpoint演讲(&S)" and AcceptPresentationTask reach the
// consoles of the main context through the media hooks.
void InstallChatHooks(TMediaContext* (*mainContext)(), TJabberIBBController& (*ibb)());
// Page-sync requests of the context's own session (a second session in
// tests; the program's responders route the main session's).
std::unique_ptr<TFactoryResponder> ListenForPresentationSync(TMediaContext& context);

} // namespace PresentationEntry
