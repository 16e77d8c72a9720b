/*
 * Checks the parts of the browser module that work without a page or a server: form encoding, the
 * reading of a module's options, the choice of hosts that may get posted fields, and the placing
 * of popups. Each test hands plain values to a function and compares the result, so no state
 * passes between tests. Screen sizes are given as numbers, which keeps the placement results the
 * same on any machine.
 */
#include "BrowserOptions.h"
#include "FormEncoding.h"
#include "PostTargetPolicy.h"
#include "TPopupBrowserForm.h"
#include "ZarnModuleRows.h"

#include <gtest/gtest.h>

namespace {

struct EncodingCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    QString value;
    QByteArray encoded;
};

class FormValueEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(FormValueEncoding, MatchesThePortalsForm)
{
    EXPECT_EQ(EncodeFormValue(GetParam().value), GetParam().encoded);
}

// Text is first turned into GBK and then escaped byte by byte, so one Chinese character gives two
// escapes. A plus sign in the value must be escaped as %2B, since a bare plus stands for a space.
// Both bytes of a line break are kept.
INSTANTIATE_TEST_SUITE_P(
    Rows, FormValueEncoding,
    ::testing::Values(EncodingCase{"Blank", QStringLiteral("x y"), "x+y"},
                      EncodingCase{"Chinese", QStringLiteral("中"), "%D6%D0"},
                      EncodingCase{"Kept", QStringLiteral("aZ09@*._-$!'()"), "aZ09@*._-$!'()"},
                      EncodingCase{"Escaped", QStringLiteral("a&b=c/~+%"), "a%26b%3Dc%2F%7E%2B%25"},
                      EncodingCase{"LineBreak", QStringLiteral("1\r\n2"), "1%0D%0A2"},
                      EncodingCase{"Empty", QString(), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormBody, FieldsInOrderNamesAsTheyAre)
{
    EXPECT_EQ(BuildFormBody({}), QByteArray());
    EXPECT_EQ(BuildFormBody({{QStringLiteral("p"), QStringLiteral("x y")}, {QStringLiteral("q"), QStringLiteral("中")}}),
              QByteArray("p=x+y&q=%D6%D0"));
    // Only values are encoded: the blank in the name "a b" stays a blank. A field without a value
    // keeps its equals sign.
    EXPECT_EQ(BuildFormBody({{QStringLiteral("a b"), QString()}, {QStringLiteral("c"), QStringLiteral("1")}}),
              QByteArray("a b=&c=1"));
}

BrowserOptions optionsOf(const QString& extProps)
{
    ZarnModuleRow row;
    row.ExtProps = extProps;
    return BrowserOptions::FromModule(&row);
}

// A missing row gives the same defaults as a row with empty options, so callers need no null check
// of their own.
TEST(BrowserOptionsOfModule, NoExtPropsGivesDefaults)
{
    for (const BrowserOptions& options : {optionsOf(QString()), BrowserOptions::FromModule(nullptr)}) {
        EXPECT_EQ(options.bits, 0);
        EXPECT_EQ(options.popupWidth, 630);
        EXPECT_EQ(options.popupHeight, 530);
        EXPECT_EQ(options.popupLeft, 0);
        EXPECT_EQ(options.popupTop, 0);
        EXPECT_TRUE(options.popupTitle.isEmpty());
        EXPECT_TRUE(options.refreshScript.isEmpty());
    }
}

// Item 0, here "12;x", is not one of the browser options; they start after the first comma. The
// bits 396 are 256 + 128 + 8 + 4, so the four options tested are on, while bit 1 for maximized is
// off.
TEST(BrowserOptionsOfModule, ItemsOneToSeven)
{
    const BrowserOptions options = optionsOf(QStringLiteral("12;x,396,700,400,-10,20,标题,refresh()"));
    EXPECT_EQ(options.bits, 396);
    EXPECT_TRUE(options.Has(BrowserOptions::AutoRefresh));
    EXPECT_TRUE(options.Has(BrowserOptions::ReusePopup));
    EXPECT_TRUE(options.Has(BrowserOptions::PopupStaysOnTop));
    EXPECT_TRUE(options.Has(BrowserOptions::PopupSlideIn));
    EXPECT_FALSE(options.Has(BrowserOptions::PopupMaximized));
    EXPECT_EQ(options.popupWidth, 700);
    EXPECT_EQ(options.popupHeight, 400);
    EXPECT_EQ(options.popupLeft, -10);
    EXPECT_EQ(options.popupTop, 20);
    EXPECT_EQ(options.popupTitle, QStringLiteral("标题"));
    EXPECT_EQ(options.refreshScript, QStringLiteral("refresh()"));
}

// Each item falls back on its own: "wide" gives width 630, the empty item height 530, and the
// letters give zero.
TEST(BrowserOptionsOfModule, NonNumericItemsGiveTheDefault)
{
    const BrowserOptions options = optionsOf(QStringLiteral("0,x,wide,,a,b"));
    EXPECT_EQ(options.bits, 0);
    EXPECT_EQ(options.popupWidth, 630);
    EXPECT_EQ(options.popupHeight, 530);
    EXPECT_EQ(options.popupLeft, 0);
    EXPECT_EQ(options.popupTop, 0);
}

// Only the host of a configured address counts, in any case of letters, and its path does not. A
// known host name in the path of another address does not help, nor does a listed host under ftp.
// Empty or unusable entries allow nothing.
TEST(PostTargets, OnlyConfiguredHosts)
{
    const PostTargetPolicy policy({QStringLiteral("http://Portal.example:8080/login"),
                                   QStringLiteral("https://tax.example/service"), QString(), QStringLiteral("nonsense")});
    EXPECT_TRUE(policy.Allows(QUrl(QStringLiteral("http://portal.example:8080/other"))));
    EXPECT_TRUE(policy.Allows(QUrl(QStringLiteral("https://TAX.example/x"))));
    EXPECT_FALSE(policy.Allows(QUrl(QStringLiteral("http://evil.example/portal.example"))));
    EXPECT_FALSE(policy.Allows(QUrl(QStringLiteral("ftp://portal.example/"))));
    EXPECT_FALSE(policy.Allows(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(policy.Allows(QUrl()));
}

// Zero means not set and gives the fixed point (286, 262), not the centre, which would be (197,
// 119). A positive entry counts from the left or top and a negative one from the right or bottom:
// 1024 - 630 - 10 = 384 and 768 - 530 - 8 = 230.
TEST(PopupPlacement, DesignedPositionWithEntriesFourAndFive)
{
    BrowserOptions options;
    EXPECT_EQ(TPopupBrowserForm::DesignedPosition(options, {630, 530}, {1024, 768}), QPoint(286, 262));
    options.popupLeft = -10;
    EXPECT_EQ(TPopupBrowserForm::DesignedPosition(options, {630, 530}, {1024, 768}).x(), 384);
    options.popupLeft = 15;
    options.popupTop = -8;
    EXPECT_EQ(TPopupBrowserForm::DesignedPosition(options, {630, 530}, {1024, 768}), QPoint(15, 768 - 530 - 8));
    options.popupTop = 30;
    EXPECT_EQ(TPopupBrowserForm::DesignedPosition(options, {630, 530}, {1024, 768}).y(), 30);
}

struct TaskbarCase {
    const char* name;
    // The part of the screen that the taskbar leaves free.
    QRect available;
    TPopupBrowserForm::TaskbarEdge edge;
    QPoint offScreen;  // of a 300 x 200 window on a 1024 x 768 screen
};

class TaskbarEdges : public ::testing::TestWithParam<TaskbarCase> {};

// The taskbar is worked out from what the free area lacks of the screen, then its edge, then a
// start position outside that edge.
TEST_P(TaskbarEdges, FoundAndPlacedOutside)
{
    const QRect screen(0, 0, 1024, 768);
    const TPopupBrowserForm::Edges taskbar = TPopupBrowserForm::TaskbarOf(screen, GetParam().available);
    const TPopupBrowserForm::TaskbarEdge edge = TPopupBrowserForm::EdgeOf(taskbar, screen.size());
    EXPECT_EQ(edge, GetParam().edge);
    EXPECT_EQ(TPopupBrowserForm::OffScreenPosition(edge, {300, 200}, screen.size()), GetParam().offScreen);
}

// With a free height of 728 the taskbar lies at the bottom, and the window starts at (722, 768),
// just below the screen. A screen with no taskbar is treated the same way. At the top or left the
// window starts at minus its size minus 2, so 200 high gives -202.
INSTANTIATE_TEST_SUITE_P(
    Rows, TaskbarEdges,
    ::testing::Values(
        TaskbarCase{"Bottom", QRect(0, 0, 1024, 728), TPopupBrowserForm::Bottom, QPoint(1024 - 302, 768)},
        TaskbarCase{"None", QRect(0, 0, 1024, 768), TPopupBrowserForm::Bottom, QPoint(1024 - 302, 768)},
        TaskbarCase{"Top", QRect(0, 40, 1024, 728), TPopupBrowserForm::Top, QPoint(1024 - 302, -202)},
        TaskbarCase{"Left", QRect(60, 0, 964, 768), TPopupBrowserForm::Left, QPoint(-302, 768 - 202)},
        TaskbarCase{"Right", QRect(0, 0, 964, 768), TPopupBrowserForm::Right, QPoint(1024 + 302, 768 - 202)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
