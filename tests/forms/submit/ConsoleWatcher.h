#pragma once

#include "TOSCUConsoleForm.h"
#include "TZarnServiceCommonUI.h"

#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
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
