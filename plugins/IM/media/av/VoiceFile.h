#pragma once

#include "WaveFormat.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// File names of recordings: "VOICEMSG" or "VIDEOEMSG" followed by the
// host's attachment count + 1, and the extension of each kind.
namespace RecordingFiles {
QString DefaultName(bool video, int sequenceNo);
QString VoiceExtension(TVoiceMode mode);
inline const QString VideoExtension = QStringLiteral(".avi");
inline const QString CaptureName = QStringLiteral("~capture.avi");
} // namespace RecordingFiles

// The RIFF "WAVE" file of a voice message: "fmt " as the mode's format, a
// "fact" chunk for the compressed modes (GSM: the samples the blocks hold,
// rounded up; G.729: data size × 16) and the data. Written to a temporary
// file and renamed into place; false when that fails.
bool WriteVoiceFile(const QString& path, TVoiceMode mode, const QByteArray& data);
QByteArray VoiceFileBytes(TVoiceMode mode, const QByteArray& data);

// A wave file opened for play-back: its format and its data read piece by
// piece. Open throws EMediaFileError: "无法播放文件" when the file cannot
// be opened, "无法识别的文件格式" without RIFF "WAVE" or a whole "fmt "
// chunk. Without a "data" chunk there is nothing to play (size 0); a data
// chunk longer than the file is cut to the file.
class TWaveFileReader
{
public:
    void Open(const QString& path);
    const TWaveFormat& Format() const { return m_format; }
    qint64 DataSize() const { return m_dataSize; }
    bool HasFact() const { return m_hasFact; }
    quint32 Fact() const { return m_fact; }
    // Up to `max` bytes of data from the current position; empty at the end.
    QByteArray Read(qint64 max);
    // Playing time in ms from the data size and the format's bytes per second.
    qint64 TotalMs() const;

private:
    QFile m_file;
    TWaveFormat m_format;
    qint64 m_dataOffset = 0;
    qint64 m_dataSize = 0;
    qint64 m_read = 0;
    bool m_hasFact = false;
    quint32 m_fact = 0;
};
