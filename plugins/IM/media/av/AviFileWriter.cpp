/*
 * Writes an AVI file with one video stream and, if wanted, one audio stream. Open puts down
 * headers with zero counts and an unfinished "movi" list, and the write calls append chunks to it
 * while noting index entries, counts and largest sizes in memory. Close adds the index, then goes
 * back to write the real headers and sizes over the first ones. Until then the file is incomplete,
 * so a recording has to end with Close or with the destructor, which calls it.
 */
#include "AviFileWriter.h"

#include "RiffChunks.h"

namespace {

constexpr quint32 AvifHasIndex = 0x10;
// Same value as the flag above but for another place: this one goes into index entries, the other
// into the main header.
constexpr quint32 AviifKeyframe = 0x10;

quint32 Fourcc(const char* text)
{
    return Riff::FourCC(text);
}

// Yields 56 bytes, ending in a rectangle of four 16-bit values: left, top, right and bottom. The
// field order is fixed by the format; the reader finds scale at offset 20 and sampleSize at 44.
QByteArray StreamHeader(const char* type, quint32 handler, quint32 scale, quint32 rate, quint32 length, quint32 bufferSize,
                        quint32 sampleSize, int width, int height)
{
    QByteArray h;
    Riff::PutFourCC(h, type);
    Riff::Put32(h, handler);
    Riff::Put32(h, 0); // flags
    Riff::Put16(h, 0); // priority
    Riff::Put16(h, 0); // language
    Riff::Put32(h, 0); // initial frames
    Riff::Put32(h, scale);
    Riff::Put32(h, rate);
    Riff::Put32(h, 0); // start
    Riff::Put32(h, length);
    Riff::Put32(h, bufferSize);
    Riff::Put32(h, 0); // quality: the codec's default
    Riff::Put32(h, sampleSize);
    Riff::Put16(h, 0);
    Riff::Put16(h, 0);
    Riff::Put16(h, quint16(width));
    Riff::Put16(h, quint16(height));
    return h;
}

QByteArray List(const char* type, const QByteArray& content)
{
    QByteArray body;
    // The type belongs to the list's data, so the size of the "LIST" chunk counts its 4 bytes.
    Riff::PutFourCC(body, type);
    body.append(content);
    QByteArray out;
    Riff::AppendChunk(out, "LIST", body);
    return out;
}

} // namespace

TAviVideoParams TAviVideoParams::Xvid()
{
    TAviVideoParams p;
    p.handler = Fourcc("xvid");
    p.compression = Fourcc("XVID");
    return p;
}

TAviVideoParams TAviVideoParams::Raw()
{
    return {};
}

TAviFileWriter::~TAviFileWriter()
{
    // Finishes a file still being written. The result is lost here, so a caller who needs to know
    // of errors must call Close itself.
    if (m_file.isOpen())
        Close();
}

// Called by Open and again by Close, so its length must depend only on the parameters and not on
// the counts: a longer result would run over the samples.
QByteArray TAviFileWriter::Headers() const
{
    // Scale 1 at rate 25 gives 40000 microseconds per frame; a rate of 0 gives 0 and also switches
    // off the video part of the byte rate below.
    const quint32 frameUs = m_video.rate ? quint32(quint64(m_video.scale) * 1000000 / m_video.rate) : 0;
    QByteArray avih;
    Riff::Put32(avih, frameUs);
    const quint32 audioRate = m_audio ? m_audio->bytesPerSec : 0;
    // The peak rate assumes that all frames are as large as the largest: 5000 bytes every 40000
    // microseconds make 125000 bytes per second.
    const quint32 videoRate = frameUs ? quint32(quint64(m_maxVideoChunk) * 1000000 / frameUs) : 0;
    Riff::Put32(avih, videoRate + audioRate); // max bytes per second
    Riff::Put32(avih, 0);                     // padding granularity
    Riff::Put32(avih, AvifHasIndex);
    Riff::Put32(avih, quint32(m_videoFrames));
    Riff::Put32(avih, 0); // initial frames
    Riff::Put32(avih, m_audio ? 2 : 1);
    Riff::Put32(avih, qMax(m_maxVideoChunk, m_maxAudioChunk));
    Riff::Put32(avih, quint32(m_video.width));
    Riff::Put32(avih, quint32(m_video.height));
    for (int i = 0; i < 4; ++i)
        Riff::Put32(avih, 0);

    QByteArray videoList;
    Riff::AppendChunk(videoList, "strh",
                      StreamHeader("vids", m_video.handler, m_video.scale, m_video.rate, quint32(m_videoFrames), m_maxVideoChunk, 0,
                                   m_video.width, m_video.height));
    QByteArray bitmap;
    Riff::Put32(bitmap, 40);
    Riff::Put32(bitmap, quint32(m_video.width));
    Riff::Put32(bitmap, quint32(m_video.height));
    Riff::Put16(bitmap, 1);
    Riff::Put16(bitmap, 24);
    Riff::Put32(bitmap, m_video.compression);
    Riff::Put32(bitmap, quint32(m_video.width * m_video.height * 3));
    for (int i = 0; i < 4; ++i)
        Riff::Put32(bitmap, 0);
    Riff::AppendChunk(videoList, "strf", bitmap);
    QByteArray name = m_video.name;
    // The name is stored with a closing zero, where the reader cuts it off.
    name.append('\0');
    Riff::AppendChunk(videoList, "strn", name);

    QByteArray hdrl;
    Riff::AppendChunk(hdrl, "avih", avih);
    hdrl.append(List("strl", videoList));
    // The audio list comes second, which makes it stream 01, the number used in the ids of its
    // chunks.
    if (m_audio) {
        QByteArray audioList;
        // With blockAlign as scale and bytesPerSec as rate, one unit is one block, so the length
        // is a count of blocks.
        Riff::AppendChunk(audioList, "strh",
                          StreamHeader("auds", 0, m_audio->blockAlign, m_audio->bytesPerSec, m_audioBlocks, m_maxAudioChunk,
                                       m_audio->blockAlign, 0, 0));
        Riff::AppendChunk(audioList, "strf", m_audio->Bytes());
        hdrl.append(List("strl", audioList));
    }
    QByteArray out;
    Riff::PutFourCC(out, "RIFF");
    Riff::Put32(out, 0); // filled by Close
    Riff::PutFourCC(out, "AVI ");
    out.append(List("hdrl", hdrl));
    return out;
}

