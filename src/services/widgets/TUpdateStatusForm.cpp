#include "TUpdateStatusForm.h"

#include "ManualUpdateCheck.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QPointer<TUpdateStatusForm> g_instance;
} // namespace

TUpdateStatusForm::TUpdateStatusForm(QWidget* parent)
    : TZarnCustomForm(parent), lblInfo_(new QLabel(this)), lblCount_(new QLabel(this)),
      progress_(new QProgressBar(this)), btnClose_(new QPushButton(QStringLiteral("关闭窗口"), this))
{
    setWindowTitle(QStringLiteral("自动更新"));
    setObjectName(QStringLiteral("TUpdateStatusForm"));
    lblInfo_->setObjectName(QStringLiteral("lblInfo"));
    lblCount_->setObjectName(QStringLiteral("lblCount"));
    lblCount_->setWordWrap(true);
    progress_->setObjectName(QStringLiteral("pbUpdate"));
    progress_->setRange(0, 0);  // the animated bar
    progress_->setTextVisible(false);
    progress_->hide();
    btnClose_->setObjectName(QStringLiteral("btnClose"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblInfo_);
    layout->addWidget(lblCount_);
    layout->addWidget(progress_);
    layout->addWidget(btnClose_, 0, Qt::AlignRight);
    resize(360, 150);
    connect(btnClose_, &QPushButton::clicked, this, &QWidget::hide);
    g_instance = this;
}

TUpdateStatusForm* TUpdateStatusForm::Instance()
{
    return g_instance.data();
}

void TUpdateStatusForm::WMUPDATESTS(int done, int total)
{
    lblInfo_->setText(QStringLiteral("系统正在下载更新程序..."));
    lblCount_->setText(QStringLiteral("已下载%1个文件, 还剩%2个文件").arg(done).arg(total - done));
    if (done == 0) {
        running_ = true;
        Present();
        progress_->show();
    }
    if (done == total) {
        running_ = false;
        progress_->hide();
        lblInfo_->setText(QStringLiteral("系统已经成功下载%1个升级包").arg(total));
        lblCount_->setText(QStringLiteral("升级包将在下次启动的时候自动安装，建议您现在重新启动软件以便安装更新。"));
        lblCount_->setFixedHeight(40);
        Present();
    }
}

void TUpdateStatusForm::ShowDownloadReport(const TZarnUpdateEngine::DownloadReport& report)
{
    if (report.missing.empty())
        return;
    running_ = false;
    progress_->hide();
    lblInfo_->setText(IncompleteDownloadSummary(report));
    lblCount_->setMinimumHeight(0);
    lblCount_->setMaximumHeight(QWIDGETSIZE_MAX);
    lblCount_->setText(MissingPackagesText(report));
    Present();
}

void TUpdateStatusForm::Present()
{
    // Opened from the login window's thread while the main window is the
    // active one: shown alone it would stay behind it, unseen.
    show();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

void TUpdateStatusForm::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}

void ShowUpdateStatusForm()
{
    if (TUpdateStatusForm* form = TUpdateStatusForm::Instance())
        form->Present();
}
