/*
 * Keeps the GUI responsive during a blocking call by running it on a second thread while a modal
 * event loop shows the busy window. The worker's last act is to queue done(), which ends that
 * loop; RunModal then joins the thread and passes on any exception. Cancelling only runs the
 * caller's action and does not close the window itself.
 */
#include "TShowProgressForm.h"

#include "BusyPanel.h"
#include "ModalResult.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <thread>

TShowProgressForm::TShowProgressForm(QWidget* parent)
    : TZarnCustomForm(parent), lblInfo_(new QLabel(QStringLiteral("正在访问服务，请稍候..."), this)),
      btnCancel_(new QPushButton(QStringLiteral("取消"), this))
{
    setObjectName(QStringLiteral("TShowProgressForm"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(222, 88);
    lblInfo_->setObjectName(QStringLiteral("lblInfo"));
    BuildBusyPanel(this, lblInfo_, "ProgressBar");
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    // Keeps Enter from pressing Cancel by way of the dialog's automatic default button.
    btnCancel_->setAutoDefault(false);
    btnCancel_->hide();
    layout()->addWidget(btnCancel_);
    layout()->setAlignment(btnCancel_, Qt::AlignRight);
    connect(btnCancel_, &QPushButton::clicked, this, &TShowProgressForm::cancel);
}

void TShowProgressForm::SetCancelAction(std::function<void()> cancel)
{
    cancel_ = std::move(cancel);
    btnCancel_->setVisible(bool(cancel_));
    btnCancel_->setEnabled(true);
    setFixedSize(222, cancel_ ? 88 + btnCancel_->sizeHint().height() + 4 : 88);
}

void TShowProgressForm::cancel()
{
    // The disabled button doubles as the mark that cancelling was already requested, so repeated
    // Escapes do not run the action again. Setting a new action arms it anew.
    if (!cancel_ || !btnCancel_->isEnabled())
        return;
    btnCancel_->setEnabled(false);
    cancel_();
}

void TShowProgressForm::reject()
{
    // The window belongs to its work: where the work can be abandoned,
    // Escape does that rather than leave the work running unseen.
    if (cancel_)
        cancel();
    else
        TZarnCustomForm::reject();
}

void TShowProgressForm::RunModal(const std::function<void()>& work)
{
    std::exception_ptr error;
    std::thread worker([this, &work, &error] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        // Queued, because done() must run on the GUI thread. If the work ends before exec()
        // starts, the call waits in the event queue and closes the window once the loop runs.
        QMetaObject::invokeMethod(this, [this] { done(mrOk); }, Qt::QueuedConnection);
    });
    exec();
    // The thread uses references to work and error, so it must finish before this function
    // returns; joining also makes its write to error visible here.
    worker.join();
    if (error)
        std::rethrow_exception(error);
}
