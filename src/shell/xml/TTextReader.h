#pragma once

#include <QtGlobal>
#include <string_view>

class QIODevice;

// A buffered byte reader over a device, refilled 4,096 bytes at a time; the
// input ends when a refill brings nothing. Reading more than `maxBytes`
// throws EXmlReader, so a parser never takes unbounded input.
class TTextReader {
public:
    static constexpr qsizetype kBufferSize = 4096;

    TTextReader(QIODevice& device, qint64 maxBytes);

    bool AtEnd() { return pos_ == size_ && !Fill(); }
    // The next byte, or -1 at the end of input.
    int Read()
    {
        if (pos_ == size_ && !Fill())
            return -1;
        return static_cast<unsigned char>(buffer_[pos_++]);
    }
    // The unread bytes of the buffer, refilled first when it is empty;
    // empty only at the end of input.
    std::string_view Window()
    {
        if (pos_ == size_)
            Fill();
        return {buffer_ + pos_, size_t(size_ - pos_)};
    }
    void Skip(qsizetype count) { pos_ += count; }

private:
    bool Fill();

    QIODevice& device_;
    qint64 maxBytes_;
    qint64 total_ = 0;
    qsizetype pos_ = 0;
    qsizetype size_ = 0;
    char buffer_[kBufferSize];
};
