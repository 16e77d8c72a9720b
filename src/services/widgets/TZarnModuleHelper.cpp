/*
 * Keeps the modules and categories in memory in step with their tables. LoadModules fills two
 * arrays and, beside them, hashes by name and code that hold plain pointers into the arrays'
 * objects; the other methods look entries up there and write changes through dm_. ArrayIndex is an
 * entry's position in its array, so entries are appended but not erased, and a deletion only hides
 * and marks them. Pages and forms are created by class name through the class registry.
 */
#include "TZarnModuleHelper.h"

#include "TZarnCustomFrame.h"
#include "TZarnSytemConfig.h"
#include "ZarnClassRegistry.h"

namespace {
TZarnModuleHelper* g_instance = nullptr;

// Copies only the row part of the new object; the members TZarnModule adds to the row keep their
// defaults.
std::unique_ptr<TZarnModule> moduleOf(const ZarnModuleRow& row)
{
    auto module = std::make_unique<TZarnModule>();
    static_cast<ZarnModuleRow&>(*module) = row;
    return module;
}

std::unique_ptr<TZarnCategory> categoryOf(const ZarnCategoryRow& row)
{
    auto category = std::make_unique<TZarnCategory>();
    static_cast<ZarnCategoryRow&>(*category) = row;
    return category;
}
} // namespace

TZarnModuleHelper::TZarnModuleHelper(tabledb::Database& database, TZarnSytemConfig& config)
    : dm_(database), config_(config)
{
}

TZarnModuleHelper* TZarnModuleHelper::Instance()
{
    return g_instance;
}

void TZarnModuleHelper::SetInstance(TZarnModuleHelper* helper)
{
    g_instance = helper;
}

void TZarnModuleHelper::LoadModules()
{
    if (loaded_)
        return;
    for (const ZarnModuleRow& row : dm_.Modules()) {
        // A skipped row takes no slot, so ArrayIndex counts loaded modules: when the second of
        // three rows has type 0, the third gets index 1.
        if (row.ModuleType == 0)
            continue;
        auto module = moduleOf(row);
        module->ArrayIndex = int(modules_.size());
        // With duplicate names the first row wins the lookup; the later ones are reachable by
        // index only. The pointer must be taken before the move below empties the unique_ptr.
        if (!byName_.contains(module->ModuleName))
            byName_.insert(module->ModuleName, module.get());
        modules_.push_back(std::move(module));
    }
    for (const ZarnCategoryRow& row : dm_.Categories()) {
        auto category = categoryOf(row);
        category->ArrayIndex = int(categories_.size());
        if (!byCode_.contains(category->Category))
            byCode_.insert(category->Category, category.get());
        categories_.push_back(std::move(category));
    }
    loaded_ = true;
}

TZarnModule* TZarnModuleHelper::Module(int arrayIndex)
{
    // An index outside the array, such as the -1 of a deleted module, gives null, which the
    // callers in this class test for.
    return arrayIndex >= 0 && arrayIndex < int(modules_.size()) ? modules_[size_t(arrayIndex)].get() : nullptr;
}

TZarnCategory* TZarnModuleHelper::Category(int arrayIndex)
{
    return arrayIndex >= 0 && arrayIndex < int(categories_.size()) ? categories_[size_t(arrayIndex)].get()
                                                                    : nullptr;
}

TZarnModule* TZarnModuleHelper::FindModule(const QString& name)
{
    return byName_.value(name, nullptr);
}

std::unique_ptr<TZarnModule> TZarnModuleHelper::FindModuleInTable(const QString& name)
{
    const auto row = dm_.FindModule(name);
    return row ? moduleOf(*row) : nullptr;
}

TZarnCategory* TZarnModuleHelper::FindCategory(const QString& code)
{
    return byCode_.value(code, nullptr);
}

std::unique_ptr<TZarnCategory> TZarnModuleHelper::FindCategoryInTable(const QString& code)
{
    const auto row = dm_.FindCategory(code);
    return row ? categoryOf(*row) : nullptr;
}

TZarnCategory* TZarnModuleHelper::FindMenuCategory(const QString& code)
{
    for (const auto& c : categories_)
        if (c->Parent == code && c->CatType == 4)
            return c.get();
    return nullptr;
}

void TZarnModuleHelper::SetModuleActive(int arrayIndex, bool active)
{
    TZarnModule* module = Module(arrayIndex);
    if (!module)
        return;
    // The table is written first, so an exception there leaves the object in memory unchanged.
    dm_.SetModuleActive(module->ID, active);
    module->SetActive(active);
}

