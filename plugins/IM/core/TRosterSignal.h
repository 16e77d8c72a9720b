#pragma once

#include "TSignal.h"

// The signal of roster events; its listeners will also receive the roster item.
class TRosterSignal : public TSignal
{
};
