#include "TZarnLoginForm.h"

#include "AppServices.h"
#include "InstanceServer.h"
#include "TZarnGlobals.h"
#include "TZarnMainForm.h"
#include "TZarnSytemConfig.h"
#include "TZarnUserHelper.h"
#include "ZarnClassRegistry.h"
#include "ZarnMessageBox.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TZarnLoginForm::TZarnLoginForm(QWidget* parent)
    : QWidget(parent), instanceServer_(new ipc::InstanceServer(this)), edtUserName_(new QLineEdit(this)),
      edtPassword_(new QLineEdit(this)), btnLogin_(new QPushButton(QStringLiteral("登录"), this))
{
    const TZarnGlobals& globals = TZarnGlobals::Instance();
    setWindowTitle(globals.ApplicationTitle);

    auto* title = new QLabel(globals.ApplicationTitle, this);
    title->setObjectName(QStringLiteral("titleLabel"));
    QFont font = title->font();
    font.setPointSize(font.pointSize() + 6);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);

    edtUserName_->setObjectName(QStringLiteral("edtUserName"));
    edtPassword_->setObjectName(QStringLiteral("edtPassword"));
    edtPassword_->setEchoMode(QLineEdit::Password);
    btnLogin_->setObjectName(QStringLiteral("btnLogin"));
    btnLogin_->setDefault(true);
    auto* quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("btnExit"));
    if (const TZarnSytemConfig* config = TZarnSytemConfig::Instance())
        edtUserName_->setText(config->Text(ConfigKey::LoginName));

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("用户名："), edtUserName_);
    fields->addRow(QStringLiteral("密码："), edtPassword_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnLogin_);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    resize(420, 240);

    connect(btnLogin_, &QPushButton::clicked, this, [this] {
        if (!Login(edtUserName_->text().trimmed(), edtPassword_->text()))
            ZarnMessageBox::Show(this, QStringLiteral("用户名或密码错误，请重新输入。"), QStringLiteral("系统登录"),
                                 ZarnMessageBox::Icon::Warning);
    });
    connect(quit, &QPushButton::clicked, qApp, &QCoreApplication::quit);

    // The running login window is what a second start looks for.
    connect(instanceServer_, &ipc::InstanceServer::messageReceived, this, &TZarnLoginForm::onInstanceMessage);
    instanceServer_->listen(globals.SingleInstanceName);
}

bool TZarnLoginForm::Login(const QString& userName, const QString& password)
{
    AppServices* services = AppServices::Current();
    qint32 userId = -1;
    // Offline, by service number (login type 0); the online login comes
    // with the full login window.
    if (!services || userName.isEmpty() || !services->users->LogonCheck(userName, password, 0, false, userId))
        return false;

    TZarnGlobals& globals = TZarnGlobals::Instance();
    globals.LoggedIn = true;
    globals.WorkingOffline = true;
    globals.CurrentUserId = userId;
    globals.IsSupervisor = services->users->IsSupervisor(userId);
    if (TZarnSytemConfig* config = TZarnSytemConfig::Instance()) {
        config->LoadUserSettings();
        config->Set(ConfigKey::LoginName, userName);
    }
    edtPassword_->clear();
    if (auto* main = qobject_cast<TZarnMainForm*>(ApplicationMainWindow())) {
        main->OnLogout = [this] {
            if (AppServices* services = AppServices::Current())
                services->users->SetCurrentUserProfile(nullptr);
            show();
            raise();
        };
        main->RefreshAfterLogin();
        main->ShowMainWindow();
    }
    hide();
    return true;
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
