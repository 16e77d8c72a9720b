/*
 * Previews one account set from a zip package and imports it after a chain of questions.
 * LoadPackage lets the TBookImport read the named file, keeps the returned fields in preview_ and
 * has ShowPreview turn them into a single grid row. ImportPackage then works from that row's check
 * box, from preview_ and from what the same TBookImport still holds, so a load has to succeed
 * first. Closing the dialog drops the unpacked files, which ties both steps to one showing.
 */
#include "TImpDataForm.h"

#include "BookPackageCheck.h"
#include "TBookImport.h"
#include "TWaitForm.h"
#include "TZarnException.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("提示");

struct Column {
    const char* field;
    const char* caption;
};

// The preview's columns after the check box; the segment lengths and
// ContentID stay hidden.
const Column kColumns[] = {{"ZTID", "帐套"},        {"ZTName", "帐套名称"}, {"CompanyName", "公司名称"},
                           {"FiscalYear", "会计年度"}, {"Vacation", "行业"},   {"ContentID", "ContentID"}};

// Shows the wait window for the scope's duration.
struct WaitScope {
    // The text is set before the window appears, and the destructor hides it on an exception as
    // well, so a failed read or import does not leave it standing.
    WaitScope(QWidget* owner, const QString& text)
    {
        SetWaitText(text);
        ShowWaitForm(owner);
    }
    ~WaitScope() { HideWaitForm(); }
};

} // namespace

