/*
 * Lists facts about one form record as rows of caption and value. The constructor makes one row
 * per caption, and showing the window fills the value column from the opener's record or, when
 * there is none, from the record read by FormID. SetSources has to come before the showing,
 * because the helpers turn the account, form type and creator ids into readable text.
 */
#include "TFormInfoDialog.h"

#include "ApplicationOwned.h"
#include "DateText.h"
#include "TZarnAccountHelper.h"
#include "TZarnFormHelper.h"
#include "TZarnFormMD.h"
#include "TZarnUserHelper.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QPointer<TFormInfoDialog> g_dialog;
// FillRows matches its values to these captions by position alone, so both lists must change
// together. For example, index 4, "模板版本", receives Version and Build joined by a dot.
const char* const kRows[] = {"企业帐号", "表单类型", "所属时期起", "所属时期止",
                             "模板版本", "创建用户", "创建时间", "修改时间"};
} // namespace

TFormInfoDialog::TFormInfoDialog(QWidget* parent) : TZarnCustomInfoDialog(parent)
{
    setObjectName(QStringLiteral("TFormInfoDialog"));
    setWindowTitle(QStringLiteral("表单信息"));
    setModal(true);
    vgInfo_ = new QTreeWidget(ClientArea());
    vgInfo_->setObjectName(QStringLiteral("vgInfo"));
    vgInfo_->setRootIsDecorated(false);
    vgInfo_->setHeaderHidden(true);
    vgInfo_->setColumnCount(2);
    vgInfo_->setColumnWidth(0, 113);
    vgInfo_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vgInfo_->setSelectionMode(QAbstractItemView::NoSelection);
    for (const char* caption : kRows)
        new QTreeWidgetItem(vgInfo_, QStringList{QString::fromUtf8(caption)});
    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(vgInfo_);
}

TFormInfoDialog* TFormInfoDialog::Instance()
{
    return ApplicationOwned(g_dialog);
}

void TFormInfoDialog::SetSources(TZarnFormHelper* forms, TZarnAccountHelper* accounts, TZarnUserHelper* users)
{
    forms_ = forms;
    accounts_ = accounts;
    users_ = users;
}

void TFormInfoDialog::showEvent(QShowEvent* event)
{
    TZarnCustomInfoDialog::showEvent(event);
    // The window is kept between showings, so the rows are refilled here to match the form set
    // since the last one.
    FillRows();
}

void TFormInfoDialog::FillRows()
{
    // Declared outside the branch because form may point at it until the values are built.
    TZarnFormMD read;
    const TZarnFormMD* form = FormMD;
    if (!form && forms_) {
        read = forms_->GetFormMD(FormID);
        form = &read;
    }
    QStringList values;
    if (form) {
        QString creator = QString::number(form->CreateUser);
        if (users_)
            creator = users_->GetUserDisplayName(form->CreateUser);
        values << (accounts_ ? accounts_->GetFullName(form->AccountID) : form->AccountID)
               << (forms_ ? forms_->GetFormTypeDescription(form->FormType) : QString())
               << FormatShortDate(form->BizDateBegin.date()) << FormatShortDate(form->BizDateEnd.date())
               << form->Version + QLatin1Char('.') + form->Build << creator << FormatDateTime(form->CreateDate)
               << FormatDateTime(form->ModifiedDate);
    }
    // Without a record, values is empty and each row is blanked, so nothing from an earlier form
    // stays visible.
    for (int i = 0; i < vgInfo_->topLevelItemCount(); ++i)
        vgInfo_->topLevelItem(i)->setText(1, i < values.size() ? values[i] : QString());
}
