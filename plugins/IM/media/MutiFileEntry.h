#pragma once

class TMediaContext;

// Where multi-file transfers enter: "mutifile" offers of the context open
// a receiving window in the sender's chat window, and the chat windows'
// file commands open sending windows on the context.
namespace MutiFileEntry {

void TakeMultiFileOffers(TMediaContext& context);
void InstallChatHooks(TMediaContext* (*mainContext)());

} // namespace MutiFileEntry
