/*
 * Shows a copy of the editor's findings in a list and, below it, the full message of the current
 * row. LoadFrom copies the rows and the current position from the editor's tree, so nothing here
 * points back into that tree. From then on each change of current row goes through showMessage,
 * which is the one place that fills the text box from a row. The window is reached through
 * Instance, and LoadFrom is called again to bring in newer findings.
 */
#include "TValidateDataForm.h"

#include "ApplicationOwned.h"
#include "ModalResult.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// A QPointer turns null by itself when the window is destroyed, so it cannot be left dangling.
QPointer<TValidateDataForm> g_form;
// The message column of the editor's list and of this one.
constexpr int kMessageColumn = 3;
} // namespace

TValidateDataForm::TValidateDataForm(QWidget* parent) : TZarnToolForm(parent)
{
    setObjectName(QStringLiteral("TValidateDataForm"));
    setWindowTitle(QStringLiteral("报表审核详细信息"));
    setModal(true);
    resize(760, 480);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    auto* listGroup = new QGroupBox(QStringLiteral("报表审核"), splitter);
    lvValidations_ = new QTreeWidget(listGroup);
    lvValidations_->setObjectName(QStringLiteral("lvValidations"));
    lvValidations_->setRootIsDecorated(false);
    lvValidations_->setHeaderLabels(
        {QStringLiteral("！"), QStringLiteral("报表"), QStringLiteral("位置"), QStringLiteral("疑点说明")});
    lvValidations_->setColumnWidth(0, 48);
    lvValidations_->setColumnWidth(1, 180);
    lvValidations_->setColumnWidth(2, 180);
    lvValidations_->header()->setStretchLastSection(true);
    (new QVBoxLayout(listGroup))->addWidget(lvValidations_);

    auto* textGroup = new QGroupBox(QStringLiteral("疑点说明"), splitter);
    mmDescription_ = new QPlainTextEdit(textGroup);
    mmDescription_->setObjectName(QStringLiteral("mmDescription"));
    mmDescription_->setReadOnly(true);
    mmDescription_->setFont(QFont(QStringLiteral("宋体")));
    (new QVBoxLayout(textGroup))->addWidget(mmDescription_);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    auto* ok = new QPushButton(QStringLiteral("确认"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(lvValidations_, &QTreeWidget::currentItemChanged, this, [this] { showMessage(); });
}

TValidateDataForm* TValidateDataForm::Instance()
{
    return ApplicationOwned(g_form);
}

void TValidateDataForm::LoadFrom(const QTreeWidget* findings)
{
    lvValidations_->clear();
    mmDescription_->clear();
    if (!findings)
        return;
    // The rows are gathered first and added in one call, in source order, so a row has the same
    // index in both lists.
    QList<QTreeWidgetItem*> rows;
    for (int i = 0; i < findings->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* source = findings->topLevelItem(i);
        QStringList texts;
        for (int column = 0; column <= kMessageColumn; ++column)
            texts << source->text(column);
        rows.append(new QTreeWidgetItem(texts));
    }
    lvValidations_->addTopLevelItems(rows);
    const QTreeWidgetItem* current = findings->currentItem();
    // The index carries the selection over: row 2 there becomes row 2 here. With no current item,
    // or one that is not top level, it is -1 and no row is selected.
    const int selected = current ? findings->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(current)) : -1;
    if (selected >= 0)
        lvValidations_->setCurrentItem(lvValidations_->topLevelItem(selected));
    // With no row selected the change signal need not fire, so the text is brought in line here.
    showMessage();
}

void TValidateDataForm::showEvent(QShowEvent* event)
{
    TZarnToolForm::showEvent(event);
    lvValidations_->setFocus();
    showMessage();
}

void TValidateDataForm::showMessage()
{
    const QTreeWidgetItem* row = lvValidations_->currentItem();
    // Without a current row the box is emptied, so no message of an earlier row stays behind.
    mmDescription_->setPlainText(row ? row->text(kMessageColumn) : QString());
}
