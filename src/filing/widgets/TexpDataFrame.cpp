/*
 * Lists the account sets of the current account and starts the work on them: imports, deletion,
 * account matching and the ledger and balance views. The focused row supplies the fiscal year, and
 * the shared globals supply the account. Views of the detailed books go through FolderWithDetails,
 * then open the year folder, run a modal window and close the folder again. Imports pass
 * ImportRefused first; after an import or a deletion the list is read again and accountSetsChanged
 * tells the host. Without a data module the page still opens, with its actions disabled.
 */
#include "TexpDataFrame.h"

#include "BalanceWorkbook.h"
#include "TAccountMatching.h"
#include "TBookImport.h"
#include "TFormCwzz.h"
#include "TFormKMChanged.h"
#include "TFromLookResult.h"
#include "TImpDataForm.h"
#include "TListYearForm.h"
#include "TWaitForm.h"
#include "TYearBalanceForm.h"
#include "TZarnDM_Exp.h"
#include "TZarnExpData.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"
#include "TZarnYearFolder.h"
#include "ZarnClassRegistry.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("提示");
const QString kNoDetails = QStringLiteral("当前没有企业详细财务数据");

struct Column {
    const char* field;
    const char* caption;
    bool hidden;
};

// The field names are the keys read from each t_Account_ZT row, and the position here is the grid
// column. FiscalYear must stay at index 2, or kYearColumn has to change with it.
const Column kColumns[] = {{"ZTID", "帐套", false},          {"ZTName", "帐套名称", false},
                           {"FiscalYear", "会计年度", false}, {"ContentID", "ContentID", true},
                           {"CompanyName", "公司名称", true}, {"Vacation", "行业", true}};
constexpr int kYearColumn = 2;

} // namespace

// exp_ ends up null when none is passed and the program's instance is not a TZarnDM_Exp; import_
// then stays empty too. Globals passed in are held by reference and must outlive the page.
TexpDataFrame::TexpDataFrame(QWidget* parent, TZarnDM_Exp* exp, TZarnGlobals* globals)
    : TZarnCustomFrame(parent),
      exp_(exp ? exp : dynamic_cast<TZarnDM_Exp*>(TZarnExpData::Instance())),
      globals_(globals ? *globals : TZarnGlobals::Instance())
{
    setObjectName(QStringLiteral("expDataFrame"));
    if (exp_)
        import_ = std::make_unique<TBookImport>(*exp_, globals_, ZarnSecrets::Current());

    bar_ = new QToolBar(this);
    bar_->setObjectName(QStringLiteral("barExpData"));
    bar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(addAction("actImport", QStringLiteral("导入帐套")), &QAction::triggered, this,
            &TexpDataFrame::actImportExecute);
    connect(addAction("actImportXls", QStringLiteral("导入余额表"), QStringLiteral("从excel文件导入企业年度余额数据表")),
            &QAction::triggered, this, &TexpDataFrame::actImportXlsExecute);
    bar_->addSeparator();
    connect(addAction("actQuery", QStringLiteral(" 查 询 ")), &QAction::triggered, this,
            &TexpDataFrame::ShowImportedTables);
    connect(addAction("actDel", QStringLiteral(" 删 除 ")), &QAction::triggered, this, &TexpDataFrame::actDelExecute);
    bar_->addSeparator();
    connect(addAction("actKmdy", QStringLiteral("科目匹配")), &QAction::triggered, this,
            &TexpDataFrame::actKmdyExecute);
    bar_->addSeparator();
    connect(addAction("actZZ", QStringLiteral("财务总帐")), &QAction::triggered, this, &TexpDataFrame::actZZExecute);
    connect(addAction("actYb", QStringLiteral("年度余额表"), QStringLiteral("查看当前帐套的年度余额表")),
            &QAction::triggered, this, &TexpDataFrame::actYbExecute);

    grid_ = new QTableWidget(0, int(std::size(kColumns)), this);
    grid_->setObjectName(QStringLiteral("gridAccountSets"));
    QStringList headers;
    for (const Column& column : kColumns)
        headers << QString::fromUtf8(column.caption);
    grid_->setHorizontalHeaderLabels(headers);
    for (int c = 0; c < int(std::size(kColumns)); ++c)
        grid_->setColumnHidden(c, kColumns[c].hidden);
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setColumnWidth(1, 260);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] { ShowImportedTables(); });
    empty_ = new QLabel(QStringLiteral("<数据显示为空>"), this);
    empty_->setTextFormat(Qt::PlainText);
    empty_->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(pnlClient());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar_);
    layout->addWidget(empty_);
    layout->addWidget(grid_, 1);
    // This comes last because it fills the grid and switches the actions and the empty label,
    // which must all exist by then.
    RefreshAccountSets();
}

