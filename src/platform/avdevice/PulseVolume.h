#pragma once

#include <QByteArray>
#include <QObject>

struct pa_threaded_mainloop;
struct pa_context;

// One volume control of the sound server: a sink (speaker) or a source
// (microphone) by its index.
struct MixerControl
{
    enum class Kind { Sink, Source };
    Kind Type = Kind::Sink;
    quint32 Index = 0;
    bool Valid = false;
    bool operator==(const MixerControl&) const = default;
};

// The device volumes of the PulseAudio server the process talks to, with
// its change notices. Volumes are 0 to 65535, full scale being the
// server's normal (100 %) volume. Requests wait for the server's answer.
class PulseVolume : public QObject
{
    Q_OBJECT
public:
    explicit PulseVolume(QObject* parent = nullptr);
    ~PulseVolume() override;

    // Connects to the server (PULSE_SERVER or the user's default) and asks
    // for change notices. False when no server answers.
    bool Open();
    void Close();
    bool IsOpen() const { return m_context != nullptr; }

    // The control of the sink or source of that name (the device id of the
    // sound devices); invalid when there is none.
    MixerControl FindControl(MixerControl::Kind kind, const QByteArray& deviceName);
    // -1 when the control cannot be read.
    int Volume(const MixerControl& control);
    bool SetVolume(const MixerControl& control, int value);

signals:
    // A control's volume changed (by this program or any other), delivered
    // on the thread that owns this object.
    void VolumeChanged(const MixerControl& control, int value);

public:
    // The answer of one device query (filled on the server thread).
    struct Reading;

private:
    bool Read(const MixerControl& control, Reading& reading);
    void Wait(struct pa_operation* operation);

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
};
