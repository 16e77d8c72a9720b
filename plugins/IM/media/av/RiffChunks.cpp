/*
 * Reads and writes the little-endian chunk structure of RIFF files. A reader calls OpenForm for
 * the end of the form, passes that to Walk for a list of chunk positions, and fetches the contents
 * it wants with ReadData. Writers build chunks in memory with AppendChunk and the Put functions.
 */
#include "RiffChunks.h"

#include "MediaFileError.h"

#include <QFile>

namespace Riff {

quint16 Get16(const QByteArray& bytes, qsizetype at)
{
    // Out-of-range reads yield 0, so callers that must tell a missing field from a zero one check
    // the size first.
    if (at < 0 || at + 2 > bytes.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

quint32 Get32(const QByteArray& bytes, qsizetype at)
{
    if (at < 0 || at + 4 > bytes.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

void Put16(QByteArray& out, quint16 value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

void Put32(QByteArray& out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

void PutFourCC(QByteArray& out, const char* fourcc)
{
    out.append(fourcc, 4);
}

quint32 FourCC(const char* fourcc)
{
    // Packs the name the way Get32 reads it from a file, so ids compare as plain integers. The
    // argument must hold at least four characters.
    return Get32(QByteArray(fourcc, 4), 0);
}

void AppendChunk(QByteArray& out, const char* id, const QByteArray& data)
{
    PutFourCC(out, id);
    // The size field leaves out the pad byte: 65 data bytes are recorded as 65 but occupy 8 + 65 +
    // 1 = 74 bytes.
    Put32(out, quint32(data.size()));
    out.append(data);
    if (data.size() % 2)
        out.append('\0');
}

std::vector<TChunk> Walk(QIODevice& device, qint64 from, qint64 to, int maxChunks)
{
    std::vector<TChunk> chunks;
    qint64 at = from;
    while (at + 8 <= to && int(chunks.size()) < maxChunks) {
        if (!device.seek(at))
            break;
        // Eight header bytes plus the possible list type in one read; a chunk at the very end may
        // give fewer than 12.
        const QByteArray head = device.read(12);
        if (head.size() < 8)
            break;
        TChunk chunk;
        chunk.id = Get32(head, 0);
        chunk.declaredSize = Get32(head, 4);
        chunk.offset = at + 8;
        chunk.size = qMin<qint64>(chunk.declaredSize, to - chunk.offset);
        if (head.size() >= 12 && chunk.size >= 4)
            chunk.listType = Get32(head, 8);
        chunks.push_back(chunk);
        if (chunk.size < qint64(chunk.declaredSize))
            break;
        // Skips the pad byte after odd data: a chunk at 12 with 5 bytes has its data at 20 and its
        // successor at 26. An empty chunk still advances by 8, so the walk ends.
        at = chunk.offset + chunk.size + (chunk.size & 1);
    }
    return chunks;
}

QByteArray ReadData(QIODevice& device, const TChunk& chunk, qint64 limit)
{
    // The limit is checked before reading, so a huge declared size causes no large allocation.
    if (chunk.size > limit || !device.seek(chunk.offset))
        return {};
    QByteArray data = device.read(chunk.size);
    if (data.size() != chunk.size)
        return {};
    return data;
}

qint64 OpenForm(QFile& file, const QString& path, const char* formType)
{
    file.close();
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EMediaFileError(MediaFileText::CannotPlay);
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != QByteArray(formType, 4))
        throw EMediaFileError(MediaFileText::Unrecognised);
    // The RIFF size counts from byte 8, after the id and the size field itself.
    return qMin<qint64>(file.size(), 8 + qint64(Get32(head, 4)));
}

} // namespace Riff