TexpDataFrame::~TexpDataFrame() = default;

QAction* TexpDataFrame::addAction(const char* name, const QString& caption, const QString& hint)
{
    QAction* action = bar_->addAction(caption);
    // The object name is the key by which Action finds the button again, so it must match the
    // names used in UpdateActions.
    action->setObjectName(QLatin1String(name));
    // Without a hint the caption serves, less its outer padding: " 查 询 " gives the tooltip "查 询".
    action->setToolTip(hint.isEmpty() ? caption.trimmed() : hint);
    // Actions start disabled; UpdateActions enables them once the rows and the current account are
    // known.
    action->setEnabled(false);
    return action;
}

QAction* TexpDataFrame::Action(const char* name) const
{
    return bar_->findChild<QAction*>(QLatin1String(name));
}

QString TexpDataFrame::FocusedYear() const
{
    // With no current cell the first row counts as focused, so the row actions have a year
    // whenever the grid has rows.
    const int row = grid_->currentRow() >= 0 ? grid_->currentRow() : 0;
    const QTableWidgetItem* item = grid_->rowCount() ? grid_->item(row, kYearColumn) : nullptr;
    return item ? item->text().trimmed() : QString();
}

void TexpDataFrame::RefreshAccountSets()
{
    // Clearing first means that a page without a data module, or an account without sets, ends
    // with an empty grid.
    grid_->setRowCount(0);
    if (exp_) {
        const auto rows = exp_->Open(QStringLiteral("select * from t_Account_ZT WHERE AccountID = :AccountID"),
                                     {{QStringLiteral("AccountID"), globals_.CurrentAccountId}});
        grid_->setRowCount(int(rows.size()));
        for (int r = 0; r < int(rows.size()); ++r) {
            for (int c = 0; c < int(std::size(kColumns)); ++c)
                grid_->setItem(r, c, new QTableWidgetItem(
                                         rows[std::size_t(r)].value(QLatin1String(kColumns[c].field)).toString()));
        }
        // Focusing the first row makes the selection visible and agrees with the fallback in
        // FocusedYear.
        if (!rows.empty())
            grid_->setCurrentCell(0, 0);
    }
    UpdateActions();
}

void TexpDataFrame::UpdateActions()
{
    const bool hasRows = grid_->rowCount() > 0;
    // The result of Action is used unchecked, so each name listed here must have been added in the
    // constructor.
    for (const char* name : {"actDel", "actKmdy", "actQuery", "actYb", "actZZ"})
        Action(name)->setEnabled(exp_ && hasRows);
    // An account id of "-1" blocks both imports, while the row actions depend just on there being
    // rows.
    const bool current = exp_ && globals_.CurrentAccountId != QLatin1String("-1");
    Action("actImport")->setEnabled(current);
    Action("actImportXls")->setEnabled(current);
    empty_->setVisible(!hasRows);
}

// Uses exp_ without a check: the import paths call it after ImportRefused, which turns away a page
// without a data module.
QString TexpDataFrame::FullName() const
{
    const auto rows = exp_->Open(QStringLiteral("select FullName from Account where ID = :ID"),
                                 {{QStringLiteral("ID"), globals_.CurrentAccountId}});
    return rows.empty() ? QString() : rows.front().value(QStringLiteral("FullName")).toString().trimmed();
}

// Finds the focused year's folder and tells whether it holds detailed books. No rows, a path that
// cannot be formed or a folder that does not exist give false silently; a folder without the table
// gives false with a message. The path may be filled in even when the result is false.
bool TexpDataFrame::FolderWithDetails(QString& folder)
{
    if (!exp_ || grid_->rowCount() == 0)
        return false;
    try {
        folder = TZarnYearFolder::PathFor(globals_, globals_.CurrentAccountId, FocusedYear());
    } catch (const TZarnException&) {
        return false;
    }
    if (!QFileInfo(folder).isDir())
        return false;
    TZarnYearFolder yearFolder(folder, ZarnSecrets::Current());
    bool details = false;
    // A folder that cannot be read is treated like one without details, so the user sees the same
    // message for both.
    try {
        details = yearFolder.HasTable(QStringLiteral("t_SetTableShow"));
    } catch (const TZarnException&) {
        details = false;
    }
    if (!details)
        ZarnMessageBox::Show(this, kNoDetails, kCaption, ZarnMessageBox::Icon::Information);
    return details;
}

