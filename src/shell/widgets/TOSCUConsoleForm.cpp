/*
 * Shows the course of an online request as lines in a read-only text box. Callers drive it through
 * SetStatus, which picks the line, the animation and the buttons from the status. The status and
 * heldOpen_ together decide whether the console may close, and done and closeEvent both ask
 * MayClose. A caller that wants to close it must therefore first set a status that is not busy and
 * release HoldOpen.
 */
#include "TOSCUConsoleForm.h"

#include "ModalResult.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

namespace {
// Indexed by the ServiceConsoleStatus value, so the order must match the enum: scsFailed is 4 and
// takes the fifth line. A new status needs its line at the same position.
const std::array<const char*, 11> kStatusLines = {
    "服务初始化成功。",
    "发送请求...",
    "请求处理完毕。接受结果信息...",
    "请求已成功处理。",
    "请求处理失败。",
    "正在进行申报检查...",
    "申报检查不通过！",
    "正在进行申报结果检查...",
    "申报结果检查失败！",
    "本次申报成功！",
    "本次申报失败！",
};
} // namespace

TOSCUConsoleForm::TOSCUConsoleForm(QWidget* parent)
    : TZarnToolForm(parent), memoInfo_(new QPlainTextEdit(this)), gifLoader_(new QProgressBar(this)),
      btnClose_(new QPushButton(QStringLiteral("关闭"), this)),
      btnCancel_(new QPushButton(QStringLiteral("取消"), this))
{
    setWindowTitle(QStringLiteral("在线服务连接"));
    resize(277, 260);
    memoInfo_->setObjectName(QStringLiteral("memoInfo"));
    memoInfo_->setReadOnly(true);
    memoInfo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    gifLoader_->setObjectName(QStringLiteral("gifLoader"));
    // An empty range makes Qt draw a moving busy bar instead of a percentage.
    gifLoader_->setRange(0, 0);
    gifLoader_->setTextVisible(false);
    gifLoader_->setMaximumSize(120, 14);
    gifLoader_->hide();
    btnClose_->setObjectName(QStringLiteral("btnClose"));
    btnClose_->setEnabled(false);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    // Keeps the Enter key from abandoning a request by making this the dialog's default button.
    btnCancel_->setAutoDefault(false);
    btnCancel_->hide();

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(gifLoader_);
    bottom->addStretch();
    bottom->addWidget(btnCancel_);
    bottom->addWidget(btnClose_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memoInfo_, 1);
    layout->addLayout(bottom);

    connect(btnClose_, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancel_, &QPushButton::clicked, this, [this] {
        // The action may replace itself; it runs from a copy.
        if (const std::function<void()> cancel = cancel_; cancel && IsBusy(status_))
            cancel();
    });
}

// These are the statuses with an answer still pending; the others are the start or an outcome and
// allow closing.
bool TOSCUConsoleForm::IsBusy(int status)
{
    return status == scsSending || status == scsReceiving || status == scsChecking || status == scsQueryingResult;
}

// Values outside 0 to 10 give an empty string, for which SetStatus adds no line.
QString TOSCUConsoleForm::StatusLine(int status)
{
    return status >= 0 && status < int(kStatusLines.size()) ? QString::fromUtf8(kStatusLines[size_t(status)])
                                                              : QString();
}

void TOSCUConsoleForm::SetStatus(int status)
{
    if (status == status_)
        return;
    // Stored before updateButtons, which reads status_ rather than the argument.
    status_ = status;
    // The animation also runs for scsInitialised, although that status is not busy and does not
    // block closing.
    if (status == scsInitialised || IsBusy(status))
        ShowAnimation();
    else
        HideAnimation();
    updateButtons();
    const QString line = StatusLine(status);
    if (!line.isEmpty())
        AddLine(line);
}

void TOSCUConsoleForm::AddLine(const QString& line)
{
    memoInfo_->appendPlainText(line);
}

void TOSCUConsoleForm::ClearLines()
{
    memoInfo_->clear();
}

void TOSCUConsoleForm::ShowAnimation()
{
    gifLoader_->show();
}

void TOSCUConsoleForm::HideAnimation()
{
    gifLoader_->hide();
}

// The hold is a flag, not a count: a single HoldOpen(false) releases it however often it was set.
void TOSCUConsoleForm::HoldOpen(bool hold)
{
    heldOpen_ = hold;
    updateButtons();
}

void TOSCUConsoleForm::SetCancelAction(std::function<void()> cancel)
{
    cancel_ = std::move(cancel);
    // Refreshing here lets 取消 appear or vanish at once when the action is set or emptied during a
    // busy status.
    updateButtons();
}

void TOSCUConsoleForm::updateButtons()
{
    // The same condition as MayClose, so the button is enabled just when done would accept the
    // click.
    btnClose_->setEnabled(!heldOpen_ && !IsBusy(status_));
    btnCancel_->setVisible(cancel_ && IsBusy(status_));
}

bool TOSCUConsoleForm::MayClose() const
{
    return !IsBusy(status_) && !heldOpen_;
}

void TOSCUConsoleForm::done(int result)
{
    // Every way of closing (button, Esc, program) is refused mid-request.
    if (!MayClose())
        return;
    TZarnToolForm::done(result);
}

void TOSCUConsoleForm::closeEvent(QCloseEvent* event)
{
    if (!MayClose()) {
        // Ignoring the event keeps the window open when it is closed through its frame or by
        // close().
        event->ignore();
        return;
    }
    TZarnToolForm::closeEvent(event);
}
