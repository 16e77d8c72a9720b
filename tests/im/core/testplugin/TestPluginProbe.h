#pragma once

// What the test plug-ins record, for the test that loaded them.
#include "ZODIZID.h"

#include <QStringList>
#include <memory>

class TestPluginProbe : public virtual IMIVOObject
{
public:
    QStringList Calls;
    std::shared_ptr<IMIVOController> Controller;
};