void TexpDataFrame::ShowImportedTables()
{
    QString folder;
    if (!FolderWithDetails(folder) || !exp_->OpenDatabaseAt(folder))
        return;
    {
        // The inner scope destroys the viewer, which was given the open database, before
        // CloseYearFolders runs below.
        TFromLookResult viewer(*exp_->ExchangeDatabase(), this);
        viewer.exec();
    }
    exp_->CloseYearFolders();
}

void TexpDataFrame::actZZExecute()
{
    QString folder;
    if (!FolderWithDetails(folder) || !exp_->OpenDatabaseAt(folder))
        return;
    {
        // As with the table viewer, the ledger has to be gone before the year folder is closed.
        TFormCwzz ledger(exp_->ExchangeDatabase(), globals_, this);
        // The ledger is tied to the change notices before exec, which blocks until the window is
        // closed.
        ledger.FollowBooks(&exp_->Books());
        ledger.exec();
    }
    exp_->CloseYearFolders();
}

void TexpDataFrame::actDelExecute()
{
    if (!exp_ || grid_->rowCount() == 0)
        return;
    // Closing the box in any way other than Yes leaves the data untouched.
    if (ZarnMessageBox::Show(this, QStringLiteral("请确认删除, 删除后不能恢复!"), kCaption,
                             ZarnMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    try {
        // The year is read before the refresh below, which empties the grid and moves the focus to
        // the first row.
        import_->DeleteAccountSet(FocusedYear());
    } catch (const std::exception& error) {
        // The program's own exceptions carry a QString message; other standard exceptions have
        // just what(), read here in the local 8-bit encoding. Either way the method returns
        // without a refresh or a signal.
        const auto* zarn = dynamic_cast<const TZarnException*>(&error);
        ZarnMessageBox::Show(this, zarn ? zarn->Message() : QString::fromLocal8Bit(error.what()), kCaption,
                             ZarnMessageBox::Icon::Error);
        return;
    }
    RefreshAccountSets();
    // The signal follows the refresh, so a host that reacts to it finds this page's list already
    // renewed.
    emit accountSetsChanged(globals_.CurrentAccountId);
    ZarnMessageBox::Show(this, QStringLiteral("操作成功"), kCaption, ZarnMessageBox::Icon::Information);
}

void TexpDataFrame::actKmdyExecute()
{
    if (!exp_)
        return;
    // The matching object is declared before the window that works on it, so it is destroyed after
    // the window.
    TAccountMatching matching(*exp_, globals_, ZarnSecrets::Current());
    TFormKMChanged window(matching, this);
    window.exec();
}

void TexpDataFrame::actYbExecute()
{
    if (!exp_ || grid_->rowCount() == 0)
        return;
    TYearBalanceForm window(*exp_, this);
    // Both values must be set before exec, because the window loads its balances as soon as it is
    // shown.
    window.AccountID = globals_.CurrentAccountId;
    window.FiscalYear = FocusedYear();
    window.setWindowTitle(QStringLiteral("企业台帐年度余额表【%1年度】").arg(window.FiscalYear));
    window.exec();
}

bool TexpDataFrame::ImportRefused()
{
    // A page without a data module is refused silently, and so is a refusal by the host, which has
    // given its own reason. An unset ImportAllowed counts as consent.
    if (!exp_ || (ImportAllowed && !ImportAllowed()))
        return true;
    // An empty text means that no open return stands in the way; otherwise the text itself is the
    // message shown.
    const QString refusal = import_->OpenReturnRefusal();
    if (refusal.isEmpty())
        return false;
    ZarnMessageBox::Show(this, refusal, kCaption, ZarnMessageBox::Icon::Warning);
    return true;
}

void TexpDataFrame::actImportExecute()
{
    if (ImportRefused())
        return;
    const QString name =
        ZarnFileDialog::OpenFileName(this, QStringLiteral("请选择财务数据文件"), QString(), kPackageFilter);
    // A cancelled dialog gives an empty name, and a typed name may not be an existing file; both
    // end without a message.
    if (name.isEmpty() || !QFileInfo(name).isFile())
        return;
    {
        TImpDataForm dialog(*import_, FullName(), this);
        dialog.Execute(name);
    }
    // The list is renewed and the signal sent however the import dialog ended.
    RefreshAccountSets();
    emit accountSetsChanged(globals_.CurrentAccountId);
}

void TexpDataFrame::actImportXlsExecute()
{
    if (ImportRefused())
        return;
    const QString name =
        ZarnFileDialog::OpenFileName(this, QStringLiteral("请选择财务数据文件"), QString(), kWorkbookFilter);
    if (name.isEmpty())
        return;
    ImpBalanceListXls(name);
    RefreshAccountSets();
    emit accountSetsChanged(globals_.CurrentAccountId);
}

QString TexpDataFrame::UnreadableBalanceText(const QString& reason)
{
    return QStringLiteral("导入过程出现错误：%1\n余额表须为Excel工作簿（*.xls、*.xlsx），请检查后重新导入。").arg(reason);
}

void TexpDataFrame::ImpBalanceListXls(const QString& fileName)
{
    // Checked here as well because this method is public and can be called without the action.
    // Through the action, the host's ImportAllowed is therefore asked twice.
    if (ImportRefused())
        return;
    QString year;
    {
        TListYearForm picker(this);
        if (picker.exec() != QDialog::Accepted)
            return;
        year = picker.Year();
    }
    const QString fullName = FullName();
    bool exists = false;
    // Years are compared as text after trimming the cell, so a stored "2023 " still matches a
    // picked "2023".
    for (int r = 0; r < grid_->rowCount(); ++r)
        exists = exists || (grid_->item(r, kYearColumn) && grid_->item(r, kYearColumn)->text().trimmed() == year);
    // The placeholders run in opposite orders: the overwrite question names the company first and
    // the year second, the plain one the year first. Passing both values in one arg call also
    // keeps a "%2" inside a company name from being replaced.
    const QString question =
        exists ? QStringLiteral("当前企业【%1】的%2年度数据已经存在; 继续进行将覆盖已有数据, 是否继续导入操作?")
                     .arg(fullName, year)
               : QStringLiteral("将导入企业【%1年度余额数据表】到当前企业【%2】; 确认继续").arg(year, fullName);
    if (ZarnMessageBox::Show(this, question, kCaption, ZarnMessageBox::Icon::Question,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;

    // Kept outside the try because the matching check at the end needs it; 0 skips that check.
    int firstLength = 0;
    try {
        std::vector<BalanceTableRow> rows;
        // The inner try separates reading from importing: a file that fails here returns before
        // the stored balances are touched.
        try {
            rows = TBookImport::ReadBalanceTable(BalanceWorkbook::ReadFirstSheet(fileName, 8));
        } catch (const TZarnException& error) {
            // A workbook of the wrong layout says which cell is wrong; one
            // that cannot be read at all is an import error, with its reason.
            const bool layout = !error.Message().startsWith(QStringLiteral("无法读取文件"));
            ZarnMessageBox::Show(this, layout ? error.Message() : UnreadableBalanceText(error.Message()), kCaption,
                                 ZarnMessageBox::Icon::Error);
            return;
        }
        firstLength = TBookImport::FirstLevelLength(rows);
        SetWaitText(QStringLiteral("正在导入数据，请稍候..."));
        ShowWaitForm(this);
        int count = 0;
        // The wait window must close before any message box appears, whatever was thrown. The
        // exception is then passed on: a TZarnException is reported by the outer handler, other
        // kinds leave this method.
        try {
            count = import_->ImportBalanceTable(rows, year);
        } catch (...) {
            HideWaitForm();
            throw;
        }
        HideWaitForm();
        RefreshAccountSets();
        ZarnMessageBox::Show(this, QStringLiteral("导入成功【记录数: %1】").arg(count), kCaption,
                             ZarnMessageBox::Icon::Information);
    } catch (const TZarnException& error) {
        // The import's text, which names a full disk.
        RefreshAccountSets();
        ZarnMessageBox::Show(this, error.Message(), kCaption, ZarnMessageBox::Icon::Error);
    }
    // The length of the first-level account codes in the file decides whether matching to the
    // standard accounts is needed. The window then opens right after the notice, where the user
    // may still close it and do the matching later.
    if (firstLength > 0 && import_->NeedsMatching(firstLength)) {
        ZarnMessageBox::Show(this,
                             QStringLiteral("当前检测到需要进行标准科目匹配, 请进行科目匹配, 也可以以后在科目匹配模块"
                                            "操作科目匹配!"),
                             kCaption, ZarnMessageBox::Icon::Information);
        actKmdyExecute();
    }
}

// The factory passes just the owner, so a page made through the registry works with the program's
// own data module and globals. It must run before a module row asks for the class name.
void RegisterExpDataFrame()
{
    ZarnClassRegistry::Instance().Register(QStringLiteral("TexpDataFrame"),
                                           [](QWidget* owner) { return new TexpDataFrame(owner); });
}
