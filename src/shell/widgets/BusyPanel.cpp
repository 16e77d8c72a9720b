/*
 * Nests two layouts: the window's holds the bevel, and the bevel's holds the label above the bar.
 */
#include "BusyPanel.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

void BuildBusyPanel(QWidget* window, QLabel* label, const char* animationName)
{
    label->setAlignment(Qt::AlignCenter);
    auto* animation = new QProgressBar(window);
    animation->setObjectName(QLatin1String(animationName));
    animation->setRange(0, 0);  // no known end: a running busy indicator
    animation->setTextVisible(false);
    animation->setMaximumHeight(14);

    auto* bevel = new QFrame(window);
    bevel->setFrameShape(QFrame::Panel);
    bevel->setFrameShadow(QFrame::Raised);
    auto* inner = new QVBoxLayout(bevel);
    // The layout reparents the label to the bevel, which then deletes it; stretch 1 gives it the
    // height the bar leaves.
    inner->addWidget(label, 1);
    inner->addWidget(animation);
    // The window must not have a layout yet, as Qt refuses a second one.
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bevel);
}
