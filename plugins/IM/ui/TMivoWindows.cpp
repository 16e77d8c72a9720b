#include "TMivoWindows.h"

#include "IMRoutines.h"
#include "TRegController.h"
#include "TfrmCustomPres.h"
#include "TfrmDockable.h"
#include "TfrmMivo.h"
#include "TfrmRiser.h"
#include "TfrmSubscribe.h"
#include "TfrmAdd.h"
#include "TfrmBrowse.h"
#include "TfrmJUD.h"
#include "TfrmProfile.h"
#include "TfrmRegister.h"
#include "TfrmXData.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace {
constexpr int kDebugLines = 2000;

QWidget* Widget(QObject* object)
{
    return qobject_cast<QWidget*>(object);
}
} // namespace

TMivoWindows& TMivoWindows::Install()
{
    static TMivoWindows windows;
    TMessagingWindows::Install(&windows);
    return windows;
}

void TMivoWindows::SetPlatformValues(const QString& serverName, const PlatformConnection& connection)
{
    m_serverName = serverName;
    m_connection = connection;
}

void TMivoWindows::ClearPlatformValues()
{
    m_serverName.clear();
    m_connection.reset();
}

TRegController* TMivoWindows::RegController() const
{
    return qobject_cast<TRegController*>(m_regController.data());
}

QString TMivoWindows::IMServerName() const
{
    return m_serverName;
}

std::optional<TMessagingWindows::PlatformConnection> TMivoWindows::PlatformConnectionValues() const
{
    return m_connection;
}

void TMivoWindows::ShowToast(const QString& text, int image)
{
    TfrmRiser::ShowToastFor(TfrmMivo::Instance(), 0, text, image);
}

bool TMivoWindows::ShowToastHwnd(const QString& text, qint64 window, int image)
{
    TfrmRiser::ShowToastFor(nullptr, window, text, image);
    return true;
}

QStringList TMivoWindows::SubscribeGroups() const
{
    const TfrmSubscribe* dialog = TfrmSubscribe::Instance();
    return dialog ? dialog->Groups() : QStringList();
}

void TMivoWindows::SetSubscribeGroups(const QStringList& groups)
{
    TfrmSubscribe::Instance(true)->SetGroups(groups);
}

bool TMivoWindows::SubscribeHasRow(const QString& jid) const
{
    const TfrmSubscribe* dialog = TfrmSubscribe::Instance();
    return dialog && dialog->HasRow(jid);
}

void TMivoWindows::AddSubscribeRow(const QString& caption, const QString& jid, const TJabberRosterItem* item)
{
    TfrmSubscribe::Instance(true)->AddRow(caption, jid, item);
}

void TMivoWindows::ShowSubscribe(const QString& caption)
{
    TfrmSubscribe* dialog = TfrmSubscribe::Instance(true);
    dialog->setWindowTitle(caption);
    if (!dialog->isVisible())
        CenterOverMainWindow(dialog);
    dialog->show();
}

void TMivoWindows::DoNotify(QObject* window, int bits, const QString& text, const QString&, int image)
{
    TfrmMivo* main = TfrmMivo::Instance();
    QWidget* target = Widget(window) ? Widget(window) : main;
    if (bits & 0x01)
        TfrmRiser::ShowToastFor(target, 0, text, image);
    if (bits & 0x04) {
        // A docked window marks its tab, any other window asks for attention.
        auto* dockable = qobject_cast<TfrmDockable*>(target);
        if (dockable && dockable->Docked() && main && main->Tabs()->currentWidget() != dockable->TabSheet())
            main->SetPageImage(dockable->TabSheet(), image);
        else if (target)
            QApplication::alert(target->window());
    }
    if ((bits & 0x10) && main)
        main->StartTrayAlert();
    if (bits & 0x20)
        ForceForegroundWindow(target);
}

bool TMivoWindows::ApplicationActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive && QApplication::activeWindow();
}

QObject* TMivoWindows::MainWindow() const
{
    return TfrmMivo::Instance();
}

QObject* TMivoWindows::UserActiveWindow(QObject*) const
{
    QWidget* active = QApplication::activeWindow();
    TfrmMivo* main = TfrmMivo::Instance();
    if (main && active && active == main->window()) {
        if (QWidget* docked = TfrmMivo::GetDockedForm(main->Tabs()->currentWidget()))
            return docked;
        return main;
    }
    return active;
}

