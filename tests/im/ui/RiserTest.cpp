// The toast: where it enters, how it slides, how it grows for long texts,
// when it stays, and what a click opens.
#include "UiTestSupport.h"

#include "ImgLst24b.h"
#include "TfrmDockable.h"

#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QRect kScreen(0, 0, 1280, 1024);
const QSize kToast(200, 120);

struct PlaceCase
{
    const char* name;
    QRect available;
    TfrmRiser::Edge edge;
    QPoint start;
    QPoint end;  // where the slide stops
};

class PlaceTest : public ::testing::TestWithParam<PlaceCase>
{
};

TEST_P(PlaceTest, EntersFromBehindThePanel)
{
    const PlaceCase c = GetParam();
    const TfrmRiser::Placement p = TfrmRiser::Place(kScreen, c.available, kToast);
    EXPECT_EQ(p.TaskbarEdge, c.edge) << c.name;
    EXPECT_EQ(p.Start, c.start) << c.name;
    QPoint position = p.Start;
    int steps = 0;
    while (!TfrmRiser::SlideStep(p.TaskbarEdge, p.TaskbarRect, kToast, position) && steps < 1000)
        ++steps;
    EXPECT_EQ(position, c.end) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlaceTest,
    ::testing::Values(
        // Bottom panel of 40: rises until its bottom edge reaches the panel's top.
        PlaceCase{"bottom", QRect(0, 0, 1280, 984), TfrmRiser::EdgeBottom, QPoint(1078, 1024), QPoint(1078, 864)},
        // No panel at all: the bottom, rising to the screen's edge.
        PlaceCase{"none", QRect(0, 0, 1280, 1024), TfrmRiser::EdgeBottom, QPoint(1078, 1024), QPoint(1078, 904)},
        // Right panel of 60: enters from behind it.
        PlaceCase{"right", QRect(0, 0, 1220, 1024), TfrmRiser::EdgeRight, QPoint(1482, 902), QPoint(1018, 902)},
        PlaceCase{"left", QRect(60, 0, 1220, 1024), TfrmRiser::EdgeLeft, QPoint(-202, 902), QPoint(62, 902)},
        PlaceCase{"top", QRect(0, 30, 1280, 994), TfrmRiser::EdgeTop, QPoint(1078, -122), QPoint(1078, 32)}));

