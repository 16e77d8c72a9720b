// A user slow to answer a question: something happens while the box is
// open (a client quits, a session ends), and only then is it answered.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>

// Watches for the first message box that opens modally: `whenAsked` runs
// once as it opens, and `button` is clicked once `ready` holds, or 15 s
// after it opened, so that a test whose event never comes fails on its own
// wait instead of hanging on the box.
class LateAnswer
{
public:
    LateAnswer(std::function<void()> whenAsked, std::function<bool()> ready, QMessageBox::StandardButton button)
    {
        QObject::connect(&m_watch, &QTimer::timeout, [this, whenAsked = std::move(whenAsked), ready = std::move(ready), button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && !m_asked) {
                m_asked = true;
                m_box = box;
                m_since.start();
                whenAsked();
            }
            if (m_box && (ready() || m_since.elapsed() > 15000))
                m_box->button(button)->click();
        });
        m_watch.start(5);
    }
    LateAnswer(const LateAnswer&) = delete;
    LateAnswer& operator=(const LateAnswer&) = delete;

    // The box opened, and is gone again.
    bool Answered() const { return m_asked && !m_box; }
    qint64 SinceAsked() const { return m_asked ? m_since.elapsed() : 0; }
    void Stop() { m_watch.stop(); }

private:
    QTimer m_watch;
    bool m_asked = false;
    QPointer<QMessageBox> m_box;
    QElapsedTimer m_since;
};
