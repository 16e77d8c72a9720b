/*
 * Holds the process-wide pointer to the exchange data module without owning it.
 */
#include "TZarnExpData.h"

namespace {
TZarnExpData* g_instance = nullptr;
}

TZarnExpData* TZarnExpData::Instance()
{
    return g_instance;
}

void TZarnExpData::SetInstance(TZarnExpData* instance)
{
    g_instance = instance;
}
