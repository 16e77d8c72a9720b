/*
 * Works the emoticon popup as a user would: checks where the buttons of its two sets lie, clicks
 * them, and tries the ways of closing it without a choice. The popup is one shared instance that
 * outlives the single test, so the fixture installs its own callback before each test and hides
 * the popup after it. A click travels from the button through that callback into `calls`, where
 * the tests read it as text.
 */
#include "EmoticonImages.h"
#include "MsgDisplay.h"
#include "TfrmEmoticons.h"
#include "WindowShot.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class Picker : public ::testing::Test
{
protected:
    Picker()
    {
        // The flag is written as a number, so image 51 of the first set is recorded as "1/51" and
        // image 5 of the second as "0/5".
        picker->SetOnSelect(&receiver, [this](bool first, int index) { calls << QStringLiteral("%1/%2").arg(first).arg(index); });
        picker->move(10, 10);
    }
    ~Picker() override { picker->hide(); }

    TfrmEmoticons* picker = TfrmEmoticons::Instance();
    // The callback is tied to this object's lifetime; GoneReceiverIsNotCalled relies on the same
    // rule.
    QObject receiver;
    QStringList calls;
};

TEST_F(Picker, ButtonsInOrder)
{
    picker->show();
    EXPECT_EQ(picker->size(), QSize(306, 213));
    EXPECT_TRUE(picker->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(picker->windowFlags() & Qt::WindowStaysOnTopHint);
    const auto first = picker->ToolBar1()->findChildren<QToolButton*>();
    const auto second = picker->ToolBar2()->findChildren<QToolButton*>();
    ASSERT_EQ(first.size(), 60);
    ASSERT_EQ(second.size(), 10);
    for (int i = 0; i < 60; ++i) {
        // The table turns a position in the toolbar into an image index. The two part ways late in
        // the set: position 48 holds image 51, so asking for image 48 gives no button.
        QToolButton* button = picker->Button(true, TfrmEmoticons::FirstSetIndexes[std::size_t(i)]);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->size(), QSize(30, 30));
        EXPECT_FALSE(button->icon().isNull());
    }
    EXPECT_EQ(TfrmEmoticons::FirstSetIndexes[48], 51);
    EXPECT_EQ(TfrmEmoticons::FirstSetIndexes[49], 53);
    EXPECT_EQ(TfrmEmoticons::FirstSetIndexes[59], 63);
    EXPECT_EQ((std::array<int, 10>{5, 6, 7, 13, 17, 18, 19, 25, 0, 20}), TfrmEmoticons::SecondSetIndexes);
    EXPECT_EQ(picker->Button(true, 48), nullptr);
    EXPECT_EQ(picker->Button(false, 1), nullptr);
    // Rows of ten.
    EXPECT_EQ(picker->Button(true, 10)->y(), picker->Button(true, 0)->y() + 30);
    // The tenth button lies nine widths of 30 to the right, which makes 270.
    EXPECT_EQ(picker->Button(true, 9)->x(), picker->Button(true, 0)->x() + 270);
}

struct ClickCase
{
    friend void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.firstSet << '/' << c.index; }
    bool firstSet;
    int index;
};

class PickerClick : public Picker, public ::testing::WithParamInterface<ClickCase>
{};

TEST_P(PickerClick, ReportsAndHides)
{
    picker->show();
    QTest::mouseClick(picker->Button(GetParam().firstSet, GetParam().index), Qt::LeftButton);
    EXPECT_EQ(calls, QStringList{QStringLiteral("%1/%2").arg(GetParam().firstSet).arg(GetParam().index)});
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(picker->LastFromFirstSet, GetParam().firstSet);
    EXPECT_EQ(picker->LastImageIndex, GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(Rows, PickerClick,
                         ::testing::Values(ClickCase{true, 0}, ClickCase{true, 51}, ClickCase{true, 63},
                                           ClickCase{false, 5}, ClickCase{false, 20}));

TEST_F(Picker, EscapeHidesWithoutReporting)
{
    picker->show();
    QTest::keyClick(picker, Qt::Key_Escape);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(Picker, ClickBesideThePicturesHides)
{
    picker->show();
    // The point is inside the window of 306 by 213 but beside the toolbars.
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(300, 205));
    EXPECT_FALSE(picker->isVisible());
    picker->show();
    QTest::mouseClick(picker->ToolBar2(), Qt::LeftButton, {}, QPoint(picker->ToolBar2()->width() - 1, 1));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(Picker, LosingActivationHides)
{
    picker->show();
    QWidget other;
    other.show();
    QApplication::setActiveWindow(picker);
    ASSERT_TRUE(picker->isActiveWindow());
    QApplication::setActiveWindow(&other);
    // The change of activation may be handled through later events, so the test waits for the
    // popup to go.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !picker->isVisible(); }, 2000));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(Picker, GoneReceiverIsNotCalled)
{
    {
        QObject shortLived;
        // This replaces the fixture's callback. The receiver dies with the block, while the
        // fixture that the lambda writes to lives on, so a wrong call would show up as "late".
        picker->SetOnSelect(&shortLived, [this](bool, int) { calls << QStringLiteral("late"); });
    }
    picker->show();
    QTest::mouseClick(picker->Button(true, 1), Qt::LeftButton);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(picker->isVisible());
}

} // namespace

namespace {

TEST_F(Picker, Screenshot)
{
    ShootWindow(*picker, QStringLiteral("picker.png"));
}

} // namespace
