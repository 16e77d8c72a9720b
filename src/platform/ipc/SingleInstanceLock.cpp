#include "SingleInstanceLock.h"

#include "RuntimeFolder.h"

namespace ipc {

SingleInstanceLock::SingleInstanceLock(const QString& name)
    : file_(std::make_unique<QLockFile>(RuntimePath(name, QStringLiteral(".lock"))))
{
    // Only a dead owner makes a lock stale, never its age.
    file_->setStaleLockTime(0);
}

SingleInstanceLock::~SingleInstanceLock() = default;

bool SingleInstanceLock::tryLock()
{
    return file_->tryLock(0);
}

void SingleInstanceLock::unlock()
{
    file_->unlock();
}

bool SingleInstanceLock::isLocked() const
{
    return file_->isLocked();
}

} // namespace ipc