TZarnModule* TZarnModuleHelper::AddModule(std::unique_ptr<TZarnModule> module, bool tableOnly)
{
    // The ID comes first because the default index and name derive from it: with ID 1000, an index
    // of 0 becomes 1000 and an empty name becomes USER_MODULE_1000. All must be set before the row
    // is inserted.
    module->ID = dm_.NextModuleId();
    if (module->Index <= 0)
        module->Index = module->ID;
    if (module->ModuleName.isEmpty())
        module->ModuleName = QStringLiteral("USER_MODULE_%1").arg(module->ID);
    dm_.InsertModule(*module);
    TZarnModule* added = module.get();
    if (tableOnly) {
        // The caller gets a plain pointer, so the object needs an owner that lives on. It joins
        // neither the array nor the hash, and FindModule does not see it.
        detached_.push_back(std::move(module));
        return added;
    }
    module->ArrayIndex = int(modules_.size());
    byName_.insert(module->ModuleName, added);
    modules_.push_back(std::move(module));
    return added;
}

void TZarnModuleHelper::UpdateModule(TZarnModule& module)
{
    qint32 id = 0;
    // The row is matched by name, so the caller's ID may differ from the table's; on success the
    // object takes over the ID reported back.
    if (dm_.UpdateModuleByName(module, &id))
        module.ID = id;
}

bool TZarnModuleHelper::DeleteModule(const QString& name)
{
    try {
        if (TZarnModule* module = FindModule(name)) {
            dm_.DeleteModuleById(module->ID);
            module->SetVisible(false);
            // The object stays in its slot, because erasing it would shift the ArrayIndex of every
            // module after it and leave byName_ with a dangling pointer.
            module->ArrayIndex = -1;
        } else {
            dm_.DeleteModuleByName(name);
        }
        return true;
    } catch (...) {
        return false;
    }
}

TZarnCategory* TZarnModuleHelper::AddCategory(std::unique_ptr<TZarnCategory> category, bool tableOnly)
{
    dm_.InsertCategory(*category);
    TZarnCategory* added = category.get();
    // Unlike AddModule, nothing is kept here: the category is freed on return, hence null instead
    // of a pointer to it.
    if (tableOnly)
        return nullptr;
    category->ArrayIndex = int(categories_.size());
    byCode_.insert(category->Category, added);
    categories_.push_back(std::move(category));
    return added;
}

void TZarnModuleHelper::UpdateCategory(const TZarnCategory& category)
{
    dm_.UpdateCategory(category);
}

bool TZarnModuleHelper::DeleteCategory(const QString& code)
{
    try {
        dm_.DeleteCategory(code);
    } catch (...) {
        return false;
    }
    // Reached only once the table delete has gone through; a category that is not in memory still
    // counts as deleted.
    if (TZarnCategory* category = FindCategory(code)) {
        category->SetVisible(false);
        category->ArrayIndex = -1;
    }
    return true;
}

TZarnCustomFrame* TZarnModuleHelper::GetModuleFrame(int arrayIndex)
{
    TZarnModule* module = Module(arrayIndex);
    if (!module)
        return nullptr;
    if (module->Frame)
        return module->Frame;
    if (module->FrameClassName.isEmpty())
        return nullptr;
    QWidget* widget = ZarnClassRegistry::Instance().Create(module->FrameClassName);
    auto* frame = qobject_cast<TZarnCustomFrame*>(widget);
    if (!frame) {
        // The registry may create a widget that is not a frame; it is freed here as nobody else
        // receives it. Deleting null is harmless when nothing was created.
        delete widget;
        return nullptr;
    }
    if (module->FrameCanShare)
        sharedFrames_.insert(module->FrameClassName, frame);
    // This method does not store the new frame in module->Frame; until that is set, another call
    // creates another frame.
    return frame;
}

QWidget* TZarnModuleHelper::GetModuleForm(int arrayIndex)
{
    TZarnModule* module = Module(arrayIndex);
    if (!module)
        return nullptr;
    // The form is remembered in the module, so later calls return the same widget.
    if (!module->Form)
        module->Form = ZarnClassRegistry::Instance().Create(module->FrameClassName);
    return module->Form;
}

qint32 TZarnModuleHelper::GetDefaultImageIndex() const
{
    bool ok = false;
    const int value = config_.ReadValue(0, QStringLiteral("SYSTEM"), QStringLiteral("DEFAULTMODULEIMAGEINDEX")).trimmed().toInt(&ok);
    // A value that is empty or not a whole number gives 13; " 7 " gives 7 after trimming.
    return ok ? value : 13;
}
