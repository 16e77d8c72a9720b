#include "TShowProgressForm.h"

#include "BusyPanel.h"
#include "ModalResult.h"

#include <QLabel>
#include <thread>

TShowProgressForm::TShowProgressForm(QWidget* parent)
    : TZarnCustomForm(parent), lblInfo_(new QLabel(QStringLiteral("正在访问服务，请稍候..."), this))
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(222, 88);
    lblInfo_->setObjectName(QStringLiteral("lblInfo"));
    BuildBusyPanel(this, lblInfo_, "ProgressBar");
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
        QMetaObject::invokeMethod(this, [this] { done(mrOk); }, Qt::QueuedConnection);
    });
    exec();
    worker.join();
    if (error)
        std::rethrow_exception(error);
}
