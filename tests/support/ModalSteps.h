// The real modal boxes of one road, answered in turn from inside their own
// event loops, as a slow user would: something happens while a box is open
// (a peer quits, cancels, a session ends), and only then is it answered.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

class ModalSteps
{
public:
    using Answer = std::function<void(QWidget*)>;
    // Step i belongs to the i-th box that opens: `whenOpen` (may be empty)
    // runs once as it opens, and `answer` answers it once `ready` holds, or
    // 15 s after it opened, so that a test whose event never comes fails on
    // its own checks instead of hanging on the box.
    struct Step
    {
        std::function<void()> whenOpen;
        std::function<bool()> ready;
        Answer answer;
    };

    explicit ModalSteps(std::vector<Step> steps) : m_steps(std::move(steps))
    {
        QObject::connect(&m_watch, &QTimer::timeout, [this] { Tick(); });
        m_watch.start(5);
    }
    ModalSteps(const ModalSteps&) = delete;
    ModalSteps& operator=(const ModalSteps&) = delete;

    static Answer Click(QMessageBox::StandardButton button)
    {
        return [button](QWidget* box) {
            if (auto* message = qobject_cast<QMessageBox*>(box))
                message->button(button)->click();
        };
    }
    static Answer Reject()
    {
        return [](QWidget* box) {
            if (auto* dialog = qobject_cast<QDialog*>(box))
                dialog->reject();
        };
    }

    // Every step's box opened and was answered.
    bool Done() const { return m_next == m_steps.size() && !m_box; }
    // The class of each box as it opened ("QMessageBox", "QFileDialog").
    QStringList Kinds() const { return m_kinds; }

private:
    void Tick()
    {
        QWidget* open = QApplication::activeModalWidget();
        if (open && !m_box && m_next < m_steps.size() && !m_seen.contains(open)) {
            m_box = open;
            m_seen << open;
            m_kinds << QString::fromLatin1(open->metaObject()->className());
            m_since.start();
            if (m_steps[m_next].whenOpen)
                m_steps[m_next].whenOpen();
        }
        if (m_box && (m_steps[m_next].ready() || m_since.elapsed() > 15000)) {
            const Answer answer = m_steps[m_next].answer;
            ++m_next;
            QWidget* box = m_box;
            m_box = nullptr;
            answer(box);
        }
    }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    QPointer<QWidget> m_box;
    QList<QPointer<QWidget>> m_seen;
    QStringList m_kinds;
    QElapsedTimer m_since;
    QTimer m_watch;
};
