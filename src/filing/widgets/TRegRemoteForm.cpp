/*
 * Takes the address, port and password of the working-paper server and stores them once a login
 * with them succeeds. Both the test and the confirm button go through checkBoxes and
 * TestConnection; the latter makes a new client, runs its Connect through RunServerExchange and
 * passes the reply to LoginServer for the message. Only btnConfirmClick writes to the
 * configuration. The client stays in client_ after the test, so the connection can outlast the
 * call.
 */
#include "TRegRemoteForm.h"

#include "TWpServerExchange.h"
#include "TZarnSytemConfig.h"
#include "ZarnMessageBox.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("提示");

// The caption goes through fromUtf8 because it holds Chinese text; the object name is plain
// Latin-1. The parent owns the label.
QLabel* label(const char* objectName, const char* text, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QLatin1String(objectName));
    return l;
}

} // namespace

TRegRemoteForm::TRegRemoteForm(TZarnSytemConfig& config, QString userName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      config_(config),
      userName_(std::move(userName))
{
    setObjectName(QStringLiteral("RegRemoteForm"));
    setWindowTitle(QStringLiteral("注册服务器"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    edtRemoteIP_ = new QLineEdit(this);
    edtRemoteIP_->setObjectName(QStringLiteral("edtRemoteIP"));
    edtPort_ = new QLineEdit(this);
    edtPort_->setObjectName(QStringLiteral("edtPort"));
    edtPassWord_ = new QLineEdit(this);
    edtPassWord_->setObjectName(QStringLiteral("edtPassWord"));
    edtPassWord_->setEchoMode(QLineEdit::Password);
    grid->addWidget(label("cxLabel1", "服务端IP", this), 0, 0);
    grid->addWidget(edtRemoteIP_, 0, 1);
    grid->addWidget(label("cxLabel2", "端口", this), 1, 0);
    grid->addWidget(edtPort_, 1, 1);
    grid->addWidget(label("cxLabel3", "服务器密码", this), 2, 0);
    grid->addWidget(edtPassWord_, 2, 1);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    btnTest_ = new QPushButton(QStringLiteral("测试连接"), this);
    btnTest_->setObjectName(QStringLiteral("btnTest"));
    btnConfirm_ = new QPushButton(QStringLiteral("确定"), this);
    btnConfirm_->setObjectName(QStringLiteral("btnConfirm"));
    btnClose_ = new QPushButton(QStringLiteral("关闭"), this);
    btnClose_->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnTest_);
    buttons->addStretch(1);
    buttons->addWidget(btnConfirm_);
    buttons->addWidget(btnClose_);
    layout->addLayout(buttons);
    resize(340, 170);

    connect(btnTest_, &QPushButton::clicked, this, &TRegRemoteForm::btnTestClick);
    connect(btnConfirm_, &QPushButton::clicked, this, &TRegRemoteForm::btnConfirmClick);
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
}

TRegRemoteForm::~TRegRemoteForm() = default;

// Each showing reloads the boxes, so edits abandoned in an earlier showing do not come back.
void TRegRemoteForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TRegRemoteForm::FormShow()
{
    edtRemoteIP_->setText(config_.Text(ConfigKey::RemoteIP));
    edtPort_->setText(config_.Text(ConfigKey::RemotePort));
    // The stored password is not filled in; checkBoxes then makes the user type it for each test.
    edtPassWord_->clear();
}

// Stops at the first empty box, in the order of the list, and puts the cursor there. Blanks alone
// count as empty. Whether the values are right only shows in the connection test.
bool TRegRemoteForm::checkBoxes()
{
    const struct {
        QLineEdit* box;
        const char* message;
    } checks[] = {
        {edtRemoteIP_, "请输入服务器IP地址"},
        {edtPort_, "请输入服务器端口"},
        {edtPassWord_, "请输入服务器密码"},
    };
    for (const auto& c : checks) {
        if (c.box->text().trimmed().isEmpty()) {
            ZarnMessageBox::Show(this, QString::fromUtf8(c.message), kCaption, ZarnMessageBox::Icon::Information);
            c.box->setFocus();
            return false;
        }
    }
    return true;
}

// Calls must come in pairs, true then false: Qt stacks override cursors, and a missing restore
// would leave the wait cursor on the whole application.
void TRegRemoteForm::setBusy(bool busy)
{
    // The test runs on a worker while this dialog keeps painting; a second
    // click must not start another one.
    for (QPushButton* b : {btnTest_, btnConfirm_, btnClose_})
        b->setEnabled(!busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

bool TRegRemoteForm::TestConnection()
{
    // The connection of the previous test is closed before its client is replaced below.
    if (client_)
        client_->Disconnect();
    // Filled by position: address, port, password, login name, user name. The boxes are trimmed
    // just as btnConfirmClick trims them, so what is stored is what was tested.
    TWpServerSettings settings{edtRemoteIP_->text().trimmed(), edtPort_->text().trimmed(),
                               edtPassWord_->text().trimmed(), config_.Text(ConfigKey::LoginName), userName_};
    client_ = std::make_unique<TWpServerClient>(settings, limits_);
    // The exchange uses a plain pointer; client_ keeps the object alive and must not be replaced
    // until the reply is back.
    TWpServerClient* client = client_.get();
    setBusy(true);
    const TWpLogin reply = RunServerExchange<TWpLogin>([client] { return client->Connect(); });
    setBusy(false);
    // No connection gets its own message about network and settings. The other replies come from a
    // server that answered, and LoginServer words them.
    if (reply == TWpLogin::NoConnection) {
        ZarnMessageBox::Show(this, QStringLiteral("当前连接服务器不成功, 请检查服务器配置或网络"), kCaption,
                             ZarnMessageBox::Icon::Error);
        return false;
    }
    return LoginServer(reply);
}

// Accepted returns at once without a message, leaving the success text to the caller: btnTestClick
// and ValidateAndTest each have their own. The other replies set a message and share the error box
// at the end.
bool TRegRemoteForm::LoginServer(TWpLogin reply)
{
    const char* message = nullptr;
    switch (reply) {
    case TWpLogin::Accepted:
        return true;
    case TWpLogin::NotConfigured:
        message = "由于服务器配置没有完成, 不能设置服务器地址";
        break;
    case TWpLogin::BadPassword:
        message = "输入的服务器密码不正确, 不能设置服务器地址";
        break;
    case TWpLogin::Refused:
        message = "对不起, 您没有登陆服务器的权限, 设置服务器地址没有成功";
        break;
    case TWpLogin::Other:
    // TestConnection handles this reply before calling here, so the case matters only for a direct
    // call.
    case TWpLogin::NoConnection:
        message = "登陆服务器失败";
        break;
    }
    ZarnMessageBox::Show(this, QString::fromUtf8(message), kCaption, ZarnMessageBox::Icon::Error);
    return false;
}

void TRegRemoteForm::btnTestClick()
{
    if (checkBoxes() && TestConnection())
        ZarnMessageBox::Show(this, QStringLiteral("测试连接服务器成功"), kCaption, ZarnMessageBox::Icon::Information);
}

// Stores nothing itself; saving is left to btnConfirmClick.
bool TRegRemoteForm::ValidateAndTest()
{
    if (!checkBoxes() || !TestConnection())
        return false;
    ZarnMessageBox::Show(this, QStringLiteral("设置成功"), kCaption, ZarnMessageBox::Icon::Information);
    return true;
}

void TRegRemoteForm::btnConfirmClick()
{
    // An earlier good test does not count, since the boxes may have changed: confirming always
    // tests again. On failure the stored settings stay and the dialog remains open.
    if (!ValidateAndTest())
        return;
    // Stored trimmed: the test ran on the trimmed values, and blanks around an
    // address or password would only break the next exchange.
    config_.SetRemoteIP(edtRemoteIP_->text().trimmed());
    config_.SetRemotePort(edtPort_->text().trimmed());
    config_.SetRemotePassword(edtPassWord_->text().trimmed());
    accept();
}
