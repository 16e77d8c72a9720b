#pragma once

#include "TZarnException.h"

#include <QString>
#include <cstdint>

// What a form file was when an editor read or last wrote it: which file
// (device and inode) and which version of it (size and modification time to
// the nanosecond). Every save goes through a temporary file renamed into
// place, so a save by anyone else leaves another inode behind; a file
// changed in place changes its time or size.
class FormFileStamp {
public:
    // The file's stamp now; not valid when there is no such file.
    static FormFileStamp Of(const QString& path);

    bool IsValid() const { return valid_; }
    bool operator==(const FormFileStamp& other) const = default;

private:
    bool valid_ = false;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    std::int64_t size_ = 0;
    std::int64_t seconds_ = 0;
    std::int64_t nanoseconds_ = 0;
};

// A save refused because the form file is no longer the one the editor
// loaded: another window or program replaced, changed or removed it. The
// editor keeps its figures; the file keeps what the other one wrote.
class TFormFileChanged : public TZarnException {
public:
    TFormFileChanged(const QString& path, bool vanished);
    bool Vanished() const { return vanished_; }

private:
    bool vanished_;
};
