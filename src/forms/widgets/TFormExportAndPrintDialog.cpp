/*
 * Lets the user tick captions in a list and hands back the ticked ones. The tick marks in the list
 * are the only record of the choice: the two radio buttons merely set them all through tickAll,
 * and Chosen reads them when asked. SelectSheetsForExportOrPrint wraps this in one modal call that
 * uses the caller's list for both input and output.
 */
#include "TFormExportAndPrintDialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFormExportAndPrintDialog::TFormExportAndPrintDialog(Mode mode, const QStringList& captions, QWidget* parent)
    : TZarnCustomForm(parent)
{
    setObjectName(QStringLiteral("TFormExportAndPrintDialog"));
    setWindowTitle(QStringLiteral("导出/打印表单"));
    resize(420, 460);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("请选择需要导出/打印的表单："), this);
    group->setObjectName(QStringLiteral("grpForms"));
    auto* groupLayout = new QVBoxLayout(group);
    lstForms_ = new QListWidget(group);
    lstForms_->setObjectName(QStringLiteral("lstForms"));
    for (const QString& caption : captions) {
        // Giving the list as parent appends the item and makes the list its owner, so display
        // order follows the order of captions.
        auto* item = new QListWidgetItem(caption, lstForms_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // A checkbox appears only once a check state is set, so this line is needed even for
        // unticked items.
        item->setCheckState(Qt::Unchecked);
    }
    groupLayout->addWidget(lstForms_);
    layout->addWidget(group, 1);

    auto* bottom = new QHBoxLayout;
    rbAll_ = new QRadioButton(QStringLiteral("全选"), this);
    rbAll_->setObjectName(QStringLiteral("rbAll"));
    rbNone_ = new QRadioButton(QStringLiteral("全清"), this);
    rbNone_->setObjectName(QStringLiteral("rbNone"));
    bottom->addWidget(rbAll_);
    bottom->addWidget(rbNone_);
    bottom->addStretch(1);
    btnOk_ = new QPushButton(mode == PrintMode ? QStringLiteral("打印(&P)") : QStringLiteral("导出(&E)"), this);
    btnOk_->setObjectName(QStringLiteral("btnOk"));
    btnOk_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    bottom->addWidget(btnOk_);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);
    // clicked also fires for a radio button that is already on, so pressing "全选" again restores
    // boxes unticked by hand; toggled would stay silent then.
    connect(rbAll_, &QRadioButton::clicked, this, [this] { tickAll(true); });
    connect(rbNone_, &QRadioButton::clicked, this, [this] { tickAll(false); });
    connect(btnOk_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormExportAndPrintDialog::tickAll(bool on)
{
    for (int i = 0; i < lstForms_->count(); ++i)
        lstForms_->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Walks the rows from top to bottom and returns plain texts, so two sheets with the same caption
// cannot be told apart in the result.
QStringList TFormExportAndPrintDialog::Chosen() const
{
    QStringList chosen;
    for (int i = 0; i < lstForms_->count(); ++i)
        if (lstForms_->item(i)->checkState() == Qt::Checked)
            chosen << lstForms_->item(i)->text();
    return chosen;
}

void SelectSheetsForExportOrPrint(int mode, QStringList& captions, QWidget* parent)
{
    // Any mode other than 1 is treated as export.
    TFormExportAndPrintDialog dialog(mode == 1 ? TFormExportAndPrintDialog::PrintMode
                                               : TFormExportAndPrintDialog::ExportMode,
                                     captions, parent);
    // The dialog already holds its own copies of the captions. Clearing before exec makes a cancel
    // return an empty list, the same as OK with nothing ticked, so callers can only test for
    // emptiness.
    captions.clear();
    if (dialog.exec() == QDialog::Accepted)
        captions = dialog.Chosen();
}
