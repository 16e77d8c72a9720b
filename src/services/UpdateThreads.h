#pragma once

#include "InterruptibleSleep.h"
#include "TZarnUpdateEngine.h"

#include <QThread>
#include <functional>

// True while no periodic run is in progress: the main window's update icon
// and its exit question read it.
bool UpdateIdle();
void SetUpdateIdle(bool idle);

// The periodic update: a run at start, then one every interval. The
// progress and the result of its runs, and of the manual runs made
// meanwhile, leave the run's thread only as the queued signals `progress`
// and `runEnded`. The thread
// sleeps interruptibly: Stop ends it at once, and its owner waits for it.
class TAutoUpdateThread : public QThread {
    Q_OBJECT
public:
    // Sleeps `seconds`; false when the thread was asked to stop meanwhile.
    using Sleeper = std::function<bool(int seconds)>;

    TAutoUpdateThread(TZarnUpdateEngine& engine, tabledb::Database& database, QObject* parent = nullptr);
    // Stops and waits.
    ~TAutoUpdateThread() override;

    // SYSTEM.CHECKUPDATEINTERVAL in seconds: below 1800 gives 7200.
    static int IntervalSeconds(qint64 configured);

    // Replaces the sleep between runs (tests count the intervals with it).
    void SetSleeper(Sleeper sleeper) { sleeper_ = std::move(sleeper); }
    void Stop();
    bool StopRequested() const;

signals:
    void progress(int done, int total);
    // After each run, this thread's or a manual one: what its downloads came to.
    void runEnded(TZarnUpdateEngine::DownloadReport report);

protected:
    void run() override;

private:
    TZarnUpdateEngine& engine_;
    tabledb::Database& database_;
    Sleeper sleeper_;
    InterruptibleSleep sleep_;
};

// One run on request; the count, how the run ended and what its downloads
// came to reach the GUI thread as the queued signal `runFinished`.
class TManualUpdateThread : public QThread {
    Q_OBJECT
public:
    TManualUpdateThread(TZarnUpdateEngine& engine, tabledb::Database& database, QObject* parent = nullptr);
    ~TManualUpdateThread() override;

signals:
    void runFinished(int count, TZarnUpdateEngine::Outcome outcome, TZarnUpdateEngine::DownloadReport report);

protected:
    void run() override;

private:
    TZarnUpdateEngine& engine_;
    tabledb::Database& database_;
};
