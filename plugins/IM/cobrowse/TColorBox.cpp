/*
 * Fills a combo box with named colours, each shown with a small swatch, and lets the user set one
 * custom colour through the colour dialog. Each listed colour carries its 32-bit value in
 * kValueRole; the last entry carries none, and that absence is how Picked knows to open the
 * dialog. Selected reads the value back, Select moves to it or rewrites the single custom entry,
 * and m_previous remembers the last real colour so that a cancelled dialog can return to it.
 * ToQColor and FromQColor convert between these values and Qt's colours.
 */
#include "TColorBox.h"
#include "TModalGuard.h"

#include <QApplication>
#include <QColorDialog>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace {

constexpr quint32 kSystemFlag = 0x80000000u;
constexpr int kValueRole = Qt::UserRole + 1;

struct Named
{
    const char* name;
    quint32 value;
};

// Standard, then extended colours, as (blue << 16 | green << 8 | red).
constexpr Named kColors[] = {
    {"黑色", 0x000000}, {"褐红", 0x000080}, {"绿色", 0x008000}, {"橄榄", 0x008080}, {"藏青", 0x800000},
    {"紫色", 0x800080}, {"深青", 0x808000}, {"灰色", 0x808080}, {"银色", 0xC0C0C0}, {"红色", 0x0000FF},
    {"酸橙", 0x00FF00}, {"黄色", 0x00FFFF}, {"蓝色", 0xFF0000}, {"紫红", 0xFF00FF}, {"浅绿", 0xFFFF00},
    {"白色", 0xFFFFFF}, {"美元绿", 0xC0DCC0}, {"天蓝", 0xF0CAA6}, {"奶油", 0xF0FBFF}, {"中灰", 0xA4A0A0},
};

// Desktop colours by their index in the desktop's colour table.
struct SystemColor
{
    const char* name;
    int index;
    QPalette::ColorRole role;
};
constexpr SystemColor kSystem[] = {
    {"窗口文字", 8, QPalette::WindowText}, {"窗口背景", 5, QPalette::Base},
    {"按钮表面", 15, QPalette::Button},    {"按钮文字", 18, QPalette::ButtonText},
    {"选中背景", 13, QPalette::Highlight}, {"选中文字", 14, QPalette::HighlightedText},
    {"菜单", 4, QPalette::Window},         {"提示背景", 24, QPalette::ToolTipBase},
    {"提示文字", 23, QPalette::ToolTipText},
};

QIcon Swatch(const QColor& color)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, 15, 11);
    return QIcon(pixmap);
}

} // namespace

TColorBox::TColorBox(QWidget* parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("ColorBox1"));
    for (const Named& c : kColors)
        AddColor(QString::fromUtf8(c.name), c.value);
    for (const SystemColor& c : kSystem)
        AddColor(QString::fromUtf8(c.name), kSystemFlag | quint32(c.index));
    addItem(QStringLiteral("自定义..."));
    Select(Red);
    // The activated signal comes only from a choice by the user, so the setCurrentIndex calls in
    // Select and Picked do not run Picked again.
    connect(this, &QComboBox::activated, this, [this](int index) { Picked(index); });
}

void TColorBox::AddColor(const QString& name, quint32 value)
{
    addItem(Swatch(ToQColor(value)), name, QVariant::fromValue(value));
    setItemData(count() - 1, QVariant::fromValue(value), kValueRole);
}

quint32 TColorBox::Selected() const
{
    const QVariant value = itemData(currentIndex(), kValueRole);
    // The "自定义..." entry has no value; while it is current, as when the dialog is open, the answer
    // is Red.
    return value.isValid() ? value.value<quint32>() : Red;
}

void TColorBox::Select(quint32 color)
{
    for (int i = 0; i < count(); ++i) {
        const QVariant value = itemData(i, kValueRole);
        if (value.isValid() && value.value<quint32>() == color) {
            setCurrentIndex(i);
            m_previous = i;
            return;
        }
    }
    // One custom colour, just before "自定义...".
    if (m_custom < 0) {
        // The last entry is "自定义...", so inserting at its index pushes it down: after the 29
        // listed colours the custom one gets index 29 and "自定义..." moves to 30. Later custom
        // colours reuse the same entry.
        m_custom = count() - 1;
        insertItem(m_custom, QString());
    }
    setItemText(m_custom, QStringLiteral("#%1").arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper());
    setItemIcon(m_custom, Swatch(ToQColor(color)));
    setItemData(m_custom, QVariant::fromValue(color), kValueRole);
    setCurrentIndex(m_custom);
    m_previous = m_custom;
}

void TColorBox::Picked(int index)
{
    if (itemData(index, kValueRole).isValid()) {
        m_previous = index;
        return;
    }
    // The browsing window may end (the peer left) while the dialog is open:
    // it goes once the dialog returns.
    const QColor chosen = TModalGuard::Ask(
        this, [this] { return QColorDialog::getColor(ToQColor(itemData(m_previous, kValueRole).value<quint32>()), this); });
    if (TModalGuard::Closing(this))
        return;
    if (chosen.isValid())
        Select(FromQColor(chosen));
    else
        setCurrentIndex(m_previous);
}

QColor TColorBox::ToQColor(quint32 value)
{
    if (value & kSystemFlag) {
        // 0x8000000D gives index 13, the palette's Highlight colour. An index that kSystem does
        // not list falls through to the window text colour.
        const int index = int(value & 0xFF);
        for (const SystemColor& c : kSystem)
            if (c.index == index)
                return QApplication::palette().color(c.role);
        return QApplication::palette().color(QPalette::WindowText);
    }
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

quint32 TColorBox::FromQColor(const QColor& color)
{
    // Alpha is dropped and the high byte stays 0, so a picked colour cannot be taken for a desktop
    // one: red 255, green 128, blue 0 gives 0x000080FF.
    return quint32(color.red()) | quint32(color.green()) << 8 | quint32(color.blue()) << 16;
}
