/*
 * Reads and writes the Module and Category tables, turning rows into structs and back. Each table
 * has one column list and one parallel list of parameters, which the statements here insert
 * through sql() and arg(). Reading goes by column position and writing by parameter name, so a new
 * column must be added to both lists, the read function and the bind function together. Each
 * method runs its own statement on the shared database and keeps no state between calls.
 */
#include "TModuleDM.h"

#include "TableQuery.h"

namespace {

// "Index", "Group" and "Level" are keywords of the engine's SQL: quoted.
const char kModuleColumns[] =
    "ID,Category,ModuleName,DisplayName,Description,FormTypeID,URL,Active,StartupIndex,ModuleType,ExtProps,"
    "BizCategory,\"Index\",ImageIndex,ToolBarIndex,\"Group\",VisibleFilter,EnabledFilter,ActionType,ActionName,"
    "FrameCanShare,FrameClassName,Version";
// Must match kModuleColumns entry for entry, 23 in each, because insert and update pair them by
// position. :Idx and :Grp stand for the quoted "Index" and "Group" columns.
const char kModuleParams[] =
    ":ID,:Category,:ModuleName,:DisplayName,:Description,:FormTypeID,:URL,:Active,:StartupIndex,:ModuleType,"
    ":ExtProps,:BizCategory,:Idx,:ImageIndex,:ToolBarIndex,:Grp,:VisibleFilter,:EnabledFilter,:ActionType,"
    ":ActionName,:FrameCanShare,:FrameClassName,:Version";
const char kCategoryColumns[] =
    "Category,Label,Description,\"Level\",CatType,Parent,\"Index\",ImageIndex,ImageIndex2,MenuIndex,MenuLevel,"
    "MenuCaption,VisibleFilter,EnabledFilter,Version";
// Pairs with the 15 entries of kCategoryColumns in the same order; :Lvl and :Idx stand for "Level"
// and "Index".
const char kCategoryParams[] =
    ":Category,:Label,:Description,:Lvl,:CatType,:Parent,:Idx,:ImageIndex,:ImageIndex2,:MenuIndex,:MenuLevel,"
    ":MenuCaption,:VisibleFilter,:EnabledFilter,:Version";

// The numbers are positions in kModuleColumns, from 0 for ID to 22 for Version. Inserting a column
// in the middle of that list shifts every number after it.
ZarnModuleRow readModule(const tabledb::Query& q)
{
    ZarnModuleRow r;
    r.ID = q.value(0).toInt();
    r.Category = q.value(1).toString();
    r.ModuleName = q.value(2).toString();
    r.DisplayName = q.value(3).toString();
    r.Description = q.value(4).toString();
    r.FormTypeID = q.value(5).toInt();
    r.URL = q.value(6).toString();
    // Stored as a number: 0 is false, any other value is true.
    r.Active = q.value(7).toInt() != 0;
    r.StartupIndex = q.value(8).toInt();
    r.ModuleType = q.value(9).toInt();
    r.ExtProps = q.value(10).toString();
    r.BizCategory = q.value(11).toString();
    r.Index = q.value(12).toInt();
    r.ImageIndex = q.value(13).toInt();
    r.ToolBarIndex = q.value(14).toInt();
    r.Group = q.value(15).toString();
    r.VisibleFilter = q.value(16).toString();
    r.EnabledFilter = q.value(17).toString();
    r.ActionType = q.value(18).toInt();
    r.ActionName = q.value(19).toString();
    r.FrameCanShare = q.value(20).toInt() != 0;
    r.FrameClassName = q.value(21).toString();
    r.Version = q.value(22).toLongLong();
    return r;
}

// Binds by name, so the order here is free, but each name must be spelled as in kModuleParams.
void bindModule(tabledb::Query& q, const ZarnModuleRow& r, bool withId)
{
    if (withId)
        q.bind(QStringLiteral("ID"), r.ID);
    q.bind(QStringLiteral("Category"), r.Category)
        .bind(QStringLiteral("ModuleName"), r.ModuleName)
        .bind(QStringLiteral("DisplayName"), r.DisplayName)
        .bind(QStringLiteral("Description"), r.Description)
        .bind(QStringLiteral("FormTypeID"), r.FormTypeID)
        .bind(QStringLiteral("URL"), r.URL)
        .bind(QStringLiteral("Active"), r.Active)
        .bind(QStringLiteral("StartupIndex"), r.StartupIndex)
        .bind(QStringLiteral("ModuleType"), r.ModuleType)
        .bind(QStringLiteral("ExtProps"), r.ExtProps)
        .bind(QStringLiteral("BizCategory"), r.BizCategory)
        .bind(QStringLiteral("Idx"), r.Index)
        .bind(QStringLiteral("ImageIndex"), r.ImageIndex)
        .bind(QStringLiteral("ToolBarIndex"), r.ToolBarIndex)
        .bind(QStringLiteral("Grp"), r.Group)
        .bind(QStringLiteral("VisibleFilter"), r.VisibleFilter)
        .bind(QStringLiteral("EnabledFilter"), r.EnabledFilter)
        .bind(QStringLiteral("ActionType"), r.ActionType)
        .bind(QStringLiteral("ActionName"), r.ActionName)
        .bind(QStringLiteral("FrameCanShare"), r.FrameCanShare)
        .bind(QStringLiteral("FrameClassName"), r.FrameClassName)
        .bind(QStringLiteral("Version"), r.Version);
}

// Positions follow kCategoryColumns, from 0 for Category to 14 for Version, so this works only on
// a query that selects that list.
ZarnCategoryRow readCategory(const tabledb::Query& q)
{
    ZarnCategoryRow r;
    r.Category = q.value(0).toString();
    r.Label = q.value(1).toString();
    r.Description = q.value(2).toString();
    r.Level = q.value(3).toInt();
    r.CatType = q.value(4).toInt();
    r.Parent = q.value(5).toString();
    r.Index = q.value(6).toInt();
    r.ImageIndex = q.value(7).toInt();
    r.ImageIndex2 = q.value(8).toInt();
    r.MenuIndex = q.value(9).toInt();
    r.MenuLevel = q.value(10).toInt();
    r.MenuCaption = q.value(11).toString();
    r.VisibleFilter = q.value(12).toString();
    r.EnabledFilter = q.value(13).toString();
    r.Version = q.value(14).toLongLong();
    return r;
}

// Category has no separate numeric ID: its code is bound like the other columns and is also the
// key in UpdateCategory.
void bindCategory(tabledb::Query& q, const ZarnCategoryRow& r)
{
    q.bind(QStringLiteral("Category"), r.Category)
        .bind(QStringLiteral("Label"), r.Label)
        .bind(QStringLiteral("Description"), r.Description)
        .bind(QStringLiteral("Lvl"), r.Level)
        .bind(QStringLiteral("CatType"), r.CatType)
        .bind(QStringLiteral("Parent"), r.Parent)
        .bind(QStringLiteral("Idx"), r.Index)
        .bind(QStringLiteral("ImageIndex"), r.ImageIndex)
        .bind(QStringLiteral("ImageIndex2"), r.ImageIndex2)
        .bind(QStringLiteral("MenuIndex"), r.MenuIndex)
        .bind(QStringLiteral("MenuLevel"), r.MenuLevel)
        .bind(QStringLiteral("MenuCaption"), r.MenuCaption)
        .bind(QStringLiteral("VisibleFilter"), r.VisibleFilter)
        .bind(QStringLiteral("EnabledFilter"), r.EnabledFilter)
        .bind(QStringLiteral("Version"), r.Version);
}

// Makes a QString of a literal so that arg() can fill in %1 and %2. Only the fixed lists above go
// in this way; values are bound as parameters.
QString sql(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

std::vector<ZarnModuleRow> TModuleDM::Modules()
{
    tabledb::Query q(Database(), sql("select %1 from Module order by Category, \"Index\"").arg(sql(kModuleColumns)));
    std::vector<ZarnModuleRow> rows;
    while (q.next())
        rows.push_back(readModule(q));
    return rows;
}

// Rows with CatType or Level of 0 or less are left out here, yet FindCategory still returns them.
// Lower levels come first, and "Index" orders the rows within a level.
std::vector<ZarnCategoryRow> TModuleDM::Categories()
{
    tabledb::Query q(Database(), sql("select %1 from Category where CatType > 0 and \"Level\" > 0 "
                                     "order by \"Level\", \"Index\"")
                                     .arg(sql(kCategoryColumns)));
    std::vector<ZarnCategoryRow> rows;
    while (q.next())
        rows.push_back(readCategory(q));
    return rows;
}

// No order is set, so if several rows share the name, the one the engine returns first is used.
std::optional<ZarnModuleRow> TModuleDM::FindModule(const QString& moduleName)
{
    tabledb::Query q(Database(), sql("select %1 from Module where ModuleName = :name").arg(sql(kModuleColumns)));
    q.bind(QStringLiteral("name"), moduleName);
    if (!q.next())
        return std::nullopt;
    return readModule(q);
}

std::optional<ZarnCategoryRow> TModuleDM::FindCategory(const QString& code)
{
    tabledb::Query q(Database(), sql("select %1 from Category where Category = :code").arg(sql(kCategoryColumns)));
    q.bind(QStringLiteral("code"), code);
    if (!q.next())
        return std::nullopt;
    return readCategory(q);
}

// Reserves nothing: two calls without an insert between them give the same number.
qint32 TModuleDM::NextModuleId()
{
    tabledb::Query q(Database(), sql("select max(ID) from Module"));
    // max() over an empty table still yields one row, holding NULL, which toInt() turns into 0.
    const qint32 highest = q.next() ? q.value(0).toInt() : 0;
    // IDs below 1000 are never handed out: a highest ID of 0 or 999 gives 1000, while 1000 gives
    // 1001.
    return highest < 1000 ? 1000 : highest + 1;
}

// Stores row.ID as given; a caller adding a module takes the number from NextModuleId first.
void TModuleDM::InsertModule(const ZarnModuleRow& row)
{
    tabledb::Query q(Database(),
                     sql("insert into Module (%1) values (%2)").arg(sql(kModuleColumns), sql(kModuleParams)));
    bindModule(q, row, true);
    q.exec();
}

// The name finds the row, and the ID in `row` is ignored. All other columns are overwritten,
// Version included, so a field left at its default replaces the stored value. `id` may be null and
// is left untouched when the result is false.
bool TModuleDM::UpdateModuleByName(const ZarnModuleRow& row, qint32* id)
{
    const std::optional<ZarnModuleRow> existing = FindModule(row.ModuleName);
    if (!existing)
        return false;
    ZarnModuleRow updated = row;
    // The column list includes ID, so the stored ID is put back; otherwise the update would look
    // for, and write, the caller's number.
    updated.ID = existing->ID;
    // :ID occurs twice, in the value list and in the condition; the single bind in bindModule
    // serves both.
    tabledb::Query q(Database(),
                     sql("update Module set (%1) = (%2) where ID = :ID").arg(sql(kModuleColumns), sql(kModuleParams)));
    bindModule(q, updated, true);
    q.exec();
    if (id)
        *id = updated.ID;
    return true;
}

void TModuleDM::DeleteModuleById(qint32 id)
{
    tabledb::Query q(Database(), sql("delete from Module where ID = :ModuleID"));
    q.bind(QStringLiteral("ModuleID"), id).exec();
}

// Deletes every row with the name, whereas UpdateModuleByName changes only the row whose ID it
// found.
void TModuleDM::DeleteModuleByName(const QString& moduleName)
{
    tabledb::Query q(Database(), sql("delete from Module where ModuleName = :ModuleName"));
    q.bind(QStringLiteral("ModuleName"), moduleName).exec();
}

// Touches only the Active column, so the row's other values need not be loaded first. Nothing
// tells the caller whether the ID exists.
void TModuleDM::SetModuleActive(qint32 id, bool active)
{
    tabledb::Query q(Database(), sql("update Module set Active = :Active where ID = :ModuleID"));
    q.bind(QStringLiteral("Active"), active ? 1 : 0).bind(QStringLiteral("ModuleID"), id).exec();
}

void TModuleDM::InsertCategory(const ZarnCategoryRow& row)
{
    tabledb::Query q(Database(),
                     sql("insert into Category (%1) values (%2)").arg(sql(kCategoryColumns), sql(kCategoryParams)));
    bindCategory(q, row);
    q.exec();
}

// The code is both key and stored value, so a category cannot be renamed this way. False means
// that no row has the code; nothing is inserted then.
bool TModuleDM::UpdateCategory(const ZarnCategoryRow& row)
{
    tabledb::Query q(Database(), sql("update Category set (%1) = (%2) where Category = :Category")
                                     .arg(sql(kCategoryColumns), sql(kCategoryParams)));
    bindCategory(q, row);
    return q.exec() > 0;
}

// The statement names only the category's own row; modules and categories that refer to the code
// are not addressed here.
void TModuleDM::DeleteCategory(const QString& code)
{
    tabledb::Query q(Database(), sql("delete from Category where Category = :Category"));
    q.bind(QStringLiteral("Category"), code).exec();
}
