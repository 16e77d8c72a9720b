#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <vector>

class QFile;
class QIODevice;
class QString;

// Little-endian fields and chunk walking shared by the wave and AVI code.
namespace Riff {

quint16 Get16(const QByteArray& bytes, qsizetype at);
quint32 Get32(const QByteArray& bytes, qsizetype at);
void Put16(QByteArray& out, quint16 value);
void Put32(QByteArray& out, quint32 value);
void PutFourCC(QByteArray& out, const char* fourcc);
quint32 FourCC(const char* fourcc);
// `id`, the size, the data and a pad byte to an even length.
void AppendChunk(QByteArray& out, const char* id, const QByteArray& data);

struct TChunk
{
    quint32 id = 0;
    // As the header says, and as far as the range really holds.
    quint32 declaredSize = 0;
    qint64 size = 0;
    // File offset of the chunk's data.
    qint64 offset = 0;
    // For "RIFF" and "LIST": the four bytes after the size.
    quint32 listType = 0;
};

// The chunks between `from` and `to` of a seekable device, at most
// `maxChunks` of them. A chunk that claims more than the range holds is
// cut to the range (its `size`), and the walk ends with it.
std::vector<TChunk> Walk(QIODevice& device, qint64 from, qint64 to, int maxChunks);
// The data of a chunk, or empty when it is larger than `limit` or cannot
// be read whole.
QByteArray ReadData(QIODevice& device, const TChunk& chunk, qint64 limit);

// Opens `path` into `file` (read-only) and checks the "RIFF" header and its
// form type ("WAVE", "AVI "). Returns the end of the form, cut to the file.
// Throws EMediaFileError: "无法播放文件" when the file cannot be opened,
// "无法识别的文件格式" when it is no RIFF file of that form.
qint64 OpenForm(QFile& file, const QString& path, const char* formType);

} // namespace Riff
