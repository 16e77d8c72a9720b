#pragma once

#include "TZarnCustomFrame.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TZarnCategory;
class TZarnModuleHelper;

// The page on which the user chooses the modules shown: the categories as
// nested rows, a check box per visible module.
class TSystemModuleFrame : public TZarnCustomFrame {
    Q_OBJECT
public:
    // Item data: a row's name, and an editor row's module array index.
    static constexpr int kNameRole = Qt::UserRole;
    static constexpr int kTagRole = Qt::UserRole + 1;

    explicit TSystemModuleFrame(QWidget* parent = nullptr);

    void SetActive(bool active) override;

    void BuildGrid();
    void btnApplyClick();
    void btnResetClick();

    QTreeWidget* vgModules() const { return grid_; }
    QPushButton* btnApply() const { return btnApply_; }
    QPushButton* btnReset() const { return btnReset_; }
    // The row of that name ("SYS", "SYS_SYS_SET", a module's name), else null.
    QTreeWidgetItem* Row(const QString& name) const;

private:
    void addCategoryContent(TZarnModuleHelper& registry, QTreeWidgetItem* row, const TZarnCategory& category);
    // Writes every changed box; the registry's errors pass to the caller.
    void saveRows(TZarnModuleHelper& registry, QTreeWidgetItem* parent);

    QTreeWidget* grid_;
    QPushButton* btnApply_;
    QPushButton* btnReset_;
};
