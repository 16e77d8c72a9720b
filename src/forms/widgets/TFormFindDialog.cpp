/*
 * Collects a search text and four options and passes them to the attached editor, which does the
 * searching. ShowFor attaches an editor; the find handlers do nothing without one. FindNextClick
 * steps through matches, with FirstSearch telling the editor whether to start over, while
 * FindAllClick fills the result list and ResultClick sends the editor to the clicked row. The
 * window is low until there are results to list.
 */
#include "TFormFindDialog.h"

#include "ApplicationOwned.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "ZarnMessageBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {
// Turns null by itself if the dialog is destroyed, so CloseFor can test it at any time.
QPointer<TFormFindDialog> g_dialog;
} // namespace

TFormFindDialog::TFormFindDialog(QWidget* parent) : TZarnCustomDialog(parent)
{
    setObjectName(QStringLiteral("TFormFindDialog"));
    setWindowTitle(QStringLiteral("查找"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(false);
    resize(520, kCompactHeight);

    // The search buttons sit beside the boxes; the strip keeps "关闭".
    btnOK()->hide();
    // Return must run "查找全部", so the hidden OK button gives up the default role. With autoDefault
    // off, the other buttons do not take that role when they get the focus.
    btnOK()->setDefault(false);
    btnOK()->setAutoDefault(false);
    btnCancel()->setText(QStringLiteral("关闭"));
    btnCancel()->setAutoDefault(false);

    auto* label = new QLabel(QStringLiteral("查找内容(&N):"), ClientArea());
    edtText_ = new QLineEdit(ClientArea());
    edtText_->setObjectName(QStringLiteral("edtText"));
    label->setBuddy(edtText_);
    chkMatchCase_ = new QCheckBox(QStringLiteral("区分大小写"), ClientArea());
    chkMatchCase_->setObjectName(QStringLiteral("chkMatchCase"));
    chkWholeCell_ = new QCheckBox(QStringLiteral("单元格匹配"), ClientArea());
    chkWholeCell_->setObjectName(QStringLiteral("chkWholeCell"));
    chkWholeCell_->setToolTip(QStringLiteral("单元格的内容与查找内容完全匹配"));
    chkCurrentSheet_ = new QCheckBox(QStringLiteral("只查找当前报表"), ClientArea());
    chkCurrentSheet_->setObjectName(QStringLiteral("chkCurrentSheet"));
    chkEditableOnly_ = new QCheckBox(QStringLiteral("只查找可输入的单元格"), ClientArea());
    chkEditableOnly_->setObjectName(QStringLiteral("chkEditableOnly"));
    btnFindNext_ = new QPushButton(QStringLiteral("查找下一个(&F)"), ClientArea());
    btnFindNext_->setObjectName(QStringLiteral("btnFindNext"));
    btnFindNext_->setAutoDefault(false);
    btnFindAll_ = new QPushButton(QStringLiteral("查找全部(&I)"), ClientArea());
    btnFindAll_->setObjectName(QStringLiteral("btnFindAll"));
    btnFindAll_->setDefault(true);

    lvResult_ = new QTreeWidget(ClientArea());
    lvResult_->setObjectName(QStringLiteral("lvResult"));
    lvResult_->setRootIsDecorated(false);
    lvResult_->setHeaderLabels({QStringLiteral("表单名称"), QStringLiteral("单元格"), QStringLiteral("值")});
    lvResult_->setColumnWidth(0, 200);
    lvResult_->header()->setStretchLastSection(true);
    lvResult_->hide();

    auto* grid = new QGridLayout(ClientArea());
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(label, 0, 0);
    grid->addWidget(edtText_, 0, 1, 1, 2);
    grid->addWidget(btnFindNext_, 0, 3);
    grid->addWidget(chkMatchCase_, 1, 1);
    grid->addWidget(chkWholeCell_, 1, 2);
    grid->addWidget(btnFindAll_, 1, 3);
    grid->addWidget(chkCurrentSheet_, 2, 1);
    grid->addWidget(chkEditableOnly_, 2, 2);
    grid->addWidget(lvResult_, 3, 0, 1, 4);
    // Extra height goes to the result list, not to the rows of boxes.
    grid->setRowStretch(3, 1);

    connect(btnFindNext_, &QPushButton::clicked, this, [this] { FindNextClick(); });
    connect(btnFindAll_, &QPushButton::clicked, this, [this] { FindAllClick(); });
    connect(lvResult_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { ResultClick(item); });
}

TFormFindDialog* TFormFindDialog::Instance()
{
    return ApplicationOwned(g_dialog);
}

void TFormFindDialog::CloseFor(const TZarnEditForm* editor)
{
    // If the dialog has since been attached to another editor, it stays open.
    if (g_dialog && g_dialog->editor_ == editor)
        g_dialog->close();
}

void TFormFindDialog::ShowFor(TZarnEditForm* editor)
{
    editor_ = editor;
    // Repeated from showEvent, which does not run when the dialog is already visible and only
    // changes its editor.
    FirstSearch = true;
    show();
    raise();
    activateWindow();
    edtText_->setFocus();
    edtText_->selectAll();
}

void TFormFindDialog::showEvent(QShowEvent* event)
{
    TZarnCustomDialog::showEvent(event);
    FirstSearch = true;
    edtText_->setFocus();
    edtText_->selectAll();
    setCompact(true);
}

// Changes only the height, 170 without the list and 380 with it, and keeps the width the user has
// set.
void TFormFindDialog::setCompact(bool compact)
{
    lvResult_->setVisible(!compact);
    resize(width(), compact ? kCompactHeight : kResultsHeight);
}

void TFormFindDialog::notFound()
{
    ZarnMessageBox::Show(this, QStringLiteral("找不到匹配的内容！"), QStringLiteral("查找表单内容"),
                         ZarnMessageBox::Icon::Information);
}

void TFormFindDialog::FindNextClick()
{
    // Surrounding spaces are not searched for: " 12 " looks for "12", and a text of spaces alone
    // is ignored without a message.
    const QString text = edtText_->text().trimmed();
    if (text.isEmpty() || !editor_)
        return;
    // The checkbox narrows the search, so it is negated to say whether all sheets are searched.
    // FirstSearch is cleared only by a hit, so a first search that fails is a first search again
    // next time.
    if (editor_->FindNext(text, !chkCurrentSheet_->isChecked(), chkEditableOnly_->isChecked(),
                          chkWholeCell_->isChecked(), chkMatchCase_->isChecked(), FirstSearch))
        FirstSearch = false;
    else
        notFound();
}

void TFormFindDialog::FindAllClick()
{
    const QString text = edtText_->text().trimmed();
    if (text.isEmpty() || !editor_)
        return;
    std::vector<TZarnEditForm::FindMatch> matches;
    // Old rows go before the search, so a miss cannot leave matches of an earlier text behind.
    lvResult_->clear();
    // The last flags come in another order than in FindNext: match case, whole cell, editable
    // only. All are bool, so the compiler would not notice a swap.
    if (!editor_->FindAll(text, !chkCurrentSheet_->isChecked(), matches, chkMatchCase_->isChecked(),
                          chkWholeCell_->isChecked(), chkEditableOnly_->isChecked())) {
        setCompact(true);
        notFound();
        return;
    }
    QList<QTreeWidgetItem*> rows;
    rows.reserve(qsizetype(matches.size()));
    for (const TZarnEditForm::FindMatch& match : matches) {
        auto* row = new QTreeWidgetItem(QStringList{match.Caption, match.Cell, match.Text});
        // ResultClick needs this position and the cell text in column 1 to find the match again;
        // reordering the columns means changing it too.
        row->setData(0, Qt::UserRole, match.Position);
        rows.append(row);
    }
    lvResult_->addTopLevelItems(rows);
    setCompact(false);
}

void TFormFindDialog::ResultClick(QTreeWidgetItem* item)
{
    // editor_ becomes null when the editor is destroyed, so rows left in the list then do nothing.
    if (item && editor_)
        editor_->GoToCell(item->data(0, Qt::UserRole).toInt(), item->text(1));
}

// Searches and leaves the dialog open; the base handler is not called.
void TFormFindDialog::btnOKClick()
{
    FindAllClick();
}
