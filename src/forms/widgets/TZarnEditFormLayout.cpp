// The editor window's layouts: the lower page control and its collapse
// rule, the three arrangements of form and lower pages, and the hint panel.

#include "TZarnEditForm.h"

#include "SystemConfigKey.h"
#include "TRollUp.h"
#include "TZarnEditFrame.h"
#include "TZarnSytemConfig.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Pixel height the lower pages get on the first show, when a click reopens them, and when
// ChangeLayout enters BottomLayout.
constexpr int kLowerHeight = 120;
constexpr int kSplitterSize = 8;
constexpr int kRollUpMaxWidth = 460;
const char* const kNone = "（无）";

} // namespace

// Has to run before the window is first shown, because showEvent and resizeEvent use the panel
// directly.
void TZarnEditForm::buildRollUp()
{
    ruCellHint_ = new TRollUp(pnlClient_);
    ruCellHint_->setObjectName(QStringLiteral("ruCellHint"));
    ruCellHint_->SetCaption(QStringLiteral("填表说明"));
    ruCellHint_->resize(360, 160);
    mmCellHint_ = new QPlainTextEdit(ruCellHint_);
    mmCellHint_->setObjectName(QStringLiteral("mmCellHint"));
    mmCellHint_->setReadOnly(true);
    mmCellHint_->setPlainText(QString::fromUtf8(kNone));
    lblCellHintGuide_ = new QLabel(QStringLiteral("<a href=\"guide\">查看更多填表指南</a>"), ruCellHint_);
    lblCellHintGuide_->setObjectName(QStringLiteral("lblCellHintGuide"));
    lblCellHintGuide_->adjustSize();
    connect(lblCellHintGuide_, &QLabel::linkActivated, this, [this] { guarded([this] { ShowFormGuide(); }); });
    chkAutoShow_ = new QCheckBox(QStringLiteral("自动显示"), ruCellHint_);
    chkAutoShow_->setObjectName(QStringLiteral("chkAutoShow"));
    chkAutoShow_->setChecked(true);
    chkAutoShow_->adjustSize();
    ruCellHint_->installEventFilter(this);
    // Placed once by hand, since the event filter reacts only to later resizes of the open panel.
    layoutRollUp();
    ruCellHint_->OnButtonClick = [this](bool) { chkAutoShow_->raise(); };
    ruCellHint_->SetRolledUp(true);
    ruCellHint_->hide();
}

// --- layout ------------------------------------------------------------------

void TZarnEditForm::showEvent(QShowEvent* event)
{
    TZarnCustomForm::showEvent(event);
    ruCellHint_->SetRolledUp(true);
    placeRollUp();
    pnlTop_->hide();
    pnlTop_->setFixedHeight(0);
    lnkValidate_->setVisible(!realTimeValidation());
    // The splitter knows its own size only once the layout has run.
    if (!lowerSized_) {
        // Set before the timer fires, so a second show cannot queue another sizing and later shows
        // keep the height the user dragged to.
        lowerSized_ = true;
        QTimer::singleShot(0, this, [this] { setLowerHeight(kLowerHeight); });
    }
}

void TZarnEditForm::resizeEvent(QResizeEvent* event)
{
    TZarnCustomForm::resizeEvent(event);
    // The hint panel may grow up to where the hidden sheet selector ends.
    const int edge = cbbFormsList_->geometry().right();
    // With an edge of 300 a 360 wide panel shrinks to 300; with an edge of 400 it grows to 400;
    // with an edge of 900 it stops at 460.
    const int width = ruCellHint_->width();
    if (edge < width)
        ruCellHint_->resize(edge, ruCellHint_->height());
    else if (width < kRollUpMaxWidth)
        ruCellHint_->resize(std::min(edge, kRollUpMaxWidth), ruCellHint_->height());
}

void TZarnEditForm::placeRollUp()
{
    ruCellHint_->move(1, 0);
}

void TZarnEditForm::layoutRollUp()
{
    // The panel's width follows the window; its contents follow the panel.
    const int border = ruCellHint_->BorderWidth();
    const int top = ruCellHint_->CaptionHeight() + 2 * border;
    const int width = ruCellHint_->width() - 2 * border;
    const int rowHeight = std::max(lblCellHintGuide_->height(), chkAutoShow_->height());
    // The height of a rolled-up panel says nothing about its open size, so the saved height is
    // used and the contents already fit when it opens.
    const int bottom = ruCellHint_->RolledUp() ? ruCellHint_->SavedHeight() : ruCellHint_->height();
    // The memo takes what the caption, the bottom row and the borders leave, but at least 20
    // pixels. With height 160, border 1, top 22 and a row of 16 it gets 160 - 22 - 16 - 2 = 120.
    const int memoHeight = std::max(20, bottom - top - rowHeight - 2 * border);
    mmCellHint_->setGeometry(border, top, width, memoHeight);
    lblCellHintGuide_->move(border + 4, top + memoHeight + 2);
    chkAutoShow_->move(border + width - chkAutoShow_->width() - 4, top + memoHeight + 2);
}

