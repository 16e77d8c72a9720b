#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class TAvFilePlayback;
class TAvPlayStatus;
class TAvVideoView;

// "音视频播放器": plays one received voice or video message, usually
// embedded without border in a host's panel. Play-back runs in
// TAvFilePlayback; this window holds the buttons and the status line.
class TAvPlayeForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ClientWidth = 160;
    static constexpr int ClientHeight = 182;

    explicit TAvPlayeForm(const QString& mediaFile, QWidget* parent = nullptr);
    ~TAvPlayeForm() override;

    // Becomes a borderless child of the panel, centred in it while the
    // panel is resized.
    void EmbedIn(QWidget* panel);

    // "播放": throws EMediaFileError for a file that cannot be read; a
    // sound file without a speaker leaves the player stopped.
    void Play();
    // "停止".
    void StopPlay();

    const QString& MediaFile() const { return m_mediaFile; }
    bool Playing() const;
    qint64 PlayedMs() const;
    qint64 TotalMs() const;
    TAvFilePlayback& Playback() const { return *m_playback; }
    TAvVideoView* VideoDisplayer() const { return m_display; }
    TAvPlayStatus* Status() const { return m_status; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlayClick();
    void UpdateStatus();
    void CentreInPanel();

    QString m_mediaFile;
    TAvFilePlayback* m_playback = nullptr;
    QLabel* m_placeholder = nullptr;
    TAvVideoView* m_display = nullptr;
    QPushButton* m_btnPlay = nullptr;
    QPushButton* m_btnStop = nullptr;
    QPushButton* m_btnClose = nullptr;
    TAvPlayStatus* m_status = nullptr;
    QPointer<QWidget> m_panel;
};

// The status line: a grey line on top, the state at the left and the
// times beside it.
class TAvPlayStatus : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // "播放中" and "1.25/4.00秒" while playing, "停止" and "长度:4.00秒"
    // otherwise.
    void SetState(bool playing, qint64 playedMs, qint64 totalMs);
    const QString& StateText() const { return m_state; }
    const QString& TimeText() const { return m_time; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_state;
    QString m_time;
};
