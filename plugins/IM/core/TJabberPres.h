#pragma once

#include "TXMLTag.h"

// A presence stanza built from show, status and priority. The presence
// model proper (the presence database's entries) grows here.
class TJabberPres : public TXMLTag
{
public:
    TJabberPres(const QString& show, const QString& status, int priority);
};
