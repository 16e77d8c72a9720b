/*
 * Applies the category and module changes of an announced update to the local tables. The manager
 * passes one entity to its handlers in the order they were added. The module handler deletes,
 * rewrites or inserts one row for each announced entry, with the categories worked through before
 * the modules. Nothing is caught here, so an exception skips the remaining entries and handlers
 * and reaches the caller.
 */
#include "TZarnUpdateHandler.h"

#include "TModuleDM.h"

#include <QStringList>

namespace {

ZarnCategoryRow ConvertZarnCategory(const ZarnCategoryEntity& c)
{
    ZarnCategoryRow row;
    row.Category = c.categoryName;
    row.Label = c.displayName;
    row.Description = c.description;
    row.Parent = c.parentCategory;
    row.Level = c.level;
    row.CatType = c.categoryType;
    row.Index = c.index;
    row.ImageIndex = c.imageIndex;
    row.ImageIndex2 = c.imageIndex2;
    row.MenuIndex = c.menuIndex;
    row.MenuLevel = c.menuLevel;
    row.MenuCaption = c.menuCaption;
    row.VisibleFilter = c.visibleFilter;
    row.EnabledFilter = c.enableFilter;
    row.Version = c.version;
    return row;
}

// The action name is not announced, so a rewritten row has none.
ZarnModuleRow ConvertZarnModule(const ZarnModuleEntity& m)
{
    // ID is not filled in here: the insert branch of HandleUpdate assigns it, and the update
    // branch goes by the module name.
    ZarnModuleRow row;
    row.ModuleName = m.moduleName;
    row.Category = m.category;
    row.DisplayName = m.displayName;
    row.Description = m.description;
    row.Index = m.index;
    row.ImageIndex = m.imageIndex;
    row.URL = m.url;
    row.StartupIndex = m.startupIndex;
    row.ModuleType = m.moduleType;
    row.ExtProps = m.extProps;
    row.BizCategory = m.bizCategory;
    row.FormTypeID = m.formTypeId;
    row.ToolBarIndex = m.toolBarIndex;
    row.VisibleFilter = m.visibleFilter;
    row.EnabledFilter = m.enableFilter;
    row.ActionType = m.actionType;
    row.FrameClassName = m.frameClassName;
    row.FrameCanShare = m.frameCanShare;
    row.Group = m.group;
    row.Version = m.version;
    row.Active = m.active;
    return row;
}

} // namespace

void TZarnUpdateHandlerManager::AddHandler(std::unique_ptr<TZarnUpdateHandler> handler)
{
    // ClassName() is called on the handler, so it must not be null. The name is read before the
    // pointer is moved into the list.
    QString name = handler->ClassName();
    handlers_.emplace_back(std::move(name), std::move(handler));
}

void TZarnUpdateHandlerManager::HandleUpdate(const UpdateEntity& entity, tabledb::Database& database)
{
    for (auto& [name, handler] : handlers_)
        handler->HandleUpdate(entity, database);
}

QStringList TZarnUpdateHandlerManager::HandlerNames() const
{
    QStringList names;
    for (const auto& entry : handlers_)
        names << entry.first;
    return names;
}

void TZarnModuleUpdateHandler::HandleUpdate(const UpdateEntity& entity, tabledb::Database& database)
{
    TModuleDM dm(database);
    for (const ZarnCategoryEntity& category : entity.categoryVersions) {
        // The deletion flag is tested first, so an entry flagged as deleted is never inserted,
        // even when no row of that name exists.
        if (category.deleted)
            dm.DeleteCategory(category.categoryName);
        else if (dm.FindCategory(category.categoryName))
            dm.UpdateCategory(ConvertZarnCategory(category));
        else
            dm.InsertCategory(ConvertZarnCategory(category));
    }
    for (const ZarnModuleEntity& module : entity.moduleVersions) {
        ZarnModuleRow row = ConvertZarnModule(module);
        if (module.deleted) {
            dm.DeleteModuleByName(module.moduleName);
        } else if (dm.FindModule(module.moduleName)) {
            qint32 id = 0;
            dm.UpdateModuleByName(row, &id);
        } else {
            // As a module added on this machine: the next free ID, and its
            // ID as its place when none was announced.
            row.ID = dm.NextModuleId();
            // With 42 as the next free ID, an announced index of 0 or -1 becomes 42, while an
            // announced 5 stays 5.
            if (row.Index <= 0)
                row.Index = row.ID;
            dm.InsertModule(row);
        }
    }
}
