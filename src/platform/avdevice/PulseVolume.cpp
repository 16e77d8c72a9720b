/*
 * Reads, sets and watches sink and source volumes through a PulseAudio context whose callbacks run
 * on a threaded main loop. Open connects and subscribes; after that a request takes the loop's
 * lock, starts an operation and sleeps in Wait until a callback signals. Change events take
 * another path: the callback queries the device and queues the new volume to the owner's thread.
 * Close stops the loop before it frees what the callbacks use.
 */
#include "PulseVolume.h"

#include <QMetaObject>
#include <pulse/pulseaudio.h>

struct PulseVolume::Reading
{
    pa_threaded_mainloop* Loop = nullptr;
    bool Found = false;
    quint32 Index = 0;
    pa_cvolume Volume{};
};

namespace {

int ToValue(const pa_cvolume& volume)
{
    // The channels are averaged, and a level amplified above the normal volume is capped at 65535.
    // Adding half the divisor rounds to the nearest value.
    const quint64 average = pa_cvolume_avg(&volume);
    return int(qMin<quint64>(65535, (average * 65535 + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM));
}

pa_volume_t ToPulse(int value)
{
    // Rounding lets 65535 reach exactly the normal volume of 65536, and turns 32768 into 32769,
    // which ToValue maps back to 32768.
    const quint64 clamped = quint64(qBound(0, value, 65535));
    return pa_volume_t((clamped * PA_VOLUME_NORM + 65535 / 2) / 65535);
}

// The server calls this with the device and then once more with eol set, or with eol negative on
// an error. Only that last call wakes the waiting thread. The fields are copied because info is
// valid only during the call.
template <class Info>
void Keep(pa_context*, const Info* info, int eol, void* data)
{
    auto* reading = static_cast<PulseVolume::Reading*>(data);
    if (!eol && info) {
        reading->Found = true;
        reading->Index = info->index;
        reading->Volume = info->volume;
    }
    if (eol)
        pa_threaded_mainloop_signal(reading->Loop, 0);
}

void Done(pa_context*, int, void* data)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(data), 0);
}

// A device's new volume, told to the owner on its own thread. The owner
// outlives every call: it stops the server thread before it goes, and a
// queued call to an object that is gone is dropped.
template <class Info, MixerControl::Kind Kind>
void Notice(pa_context*, const Info* info, int eol, void* data)
{
    if (eol || !info)
        return;
    auto* owner = static_cast<PulseVolume*>(data);
    // Copied out now, since info is gone by the time the queued call runs.
    const MixerControl control{Kind, info->index, true};
    const int value = ToValue(info->volume);
    QMetaObject::invokeMethod(owner, [owner, control, value] { emit owner->VolumeChanged(control, value); },
                              Qt::QueuedConnection);
}

} // namespace

PulseVolume::PulseVolume(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<MixerControl>();
}

PulseVolume::~PulseVolume()
{
    Close();
}

bool PulseVolume::Open()
{
    if (m_context)
        return true;
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return false;
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Zarn");
    pa_context_set_state_callback(
        m_context, [](pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
        m_loop);
    bool ready = false;
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 && pa_threaded_mainloop_start(m_loop) >= 0) {
        pa_threaded_mainloop_lock(m_loop);
        // The state is read under the lock before waiting, so a connection that got ready earlier
        // is not missed. The wait releases the lock while it sleeps, which lets the server thread
        // go on.
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            pa_threaded_mainloop_wait(m_loop);
        }
        if (ready) {
            pa_context_set_subscribe_callback(
                m_context,
                [](pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* self) {
                    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE)
                        return;
                    // An event carries just an index, so the volume has to be queried. This runs
                    // on the server thread, where calling Wait would block the very loop that
                    // delivers the answer.
                    auto* owner = static_cast<PulseVolume*>(self);
                    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
                    pa_operation* operation = nullptr;
                    if (facility == PA_SUBSCRIPTION_EVENT_SINK)
                        operation = pa_context_get_sink_info_by_index(
                            context, index, Notice<pa_sink_info, MixerControl::Kind::Sink>, owner);
                    else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE)
                        operation = pa_context_get_source_info_by_index(
                            context, index, Notice<pa_source_info, MixerControl::Kind::Source>, owner);
                    if (operation)
                        pa_operation_unref(operation);
                },
                this);
            Wait(pa_context_subscribe(m_context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE),
                                      Done, m_loop));
        }
        pa_threaded_mainloop_unlock(m_loop);
    }
    // Close joins the server thread, which may need the lock, so it has to come after the unlock.
    if (!ready)
        Close();
    return ready;
}

