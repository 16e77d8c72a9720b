#pragma once

class TMediaContext;

// The user logs out or quits: every whiteboard, presentation console, file
// transfer and share browser of the session ends at once, each telling its
// peer (a close request, a disconnect datagram) while the session can still
// carry it, rather than being left to find the peer gone by its silence.
void EndSessionMediaWindows(TMediaContext& context);
