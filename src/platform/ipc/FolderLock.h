#pragma once

#include "SingleInstanceLock.h"

#include <QString>
#include <QStringList>

namespace ipc {

// The lock of one folder that one process of the user holds at a time: the
// installation's data folder, taken before anything in it is opened, so that
// a second start never touches the files the running program writes. Its
// holder leaves a record of what a later process needs to reach it. A lock
// left by a process that died is taken over.
class FolderLock {
public:
    explicit FolderLock(const QString& folder);

    // False when another live process holds the folder.
    bool tryLock();
    void unlock();

    // The holder's record (a few lines of text, kept beside the lock in the
    // user's runtime folder); false when it could not be written.
    bool setRecord(const QStringList& fields);
    // What the holder recorded; empty while it has recorded nothing.
    QStringList record() const;
    // The record, waiting up to `timeoutMs` while the holder lives and has
    // not written it yet (it writes it early in its start).
    QStringList waitForRecord(int timeoutMs) const;

    // The name the lock and the record go by for `folder`.
    static QString NameFor(const QString& folder);

private:
    SingleInstanceLock lock_;
    QString recordPath_;
};

} // namespace ipc
