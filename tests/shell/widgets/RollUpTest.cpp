// The roll-up panel: rolling up to its caption bar and down to the height it
// had, children disabled while rolled up, and clicks on the caption bar.

#include "TRollUp.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class RollUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(400, 400);
        panel = new TRollUp(&host);
        panel->SetCaption(QStringLiteral("填表说明"));
        child = new QLabel(QStringLiteral("（无）"), panel);
        child->move(4, 40);
        panel->OnButtonClick = [this](bool rolled) { clicks.push_back(rolled); };
        host.show();
    }
    void clickAt(const QPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(panel, Qt::LeftButton, modifiers, at);
    }

    QWidget host;
    TRollUp* panel = nullptr;
    QLabel* child = nullptr;
    std::vector<bool> clicks;
};

TEST_F(RollUpTest, StartsUnrolledAtDefaultSize)
{
    EXPECT_FALSE(panel->RolledUp());
    EXPECT_EQ(panel->size(), QSize(128, 128));
    EXPECT_EQ(panel->Caption(), QStringLiteral("填表说明"));
}

TEST_F(RollUpTest, RollingUpAndDownRestoresTheHeight)
{
    const int bar = panel->CaptionHeight() + 2 * panel->BorderWidth();
    for (int height : {128, 200, 90}) {
        SCOPED_TRACE(height);
        panel->resize(panel->width(), height);  // changed while unrolled
        panel->SetRolledUp(true);
        EXPECT_EQ(panel->height(), bar);
        EXPECT_EQ(panel->SavedHeight(), height);
        EXPECT_FALSE(child->isEnabled());
        panel->SetRolledUp(true);  // unchanged: nothing happens
        EXPECT_EQ(panel->SavedHeight(), height);
        panel->SetRolledUp(false);
        EXPECT_EQ(panel->height(), height);
        EXPECT_TRUE(child->isEnabled());
    }
}

TEST_F(RollUpTest, TheButtonTogglesAndOtherClicksOnlyReport)
{
    auto* sibling = new QWidget(&host);
    sibling->setGeometry(panel->geometry());
    sibling->show();  // now on top of the panel

    clickAt(panel->CaptionRect().center() - QPoint(20, 0));
    EXPECT_FALSE(panel->RolledUp());
    EXPECT_EQ(clicks, std::vector<bool>{false});
    // The click brought the panel to the front.
    EXPECT_GT(host.children().indexOf(panel), host.children().indexOf(sibling));

    clickAt(panel->ButtonRect().center());
    EXPECT_TRUE(panel->RolledUp());
    clickAt(panel->ButtonRect().center());
    EXPECT_FALSE(panel->RolledUp());
    EXPECT_EQ(clicks, (std::vector<bool>{false, true, false}));

    // A click with a modifier key held is no click of the panel's.
    clickAt(panel->ButtonRect().center(), Qt::ShiftModifier);
    EXPECT_FALSE(panel->RolledUp());
    EXPECT_EQ(clicks.size(), 3u);
}

} // namespace
