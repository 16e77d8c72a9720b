/*
 * Lets the user pick one text from a list, or none to have the target cells emptied. SetItems
 * fills the rows, and OK or a double click stores the picked index and closes with mrOk. The
 * caller must check the dialog result before reading ChosenIndex, because -1 is also its value
 * before any OK.
 */
#include "TToolValueDyListForm.h"

#include "ModalResult.h"
#include "ValuePickerResults.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TToolValueDyListForm::TToolValueDyListForm(QWidget* parent)
    : TZarnToolForm(parent), lvItems_(new QTreeWidget(this)), btnOK_(new QPushButton(QStringLiteral("确认"), this)),
      btnCancel_(new QPushButton(QStringLiteral("取消"), this))
{
    setWindowTitle(QStringLiteral("请选择"));
    lvItems_->setObjectName(QStringLiteral("lvItems"));
    btnOK_->setObjectName(QStringLiteral("btnOK"));
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    // Enter presses OK, which with no row selected means clearing the cells.
    btnOK_->setDefault(true);

    lvItems_->setColumnCount(1);
    lvItems_->setHeaderLabels({QStringLiteral("名称")});
    lvItems_->header()->resizeSection(0, 200);
    lvItems_->header()->setStretchLastSection(false);
    lvItems_->setRootIsDecorated(false);
    lvItems_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvItems_->setSelectionMode(QAbstractItemView::SingleSelection);
    lvItems_->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto* note = new QLabel(QStringLiteral("需要清除对应单元格数据,不选择名称,直接按确定按钮."), this);
    note->setObjectName(QStringLiteral("lblNote"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK_);
    buttons->addWidget(btnCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lvItems_, 1);
    layout->addWidget(note);
    layout->addLayout(buttons);

    connect(btnOK_, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel_, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(lvItems_, &QTreeWidget::itemDoubleClicked, this, [this] { btnOKClick(); });
}

void TToolValueDyListForm::SetItems(const QStringList& texts)
{
    lvItems_->clear();
    // The row number cannot stand in for the index, as empty texts get no row: for "a", "", "b"
    // the two rows carry 0 and 2.
    for (const auto& [text, index] : ValuePickerResults::DyListEntries(texts)) {
        auto* item = new QTreeWidgetItem(lvItems_, {text});
        item->setData(0, Qt::UserRole, index);
    }
}

void TToolValueDyListForm::btnOKClick()
{
    const QList<QTreeWidgetItem*> selected = lvItems_->selectedItems();
    // An empty selection is a valid answer here, so the dialog still closes with mrOk.
    chosenIndex_ = selected.isEmpty() ? -1 : selected.first()->data(0, Qt::UserRole).toInt();
    done(mrOk);
}

// Qt calls this for the Escape key; overriding it gives the same mrCancel result as the cancel
// button. chosenIndex_ is left as it was.
void TToolValueDyListForm::reject()
{
    done(mrCancel);
}
