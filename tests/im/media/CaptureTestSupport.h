#pragma once

// Screen capture needs a real X display: the capture tests' own main starts
// an Xvfb of a known size and runs Qt on it; the helpers drive it from
// outside with xdotool and read written pictures with ImageMagick.
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace capturetest {

constexpr int ScreenWidth = 1024;
constexpr int ScreenHeight = 768;

// Runs an X client of the test's display to its end (bounded); its output.
inline QByteArray Run(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    QElapsedTimer timer;
    timer.start();
    // Keep the windows of this process answering while the client runs.
    while (process.state() != QProcess::NotRunning && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        process.waitForFinished(5);
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

inline int XDoTool(const QStringList& arguments)
{
    int code = -1;
    Run(QStringLiteral("xdotool"), arguments, &code);
    return code;
}

// The visible, exposed top-level widget of that object name; nullptr while none.
inline QWidget* ShownWindow(const QString& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible() && widget->windowHandle() &&
            widget->windowHandle()->isExposed())
            return widget;
    return nullptr;
}

// Calls `action` from the event loop once that window is shown and exposed
// (the window runs its own modal loop, so the test cannot wait for it
// inline). A window still open after `limitMs` is closed, so a failed
// action cannot hang the test.
inline void WhenShown(const QString& name, std::function<void(QWidget*)> action, int limitMs = 20000)
{
    auto* poll = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, [poll, name, action, started, limitMs] {
        if (QWidget* window = ShownWindow(name)) {
            poll->deleteLater();
            poll->disconnect();
            QPointer<QWidget> guard(window);
            action(window);
            QTimer::singleShot(limitMs, [guard] {
                if (guard && guard->isVisible())
                    guard->close();
            });
        } else if (started->elapsed() > limitMs) {
            poll->deleteLater();
            poll->disconnect();
        }
    });
    poll->start(5);
}

// Waits (bounded) for the condition while events run.
inline bool WaitUntil(const std::function<bool()>& done, int limitMs = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// "FORMAT WIDTH HEIGHT QUALITY" of a picture file by ImageMagick.
inline QString Identify(const QString& file)
{
    return QString::fromUtf8(Run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h %Q"), file}))
        .trimmed();
}

// The whole display as PNG under ZARN_SHOT_DIR, when that is set.
inline void ShootScreen(const QString& name)
{
    const QString dir = qEnvironmentVariable("ZARN_SHOT_DIR");
    if (!dir.isEmpty())
        Run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), dir + QLatin1Char('/') + name});
}

} // namespace capturetest
