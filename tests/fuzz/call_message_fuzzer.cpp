// Arbitrary sequences of transport messages into the voice and the video
// reassembly: each message is a 16-bit length and that many bytes. Nothing
// may crash, no buffer may grow beyond the bounds, and a completed message
// holds exactly what its head announced.
#include "CallMessages.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(const TCallReassembly& reassembly, TCallReassembly::Result result, quint32 limit)
{
    if (reassembly.Length() > limit || reassembly.Received() > reassembly.Length())
        std::abort();
    if (result == TCallReassembly::Result::Complete && quint32(reassembly.Payload().size()) != reassembly.Length())
        std::abort();
    const QSize size = reassembly.FrameSize();
    if (size.isValid() && (size.width() > CallWire::MaxVideoWidth || size.height() > CallWire::MaxVideoHeight))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TCallReassembly voice(TCallReassembly::Kind::Voice);
    TCallReassembly video(TCallReassembly::Kind::Video);
    size_t position = 0;
    while (position + 2 <= size) {
        const size_t length = std::min<size_t>(size_t(data[position]) | size_t(data[position + 1]) << 8, size - position - 2);
        const QByteArray message(reinterpret_cast<const char*>(data + position + 2), qsizetype(length));
        position += 2 + length;
        Check(voice, voice.Take(message), CallWire::MaxVoiceLength);
        Check(video, video.Take(message), CallWire::MaxVideoLength);
    }
    return 0;
}
