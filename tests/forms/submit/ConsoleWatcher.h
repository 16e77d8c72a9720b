#pragma once

#include "TOSCUConsoleForm.h"
#include "TZarnServiceCommonUI.h"

#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

// Closes the service console like the user once it shows a final state, and
// keeps what it showed.
class ConsoleWatcher : public QObject {
public:
    ConsoleWatcher()
    {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            TOSCUConsoleForm* console = TZarnServiceCommonUI::Instance().Console();
            if (!console || !console->isVisible() || TOSCUConsoleForm::IsBusy(console->Status()))
                return;
            ClosedStates.push_back(console->Status());
            Texts << console->memoInfo()->toPlainText();
            console->btnClose()->click();
        });
        timer->start(10);
    }

    std::vector<int> ClosedStates;
    QStringList Texts;
};

// Presses the console's 取消 like the user, once a request is under way and
// `ready` says the moment has come (for instance: the back end has the form).
class ConsoleCanceller : public QObject {
public:
    explicit ConsoleCanceller(std::function<bool()> ready = [] { return true; }) : ready_(std::move(ready))
    {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            TOSCUConsoleForm* console = TZarnServiceCommonUI::Instance().Console();
            if (!console || !console->isVisible() || !TOSCUConsoleForm::IsBusy(console->Status()) || !ready_())
                return;
            if (!console->btnCancel()->isVisible())
                return;
            ++Presses;
            QTest::mouseClick(console->btnCancel(), Qt::LeftButton);
        });
        timer->start(10);
    }

    int Presses = 0;

private:
    std::function<bool()> ready_;
};