// Only watches resizes to move child widgets along; the event itself goes on to the base class,
// whose answer is returned.
bool TZarnEditForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == ruCellHint_ && !ruCellHint_->RolledUp())
        layoutRollUp();
    if (event->type() == QEvent::Resize) {
        if (watched == pnlClient_)
            placeRollUp();
        else if (watched == mmFormHint_)
            lblFormGuide_->move(mmFormHint_->width() - lblFormGuide_->width() - 2, mmFormHint_->height() - 17);
    }
    return TZarnCustomForm::eventFilter(watched, event);
}

// The tab bar plus a small margin, so a collapsed page control still shows tabs that can be
// clicked to open it again.
int TZarnEditForm::collapsedHeight() const
{
    return pgcForm_->tabBar()->sizeHint().height() + 4;
}

// In TabbedLayout the page control is outside the splitter, so its own height is the answer;
// otherwise the splitter's second size is.
int TZarnEditForm::LowerHeight() const
{
    const QList<int> sizes = splForm_->sizes();
    if (layout_ == TabbedLayout || sizes.size() < 2)
        return pgcForm_->height();
    return sizes[1];
}

// Works in BottomLayout only; in the other two arrangements the call does nothing. The minimum
// height keeps the user from dragging the pages smaller than their tab bar.
void TZarnEditForm::setLowerHeight(int height)
{
    if (layout_ != BottomLayout)
        return;
    pgcForm_->setMinimumHeight(collapsedHeight());
    const QList<int> sizes = splForm_->sizes();
    // Both parts share the present total: 500 and 200 with a wanted height of 120 become 580 and
    // 120. Before the splitter has sizes, 600 stands in for the total.
    const int total = (sizes.size() >= 2 && sizes[0] + sizes[1] > 0) ? sizes[0] + sizes[1] : 600;
    splForm_->setSizes({std::max(0, total - height), height});
}

void TZarnEditForm::splFormBeforeClose()
{
    setLowerHeight(collapsedHeight());
}

// A click on the tab that was clicked last collapses open pages, a click on another tab just
// switches, and a click while collapsed opens them at kLowerHeight. LastPageIndex is updated last
// because the test needs the previous click.
void TZarnEditForm::LowerTabClicked(int index)
{
    if (layout_ == BottomLayout) {
        const int collapsed = collapsedHeight();
        if (collapsed < LowerHeight()) {
            if (index == LastPageIndex)
                setLowerHeight(collapsed);
        } else {
            setLowerHeight(kLowerHeight);
            if (pgcForm_->currentIndex() < 0)
                pgcForm_->setCurrentIndex(0);
        }
    }
    LastPageIndex = index;
}

// Steps through the arrangements in a ring: tabbed, bottom, right, tabbed. Each branch relies on
// the widget parents left by the one before it, so the order cannot be changed without moving the
// panels differently.
void TZarnEditForm::ChangeLayout()
{
    auto* clientLayout = static_cast<QVBoxLayout*>(pnlClient_->layout());
    if (layout_ == TabbedLayout) {
        // The data panel goes back above the lower page control.
        splForm_->insertWidget(0, pnlFormData_);
        clientLayout->addWidget(splForm_);
        splForm_->insertWidget(1, pgcForm_);
        splForm_->setOrientation(Qt::Vertical);
        splForm_->setHandleWidth(kSplitterSize);
        splForm_->setCollapsible(0, false);
        splForm_->setCollapsible(1, false);
        pnlFormData_->show();
        splForm_->show();
        pgcForm_->setTabVisible(0, false);
        pgcForm_->setCurrentIndex(1);
        layout_ = BottomLayout;
        // Must follow the assignment to layout_, because setLowerHeight returns at once in any
        // other layout.
        setLowerHeight(kLowerHeight);
    } else if (layout_ == BottomLayout) {
        splForm_->setOrientation(Qt::Horizontal);
        splForm_->setHandleWidth(kSplitterSize);
        splForm_->setCollapsible(1, true);
        // Lifts the minimum that setLowerHeight put on the page control for the bottom
        // arrangement.
        pgcForm_->setMinimumHeight(0);
        const int width = pnlClient_->width();
        // The form keeps the rounding remainder: a width of 1000 is split into 667 and 333.
        splForm_->setSizes({width - width / 3, width / 3});
        pgcForm_->setTabVisible(0, false);
        pgcForm_->setCurrentIndex(1);
        layout_ = RightLayout;
    } else {
        // Adding the panel to the tab's layout takes it out of the splitter, which is then hidden;
        // page 0 becomes visible because it now holds the form.
        tabFormData_->layout()->addWidget(pnlFormData_);
        pnlFormData_->show();
        clientLayout->addWidget(pgcForm_);
        pgcForm_->setMinimumHeight(0);
        splForm_->hide();
        pgcForm_->setTabVisible(0, true);
        pgcForm_->setCurrentIndex(0);
        layout_ = TabbedLayout;
    }
    btnLayout_->setProperty("imageIndex", int(layout_));
    // Moved panels come to the front; the hint panel stays above them.
    ruCellHint_->raise();
}