bool TMivoWindows::Confirm(const QString& text, const QString& caption, bool okCancel)
{
    const auto buttons = okCancel ? (QMessageBox::Ok | QMessageBox::Cancel) : (QMessageBox::Yes | QMessageBox::No);
    const auto answer = ZarnMessageBox::Show(TfrmMivo::Instance(), text, caption, ZarnMessageBox::Icon::Question, buttons);
    return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
}

void TMivoWindows::DebugMsg(const QString& text)
{
    m_debugLines << text;
    if (m_debugLines.size() > kDebugLines)
        m_debugLines.removeFirst();
}

bool TMivoWindows::ForceForegroundWindow(QObject* window)
{
    QWidget* widget = Widget(window);
    if (!widget)
        return false;
    QWidget* top = widget->window();
    if (top->isMinimized() || !top->isVisible())
        top->showNormal();
    top->raise();
    top->activateWindow();
    return top->isActiveWindow();
}

void TMivoWindows::CenterOverMainWindow(QObject* form)
{
    QWidget* widget = Widget(form);
    if (!widget)
        return;
    TfrmMivo* main = TfrmMivo::Instance();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!main || !screen || !main->isVisible())
        return;
    const QRect over = main->window()->frameGeometry();
    widget->setGeometry(CenterOverRect(widget->geometry(), over, screen->availableGeometry()));
}

std::unique_ptr<QObject> TMivoWindows::CreateRegController(TJabberSession& session)
{
    auto controller = std::make_unique<TRegController>();
    controller->SetSession(session);
    controller->StartWizard = [](const QString& serviceJid) { StartServiceRegistration(serviceJid); };
    m_regController = controller.get();
    return controller;
}

bool TMivoWindows::MonitorImplicitRegJID(const QString& jid, bool fullJid)
{
    TRegController* controller = RegController();
    if (!controller)
        return false;
    controller->MonitorImplicitRegJID(jid, fullJid);
    return true;
}

void TMivoWindows::SetApplicationIcon(const QString& fileName)
{
    if (QFileInfo::exists(fileName))
        QApplication::setWindowIcon(QIcon(fileName));
}

void TMivoWindows::MivoMessage()
{
    if (TfrmMivo* main = TfrmMivo::Instance())
        ForceForegroundWindow(main);
}

bool TMivoWindows::ShowCustomPresDialog()
{
    if (!TfrmMivo::Instance())
        return false;
    ::ShowCustomPresDialog();
    return true;
}

bool TMivoWindows::CreateDockableWindow(qint64 window)
{
    QWindow* foreign = QWindow::fromWinId(WId(window));
    if (!foreign)
        return false;
    auto* form = new TfrmDockable;
    form->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(QWidget::createWindowContainer(foreign, form));
    form->setWindowTitle(foreign->title());
    ::ShowDockable(form);
    return true;
}

QObject* TMivoWindows::AddPluginMenuItem(PluginMenu menu, const QString& id, const QString& caption,
                                         std::function<void(QObject*)> clicked)
{
    TfrmMivo* main = TfrmMivo::Instance();
    if (!main || menu != PluginMenu::Tools)
        return nullptr;
    QAction* action = main->Tools1()->addAction(caption);
    action->setObjectName(id);
    QObject::connect(action, &QAction::triggered, action, [action, clicked] {
        if (clicked)
            clicked(action);
    });
    return action;
}

qint64 TMivoWindows::WindowHandle(const QObject* window) const
{
    const auto* widget = qobject_cast<const QWidget*>(window);
    return widget ? qint64(widget->winId()) : 0;
}

void TMivoWindows::ShowXDataForm(TXMLTag& message)
{
    ::ShowXDataForm(message);
}

bool TMivoWindows::ShowAddContact(const QString& jid)
{
    TfrmAdd* dialog = ::ShowAddContact();
    if (!jid.isEmpty()) {
        // The start action "subscribe" fills the address and leaves the nickname to the user.
        dialog->txtJID()->setText(jid);
        dialog->txtNickname()->setFocus();
    }
    return true;
}

bool TMivoWindows::ShowProfile(const QString& jid)
{
    ::ShowProfile(jid);
    return true;
}

bool TMivoWindows::StartRegistration(const QString& serviceJid)
{
    StartServiceRegistration(serviceJid);
    return true;
}

bool TMivoWindows::StartContactSearch(const QString& searchJid)
{
    ::StartContactSearch(searchJid);
    return true;
}

bool TMivoWindows::StartBrowser(const QString& jid)
{
    ::StartBrowser(jid);
    return true;
}