bool TAviFileWriter::Open(const QString& path, const TAviVideoParams& video, const std::optional<TWaveFormat>& audio)
{
    if (m_file.isOpen())
        Close();
    m_video = video;
    m_audio = audio;
    m_index.clear();
    m_videoFrames = 0;
    m_audioBlocks = m_maxVideoChunk = m_maxAudioChunk = 0;
    m_failed = false;
    // WriteAudio divides by the block size, so a format without one is refused before the file is
    // touched.
    if (m_audio && m_audio->blockAlign == 0)
        return false;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return false;
    // The headers have a fixed size whatever the counts become, so they
    // can be rewritten in place at the end. m_moviStart is the offset of
    // the list type "movi", which index offsets count from.
    QByteArray start = Headers();
    // Written by hand because the list's size is not known yet; Close fills in the zero.
    start.append("LIST");
    Riff::Put32(start, 0);
    m_moviStart = start.size();
    start.append("movi");
    if (m_file.write(start) != start.size()) {
        m_file.close();
        return false;
    }
    return true;
}

bool TAviFileWriter::Append(const char* id, const QByteArray& data, bool key)
{
    if (!m_file.isOpen() || m_failed)
        return false;
    // Chunks go to the end of the file, so their order in "movi" is the order of the calls.
    const qint64 at = m_file.size();
    QByteArray chunk;
    Riff::AppendChunk(chunk, id, data);
    // RIFF sizes are 32-bit; refuse to go past them.
    if (at + chunk.size() + qint64(m_index.size() + 1) * 16 + 8 > 0x7FFFFFFF || !m_file.seek(at)
        || m_file.write(chunk) != chunk.size()) {
        m_failed = true;
        return false;
    }
    // Noted only once the chunk is written. Offsets count from the list type "movi", so the first
    // chunk has offset 4.
    m_index.push_back({Fourcc(id), key ? AviifKeyframe : 0, quint32(at - m_moviStart), quint32(data.size())});
    return true;
}

bool TAviFileWriter::WriteVideo(const QByteArray& frame, bool key)
{
    // "00dc" marks a compressed frame of stream 0, "00db" an uncompressed one.
    if (!Append(m_video.compression ? "00dc" : "00db", frame, key))
        return false;
    ++m_videoFrames;
    m_maxVideoChunk = qMax(m_maxVideoChunk, quint32(frame.size()));
    return true;
}

bool TAviFileWriter::WriteAudio(const QByteArray& blocks)
{
    // Only whole blocks are accepted, since the header counts blocks: with 65 byte blocks, 130
    // bytes add 2 and 100 bytes are refused. Audio chunks are marked as key samples.
    if (!m_audio || blocks.isEmpty() || blocks.size() % m_audio->blockAlign || !Append("01wb", blocks, true))
        return false;
    m_audioBlocks += quint32(blocks.size() / m_audio->blockAlign);
    m_maxAudioChunk = qMax(m_maxAudioChunk, quint32(blocks.size()));
    return true;
}

bool TAviFileWriter::Close()
{
    if (!m_file.isOpen())
        return false;
    bool ok = !m_failed;
    // Taken before the index is written, as "movi" ends where the index begins.
    const qint64 moviEnd = m_file.size();
    QByteArray index;
    for (const TIndexEntry& e : m_index) {
        Riff::Put32(index, e.id);
        Riff::Put32(index, e.flags);
        Riff::Put32(index, e.offset);
        Riff::Put32(index, e.size);
    }
    QByteArray idx1;
    Riff::AppendChunk(idx1, "idx1", index);
    // Once ok is false the remaining writes are skipped, but the file is still closed.
    ok = ok && m_file.seek(moviEnd) && m_file.write(idx1) == idx1.size();
    QByteArray head = Headers();
    QByteArray sizes;
    // The RIFF size leaves out the 8 bytes of the id and of the size itself. It is taken after the
    // index was written, so it covers that too.
    Riff::Put32(sizes, quint32(m_file.size() - 8));
    head.replace(4, 4, sizes);
    QByteArray moviSize;
    Riff::Put32(moviSize, quint32(moviEnd - m_moviStart));
    // The size field of "movi" lies in the 4 bytes before its list type. Its value counts from the
    // type to the end of the samples.
    ok = ok && m_file.seek(0) && m_file.write(head) == head.size() && m_file.seek(m_moviStart - 4)
         && m_file.write(moviSize) == 4;
    // The flush stands first so that it runs even after an earlier error.
    ok = m_file.flush() && ok;
    m_file.close();
    return ok;
}
