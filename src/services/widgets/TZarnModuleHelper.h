#pragma once

#include "TModuleDM.h"
#include "TZarnModule.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class TZarnCustomFrame;
class TZarnSytemConfig;
class QWidget;

// The navigation entries and categories, loaded once from tables Module and
// Category. Entries stay in the arrays for the life of the process; a deleted
// module keeps its object with ArrayIndex -1 and is never opened again.
class TZarnModuleHelper {
public:
    TZarnModuleHelper(tabledb::Database& database, TZarnSytemConfig& config);

    // The process's registry while it exists, else null.
    static TZarnModuleHelper* Instance();
    static void SetInstance(TZarnModuleHelper* helper);

    void LoadModules();
    bool Loaded() const { return loaded_; }

    std::vector<std::unique_ptr<TZarnModule>>& Modules() { return modules_; }
    std::vector<std::unique_ptr<TZarnCategory>>& Categories() { return categories_; }
    TZarnModule* Module(int arrayIndex);
    TZarnCategory* Category(int arrayIndex);

    // In memory (exact name), or a new object read from the table (the caller owns it).
    TZarnModule* FindModule(const QString& name);
    std::unique_ptr<TZarnModule> FindModuleInTable(const QString& name);
    TZarnCategory* FindCategory(const QString& code);
    std::unique_ptr<TZarnCategory> FindCategoryInTable(const QString& code);
    // The first child with CatType 4.
    TZarnCategory* FindMenuCategory(const QString& code);

    void SetModuleActive(int arrayIndex, bool active);
    // Inserts the row (new ID from 1000 up, name and index filled in when
    // missing); unless tableOnly, the module joins the arrays. Returns it.
    TZarnModule* AddModule(std::unique_ptr<TZarnModule> module, bool tableOnly);
    void UpdateModule(TZarnModule& module);
    bool DeleteModule(const QString& name);
    TZarnCategory* AddCategory(std::unique_ptr<TZarnCategory> category, bool tableOnly);
    void UpdateCategory(const TZarnCategory& category);
    bool DeleteCategory(const QString& code);

    // The module's page: its frame, else a new frame of its class (null when
    // no class is registered under the name).
    TZarnCustomFrame* GetModuleFrame(int arrayIndex);
    QWidget* GetModuleForm(int arrayIndex);
    qint32 GetDefaultImageIndex() const;

private:
    TModuleDM dm_;
    TZarnSytemConfig& config_;
    bool loaded_ = false;
    std::vector<std::unique_ptr<TZarnModule>> modules_;
    std::vector<std::unique_ptr<TZarnCategory>> categories_;
    // Modules added as table rows only (tableOnly) are owned here until the process ends.
    std::vector<std::unique_ptr<TZarnModule>> detached_;
    QHash<QString, TZarnModule*> byName_;
    QHash<QString, TZarnCategory*> byCode_;
    QHash<QString, QWidget*> sharedFrames_;
};
