#pragma once

#include "ZODIZID.h"

// The presence database for plug-ins: one process-wide object from
// start-up to shut-down. Presences come out as new weak objects.
class TMivoPPDB : public IMIVOPPDB
{
public:
    TAutoResult Find(const QString& JabberID, const QString& resource, std::shared_ptr<IMIVOPresence>& Presence) override;
    TAutoResult Next(const QString& JabberID, const QString& resource, std::shared_ptr<IMIVOPresence>& Value) override;
    TAutoResult Get_Count(int& Value) override;
    TAutoResult Get_LastPresence(std::shared_ptr<IMIVOPresence>& Value) override;
};
