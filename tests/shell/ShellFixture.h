#pragma once

#include "Registry.h"
#include "TSystemDM.h"
#include "TZarnDM.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"
#include "TempRoot.h"

#include <gtest/gtest.h>
#include <memory>

// A seeded installation in a temporary root with its main database,
// configuration table and cache, as the entry sequence makes them.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // Sets the stored Value of an existing row.
    void setRow(qint32 userId, const QString& key, const QString& value, const QString& defaultValue);
    int rowCount(qint32 userId);

    TempRoot root;
    std::unique_ptr<TZarnGlobals> globals;
    std::unique_ptr<registry::Registry> registry;
    std::unique_ptr<TZarnDM> dm;
    std::unique_ptr<TSystemDM> systemDM;
    std::unique_ptr<TZarnSytemConfig> config;
};
