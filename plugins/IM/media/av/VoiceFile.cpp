/*
 * Builds and saves voice messages as RIFF "WAVE" files and reads them back for playing. Writing
 * assembles the whole file in memory before it goes to disk. Reading has two steps: Open locates
 * the chunks and keeps the data's offset and size, then Read delivers the data in pieces from a
 * running position.
 */
#include "VoiceFile.h"

#include "MediaFileError.h"
#include "RiffChunks.h"
#include "SafeFileWriter.h"

namespace {

// A wave file has a handful of chunks; more is not a file we wrote or can
// trust, and the walk stays short.
constexpr int MaxChunks = 64;
constexpr qint64 MaxFormatBytes = 4096;

} // namespace

QString RecordingFiles::DefaultName(bool video, int sequenceNo)
{
    return (video ? QStringLiteral("VIDEOEMSG") : QStringLiteral("VOICEMSG")) + QString::number(sequenceNo);
}

QString RecordingFiles::VoiceExtension(TVoiceMode mode)
{
    return mode == TVoiceMode::Mivo ? QStringLiteral(".sqa") : QStringLiteral(".wav");
}

QByteArray VoiceFileBytes(TVoiceMode mode, const QByteArray& data)
{
    QByteArray body;
    Riff::PutFourCC(body, "WAVE");
    Riff::AppendChunk(body, "fmt ", WaveFormats::ForMode(mode).Bytes());
    if (mode != TVoiceMode::NoCompress) {
        // 64-bit arithmetic keeps the multiplication by 8000 from overflowing. One GSM block of 65
        // bytes gives (520000 + 1624) / 1625 = 320 samples, and adding 1624 rounds a partial
        // result up.
        const quint64 size = quint64(data.size());
        // GSM: 1625 bytes hold 8000 samples; G.729: 10 bytes hold 160 bytes of
        // 16-bit samples, so the value is the decoded size in bytes.
        const quint64 fact = mode == TVoiceMode::Normal ? (size * 8000 + 1624) / 1625 : size * 16;
        QByteArray value;
        Riff::Put32(value, quint32(fact));
        Riff::AppendChunk(body, "fact", value);
    }
    Riff::AppendChunk(body, "data", data);
    QByteArray file;
    Riff::PutFourCC(file, "RIFF");
    // The body already starts with "WAVE", so its length is exactly what the RIFF size field
    // counts.
    Riff::Put32(file, quint32(body.size()));
    file.append(body);
    return file;
}

bool WriteVoiceFile(const QString& path, TVoiceMode mode, const QByteArray& data)
{
    SafeFileWriter file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = VoiceFileBytes(mode, data);
    // Commit runs only after a complete write, so a short write does not replace the target.
    return file.write(bytes) == bytes.size() && file.commit();
}

void TWaveFileReader::Open(const QString& path)
{
    // Clears the previous file's positions first, so a reader can be reused and a file without
    // "data" reports size 0.
    m_read = m_dataSize = m_dataOffset = 0;
    m_hasFact = false;
    m_fact = 0;
    const qint64 end = Riff::OpenForm(m_file, path, "WAVE");
    bool haveFormat = false, haveData = false;
    // Chunks start at byte 12, after "RIFF", the size and "WAVE". The first of each kind counts,
    // and later duplicates are skipped.
    for (const Riff::TChunk& chunk : Riff::Walk(m_file, 12, end, MaxChunks)) {
        if (chunk.id == Riff::FourCC("fmt ") && !haveFormat) {
            // A format chunk cut off by the end of the file is unusable; leaving the loop leads to
            // the exception below.
            if (chunk.size != qint64(chunk.declaredSize))
                break;
            haveFormat = TWaveFormat::Parse(Riff::ReadData(m_file, chunk, MaxFormatBytes), m_format);
            if (!haveFormat)
                break;
        } else if (chunk.id == Riff::FourCC("fact") && chunk.size >= 4 && !m_hasFact) {
            m_hasFact = true;
            m_fact = Riff::Get32(Riff::ReadData(m_file, chunk, 4), 0);
        } else if (chunk.id == Riff::FourCC("data") && !haveData) {
            haveData = true;
            m_dataOffset = chunk.offset;
            m_dataSize = chunk.size;
        }
    }
    // Tested after the walk, so "fmt " may also come after "data".
    if (!haveFormat)
        throw EMediaFileError(MediaFileText::Unrecognised);
}

QByteArray TWaveFileReader::Read(qint64 max)
{
    const qint64 n = qMin(max, m_dataSize - m_read);
    if (n <= 0 || !m_file.seek(m_dataOffset + m_read))
        return {};
    QByteArray piece = m_file.read(n);
    // Advances by the bytes really read, so a short read neither skips nor repeats data.
    m_read += piece.size();
    return piece;
}

qint64 TWaveFileReader::TotalMs() const
{
    // 3250 bytes of GSM at 1625 bytes per second give 2000 ms; a zero rate gives 0 instead of a
    // division by zero.
    return m_format.bytesPerSec ? m_dataSize * 1000 / m_format.bytesPerSec : 0;
}
