#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace ipc {

// A named lock that one process of the user holds at a time. A lock left by
// a process that died is taken over.
class SingleInstanceLock {
public:
    explicit SingleInstanceLock(const QString& name);
    ~SingleInstanceLock();

    // False when another live process holds the lock.
    bool tryLock();
    void unlock();
    bool isLocked() const;

private:
    std::unique_ptr<QLockFile> file_;
};

} // namespace ipc
