/*
 * Stacks a caption above a one-line edit: the constructor fixes the frame's height from the size
 * hints, and resizeEvent fits both to the width.
 */
#include "TframeTopLabel.h"

#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>

TframeTopLabel::TframeTopLabel(QWidget* parent) : QFrame(parent)
{
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("lbl"));
    m_data = new QLineEdit(this);
    m_data->setObjectName(QStringLiteral("txtData"));
    const int labelHeight = m_label->sizeHint().height();
    m_label->move(0, 0);
    m_data->move(0, labelHeight + 2);
    // Heights of 15 and 22 give 15 + 2 + 22 + 4 = 43.
    setFixedHeight(labelHeight + 2 + m_data->sizeHint().height() + 4);
}

void TframeTopLabel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    m_label->resize(event->size().width(), m_label->sizeHint().height());
    m_data->resize(std::max(0, event->size().width() - 7), m_data->sizeHint().height());
}
