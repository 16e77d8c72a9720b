#pragma once

class TMediaContext;

// The user logs out or quits: every whiteboard, presentation console, file
// transfer, multi-file transfer, share browser and call of the session ends
// at once, each telling its peer (a close request, a stop, a disconnect
// datagram) while the session can still carry it, rather than being left
// to find the peer gone by its silence.
void EndSessionMediaWindows(TMediaContext& context);
