/*
 * Lists the version of the program and of each form template in a tree, and starts an update check
 * on request. SetActive makes sure the version data is loaded, and Activated then builds the tree
 * from it. The check itself runs elsewhere; this page only turns its result into a text and an
 * icon.
 */
#include "TSystemUpdateFrame.h"

#include "AppFormServices.h"
#include "AppServices.h"
#include "FolderRoutines.h"
#include "ManualUpdateCheck.h"
#include "TZarnException.h"
#include "TZarnFormHelper.h"
#include "TZarnMiscHelper.h"
#include "TZarnVersionControl.h"
#include "ZarnMessageBox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Makes a bold heading row that spans both columns. The item is created with its parent because Qt
// ignores setFirstColumnSpanned on an item that is not yet in a tree.
QTreeWidgetItem* category(QTreeWidgetItem* parent, const QString& caption)
{
    auto* item = new QTreeWidgetItem(parent, {caption});
    QFont bold = item->font(0);
    bold.setBold(true);
    item->setFont(0, bold);
    item->setFirstColumnSpanned(true);
    return item;
}

} // namespace

TSystemUpdateFrame::TSystemUpdateFrame(QWidget* parent)
    : TZarnCustomFrame(parent), grid_(new QTreeWidget(pnlClient())),
      btnCheckUpdate_(new QPushButton(QStringLiteral("检查更新"), pnlClient()))
{
    setObjectName(QStringLiteral("TSystemUpdateFrame"));
    grid_->setObjectName(QStringLiteral("cxvgVersionInfo"));
    grid_->setColumnCount(2);
    grid_->setHeaderHidden(true);
    grid_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    btnCheckUpdate_->setObjectName(QStringLiteral("btnCheckUpdate"));
    auto* note = new QLabel(QStringLiteral("请点击右边的按钮检查更新，此操作只有在您可以访问Internet时才能进行。"),
                            pnlClient());
    note->setWordWrap(true);
    auto* row = new QHBoxLayout;
    row->addWidget(note, 1);
    row->addWidget(btnCheckUpdate_);
    auto* layout = new QVBoxLayout(pnlClient());
    layout->addWidget(grid_, 1);
    layout->addLayout(row);
    connect(btnCheckUpdate_, &QPushButton::clicked, this, &TSystemUpdateFrame::btnCheckUpdateClick);
}

// Loading comes before the base class acts. A TZarnException is shown and activation continues, so
// the page still opens with whatever version data there is.
void TSystemUpdateFrame::SetActive(bool active)
{
    try {
        TZarnVersionControl::Instance().EnsureLoaded();
    } catch (const TZarnException& error) {
        // Never out of a slot: the user reads the conversion error.
        ZarnMessageBox::Show(this, error.Message(), QStringLiteral("系统更新"), ZarnMessageBox::Icon::Error);
    }
    TZarnCustomFrame::SetActive(active);
}

// Each activation builds the tree again, so it reflects the version records held at that moment.
void TSystemUpdateFrame::Activated()
{
    TZarnCustomFrame::Activated();
    fillGrid();
}

// Rebuilds everything from scratch. New items are owned by the parent passed to their constructor,
// which is why several are created without keeping the pointer.
void TSystemUpdateFrame::fillGrid()
{
    const TZarnVersionControl& versions = TZarnVersionControl::Instance();
    // Repainting is held back until the tree is complete; the matching call at the end is needed
    // to show it again.
    grid_->setUpdatesEnabled(false);
    grid_->clear();
    auto* system = new QTreeWidgetItem(grid_, {QStringLiteral("系统版本信息")});
    system->setFirstColumnSpanned(true);
    QTreeWidgetItem* program = category(system, QStringLiteral("主程序"));
    // The executable's own path supplies the file name, and its file time serves as the release
    // time.
    const QString file = QCoreApplication::applicationFilePath();
    new QTreeWidgetItem(program, {QStringLiteral("文件"), QFileInfo(file).fileName()});
    new QTreeWidgetItem(program, {QStringLiteral("版本号"), versions.Application().version});
    new QTreeWidgetItem(program, {QStringLiteral("发布时间"),
                                  GetFileDateTime(file).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    QTreeWidgetItem* templates = category(system, QStringLiteral("表单模板"));
    AppServices* services = AppServices::Current();
    // Either step may yield null. The templates are then still listed, with an empty category
    // caption and the record's module name instead of the form description.
    AppFormServices* forms = services ? services->forms.get() : nullptr;
    QTreeWidgetItem* tax =
        category(templates, forms ? forms->Misc().GetCategoryDescription(QStringLiteral("TAX")) : QString());
    // Version and build are joined with a dot: version "3.1" and build "20" show as "3.1.20".
    for (const auto& [id, record] : versions.Templates())
        new QTreeWidgetItem(tax, {forms ? forms->Forms().GetFormTypeDescription(id) : record.moduleName,
                                  record.version + QLatin1Char('.') + record.build});
    grid_->expandAll();
    grid_->setUpdatesEnabled(true);
}

// Runs the check with this page as its parent and reports the outcome in every case, including an
// incomplete one.
void TSystemUpdateFrame::btnCheckUpdateClick()
{
    const ManualUpdateResult result = RunManualUpdateCheck(this);
    // Completeness is tested first, so an incomplete check gets the warning icon even if something
    // arrived. A complete check with 2 arrivals shows the question icon, one with 0 the
    // information icon.
    ZarnMessageBox::Show(this, ManualUpdateResultText(result), QStringLiteral("系统更新"),
                         !result.Complete()         ? ZarnMessageBox::Icon::Warning
                         : result.report.arrived > 0 ? ZarnMessageBox::Icon::Question
                                                     : ZarnMessageBox::Icon::Information);
}
