#include "TShowProgressForm.h"

#include "ModalResult.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <thread>

namespace {
QProgressBar* busyAnimation(QWidget* parent, const char* name)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setRange(0, 0);  // no known end: a running busy indicator
    bar->setTextVisible(false);
    bar->setMaximumHeight(14);
    return bar;
}
} // namespace

TShowProgressForm::TShowProgressForm(QWidget* parent)
    : TZarnCustomForm(parent), lblInfo_(new QLabel(QStringLiteral("正在访问服务，请稍候..."), this))
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(222, 88);
    lblInfo_->setObjectName(QStringLiteral("lblInfo"));
    lblInfo_->setAlignment(Qt::AlignCenter);

    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::Panel);
    bevel->setFrameShadow(QFrame::Raised);
    auto* inner = new QVBoxLayout(bevel);
    inner->addWidget(lblInfo_, 1);
    inner->addWidget(busyAnimation(bevel, "ProgressBar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bevel);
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
