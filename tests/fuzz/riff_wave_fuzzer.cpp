// Hostile wave files into the player's reader: the input is the file, read
// through the file-kind check and, when it opens, its data decoded piece
// by piece. Nothing may crash or hand out more data than the file holds.
#include "MediaFileError.h"
#include "MediaFileKind.h"
#include "VoiceCoding.h"
#include "VoiceFile.h"

#include "FuzzFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QString path = FuzzInputFile(data, size, QStringLiteral("input.wav"));
    if (path.isEmpty())
        return 0;
    try {
        MediaFileKindOf(path);
        TWaveFileReader reader;
        reader.Open(path);
        if (reader.DataSize() > qint64(size))
            __builtin_trap();
        TVoiceDecoder decoder(reader.Format());
        qint64 read = 0;
        for (QByteArray piece = reader.Read(4096); !piece.isEmpty(); piece = reader.Read(4096)) {
            read += piece.size();
            decoder.Decode(piece);
        }
        if (read != reader.DataSize())
            __builtin_trap();
        reader.TotalMs();
    } catch (const EMediaFileError&) {
    }
    return 0;
}
