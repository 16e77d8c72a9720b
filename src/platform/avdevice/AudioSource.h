#pragma once

#include "PcmFormat.h"

#include <QByteArray>
#include <QObject>

// Sound coming in (a microphone, a file, a generated signal), delivered as
// buffers of a fixed size on the thread that owns the source.
class AudioSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioSource() override = default;

    // Starts delivering buffers of `bufferBytes` bytes (a whole number of
    // sample frames) in `format`. False when the device cannot be opened.
    virtual bool Start(const PcmFormat& format, int bufferBytes) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
    // Sample frames delivered since Start.
    virtual qint64 PositionSamples() const = 0;

signals:
    void BufferReady(const QByteArray& buffer);
    // The device went away or failed while running; the source has stopped.
    void Failed();
};
