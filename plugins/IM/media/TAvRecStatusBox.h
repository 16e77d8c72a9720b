#pragma once

#include <QStringList>
#include <QWidget>

// The recorder's status line: a grey rule on top, then the state, the time
// and the file size, each at its own place.
class TAvRecStatusBox : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Width = 320;
    static constexpr int Height = 20;

    explicit TAvRecStatusBox(QWidget* parent = nullptr);

    void SetTexts(const QStringList& texts);
    const QStringList& Texts() const { return m_texts; }

    // The texts for a state (0 ready .. 3 playing), the recorded and played
    // lengths in ms and the bytes recorded.
    static QStringList Compose(int state, quint32 elapsedMs, quint32 playedMs, quint32 fileSize);
    // A length in seconds with two decimals, as the recorder and the player
    // show it.
    static QString Seconds(qint64 ms);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_texts;
};
