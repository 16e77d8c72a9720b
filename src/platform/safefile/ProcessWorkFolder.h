#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

// A private work folder in the temporary folder that does not outlive its
// process: it is removed when it goes, and a process killed before that, or
// one that could not remove it (a temporary folder turned read-only), leaves
// a folder that the next start removes. The folder is locked (flock) for as
// long as it is in use; the lock ends with the process, however it ends, so
// an unlocked work folder is a stale one.
class ProcessWorkFolder {
public:
    ProcessWorkFolder();
    ~ProcessWorkFolder();
    ProcessWorkFolder(const ProcessWorkFolder&) = delete;
    ProcessWorkFolder& operator=(const ProcessWorkFolder&) = delete;

    bool isValid() const { return dir_ && dir_->isValid() && lock_ >= 0; }
    QString path() const { return dir_ ? dir_->path() : QString(); }
    QString errorString() const { return dir_ ? dir_->errorString() : QString(); }

    // Removes the work folders in the temporary folder that no live process
    // holds; the count removed.
    static int RemoveStale();
    // Whether the name is that of a work folder ("zarn-work-" and six
    // characters).
    static bool IsWorkFolderName(const QString& name);

private:
    std::unique_ptr<QTemporaryDir> dir_;
    int lock_ = -1;
};
