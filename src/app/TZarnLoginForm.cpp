#include "TZarnLoginForm.h"

#include "InstanceServer.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TZarnLoginForm::TZarnLoginForm(QWidget* parent)
    : QWidget(parent), instanceServer_(new ipc::InstanceServer(this))
{
    const TZarnGlobals& globals = TZarnGlobals::Instance();
    setWindowTitle(globals.ApplicationTitle);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(globals.ApplicationTitle, this);
    title->setObjectName(QStringLiteral("titleLabel"));
    QFont font = title->font();
    font.setPointSize(font.pointSize() + 6);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    auto* status = new QLabel(QStringLiteral("系统已启动，本地数据库与配置已就绪。"), this);
    status->setObjectName(QStringLiteral("statusLabel"));
    status->setAlignment(Qt::AlignCenter);
    layout->addWidget(status);

    auto* quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("quitButton"));
    connect(quit, &QPushButton::clicked, qApp, &QCoreApplication::quit);
    layout->addWidget(quit, 0, Qt::AlignCenter);
    resize(420, 260);

    // The running login window is what a second start looks for.
    connect(instanceServer_, &ipc::InstanceServer::messageReceived, this, &TZarnLoginForm::onInstanceMessage);
    instanceServer_->listen(globals.SingleInstanceName);
}

void TZarnLoginForm::onInstanceMessage(ipc::InstanceMessage message)
{
    if (message.message == ipc::kActivateInstanceMessage)
        WMActivateInstance();
}

void TZarnLoginForm::WMActivateInstance()
{
    QWidget* target = this;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->inherits("QMainWindow") && w->isVisible())
            target = w;
    target->show();
    target->setWindowState((target->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    target->raise();
    target->activateWindow();
}
