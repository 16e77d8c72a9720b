#pragma once

#include <QString>
#include <QTemporaryDir>
#include <sys/resource.h>

// A folder on a file system small enough for a test to fill, so that writes
// fail the way they do on a full disk.
//
// Where the process may mount (root, or CAP_SYS_ADMIN), the folder is a tmpfs
// of its own and LeaveRoom() really fills it. Elsewhere (a CI machine without
// mount rights, or ZARN_TEST_NO_TMPFS=1) the folder is an ordinary temporary
// folder and LeaveRoom() sets a file-size limit (RLIMIT_FSIZE) instead: each
// write past `room` bytes of one file then fails in the kernel, as on a full
// disk. The constructor says on standard output which of the two is in use.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes = 256 * 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool IsTmpfs() const { return mounted_; }
    QString Path() const { return dir_.path(); }
    QString FilePath(const QString& name) const { return dir_.filePath(name); }

    // While the returned guard lives, only about `room` bytes (whole pages)
    // are left for new data.
    class Full {
    public:
        explicit Full(SmallDisk* disk) : disk_(disk) {}
        Full(Full&& other) noexcept : disk_(other.disk_) { other.disk_ = nullptr; }
        Full(const Full&) = delete;
        Full& operator=(const Full&) = delete;
        ~Full()
        {
            if (disk_)
                disk_->Release();
        }

    private:
        SmallDisk* disk_;
    };
    [[nodiscard]] Full LeaveRoom(qint64 room);
    void Release();

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    bool limited_ = false;
    rlimit savedLimit_{};
    void (*savedHandler_)(int) = nullptr;
};
