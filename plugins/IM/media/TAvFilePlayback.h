#pragma once

#include "AviFileReader.h"
#include "TAvDeviceChoice.h"
#include "VoiceFile.h"
#include "XvidCodec.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

class AudioSink;
class TAvVideoView;
class TVoiceDecoder;

// The play-back of one recording, shared by the recorder and the player.
// Sound files (".wav", ".sqa" of tag 0, PCM or GSM 6.10) go to the speaker
// of pref WavOutDriver in one-second chunks, decoded to PCM where the
// device cannot take them. Video files (".avi") show their frames at their
// times on a display (XviD decoded when the stream handler is "xvid", raw
// BGR otherwise) while their sound chunks follow the finished buffers.
// Everything runs on timers of the GUI thread.
class TAvFilePlayback : public QObject
{
    Q_OBJECT
public:
    // The play timer's period.
    static constexpr int TickMs = 55;

    explicit TAvFilePlayback(QObject* parent = nullptr);
    ~TAvFilePlayback() override;

    // Opens the file and the speaker and starts. Throws EMediaFileError
    // ("无法播放文件", "无法识别的文件格式") for files that cannot be read;
    // false when a sound file finds no speaker. A video without a speaker
    // plays without sound.
    bool Start(const QString& file, TAvVideoView* display);
    // Idempotent; Finished is not emitted.
    void Stop();
    bool Playing() const { return m_playing; }
    // The speaker's position (sound) or the shown frame's time (video).
    qint64 PlayedMs() const { return m_playedMs; }
    qint64 TotalMs() const { return m_totalMs; }
    bool IsVideo() const { return m_video; }

    // The speaker to use instead of the one in the preferences (the
    // recorder's own choice, tests). Unset: the main session's
    // WavOutDriver, or the first speaker without a session.
    void SetSpeaker(std::optional<TAvDeviceChoice> choice) { m_speaker = std::move(choice); }

signals:
    void Progress();
    void Finished();

private:
    bool StartSound(const QString& file);
    void StartVideo(const QString& file, TAvVideoView* display);
    bool OpenSpeaker(const TWaveFormat& format);
    void Tick();
    // Sound: the next chunks while fewer than a few wait at the speaker.
    void FeedSound();
    // Video: the next audio chunk of the stream.
    void FeedVideoSound();
    void ScheduleFrame();
    void ShowFrame();
    void BufferDone();
    qint64 SpeakerMs() const;
    bool SpeakerDrained() const;
    void CheckVideoEnd();
    void Finish();

    bool m_playing = false;
    bool m_video = false;
    qint64 m_playedMs = 0;
    qint64 m_totalMs = 0;
    std::optional<TAvDeviceChoice> m_speaker;
    std::unique_ptr<AudioSink> m_sink;
    std::unique_ptr<TVoiceDecoder> m_decoder;
    bool m_allQueued = false;
    QTimer m_tick;

    std::optional<TWaveFileReader> m_wave;

    std::optional<TAviFileReader> m_avi;
    QPointer<TAvVideoView> m_display;
    TAviBitmap m_bitmap;
    bool m_xvid = false;
    // Each play-back decodes with a decoder of its own, fresh for the file.
    TXvidCodec m_codec;
    size_t m_nextFrame = 0;
    size_t m_nextAudio = 0;
    bool m_videoDone = false;
    bool m_audioDone = false;
    QElapsedTimer m_clock;
    QTimer m_frameTimer;
};
