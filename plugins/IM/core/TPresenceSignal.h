#pragma once

#include "TSignal.h"

// The signal of presence events; its listeners will also receive the presence.
class TPresenceSignal : public TSignal
{
};
