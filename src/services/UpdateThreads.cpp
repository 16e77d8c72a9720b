#include "UpdateThreads.h"

#include "TZarnSytemConfig.h"
#include "TableDatabase.h"

#include <atomic>

namespace {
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
    qRegisterMetaType<TZarnUpdateEngine::Outcome>("TZarnUpdateEngine::Outcome");
}

TAutoUpdateThread::~TAutoUpdateThread()
{
    Stop();
    if (isRunning())
        engine_.Abort();
    wait();
    engine_.ClearProgress();
}

int TAutoUpdateThread::IntervalSeconds(qint64 configured)
{
    return configured < 1800 ? 7200 : int(qMin<qint64>(configured, 365LL * 24 * 3600));
}

void TAutoUpdateThread::Stop()
{
    QMutexLocker lock(&mutex_);
    stop_ = true;
    wake_.wakeAll();
}

bool TAutoUpdateThread::StopRequested() const
{
    QMutexLocker lock(&mutex_);
    return stop_;
}

bool TAutoUpdateThread::sleepInterruptibly(int milliseconds)
{
    QMutexLocker lock(&mutex_);
    QDeadlineTimer deadline(milliseconds);
    while (!stop_ && !deadline.hasExpired())
        wake_.wait(&mutex_, deadline);
    return !stop_;
}

void TAutoUpdateThread::run()
{
    if (sleepInterruptibly(10)) {
        const TZarnSytemConfig* config = TZarnSytemConfig::Instance();
        const int interval = IntervalSeconds(config ? config->Number(ConfigKey::CheckUpdateInterval) : 0);
        for (;;) {
            SetUpdateIdle(false);
            engine_.SetProgress([this](int done, int total) { emit progress(done, total); });
            engine_.CheckAndDownload();
            SetUpdateIdle(true);
            const bool goOn = sleeper_ ? (sleeper_(interval) && !StopRequested())
                                       : sleepInterruptibly(interval * 1000);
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
}

TManualUpdateThread::~TManualUpdateThread()
{
    wait();
}

void TManualUpdateThread::run()
{
    TZarnUpdateEngine::Outcome outcome = TZarnUpdateEngine::Outcome::Done;
    const int count = engine_.CheckAndDownload(&outcome);
    database_.releaseThreadConnection();
    emit runFinished(count, outcome);
}
