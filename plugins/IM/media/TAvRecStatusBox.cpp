/*
 * Turns the recorder's state and counters into three texts and paints them in fixed columns.
 * Compose builds the texts without needing a widget, SetTexts stores them and asks for a repaint,
 * and paintEvent draws what is stored.
 */
#include "TAvRecStatusBox.h"

#include <QPainter>

namespace {

// Left and right edge of each text.
constexpr int Columns[3][2] = {{2, 78}, {80, 196}, {200, 316}};

} // namespace

// 1250 ms becomes "1.25".
QString TAvRecStatusBox::Seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 2);
}

TAvRecStatusBox::TAvRecStatusBox(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pbStatus"));
    setFixedSize(Width, Height);
}

void TAvRecStatusBox::SetTexts(const QStringList& texts)
{
    // Progress reports often leave the texts as they were; those cause no repaint.
    if (texts == m_texts)
        return;
    m_texts = texts;
    update();
}

QStringList TAvRecStatusBox::Compose(int state, quint32 elapsedMs, quint32 playedMs, quint32 fileSize)
{
    static const QString States[] = {QStringLiteral("准备就绪"), QStringLiteral("停止"), QStringLiteral("正在录制..."),
                                     QStringLiteral("正在播放...")};
    // While playing, 1250 of 4000 ms reads "1.25/4.00"; other states show just the recorded
    // length.
    const QString time = state == 3 ? QStringLiteral("时间:%1/%2秒").arg(Seconds(playedMs), Seconds(elapsedMs))
                                    : QStringLiteral("时间:%1秒").arg(Seconds(elapsedMs));
    const QString size = QStringLiteral("文件大小:%1KB").arg(QString::number(double(fileSize) / 1024.0, 'f', 2));
    // Clamped so that an unknown state cannot index past the table.
    return {States[qBound(0, state, 3)], time, size};
}

void TAvRecStatusBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::gray);
    painter.drawLine(0, 0, width() - 1, 0);
    painter.setPen(palette().color(QPalette::WindowText));
    // Texts beyond the third have no column and are not drawn.
    for (int i = 0; i < m_texts.size() && i < 3; ++i) {
        const QRect box(Columns[i][0], 2, Columns[i][1] - Columns[i][0], height() - 2);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, m_texts[i]);
    }
}
