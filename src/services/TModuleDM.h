#pragma once

#include "TCustomDM.h"
#include "ZarnModuleRows.h"

#include <optional>
#include <vector>

// The statements over tables Module and Category.
class TModuleDM : public TCustomDM {
public:
    using TCustomDM::TCustomDM;

    // Ordered by Category, Index.
    std::vector<ZarnModuleRow> Modules();
    // Rows with CatType > 0 and Level > 0, ordered by Level, Index.
    std::vector<ZarnCategoryRow> Categories();

    std::optional<ZarnModuleRow> FindModule(const QString& moduleName);
    std::optional<ZarnCategoryRow> FindCategory(const QString& code);

    // The next free ID of a module added on this machine: 1000 or more.
    qint32 NextModuleId();
    void InsertModule(const ZarnModuleRow& row);
    // False when no row has the module's name; the row's ID is returned in `id`.
    bool UpdateModuleByName(const ZarnModuleRow& row, qint32* id);
    void DeleteModuleById(qint32 id);
    void DeleteModuleByName(const QString& moduleName);
    void SetModuleActive(qint32 id, bool active);

    void InsertCategory(const ZarnCategoryRow& row);
    bool UpdateCategory(const ZarnCategoryRow& row);
    void DeleteCategory(const QString& code);
};
