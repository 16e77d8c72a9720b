#pragma once

#include "TItemSignal.h"

class TJabberRosterItem;

using TRosterCallback = TItemCallback<TJabberRosterItem>;

// The signal behind "/roster": its listeners also receive the roster item.
class TRosterSignal : public TItemSignal<TJabberRosterItem>
{
public:
    QString KindName() const override { return QStringLiteral("TRosterSignal"); }
};
