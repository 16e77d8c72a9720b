/*
 * Lists the findings of a validation and takes the user to the cell behind a clicked one. Fill
 * copies each finding's place and message into findings_ in the order of the list rows, so the row
 * number alone links the two. lstResultClick uses that link and the frame set with SetFrame;
 * without a frame a click does nothing.
 */
#include "TToolValidateForm.h"

#include "OTTypes.h"
#include "SheetGridView.h"
#include "TZarnEditFrame.h"
#include "Workbook.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

TToolValidateForm::TToolValidateForm(QWidget* parent)
    : TZarnToolForm(parent), lblTitle_(new QLabel(QStringLiteral("VALIDATING COMPLETED."), this)),
      lstResult_(new QListWidget(this)), lblDetail_(new QLabel(this))
{
    setObjectName(QStringLiteral("TToolValidateForm"));
    setWindowTitle(QStringLiteral("校验结果"));
    lblTitle_->setObjectName(QStringLiteral("lblTitle"));
    lstResult_->setObjectName(QStringLiteral("lstResult"));
    lblDetail_->setObjectName(QStringLiteral("lblDetail"));
    lblDetail_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle_);
    layout->addWidget(lstResult_, 1);
    layout->addWidget(lblDetail_);
    // itemClicked fires on every click, so clicking the current row again repeats the jump.
    connect(lstResult_, &QListWidget::itemClicked, this, [this] { lstResultClick(); });
}

// A null list keeps the earlier result on display, while an empty one replaces it with the
// "nothing found" text.
void TToolValidateForm::Fill(const TZarnTemplate::ValidationEntries* findings)
{
    if (!findings)
        return;
    lstResult_->clear();
    lblDetail_->clear();
    findings_.clear();
    // An entry without a rule still gets a placeholder, because skipping it would shift all later
    // findings against their list rows.
    for (const auto& [key, rule] : *findings)
        if (rule)
            findings_.push_back({rule->Sheet, rule->Col, rule->Row, rule->Description});
        else
            findings_.push_back({-1, 0, 0, QString()});
    count_ = int(findings_.size());
    if (count_ > 0) {
        lblTitle_->setText(QStringLiteral("数据校验完成。发现 %1 条可能的问题。鼠标点击问题列表可以直接跳转\r\n到问题单元格")
                               .arg(count_));
        for (const auto& [key, rule] : *findings)
            lstResult_->addItem(key);
    } else {
        lblTitle_->setText(QStringLiteral("数据校验完成。"));
        // This row is no finding; count_ is 0, so clicking it is ignored.
        lstResult_->addItem(QStringLiteral("未发现问题"));
    }
}

void TToolValidateForm::lstResultClick()
{
    const int row = lstResult_->currentRow();
    // frame_ is a QPointer and reads as null once the frame has been destroyed, which this window
    // can outlive.
    if (count_ <= 0 || row < 0 || row >= count_ || !frame_)
        return;
    const Finding& finding = findings_[size_t(row)];
    workbook::WorkbookUpdate update(frame_->Book());
    // Set before the sheet lookup, so the message appears even when the jump is not possible.
    lblDetail_->setText(finding.Message);
    // The finding names a sheet, while ActivateSheet wants its position; a negative one means it
    // was not found.
    const int position = frame_->FindSheetPosition(finding.Sheet);
    if (position < 0)
        return;
    frame_->ActivateSheet(position);
    frame_->SetCurrentCell(finding.Col, finding.Row);
    if (QWidget* owner = frame_->OwnerForm())
        owner->activateWindow();
}
