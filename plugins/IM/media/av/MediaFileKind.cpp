/*
 * Sorts a media file by extension first and then by its headers, using the wave or AVI reader,
 * whose exceptions pass through to the caller.
 */
#include "MediaFileKind.h"

#include "AviFileReader.h"
#include "VoiceFile.h"

#include <QFileInfo>

namespace {

const QByteArray OwnStreamName = "Mivo XVID ENCODER";

} // namespace

TMediaFileKind MediaFileKindOf(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toUpper();
    if (extension == QLatin1String("WAV") || extension == QLatin1String("SQA")) {
        TWaveFileReader wave;
        wave.Open(path);
        const quint16 tag = wave.Format().tag;
        if (tag == WaveTag::G729 || tag == WaveTag::Pcm || tag == WaveTag::Gsm610)
            return TMediaFileKind::OwnSound;
        // An unknown format tag in a ".wav" may still suit another player, but ".sqa" is handed to
        // none, so it is ignored.
        return extension == QLatin1String("WAV") ? TMediaFileKind::Foreign : TMediaFileKind::Ignore;
    }
    if (extension == QLatin1String("AVI")) {
        TAviFileReader avi;
        avi.Open(path);
        // The pointer may be null when there is no video stream; such an AVI counts as foreign.
        const TAviStreamInfo* video = avi.VideoStream();
        return video && video->name == OwnStreamName ? TMediaFileKind::OwnVideo : TMediaFileKind::Foreign;
    }
    return TMediaFileKind::Ignore;
}
