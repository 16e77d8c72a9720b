/*
 * Runs CheckOperatingSystem against the real size of the primary screen and expects it to succeed
 * at any width: silently from 1024 pixels up, with one worded warning below that.
 */
#include "OperatingSystemCheck.h"
#include "ZarnMessageBox.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

TEST(OperatingSystemCheck, NarrowScreenIsWarnedAbout)
{
    const QSize size = QGuiApplication::primaryScreen()->size();
    ZarnMessageBox::ClearLastShown();
    // Queued before the call, so that a warning is answered without a user.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    EXPECT_TRUE(CheckOperatingSystem());
    const auto shown = ZarnMessageBox::LastShown();
    if (size.width() >= 1024) {
        EXPECT_FALSE(shown.has_value());
        return;
    }
    // The offscreen platform's screen is 800 x 600.
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->text, QStringLiteral("您目前的显示器分辨率是%1×%2，为了获得更好的视觉效果，建议将分辨率调到1024×768。")
                               .arg(size.width())
                               .arg(size.height()));
    EXPECT_EQ(shown->caption, QStringLiteral("操作系统检查"));
    EXPECT_EQ(shown->icon, ZarnMessageBox::Icon::Warning);
}
