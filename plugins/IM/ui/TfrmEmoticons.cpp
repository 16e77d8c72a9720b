/*
 * Shows two grids of picture buttons in one shared window and hands the chosen picture to whoever
 * opened it. Instance creates the window on first use, SetOnSelect replaces the receiver and
 * callback of the previous caller, and a button click goes through Pick, which records the choice,
 * calls back and hides. The other handlers only hide the window, so the callback stays set until
 * the next SetOnSelect.
 */
#include "TfrmEmoticons.h"

#include "EmoticonImages.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
TfrmEmoticons* g_instance = nullptr;
constexpr int kButtonSize = 30;
constexpr int kPerRow = 10;
} // namespace

// Indexes 48, 49, 50 and 52 are left out, so a button's position and its image index differ from
// the 49th button on.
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
    // The size follows from the grids: 10 columns of 30 plus margins of 3 and 3 give 306; 6 rows
    // and 1 row of 30 plus margins of 1 and 2 give 213. A change in button size, row length or
    // count needs new numbers here.
    setFixedSize(306, 213);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 1, 3, 2);
    layout->setSpacing(0);
    m_toolBar1 = MakeBar(true, FirstSetIndexes.data(), int(FirstSetIndexes.size()));
    m_toolBar1->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar2 = MakeBar(false, SecondSetIndexes.data(), int(SecondSetIndexes.size()));
    m_toolBar2->setObjectName(QStringLiteral("ToolBar2"));
    layout->addWidget(m_toolBar1);
    layout->addWidget(m_toolBar2);
    layout->addStretch();
}

QWidget* TfrmEmoticons::MakeBar(bool firstSet, const int* indexes, int count)
{
    const TEmoticonImageList& images = firstSet ? imgMSNEmoticons() : imgYahooEmoticons();
    auto* bar = new QWidget(this);
    bar->installEventFilter(this);
    auto* grid = new QGridLayout(bar);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    for (int i = 0; i < count; ++i) {
        const int imageIndex = indexes[i];
        auto* button = new QToolButton(bar);
        // Button finds the widget by this name, so both formats must agree. The prefix keeps the
        // sets apart: index 5 exists as MSN_5 and Yahoo_5.
        button->setObjectName(QStringLiteral("%1_%2").arg(firstSet ? u"MSN" : u"Yahoo").arg(imageIndex));
        button->setAutoRaise(true);
        button->setFixedSize(kButtonSize, kButtonSize);
        button->setIcon(images.Pixmap(imageIndex));
        button->setIconSize(QSize(TEmoticonImageList::ImageSize, TEmoticonImageList::ImageSize));
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, firstSet, imageIndex] { Pick(firstSet, imageIndex); });
        // Fills row by row: i = 23 lands in row 2, column 3, counted from 0.
        grid->addWidget(button, i / kPerRow, i % kPerRow);
    }
    return bar;
}

TfrmEmoticons::~TfrmEmoticons()
{
    // Clearing the pointer lets the next Instance call build a new picker instead of returning a
    // destroyed one.
    if (g_instance == this)
        g_instance = nullptr;
}

void TfrmEmoticons::SetOnSelect(QObject* receiver, TSelectEvent callback)
{
    m_receiver = receiver;
    m_onSelect = std::move(callback);
}

QToolButton* TfrmEmoticons::Button(bool firstSet, int imageIndex) const
{
    const QWidget* bar = firstSet ? m_toolBar1 : m_toolBar2;
    return bar->findChild<QToolButton*>(QStringLiteral("%1_%2").arg(firstSet ? u"MSN" : u"Yahoo").arg(imageIndex),
                                        Qt::FindDirectChildrenOnly);
}

void TfrmEmoticons::Pick(bool firstSet, int imageIndex)
{
    // Stored before the callback runs, so the callback can already read them. They are updated
    // even when the receiver is gone and nothing is called.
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
    // ActivationChange comes for gaining activation as well as losing it; only the loss hides the
    // window.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        hide();
}

void TfrmEmoticons::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    hide();
}

void TfrmEmoticons::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Active, so that Escape reaches it and a click elsewhere hides it.
    activateWindow();
}

bool TfrmEmoticons::eventFilter(QObject* watched, QEvent* event)
{
    // A click between or beside the buttons.
    if ((watched == m_toolBar1 || watched == m_toolBar2) && event->type() == QEvent::MouseButtonPress) {
        hide();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
