#pragma once

#include <QString>

// While it lives, the folder is a read-only bind mount of itself: every
// write below it fails with EROFS, as on a disk mounted read-only. It needs
// mount rights (root, or CAP_SYS_ADMIN); IsReadOnly() tells whether it took
// and Why() why not, for the test to skip.
class ReadOnlyMount {
public:
    explicit ReadOnlyMount(const QString& folder);
    ~ReadOnlyMount();
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    bool IsReadOnly() const { return mounted_ && readOnly_; }
    const QString& Why() const { return why_; }

private:
    QString folder_;
    QString why_;
    bool mounted_ = false;
    bool readOnly_ = false;
};