// The account name is trimmed here because ImportPackage compares it with the trimmed CompanyName;
// stray blanks would make the same company look like a foreign one. The import object is held by
// reference and must outlive the dialog.
TImpDataForm::TImpDataForm(TBookImport& import, const QString& accountFullName, QWidget* parent)
    : QDialog(parent), import_(import), fullName_(accountFullName.trimmed())
{
    setObjectName(QStringLiteral("ImpDataForm"));
    setWindowTitle(QStringLiteral("导入企业数据"));
    resize(640, 360);

    auto* guide = new QLabel(QStringLiteral("导入步骤：1、选择文件后在下面列表中列出可以导入的帐套数据。2、打勾选择需要导入"
                                            "的帐套。\r\n                    3、点击导入按钮导入已经打勾选择的帐套财务数据。"),
                             this);
    guide->setWordWrap(true);
    auto* fileRow = new QHBoxLayout;
    edtFileName_ = new QLineEdit(this);
    edtFileName_->setObjectName(QStringLiteral("edtFileName"));
    auto* browse = new QToolButton(this);
    browse->setObjectName(QStringLiteral("btnBrowse"));
    browse->setText(QStringLiteral("..."));
    fileRow->addWidget(edtFileName_, 1);
    fileRow->addWidget(browse);
    connect(browse, &QToolButton::clicked, this, &TImpDataForm::btnBrowseClick);

    // Column 0 is the check box and kColumns[i] sits in column i + 1. With six entries that makes
    // seven columns, and hiding column 6 below hides the last entry, ContentID. A field added at
    // the end would be hidden in its place.
    grid_ = new QTableWidget(0, 1 + int(std::size(kColumns)), this);
    grid_->setObjectName(QStringLiteral("gridPreview"));
    QStringList headers{QStringLiteral("选择")};
    for (const Column& column : kColumns)
        headers << QString::fromUtf8(column.caption);
    grid_->setHorizontalHeaderLabels(headers);
    grid_->setColumnHidden(int(std::size(kColumns)), true);
    grid_->verticalHeader()->hide();
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->horizontalHeader()->setStretchLastSection(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* btnImport = new QPushButton(QStringLiteral("导入"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnImport);
    buttons->addWidget(cancel);
    connect(btnImport, &QPushButton::clicked, this, &TImpDataForm::btnImportClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addWidget(guide);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
}

TImpDataForm::~TImpDataForm() = default;

// LoadPackage has already told the user why it failed, so nothing more is shown here. After a
// showing, Accepted comes from btnImportClick once the import went through.
int TImpDataForm::Execute(const QString& fileName)
{
    edtFileName_->setText(fileName);
    if (!LoadPackage())
        return QDialog::Rejected;
    return exec();
}

// QDialog's accept and reject both end in done, so the folder is cleared whether the user imports,
// cancels or closes the window.
void TImpDataForm::done(int result)
{
    // The unpacked package lives as long as the dialog is open.
    import_.ClearExtractFolder();
    QDialog::done(result);
}

void TImpDataForm::btnBrowseClick()
{
    const QString name = ZarnFileDialog::OpenFileName(this, QStringLiteral("请选择财务数据文件"), QString(), kFilter);
    // A cancelled choice gives an empty name; the current file name and preview stay.
    if (name.isEmpty())
        return;
    // LoadPackage takes its path from the edit, so the name has to be there first. Its result is
    // not needed: it reports failures itself and the dialog stays open for another file.
    edtFileName_->setText(name);
    LoadPackage();
}

bool TImpDataForm::LoadPackage()
{
    const QString fileName = edtFileName_->text();
    // isFile is also false for a folder or an empty name.
    if (!QFileInfo(fileName).isFile()) {
        ZarnMessageBox::Show(this, QStringLiteral("导入文件不存在, 请检查!"), kCaption, ZarnMessageBox::Icon::Error);
        return false;
    }
    // Emptied before reading, so that after a failed read ImportPackage finds no preview and
    // stops.
    preview_.clear();
    grid_->setRowCount(0);
    edtFileName_->setEnabled(false);
    try {
        // Declared inside the try block: the wait window is gone before a catch body opens its
        // message box.
        WaitScope wait(this, QStringLiteral("正在读取数据文件，请稍候..."));
        preview_ = import_.LoadPackage(fileName);
    } catch (const TZarnException& error) {
        edtFileName_->setEnabled(true);
        ZarnMessageBox::Show(this, error.Message(), kCaption, ZarnMessageBox::Icon::Error);
        return false;
    }
    edtFileName_->setEnabled(true);
    ShowPreview();
    return true;
}

void TImpDataForm::ShowPreview()
{
    grid_->setRowCount(1);
    auto* check = new QTableWidgetItem;
    // Without ItemIsEditable the cell can be ticked but not typed into. It starts ticked, as there
    // is only one set to choose.
    check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    check->setCheckState(Qt::Checked);
    grid_->setItem(0, 0, check);
    for (int c = 0; c < int(std::size(kColumns)); ++c) {
        // A field the package did not deliver becomes an empty cell.
        auto* item = new QTableWidgetItem(preview_.value(QString::fromLatin1(kColumns[c].field)).toString());
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grid_->setItem(0, c + 1, item);
    }
    grid_->resizeColumnsToContents();
}

bool TImpDataForm::ImportPackage()
{
    // Nothing loaded, so there is nothing to ask about.
    if (preview_.isEmpty())
        return false;
    const bool checked = grid_->item(0, 0) && grid_->item(0, 0)->checkState() == Qt::Checked;
    if (!checked) {
        ZarnMessageBox::Show(this, QStringLiteral("请选择导入帐套"), kCaption, ZarnMessageBox::Icon::Information);
        return false;
    }
    // Refused before any question while a return of the company is open:
    // the answers would not change it.
    if (const QString refusal = import_.OpenReturnRefusal(); !refusal.isEmpty()) {
        ZarnMessageBox::Show(this, refusal, kCaption, ZarnMessageBox::Icon::Warning);
        return false;
    }
    const QString company = preview_.value(QStringLiteral("CompanyName")).toString().trimmed();
    const QString year = preview_.value(QStringLiteral("FiscalYear")).toString().trimmed();
    // Both names are trimmed by now. A different company only changes the question, it does not
    // forbid the import. The two-argument arg fills both places in one pass, so a "%2" inside a
    // company name is left alone.
    const QString question = company != fullName_
                                 ? QStringLiteral("将导入企业【%1】的数据到当前企业【%2】; 确认继续").arg(company, fullName_)
                                 : QStringLiteral("请确认导入操作");
    if (ZarnMessageBox::Show(this, question, kCaption, ZarnMessageBox::Icon::Question,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    // Two existing sets A and B give "A\rB\r", one name to a line. An empty text means nothing
    // would be overwritten, and the second question is skipped.
    QString existing;
    for (const QString& name : import_.ExistingSetNames(year))
        existing += name + QLatin1Char('\r');
    if (!existing.isEmpty() &&
        ZarnMessageBox::Show(this,
                             QStringLiteral("下列帐套数据在系统中已经存在: \r") + existing +
                                 QStringLiteral("是否继续导入操作, 继续进行将覆盖已有数据!"),
                             kCaption, ZarnMessageBox::Icon::Question,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    QStringList disagreements;
    try {
        WaitScope wait(this, QStringLiteral("正在导入数据，请稍候..."));
        // Runs only after every question was answered with Yes. The returned list holds warnings
        // and does not mean failure; failure arrives as a TZarnException.
        disagreements = import_.ImportPackage();
    } catch (const TZarnException& error) {
        ZarnMessageBox::Show(this, error.Message(), kCaption, ZarnMessageBox::Icon::Error);
        return false;
    }
    if (disagreements.isEmpty()) {
        ZarnMessageBox::Show(this, QStringLiteral("导入成功"), kCaption, ZarnMessageBox::Icon::Information);
        return true;
    }
    // Imported as the books are, with what the ledgers will show differently.
    ZarnMessageBox::Show(this,
                         QStringLiteral("导入成功，但数据中有以下不一致之处，总账与明细账可能不符：\n") +
                             bookcheck::ListText(disagreements),
                         kCaption, ZarnMessageBox::Icon::Warning);
    return true;
}

void TImpDataForm::btnImportClick()
{
    // A refusal, a No or an error leaves the dialog open with its preview, so the user can try
    // again.
    if (ImportPackage())
        accept();
}
