#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace modal_driver {

inline std::string CurrentTestName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
}

// Ends a modal window the way its user would refuse it.
inline void Refuse(QWidget* modal)
{
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

} // namespace modal_driver

// Runs `action` on the modal window once one is open (polled from the event
// loop, so it works while a test sits in exec()). When none has opened after
// `timeoutMs` the test fails, and a window that opens later is refused at
// once, so a wrong or slow test fails instead of hanging. The watch ends with
// the test that started it.
inline void WhenModal(std::function<void(QWidget*)> action, int timeoutMs = 30000)
{
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto gaveUp = std::make_shared<bool>(false);  // the failure is reported once
    const std::string test = modal_driver::CurrentTestName();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, gaveUp, test, action, timeoutMs] {
        if (modal_driver::CurrentTestName() != test) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        const bool late = clock->elapsed() > timeoutMs;
        if (late && !*gaveUp) {
            *gaveUp = true;
            ADD_FAILURE() << "no modal window opened within " << timeoutMs << " ms";
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        timer->stop();
        timer->deleteLater();
        if (late)
            modal_driver::Refuse(modal);
        else
            action(modal);
    });
    timer->start(10);
}

// Calls `seen` each time a window of type T is shown while the watch lives.
// Polling for the modal window can miss one that a loaded machine opens and
// closes between two polls; the show event cannot be missed.
template <class T>
class ShowWatch : public QObject {
public:
    explicit ShowWatch(std::function<void(T*)> seen) : seen_(std::move(seen)) { qApp->installEventFilter(this); }
    ~ShowWatch() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* window = qobject_cast<T*>(watched))
                seen_(window);
        return false;
    }

private:
    std::function<void(T*)> seen_;
};
