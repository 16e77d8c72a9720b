/*
 * Shows the registry's categories and modules as a tree with check boxes and writes changed boxes
 * back. BuildGrid starts at the top-level categories and addCategoryContent descends from there,
 * storing a name on every row and an array index on module rows only. That index is the link
 * between the two directions: saveRows walks the same tree and uses it to tell modules from
 * categories and to find the module again. Saving happens only through the apply button; the other
 * paths rebuild the tree from the registry.
 */
#include "TSystemModuleFrame.h"

#include "TZarnModule.h"
#include "TZarnModuleHelper.h"
#include "ZarnMessageBox.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kCaption = QStringLiteral("系统模块设置");
}

TSystemModuleFrame::TSystemModuleFrame(QWidget* parent)
    : TZarnCustomFrame(parent), grid_(new QTreeWidget(this)), btnApply_(new QPushButton(QStringLiteral("保存"), this)),
      btnReset_(new QPushButton(QStringLiteral("重置"), this))
{
    setObjectName(QStringLiteral("TSystemModuleFrame"));
    grid_->setObjectName(QStringLiteral("vgModules"));
    // Column 0 carries the label and column 1 the check box.
    grid_->setColumnCount(2);
    grid_->header()->hide();
    grid_->setColumnWidth(0, 220);
    btnApply_->setObjectName(QStringLiteral("btnApply"));
    btnReset_->setObjectName(QStringLiteral("btnReset"));

    auto* group = new QGroupBox(QStringLiteral("系统模块设置"), pnlClient());
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(new QLabel(QStringLiteral("从下表中选择需要显示的功能模块。"), group));
    groupLayout->addWidget(grid_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnApply_);
    buttons->addWidget(btnReset_);
    auto* layout = new QVBoxLayout(pnlClient());
    layout->addWidget(group, 1);
    layout->addLayout(buttons);

    connect(btnApply_, &QPushButton::clicked, this, &TSystemModuleFrame::btnApplyClick);
    connect(btnReset_, &QPushButton::clicked, this, &TSystemModuleFrame::btnResetClick);
}

// Rebuilds on deactivation as well as on activation, so boxes ticked but not saved do not survive
// a page change.
void TSystemModuleFrame::SetActive(bool active)
{
    TZarnCustomFrame::SetActive(active);
    BuildGrid();
}

// Fills one category row: subcategories first, each completed by recursion, then the category's
// own modules. The recursion ends at a category that no other names as its Parent, so the parent
// links must not form a cycle.
void TSystemModuleFrame::addCategoryContent(TZarnModuleHelper& registry, QTreeWidgetItem* row,
                                            const TZarnCategory& category)
{
    for (const auto& child : registry.Categories()) {
        if (child->Parent != category.Category)
            continue;
        auto* childRow = new QTreeWidgetItem(row, {child->Label});
        // The name joins the direct parent's key and the child's own: "SYS" and "SYS_SET" give
        // "SYS_SYS_SET". Row() has to be asked for this joined form.
        childRow->setData(0, kNameRole, category.Category + QLatin1Char('_') + child->Category);
        addCategoryContent(registry, childRow, *child);
    }
    for (const auto& module : registry.Modules()) {
        // A module without a valid index could not be found again when saving, so it gets no row,
        // like those marked not visible.
        if (module->ArrayIndex < 0 || !module->Visible || module->Category != category.Category)
            continue;
        auto* editor = new QTreeWidgetItem(row, {module->DisplayName});
        editor->setData(0, kNameRole, module->ModuleName);
        // Only module rows receive this role; saveRows takes its presence as the sign of a check
        // box to read.
        editor->setData(0, kTagRole, module->ArrayIndex);
        editor->setToolTip(0, module->Description);
        editor->setCheckState(1, module->Active ? Qt::Checked : Qt::Unchecked);
        // The program's own fixed modules are listed but cannot be hidden.
        if (module->ModuleType == 1)
            editor->setFlags(editor->flags() & ~(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled));
    }
}

// Discards the old items, so a QTreeWidgetItem pointer obtained earlier, for instance from Row(),
// is invalid afterwards.
void TSystemModuleFrame::BuildGrid()
{
    // Painting is suspended while rows are added and must be switched on again at the end, or the
    // grid stays frozen.
    grid_->setUpdatesEnabled(false);
    grid_->clear();
    // Without a registry the grid is simply left empty.
    if (TZarnModuleHelper* registry = TZarnModuleHelper::Instance()) {
        for (const auto& category : registry->Categories()) {
            // Deeper categories are skipped here because the recursion adds them beneath their
            // parents.
            if (category->Level != 1)
                continue;
            auto* row = new QTreeWidgetItem(grid_, {category->Label});
            row->setData(0, kNameRole, category->Category);
            addCategoryContent(*registry, row, *category);
        }
    }
    grid_->expandAll();
    grid_->setUpdatesEnabled(true);
}

// Compares the stored name, not the visible label, and returns the first match in tree order.
QTreeWidgetItem* TSystemModuleFrame::Row(const QString& name) const
{
    for (QTreeWidgetItemIterator it(grid_); *it; ++it)
        if ((*it)->data(0, kNameRole).toString() == name)
            return *it;
    return nullptr;
}

// Visits every row depth first. Category rows carry no index and serve only as the way down to
// their modules.
void TSystemModuleFrame::saveRows(TZarnModuleHelper& registry, QTreeWidgetItem* parent)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* row = parent->child(i);
        if (row->data(0, kTagRole).isValid()) {
            // The module is looked up afresh by index, and a null result is passed over.
            TZarnModule* module = registry.Module(row->data(0, kTagRole).toInt());
            const bool value = row->checkState(1) == Qt::Checked;
            // Comparing with the current state means that an unchanged box causes no write.
            if (module && value != module->Active)
                registry.SetModuleActive(module->ArrayIndex, value);
        }
        saveRows(registry, row);
    }
}

void TSystemModuleFrame::btnApplyClick()
{
    TZarnModuleHelper* registry = TZarnModuleHelper::Instance();
    if (!registry)
        return;
    // A registry error is told here: nothing may leave the button's slot.
    try {
        // The invisible root is the parent of all top-level rows, so one call covers the whole
        // tree. An exception ends the walk at the row that raised it.
        saveRows(*registry, grid_->invisibleRootItem());
    } catch (const std::exception& e) {
        ZarnMessageBox::Show(this, QString::fromUtf8(e.what()), kCaption, ZarnMessageBox::Icon::Error);
        return;
    }
    ZarnMessageBox::Show(this, QStringLiteral("保存系统模块设置成功"), kCaption, ZarnMessageBox::Icon::Information);
}

// Ticks are restored from the registry's current state, without a question.
void TSystemModuleFrame::btnResetClick()
{
    BuildGrid();
}
