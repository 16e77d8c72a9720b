#pragma once

#include "MessageBus.h"

#include <QStringList>
#include <QWidget>

// Stands in for the messaging contact list: it has the class name the main
// window looks for and records the chats it is asked to open.
class TfrmRosterWindow : public QWidget {
    Q_OBJECT
public:
    explicit TfrmRosterWindow(QWidget* parent) : QWidget(parent)
    {
        ipc::MessageBus::Instance().Register(this, [this](const ipc::BusMessage& message) {
            if (message.message == ipc::kRosterStartChatMessage)
                chats << message.lParam.toStringList();
            return qint64(0);
        });
    }
    QStringList chats;
};