void PulseVolume::Close()
{
    // Must run without the lock held. Once the thread has ended no callback can run, so the
    // context can be taken down without locking.
    if (m_loop)
        pa_threaded_mainloop_stop(m_loop);
    if (m_context) {
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (m_loop) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}

void PulseVolume::Wait(pa_operation* operation)
{
    if (!operation)
        return;
    // Needs the lock held. The signal may come from another callback, such as a state change, so
    // the operation's own state decides. A cancelled operation ends the loop too, leaving the
    // caller's result at its failure default.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(m_loop);
    pa_operation_unref(operation);
}

MixerControl PulseVolume::FindControl(MixerControl::Kind kind, const QByteArray& deviceName)
{
    if (!m_context || deviceName.isEmpty())
        return {};
    Reading reading;
    reading.Loop = m_loop;
    pa_threaded_mainloop_lock(m_loop);
    if (kind == MixerControl::Kind::Sink)
        Wait(pa_context_get_sink_info_by_name(m_context, deviceName.constData(), Keep<pa_sink_info>, &reading));
    else
        Wait(pa_context_get_source_info_by_name(m_context, deviceName.constData(), Keep<pa_source_info>, &reading));
    pa_threaded_mainloop_unlock(m_loop);
    if (!reading.Found)
        return {};
    return {kind, reading.Index, true};
}

bool PulseVolume::Read(const MixerControl& control, Reading& reading)
{
    if (!m_context || !control.Valid)
        return false;
    reading.Loop = m_loop;
    pa_threaded_mainloop_lock(m_loop);
    if (control.Type == MixerControl::Kind::Sink)
        Wait(pa_context_get_sink_info_by_index(m_context, control.Index, Keep<pa_sink_info>, &reading));
    else
        Wait(pa_context_get_source_info_by_index(m_context, control.Index, Keep<pa_source_info>, &reading));
    pa_threaded_mainloop_unlock(m_loop);
    return reading.Found;
}

int PulseVolume::Volume(const MixerControl& control)
{
    Reading reading;
    return Read(control, reading) ? ToValue(reading.Volume) : -1;
}

bool PulseVolume::SetVolume(const MixerControl& control, int value)
{
    // The current volume is read for its channel count; each channel then gets the same level.
    Reading reading;
    if (!Read(control, reading))
        return false;
    pa_cvolume volume = reading.Volume;
    pa_cvolume_set(&volume, volume.channels, ToPulse(value));
    // Can live on the stack because Wait does not return while the operation is still running.
    struct Result
    {
        pa_threaded_mainloop* Loop;
        bool Success = false;
    } result{m_loop};
    auto finished = [](pa_context*, int success, void* data) {
        auto* r = static_cast<Result*>(data);
        r->Success = success != 0;
        pa_threaded_mainloop_signal(r->Loop, 0);
    };
    pa_threaded_mainloop_lock(m_loop);
    if (control.Type == MixerControl::Kind::Sink)
        Wait(pa_context_set_sink_volume_by_index(m_context, control.Index, &volume, finished, &result));
    else
        Wait(pa_context_set_source_volume_by_index(m_context, control.Index, &volume, finished, &result));
    pa_threaded_mainloop_unlock(m_loop);
    return result.Success;
}
