#pragma once

#include "PcmFormat.h"

#include <QByteArray>
#include <QObject>

// Sound going out (a speaker, a file, memory): buffers are queued and each
// reports when it has been played, so that callers can bound their queue.
class AudioSink : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioSink() override = default;

    // False when the device cannot be opened in `format`.
    virtual bool Start(const PcmFormat& format) = 0;
    // Drops what is queued and closes the device.
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
    virtual void Queue(const QByteArray& buffer) = 0;
    // Buffers queued and not yet played.
    virtual int QueuedBuffers() const = 0;
    // Sample frames played since Start.
    virtual qint64 PositionSamples() const = 0;

signals:
    // One queued buffer has been played (in queue order).
    void BufferDone();
    void Failed();
};
