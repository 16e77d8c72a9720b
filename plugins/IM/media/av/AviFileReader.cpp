/*
 * Turns an AVI file into stream descriptions and two lists of sample positions, one for the first
 * video and one for the first audio stream. Open does this in one pass over the top-level chunks,
 * then builds the lists from the index or, when that yields nothing, from the sample chunks
 * themselves. The queries work on what Open stored, while Read fetches sample bytes from the file
 * it leaves open. A second Open replaces everything, including what earlier stream pointers
 * referred to.
 */
#include "AviFileReader.h"

#include "MediaFileError.h"
#include "RiffChunks.h"

namespace {

constexpr int MaxChunks = 256;
// Bounds the memory taken by one chunk inside a stream list, whatever size the file claims.
constexpr qint64 MaxHeaderBytes = 1 << 16;
constexpr quint32 AviifKeyframe = 0x10;

// Converts units of scale / rate seconds to milliseconds. Whole seconds and the remainder are
// converted apart, which keeps the factor 1000 off the full product: 100 units at scale 1, rate 15
// give 6 * 1000 + 10 * 1000 / 15 = 6666. A rate of 0 gives 0.
qint64 Ms(quint64 units, quint32 scale, quint32 rate)
{
    if (rate == 0)
        return 0;
    // 32-bit fields: the product fits in 64 bits.
    return qint64(units * scale / rate * 1000 + units * scale % rate * 1000 / rate);
}

// The stream number of a chunk id "NNxx", or -1.
int StreamOf(quint32 id)
{
    // The first character of an id lies in the lowest byte, so "01wb" reads as 0 and 1 and gives
    // stream 1.
    const int a = int(id & 0xFF) - '0';
    const int b = int((id >> 8) & 0xFF) - '0';
    if (a < 0 || a > 9 || b < 0 || b > 9)
        return -1;
    return a * 10 + b;
}

} // namespace

void TAviFileReader::Open(const QString& path)
{
    // Cleared before the file is opened, so an Open that throws leaves nothing of the previous
    // file behind.
    m_streams.clear();
    m_video = m_audio = -1;
    m_moviStart = m_moviEnd = 0;
    m_samples[0].clear();
    m_samples[1].clear();
    const qint64 end = Riff::OpenForm(m_file, path, "AVI ");
    bool haveHeaders = false;
    QByteArray index;
    // The first 12 bytes are the RIFF id, its size and the form type; the chunks follow them.
    for (const Riff::TChunk& chunk : Riff::Walk(m_file, 12, end, MaxChunks)) {
        if (chunk.id == Riff::FourCC("LIST") && chunk.listType == Riff::FourCC("hdrl") && !haveHeaders) {
            // The first 4 bytes of a list's data are its type, and its inner chunks begin after
            // that.
            ReadHeaders(chunk.offset + 4, chunk.offset + chunk.size);
            haveHeaders = true;
        } else if (chunk.id == Riff::FourCC("LIST") && chunk.listType == Riff::FourCC("movi") && !m_moviEnd) {
            // The end also serves as the mark that a "movi" list was found, so later ones are
            // ignored.
            m_moviStart = chunk.offset;
            m_moviEnd = chunk.offset + chunk.size;
        } else if (chunk.id == Riff::FourCC("idx1") && index.isEmpty()) {
            // At most 16 bytes per entry, and no more than the file holds.
            index = Riff::ReadData(m_file, chunk, chunk.size);
        }
    }
    if (!haveHeaders || m_streams.empty() || !m_moviEnd)
        throw EMediaFileError(MediaFileText::Unrecognised);
    // Done after the walk, since checking the entries needs the chosen streams and the bounds of
    // "movi".
    if (!index.isEmpty())
        ReadIndex(index);
    // Also reached when an index exists but none of its entries was usable.
    if (m_samples[0].empty() && m_samples[1].empty())
        ScanMovi();
}

void TAviFileReader::ReadHeaders(qint64 from, qint64 to)
{
    for (const Riff::TChunk& list : Riff::Walk(m_file, from, to, MaxChunks)) {
        if (list.id != Riff::FourCC("LIST") || list.listType != Riff::FourCC("strl"))
            continue;
        if (int(m_streams.size()) >= MaxStreams)
            break;
        TAviStreamInfo info;
        bool haveHeader = false;
        for (const Riff::TChunk& c : Riff::Walk(m_file, list.offset + 4, list.offset + list.size, MaxChunks)) {
            const QByteArray data = Riff::ReadData(m_file, c, MaxHeaderBytes);
            // 48 bytes reach just past the last field read here, the sample size at offset 44.
            if (c.id == Riff::FourCC("strh") && data.size() >= 48) {
                haveHeader = true;
                info.type = Riff::Get32(data, 0);
                info.handler = Riff::Get32(data, 4);
                info.scale = Riff::Get32(data, 20);
                info.rate = Riff::Get32(data, 24);
                info.start = Riff::Get32(data, 28);
                info.length = Riff::Get32(data, 32);
                info.sampleSize = Riff::Get32(data, 44);
            } else if (c.id == Riff::FourCC("strf")) {
                info.format = data;
            } else if (c.id == Riff::FourCC("strn")) {
                const qsizetype zero = data.indexOf('\0');
                info.name = zero < 0 ? data : data.left(zero);
            }
        }
        // A list without a header still takes its stream number.
        m_streams.push_back(info);
        const int number = int(m_streams.size()) - 1;
        // Without a header the type is unknown, so the stream is counted but not chosen for
        // playing.
        if (!haveHeader)
            continue;
        if (info.type == Riff::FourCC("vids") && m_video < 0)
            m_video = number;
        else if (info.type == Riff::FourCC("auds") && m_audio < 0)
            m_audio = number;
    }
}

