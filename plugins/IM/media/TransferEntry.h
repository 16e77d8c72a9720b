#pragma once

#include <functional>

class TJabberIBBController;
class TMediaContext;

// Puts the single-file transfer and the share serving on a media context:
// "file" offers open receive windows, "sharelist" and "sharefile" requests
// are served. `ibb` gives the in-band controller the windows fall back to.
void InstallTransferOffers(TMediaContext& context, std::function<TJabberIBBController&()> ibb);
// In-band "sendfile" offers on the controller open (or continue) receive
// windows of the context.
void InstallIBBFileOffers(TJabberIBBController& controller, TMediaContext& context);
