#pragma once

#include "TSignal.h"

// The signal of ordinary events: listeners are called as (event, tag).
class TBasicSignal : public TSignal
{
public:
    QString KindName() const override { return QStringLiteral("TBasicSignal"); }
};