TEST(Riser, ShowsTextAndPictureAndSlidesInWithoutFocus)
{
    MivoRig m;
    TfrmRiser::SetScreenGeometry(kScreen, QRect(0, 0, 1280, 984));
    TMessagingWindows::Current().ShowToast(QStringLiteral("连接已断开"), 22);
    TfrmRiser* toast = TfrmRiser::Current();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->Label1()->text(), QStringLiteral("连接已断开"));
    EXPECT_FALSE(toast->Image1()->pixmap().isNull());
    EXPECT_TRUE(toast->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(toast->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(toast->OwnerForm(), m.mivo);
    EXPECT_TRUE(WaitUntil([&] { return toast->Timer2()->isActive(); }, 10000));
    EXPECT_EQ(toast->pos(), QPoint(1078, 864));
    // A second notice reuses the toast and slides it in anew.
    TMessagingWindows::Current().ShowToast(QStringLiteral("第二条"), 26);
    EXPECT_EQ(TfrmRiser::Current(), toast);
    EXPECT_TRUE(toast->Timer1()->isActive());
    EXPECT_EQ(toast->Label1()->text(), QStringLiteral("第二条"));
}

TEST(Riser, ALongTextGrowsTheWindowToFitWith15PixelsToSpare)
{
    MivoRig m;
    TfrmRiser::SetScreenGeometry(kScreen, QRect(0, 0, 1280, 984));
    const QString text = QStringLiteral("第一行\n第二行\n第三行\n第四行\n第五行\n第六行\n第七行\n第八行");
    TMessagingWindows::Current().ShowToast(text, 22);
    TfrmRiser* toast = TfrmRiser::Current();
    ASSERT_NE(toast, nullptr);
    EXPECT_GT(toast->height(), 120);
    EXPECT_GE(toast->height(), toast->Label1()->geometry().bottom() + 15);
    // The next short notice takes it back.
    TMessagingWindows::Current().ShowToast(QStringLiteral("连接已断开"), 22);
    EXPECT_EQ(TfrmRiser::Current(), toast);
    EXPECT_EQ(toast->height(), 120);
}

// Each notice fits the reused toast to its own text: a short one after a
// tall one takes the window back to the short size, in place.
struct HeightCase
{
    const char* name;
    QStringList texts;
};

class RiserHeight : public ::testing::TestWithParam<HeightCase>
{
};

TEST_P(RiserHeight, EachNoticeFitsTheToastToItsText)
{
    MivoRig m;
    TfrmRiser::SetScreenGeometry(kScreen, QRect(0, 0, 1280, 984));
    // What each text alone makes of a new toast.
    QList<int> alone;
    for (const QString& text : GetParam().texts) {
        TMessagingWindows::Current().ShowToast(text, 22);
        ASSERT_NE(TfrmRiser::Current(), nullptr);
        alone << TfrmRiser::Current()->height();
        delete TfrmRiser::Current();
    }
    for (qsizetype i = 0; i < GetParam().texts.size(); ++i) {
        TMessagingWindows::Current().ShowToast(GetParam().texts.at(i), 22);
        TfrmRiser* toast = TfrmRiser::Current();
        ASSERT_NE(toast, nullptr);
        EXPECT_EQ(toast->height(), alone.at(i)) << i;
        // The whole text shows, inside the window.
        const QLabel* label = toast->Label1();
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << i;
        EXPECT_LT(label->geometry().bottom(), toast->height()) << i;
    }
}

const QString kShort = QStringLiteral("连接已断开");
const QString kTall = QStringLiteral("第一行\n第二行\n第三行\n第四行\n第五行\n第六行\n第七行\n第八行");
const QString kTaller = kTall + QStringLiteral("\n第九行\n第十行\n第十一行");

INSTANTIATE_TEST_SUITE_P(Texts, RiserHeight,
                         ::testing::Values(HeightCase{"TallThenShort", {kTall, kShort}},
                                           HeightCase{"TallerThenTall", {kTaller, kTall}},
                                           HeightCase{"ShortTallShort", {kShort, kTall, kShort}}),
                         [](const ::testing::TestParamInfo<HeightCase>& info) { return std::string(info.param.name); });

TEST(Riser, NoToastWhileAutoAway)
{
    MivoRig m;
    m.mivo->AutoAway = true;
    TMessagingWindows::Current().ShowToast(QStringLiteral("x"), 22);
    EXPECT_EQ(TfrmRiser::Current(), nullptr);
}

TEST(Riser, ClickingAToastWhoseOwnerClosedOnlyClosesIt)
{
    MivoRig m;
    auto* owner = new TfrmDockable;
    owner->show();
    TfrmRiser::ShowToastFor(owner, 0, QStringLiteral("x"), 22);
    QPointer<TfrmRiser> toast = TfrmRiser::Current();
    delete owner;
    toast->Open();
    RunPosted();
    EXPECT_TRUE(toast.isNull());
}

TEST(Riser, TheMouseOnTheToastKeepsIt)
{
    MivoRig m;
    TfrmRiser::SetScreenGeometry(kScreen, QRect(0, 0, 1280, 984));
    TMessagingWindows::Current().ShowToast(QStringLiteral("x"), 22);
    QPointer<TfrmRiser> toast = TfrmRiser::Current();
    ASSERT_TRUE(WaitUntil([&] { return toast->Timer2()->isActive(); }, 10000));
    QCursor::setPos(toast->frameGeometry().center());
    if (toast->frameGeometry().contains(QCursor::pos())) {
        toast->LifeTimeOver();
        RunPosted();
        EXPECT_FALSE(toast.isNull());
    }
    QCursor::setPos(0, 0);
    toast->LifeTimeOver();
    RunPosted();
    EXPECT_TRUE(toast.isNull());
}

} // namespace
