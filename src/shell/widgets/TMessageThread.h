#pragma once

#include "InterruptibleSleep.h"

#include <QString>
#include <QThread>
#include <functional>
#include <vector>

// A message of the feed: its text and the link a click follows.
struct MessageEntity {
    QString message;
    QString actionType;  // "MODULE", "URL" or empty
    QString action;
};

// The channel through which server messages would reach the pop-up: after
// a first pause, every half hour while a user is logged in, it fetches the
// messages and shows them one by one. This client asks no service, so the
// source is empty unless one is set. Stop ends it at once.
class TMessageThread : public QThread {
    Q_OBJECT
public:
    using Source = std::function<std::vector<MessageEntity>()>;

    explicit TMessageThread(QObject* parent = nullptr);
    ~TMessageThread() override;

    int InitialDelayMs = 3000;
    int PeriodMs = 1800000;
    int BetweenMessagesMs = 7000;

    void SetSource(Source source) { source_ = std::move(source); }
    void Stop();
    void FetchMessages();

signals:
    // Queued to the GUI thread, where the pop-up shows it.
    void ShowCurrentMessage(const QString& text, const QString& target, const QString& kind);

protected:
    void run() override;

private:
    Source source_;
    InterruptibleSleep sleep_;
};
