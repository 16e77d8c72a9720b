#pragma once

#include <QByteArray>
#include <QString>

namespace ipc {

// A named block of shared memory that other programs of the same user open
// by name and map (POSIX shared memory, mode 0600). The block only grows:
// a reader that mapped it while it was smaller keeps seeing its part.
//
// Shared memory on this system is one namespace for every user, so a
// section's object carries its user's id (ObjectName): each user has a
// section of their own under one name. Like a named section of a desktop
// session, it lasts while a program holds it: the last holder to close
// removes it, and a program that opens it afterwards starts a new one.
class SharedSection {
public:
    SharedSection() = default;
    ~SharedSection();
    SharedSection(const SharedSection&) = delete;
    SharedSection& operator=(const SharedSection&) = delete;

    // Opens the section `name` (without the leading "/"), creating it when
    // missing, grows it to at least `size` bytes and maps it whole. False,
    // and nothing mapped, when the name belongs to another user or the
    // system refuses.
    bool open(const QString& name, qint64 size);
    // Unmaps the section; the last holder also removes its name.
    void close();
    bool isOpen() const { return data_ != nullptr; }

    // Grows the open section to `size` bytes and maps it again; the content
    // stays. False when it cannot: the old mapping then stays.
    bool grow(qint64 size);

    // The mapped size; writes never go past it.
    qint64 size() const { return size_; }
    // Copies `bytes` to offset `at` of the mapping (its start by default),
    // cut at the mapped size; the number of bytes written.
    qint64 write(const char* bytes, qint64 count, qint64 at = 0);
    const char* data() const { return static_cast<const char*>(data_); }

    // The shared-memory object that holds the section `name` for the
    // calling user ("/dev/shm/" + ObjectName for a reader that maps files).
    static QString ObjectName(const QString& name);

private:
    bool map(qint64 size);

    QByteArray path_;  // the object's name for shm_open and shm_unlink
    int fd_ = -1;
    void* data_ = nullptr;
    qint64 size_ = 0;
};

} // namespace ipc
