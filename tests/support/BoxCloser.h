#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

// While it lives, answers every message box that was not answered in
// advance with its first button, so that a test that meets several boxes
// reads what they said from ZarnMessageBox instead of hanging on one.
class BoxCloser {
public:
    BoxCloser()
    {
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->buttons().first()->click();
        });
        timer_.start(10);
    }

private:
    QTimer timer_;
};
