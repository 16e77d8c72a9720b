#include "TUpdateStatusForm.h"

#include "ManualUpdateCheck.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHideEvent>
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
    // The last file counted says nothing of how it arrived: the run's
    // result (ShowDownloadReport) does.
}

void TUpdateStatusForm::ShowDownloadReport(const TZarnUpdateEngine::DownloadReport& report)
{
    if (report.missing.empty() && report.arrived == 0)
        return;
    running_ = false;
    progress_->hide();
    if (report.missing.empty()) {
        lblInfo_->setText(QStringLiteral("系统已经成功下载%1个升级包").arg(report.arrived));
        lblCount_->setText(QStringLiteral("升级包将在下次启动的时候自动安装，建议您现在重新启动软件以便安装更新。"));
        lblCount_->setFixedHeight(40);
    } else {
        lblInfo_->setText(IncompleteDownloadSummary(report));
        lblCount_->setMinimumHeight(0);
        lblCount_->setMaximumHeight(QWIDGETSIZE_MAX);
        lblCount_->setText(MissingPackagesText(report));
    }
    Present();
}

void TUpdateStatusForm::Present()
{
    // Opened while a modal box is up (the check of the About box and its
    // answer), the window would take no input until the box went: it goes
    // over the box as a modal window of its own, whose close then works,
    // and is an ordinary window again once hidden.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != this) {
        hide();
        setWindowModality(Qt::ApplicationModal);
    }
    // Opened from the login window's thread while the main window is the
    // active one: shown alone it would stay behind it, unseen.
    show();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

void TUpdateStatusForm::hideEvent(QHideEvent* event)
{
    TZarnCustomForm::hideEvent(event);
    // Modality changes only take effect at the next show.
    if (windowModality() != Qt::NonModal && !event->spontaneous())
        setWindowModality(Qt::NonModal);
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
