#include "GetShareTask.h"

#include "MediaConstants.h"
#include "SafeFileWriter.h"
#include "TMivoUDPController.h"
#include "TShareInflater.h"

#include <QPointer>

namespace GetShare {

namespace {
constexpr int WatchIntervalMs = 1000;
} // namespace

TShareTask::TShareTask(TMivoUDPController& controller, const QUuid& guid, Kind kind, QString remotePath, QString targetPath,
                       qint64 expectedSize)
    : TMivoBaseUDPTask(controller, guid), m_kind(kind), m_remotePath(std::move(remotePath)), m_targetPath(std::move(targetPath)),
      m_expectedSize(expectedSize)
{
}

TShareTask::~TShareTask()
{
    if (m_watch)
        m_watch->Stop();
}

bool TShareTask::Open(qint64 limit)
{
    m_written = 0;
    m_inflate = std::make_unique<TShareInflater>(limit);
    if (m_kind != File)
        return true;
    // Written beside the target and put in its place only when whole: a
    // download cut short never stands under the file's name.
    m_target = std::make_unique<SafeFileWriter>(m_targetPath);
    return m_target->open(QIODevice::WriteOnly);
}

bool TShareTask::Take(const QByteArray& message, QByteArray* list)
{
    if (!m_inflate)
        return false;
    const auto result = m_inflate->Feed(message.constData(), message.size(), [&](const char* data, qsizetype size) {
        if (m_kind == List) {
            list->append(data, size);
        } else if (!m_target || m_target->write(data, size) != size) {
            return false;
        }
        m_written += size;
        return true;
    });
    return result == TShareInflater::Result::Ok || result == TShareInflater::Result::Ended;
}

bool TShareTask::Complete() const
{
    if (!m_inflate)
        return false;
    // A peer may end an empty file without any stream at all.
    if (Size() == 0 && m_written == 0)
        return true;
    return m_inflate->Ended() && m_written == Size();
}

bool TShareTask::CloseTarget()
{
    if (!m_target)
        return true;
    // The last piece may still wait in the buffer; a file it could not
    // complete is removed.
    const bool written = m_target->commit();
    m_target.reset();
    return written;
}

void TShareTask::DiscardTarget()
{
    if (m_target) {
        m_target->cancelWriting();
        m_target.reset();
    }
}

void TShareTask::Watch(std::function<void()> onStall)
{
    m_onStall = std::move(onStall);
    Touch();
    if (!m_watch)
        m_watch = Controller().Link().Tickers();
    m_watch->Start(WatchIntervalMs, [this] { WatchTick(); });
}

void TShareTask::Touch()
{
    m_lastActivity = Controller().Link().Clock();
}

void TShareTask::StopWatch()
{
    m_onStall = nullptr;
    if (m_watch)
        m_watch->Stop();
}

void TShareTask::WatchTick()
{
    if (Released() || Controller().Link().Clock() - m_lastActivity <= MediaConst::StallMs)
        return;
    // What came while the process was held off the processor is activity too.
    QPointer<TShareTask> alive(this);
    Controller().ReadWaiting();
    if (!alive || Released() || Controller().Link().Clock() - m_lastActivity <= MediaConst::StallMs)
        return;
    m_watch->Stop();
    if (const auto onStall = m_onStall)
        onStall();
}

} // namespace GetShare
