#pragma once

#include <QColor>
#include <QComboBox>

// The colour box of the co-browsing tool bar: the standard, extended and
// desktop colours, and a custom one picked in the colour dialog. Colours
// are the 32-bit values strokes carry (red in the low byte; the high byte
// 0x80 names a colour of the desktop's palette).
class TColorBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TColorBox(QWidget* parent = nullptr);

    quint32 Selected() const;
    // Selects the colour, adding it as a custom colour when not listed.
    void Select(quint32 color);

    // The colour to draw a stroke value with, desktop colours resolved.
    static QColor ToQColor(quint32 value);
    static quint32 FromQColor(const QColor& color);

    static constexpr quint32 Red = 0x000000FF;

private:
    void AddColor(const QString& name, quint32 value);
    void Picked(int index);

    int m_custom = -1;
    int m_previous = 0;
};
