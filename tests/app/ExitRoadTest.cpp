// The program's own entry sequence on a temporary root, driven as a user
// drives it: the demo user logs in offline, opens 系统选项 and then its
// 即时通讯代理 page (which starts the messaging client to read its
// profiles), and leaves through 退出系统 → 是. The program must end its
// event loop, the messaging client must be gone when it returns, and the
// process must end normally (a client left behind would be freed after the
// application object, and crash the process at its very end).
//
// It runs RunZarnClient itself, which makes its own application object, so
// it has a main of its own instead of the test mains.
#include "AppClasses.h"
#include "AppServices.h"
#include "FilingClasses.h"
#include "IMStartup.h"
#include "ProgramInProcess.h"
#include "ProgressWindowAdapter.h"
#include "ServicesClasses.h"
#include "ShellClasses.h"
#include "TJabberSession.h"
#include "TSystemPrefsIMExtFrame.h"
#include "TZarnLoginForm.h"
#include "TZarnMainForm.h"
#include "ZarnClassRegistry.h"
#include "ZarnEntrySequence.h"
#include "ZarnMessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

int fail(const char* what)
{
    std::fprintf(stderr, "exit road test: %s\n", what);
    return 1;
}

// Steps through login, the two settings pages and the exit from the event
// loop; a program that does not end in time ends with a failure.
class Driver : public QObject {
public:
    explicit Driver(QString* failure) : failure_(failure)
    {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { step(); });
        timer->start(50);
        clock_.start();
    }
    bool clientStarted = false;

private:
    void step()
    {
        if (clock_.elapsed() > 90000) {
            *failure_ = QStringLiteral("the program did not end within 90 s (step %1)").arg(state_);
            qApp->exit(3);
            return;
        }
        if (state_ == 0) {
            if (LogInOfflineAsDemo())
                state_ = 1;
        } else if (state_ == 1) {
            auto* main = qobject_cast<TZarnMainForm*>(ApplicationMainWindow());
            if (!main || !main->isVisible())
                return;
            state_ = 2;
            main->OpenModuleByCode(QStringLiteral("M_SYS_PREFS"));
            main->OpenModuleByCode(QStringLiteral("M_SYS_IMPREFS"));
            if (!main->findChild<TSystemPrefsIMExtFrame*>()) {
                *failure_ = QStringLiteral("the messaging proxy page did not open");
                qApp->exit(3);
                return;
            }
            clientStarted = MainSession != nullptr;
            ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
            QTimer::singleShot(0, main, [main] { main->Exit(); });
        }
    }

    QString* failure_;
    int state_ = 0;
    QElapsedTimer clock_;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir rootDir;
    QTemporaryDir runtime;
    if (!rootDir.isValid() || !runtime.isValid())
        return fail("no temporary folders");
    const QString root = rootDir.path() + QLatin1Char('/');
    PrepareProgramRoot(root, runtime.path());
    // The messaging client's own command line: its preferences in the root.
    SetStartArguments({QStringLiteral("-c"), root + QStringLiteral("plugins/IM/config/ZarnIM.xml")});

    RegisterShellClasses();
    RegisterServicesClasses();
    RegisterFilingClasses();
    RegisterAppClasses();
    RegisterProgressWindow();
    QString failure;
    std::unique_ptr<Driver> driver;
    bool clientStarted = false;
    SetProcessHooks({[&] {
                         AppServices::Create();
                         driver = std::make_unique<Driver>(&failure);
                     },
                     [&] {
                         clientStarted = driver->clientStarted;
                         driver.reset();
                         AppServices::Release();
                     }});
    const int code = RunZarnClient(argc, argv);
    if (!failure.isEmpty())
        return fail(failure.toLocal8Bit().constData());
    if (code != 0)
        return fail("the program did not end normally");
    if (!clientStarted)
        return fail("the proxy page did not start the messaging client");
    if (MainSession)
        return fail("the messaging client outlived the program's windows");
    std::printf("exit road test: the program ended after the messaging proxy page\n");
    return 0;
}
