#pragma once

#include "TItemSignal.h"

class TJabberPres;

using TPresenceCallback = TItemCallback<TJabberPres>;

// The signal behind "/presence": its listeners also receive the presence.
class TPresenceSignal : public TItemSignal<TJabberPres>
{
public:
    QString KindName() const override { return QStringLiteral("TPresenceSignal"); }
};
