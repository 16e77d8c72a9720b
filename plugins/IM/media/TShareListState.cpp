/*
 * Holds what a share-list build and its session share, and keeps itself alive until the adopted
 * builder threads have ended. The mutex m_lock covers only the list path; the thread list is used
 * without it.
 */
#include "TShareListState.h"

// The path is built from the member because the parameter has been moved from; m_configFolder
// therefore has to stay declared before m_shareListPath.
TShareListState::TShareListState(QString configFolder, QString user)
    : m_configFolder(std::move(configFolder)), m_user(std::move(user)), m_shareListPath(m_configFolder + QStringLiteral("sharelist.xml"))
{
}

TShareListState::~TShareListState()
{
    // A newer generation and a cleared flag make every builder stop at its next folder.
    ++Generation;
    Busy = false;
    for (const QPointer<QThread>& thread : m_threads)
        if (thread)
            thread->wait();
}

QString TShareListState::ShareListPath() const
{
    QMutexLocker lock(&m_lock);
    return m_shareListPath;
}

void TShareListState::SetShareListPath(const QString& path)
{
    QMutexLocker lock(&m_lock);
    m_shareListPath = path;
}

void TShareListState::Adopt(QThread* thread)
{
    // Drops threads already deleted; finished ones may remain, so BuilderRunning checks for those.
    m_threads.removeIf([](const QPointer<QThread>& t) { return t.isNull(); });
    m_threads << thread;
}

bool TShareListState::BuilderRunning() const
{
    for (const QPointer<QThread>& thread : m_threads)
        if (thread && !thread->isFinished())
            return true;
    return false;
}
