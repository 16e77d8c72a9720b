#pragma once

#include "MessageBus.h"

#include <QStringList>
#include <QWidget>

// Stands in for the messaging contact list: it has the object name the main
// window looks for and records the chats it is asked to open.
class StandInRosterWindow : public QWidget {
    Q_OBJECT
public:
    explicit StandInRosterWindow(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("TfrmRosterWindow"));
        ipc::MessageBus::Instance().Register(this, [this](const ipc::BusMessage& message) {
            if (message.message == ipc::kRosterStartChatMessage)
                chats << message.lParam.toStringList();
            return qint64(0);
        });
    }
    QStringList chats;
};
