/*
 * Runs the update engine outside the GUI thread. The periodic thread loops over CheckAndDownload
 * and an interruptible sleep and marks the process-wide idle flag around each check; the manual
 * thread makes one check and reports it in a single signal. Both borrow the engine and the
 * database by reference, so these must outlive the threads, and both release their thread's
 * database connection before run returns.
 */
#include "UpdateThreads.h"

#include "TZarnSytemConfig.h"
#include "TableDatabase.h"

#include <atomic>

namespace {
// Atomic because the update thread writes it while other threads read it without a lock.
std::atomic<bool> g_updateIdle{true};
} // namespace

bool UpdateIdle()
{
    return g_updateIdle.load();
}

void SetUpdateIdle(bool idle)
{
    g_updateIdle.store(idle);
}

TAutoUpdateThread::TAutoUpdateThread(TZarnUpdateEngine& engine, tabledb::Database& database, QObject* parent)
    : QThread(parent), engine_(engine), database_(database)
{
    // Queued signals copy their arguments through the meta-type system, so both types are
    // registered before a run can emit them.
    qRegisterMetaType<TZarnUpdateEngine::Outcome>("TZarnUpdateEngine::Outcome");
    qRegisterMetaType<TZarnUpdateEngine::DownloadReport>("TZarnUpdateEngine::DownloadReport");
}

TAutoUpdateThread::~TAutoUpdateThread()
{
    Stop();
    // Stop ends only the sleep; a download under way needs Abort, or the wait below could last as
    // long as the download.
    if (isRunning())
        engine_.Abort();
    wait();
    // Comes after the wait, because the callbacks capture this and the loop sets them anew before
    // each check.
    engine_.ClearProgress();
}

int TAutoUpdateThread::IntervalSeconds(qint64 configured)
{
    // For example 1799 gives 7200 while 1800 stays 1800; a missing configuration arrives as 0 and
    // gives 7200 too.
    return configured < 1800 ? 7200 : int(qMin<qint64>(configured, 365LL * 24 * 3600));
}

void TAutoUpdateThread::Stop()
{
    sleep_.Stop();
}

bool TAutoUpdateThread::StopRequested() const
{
    return sleep_.Stopped();
}

void TAutoUpdateThread::run()
{
    if (sleep_.Sleep(10)) {
        const TZarnSytemConfig* config = TZarnSytemConfig::Instance();
        const int interval = IntervalSeconds(config ? config->Number(ConfigKey::CheckUpdateInterval) : 0);
        for (;;) {
            SetUpdateIdle(false);
            engine_.SetProgress([this](int done, int total) { emit progress(done, total); },
                                [this](const TZarnUpdateEngine::DownloadReport& report) { emit runEnded(report); });
            engine_.CheckAndDownload();
            SetUpdateIdle(true);
            // An injected sleeper knows nothing of sleep_, so StopRequested is asked as well.
            const bool goOn = sleeper_ ? (sleeper_(interval) && !StopRequested())
                                       : sleep_.Sleep(interval * 1000);
            if (!goOn)
                break;
        }
    }
    SetUpdateIdle(true);
    database_.releaseThreadConnection();
}

TManualUpdateThread::TManualUpdateThread(TZarnUpdateEngine& engine, tabledb::Database& database, QObject* parent)
    : QThread(parent), engine_(engine), database_(database)
{
    qRegisterMetaType<TZarnUpdateEngine::Outcome>("TZarnUpdateEngine::Outcome");
    qRegisterMetaType<TZarnUpdateEngine::DownloadReport>("TZarnUpdateEngine::DownloadReport");
}

TManualUpdateThread::~TManualUpdateThread()
{
    wait();
}

void TManualUpdateThread::run()
{
    TZarnUpdateEngine::Outcome outcome = TZarnUpdateEngine::Outcome::Done;
    TZarnUpdateEngine::DownloadReport report;
    const int count = engine_.CheckAndDownload(&outcome, &report);
    database_.releaseThreadConnection();
    emit runFinished(count, outcome, report);
}
