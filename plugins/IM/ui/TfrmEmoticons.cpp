#include "TfrmEmoticons.h"

#include <QKeyEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
TfrmEmoticons* g_instance = nullptr;
}

const std::array<int, 60> TfrmEmoticons::FirstSetIndexes = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
    40, 41, 42, 43, 44, 45, 46, 47, 51, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
const std::array<int, 10> TfrmEmoticons::SecondSetIndexes = {5, 6, 7, 13, 17, 18, 19, 25, 0, 20};

TfrmEmoticons* TfrmEmoticons::Instance()
{
    if (!g_instance)
        g_instance = new TfrmEmoticons;
    return g_instance;
}

TfrmEmoticons::TfrmEmoticons() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setObjectName(QStringLiteral("frmEmoticons"));
    setFixedSize(306, 213);
    auto* layout = new QVBoxLayout(this);
    m_toolBar1 = new QToolBar(this);
    m_toolBar2 = new QToolBar(this);
    layout->addWidget(m_toolBar1);
    layout->addWidget(m_toolBar2);
}

TfrmEmoticons::~TfrmEmoticons()
{
    if (g_instance == this)
        g_instance = nullptr;
}

void TfrmEmoticons::SetOnSelect(QObject* receiver, TSelectEvent callback)
{
    m_receiver = receiver;
    m_onSelect = std::move(callback);
}

QToolButton* TfrmEmoticons::Button(bool, int) const
{
    return nullptr;
}

void TfrmEmoticons::Pick(bool firstSet, int imageIndex)
{
    LastFromFirstSet = firstSet;
    LastImageIndex = imageIndex;
    if (m_receiver && m_onSelect)
        m_onSelect(firstSet, imageIndex);
    hide();
}

void TfrmEmoticons::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmEmoticons::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
}

void TfrmEmoticons::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    hide();
}