void TAviFileReader::ReadIndex(const QByteArray& index)
{
    // An entry is four 32-bit values: chunk id, flags, offset and size. An incomplete one at the
    // end is left out.
    const qsizetype count = index.size() / 16;
    if (count == 0)
        return;
    // Offsets count from the list type "movi" in most writers, from the
    // file start in some; the first entry tells which.
    qint64 base = m_moviStart;
    const qint64 first = Riff::Get32(index, 8);
    // The offset is taken as absolute only if it lies inside "movi" and the file holds the entry's
    // own chunk id there.
    if (first >= m_moviStart + 4 && first < m_moviEnd) {
        m_file.seek(first);
        if (Riff::Get32(m_file.read(4), 0) == Riff::Get32(index, 0))
            base = 0;
    }
    for (qsizetype i = 0; i < count; ++i) {
        const quint32 id = Riff::Get32(index, i * 16);
        const int stream = StreamOf(id);
        // Slot 0 is video and slot 1 audio. The test for stream >= 0 matters because -1 stands
        // both for a missing stream and for an id without a number, and the two would match.
        const int slot = stream == m_video && stream >= 0 ? 0 : stream == m_audio && stream >= 0 ? 1 : -1;
        if (slot < 0)
            continue;
        // The index points at the chunk's header, so 8 bytes for id and size are skipped. With
        // "movi" at 2000, a first offset of 4 gives 2012, the lowest position accepted below: list
        // type plus one header.
        const qint64 data = base + qint64(Riff::Get32(index, i * 16 + 8)) + 8;
        const quint32 size = Riff::Get32(index, i * 16 + 12);
        if (data < m_moviStart + 12 || size > MaxSampleBytes || data + qint64(size) > m_moviEnd)
            continue;
        m_samples[slot].push_back({data, size, (Riff::Get32(index, i * 16 + 4) & AviifKeyframe) != 0});
    }
}

void TAviFileReader::ScanMovi()
{
    // Without an index the chunks of "movi" are walked in order; a "rec "
    // list is not looked into, as recordings never write one.
    for (const Riff::TChunk& c : Riff::Walk(m_file, m_moviStart + 4, m_moviEnd, 1 << 24)) {
        const int stream = StreamOf(c.id);
        const int slot = stream == m_video && stream >= 0 ? 0 : stream == m_audio && stream >= 0 ? 1 : -1;
        if (slot < 0 || c.size > qint64(MaxSampleBytes))
            continue;
        // Chunk headers carry no key flag, so each scanned sample counts as a key frame.
        m_samples[slot].push_back({c.offset, quint32(c.size), true});
    }
}

// The pointer leads into the stream list and is valid until the next Open; nullptr when the file
// has no such stream.
const TAviStreamInfo* TAviFileReader::VideoStream() const
{
    return m_video < 0 ? nullptr : &m_streams[size_t(m_video)];
}

const TAviStreamInfo* TAviFileReader::AudioStream() const
{
    return m_audio < 0 ? nullptr : &m_streams[size_t(m_audio)];
}

std::optional<TAviBitmap> TAviFileReader::VideoBitmap() const
{
    const TAviStreamInfo* video = VideoStream();
    // 40 bytes are the size of the basic bitmap header; the fields read below lie within it.
    if (!video || video->format.size() < 40)
        return std::nullopt;
    TAviBitmap b;
    b.width = int(qint32(Riff::Get32(video->format, 4)));
    // A negative height means top-down rows; the size is the same.
    const qint64 height = qAbs(qint64(qint32(Riff::Get32(video->format, 8))));
    // Too great a height becomes 0, which the check below rejects. Taking the magnitude in 64 bits
    // also covers the lowest 32-bit value.
    b.height = height > 768 ? 0 : int(height);
    b.bitCount = Riff::Get16(video->format, 14);
    b.compression = Riff::Get32(video->format, 16);
    if (b.width < 1 || b.width > 1024 || b.height < 1)
        return std::nullopt;
    return b;
}

std::optional<TWaveFormat> TAviFileReader::AudioFormat() const
{
    const TAviStreamInfo* audio = AudioStream();
    TWaveFormat f;
    if (!audio || !TWaveFormat::Parse(audio->format, f))
        return std::nullopt;
    return f;
}

QByteArray TAviFileReader::Read(const TAviSample& sample)
{
    if (sample.size > MaxSampleBytes || !m_file.seek(sample.offset))
        return {};
    QByteArray data = m_file.read(sample.size);
    // A short read counts as a failure, so callers never get part of a sample.
    return data.size() == qsizetype(sample.size) ? data : QByteArray();
}

qint64 TAviFileReader::FrameTimeMs(qint64 index) const
{
    const TAviStreamInfo* video = VideoStream();
    // The stream's start is counted in frames and shifts the result. A negative index gives 0, as
    // does a file without video.
    return video && index >= 0 ? Ms(quint64(index) + video->start, video->scale, video->rate) : 0;
}

qint64 TAviFileReader::VideoLengthMs() const
{
    const TAviStreamInfo* video = VideoStream();
    return video ? Ms(video->length, video->scale, video->rate) : 0;
}

qint64 TAviFileReader::AudioLengthMs() const
{
    const TAviStreamInfo* audio = AudioStream();
    if (!audio)
        return 0;
    // For an audio stream the length counts samples of sampleSize bytes
    // (blocks for GSM), at rate / scale samples per second.
    return Ms(audio->length, audio->scale, audio->rate);
}
