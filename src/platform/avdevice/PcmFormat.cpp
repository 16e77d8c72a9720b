/*
 * Finds each channel's loudest sample by comparing values centred on zero, whatever the sample
 * width.
 */
#include "PcmFormat.h"

#include <QtEndian>
#include <cstdlib>

namespace {

int Sample(const PcmFormat& format, const char* at)
{
    if (format.BitsPerSample == 8)
        return int(static_cast<unsigned char>(*at)) - 128;
    return qFromLittleEndian<qint16>(at);
}

} // namespace

PcmPeak MeasurePeak(const PcmFormat& format, const QByteArray& buffer)
{
    const int bytes = format.BitsPerSample / 8;
    const int channels = format.Channels == 2 ? 2 : 1;
    if (bytes != 1 && bytes != 2)
        return {};
    int peaks[2] = {0, 0};
    const int step = bytes * channels;
    // An incomplete frame at the end is left out, so no read passes the buffer.
    for (qsizetype at = 0; at + step <= buffer.size(); at += step)
        for (int channel = 0; channel < channels; ++channel) {
            const int value = Sample(format, buffer.constData() + at + channel * bytes);
            if (std::abs(value) > std::abs(peaks[channel]))
                peaks[channel] = value;
        }
    if (channels == 1)
        peaks[1] = peaks[0];
    // Undoes the shift made in Sample: bytes 100 and 150 compare as -28 and 22, so 100 is
    // returned.
    if (bytes == 1)
        return {peaks[0] + 128, peaks[1] + 128};
    return {peaks[0], peaks[1]};
}
