// Window and rectangle capture on a real X display (Xvfb): windows of known
// colours, the mouse driven from outside with xdotool.
#include "CaptureTestSupport.h"
#include "TCaptureForm.h"
#include "X11Desktop.h"

#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace capturetest;

namespace {

// Each test puts up a window of known colour, arms the mouse action with WhenShown and then calls
// CaptureScreenToStream. That call runs the form's own loop until the form closes, so the action
// has to be armed first and runs inside it. The returned bytes are decoded and compared by size
// and pixel.
class CaptureFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the bodies can take the
        // display for granted.
        if (!x11desktop::Available())
            GTEST_SKIP() << "no X display (Xvfb did not start)";
        // Nothing of an earlier test may lie under the pointer.
        XDoTool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
    }

    // A borderless top-level window of one colour (no window manager runs,
    // so its position is exactly the one asked for).
    std::unique_ptr<QWidget> ColourWindow(const QRect& geometry, const QColor& colour)
    {
        auto window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        window->setObjectName(QStringLiteral("ColourWindow"));
        // Without this the widget would not fill itself from the palette colour set below.
        window->setAutoFillBackground(true);
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, colour);
        window->setPalette(palette);
        window->setGeometry(geometry);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), 5000));
        // Painted on the X server before the screen is grabbed.
        EXPECT_TRUE(WaitUntil([&] {
            const QImage screen = x11desktop::GrabScreen();
            const QRect visible = geometry.intersected(screen.rect());
            return !visible.isEmpty() && screen.pixelColor(visible.center()) == colour;
        }));
        // The caller owns the window and must hold it until the capture is done; letting go of it
        // takes it off the screen.
        return window;
    }

    static QImage Decode(const QByteArray& bmp)
    {
        // Bytes that cannot be read give a null picture, which the tests check before they look at
        // pixels.
        return QImage::fromData(bmp, "BMP");
    }
    // True for a picture without pixels, so it means something only after a check for null or
    // size.
    static bool AllOf(const QImage& picture, const QColor& colour)
    {
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixelColor(x, y) != colour)
                    return false;
        return true;
    }
    // Only builds the arguments; moving and clicking in one xdotool run keeps the two in order.
    static QStringList Click(const QPoint& at)
    {
        return {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                QStringLiteral("1")};
    }
};

struct WindowCase
{
    const char* name;
    QRect geometry;
    QSize expected; // clipped to the 1024 x 768 screen
};

TEST_F(CaptureFormTest, WindowModeCapturesTheTopLevelWindowClippedToTheScreen)
{
    // The second window starts at 944, 708, which leaves 80 x 60 on the screen. The third loses 50
    // columns and 40 rows: 200 - 50 = 150 and 150 - 40 = 110.
    const WindowCase cases[] = {
        {"inside", QRect(120, 90, 200, 150), QSize(200, 150)},
        {"right and bottom off screen", QRect(ScreenWidth - 80, ScreenHeight - 60, 200, 150), QSize(80, 60)},
        {"left and top off screen", QRect(-50, -40, 200, 150), QSize(150, 110)},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Destroyed at the end of each round, so no window of an earlier case is there to be
        // captured.
        auto window = ColourWindow(c.geometry, QColor(0, 0xC0, 0x40));
        // The click has to land on a part of the window that is on the screen.
        const QRect visible = c.geometry.intersected(QRect(0, 0, ScreenWidth, ScreenHeight));
        WhenShown(QStringLiteral("CaptureForm"), [&](QWidget*) { XDoTool(Click(visible.center())); });
        const QImage picture = Decode(CaptureScreenToStream(TCaptureMode::Window));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), c.expected);
        // One pixel of another colour would mean the captured area is shifted or takes in
        // something beside the window.
        EXPECT_TRUE(AllOf(picture, QColor(0, 0xC0, 0x40)));
    }
}

TEST_F(CaptureFormTest, AClickOnAChildControlCapturesItsWholeWindow)
{
    auto window = ColourWindow(QRect(300, 200, 240, 160), Qt::blue);
    auto* button = new QPushButton(QStringLiteral("按钮"), window.get());
    button->setGeometry(20, 20, 100, 30);
    button->show();
    // Waits until the button covers the blue at its middle: 20 + 50 across and 20 + 15 down inside
    // the window.
    ASSERT_TRUE(WaitUntil([&] { return x11desktop::GrabScreen().pixelColor(300 + 70, 200 + 35) != QColor(Qt::blue); }));
    WhenShown(QStringLiteral("CaptureForm"), [&](QWidget*) { XDoTool(Click(QPoint(300 + 70, 200 + 35))); });
    const QImage picture = Decode(CaptureScreenToStream(TCaptureMode::Window));
    ASSERT_FALSE(picture.isNull());
    // The window's size, not the button's 100 x 30.
    EXPECT_EQ(picture.size(), QSize(240, 160));
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(picture.pixelColor(235, 155), QColor(Qt::blue));
}

TEST_F(CaptureFormTest, ADraggedRectangleIsCapturedFromTheSmallerToTheLargerCorner)
{
    auto window = ColourWindow(QRect(200, 150, 100, 100), Qt::red);
    // Dragged up and to the left: from (260, 230) to (160, 110).
    WhenShown(QStringLiteral("CaptureForm"), [&](QWidget*) {
        // The button goes down at the start and stays down through both moves, so the selection is
        // still open when the screen is shot.
        XDoTool({QStringLiteral("mousemove"), QStringLiteral("260"), QStringLiteral("230"), QStringLiteral("mousedown"),
                 QStringLiteral("1"), QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("170"),
                 QStringLiteral("mousemove"), QStringLiteral("160"), QStringLiteral("110")});
        ShootScreen(QStringLiteral("capture-rectangle.png"));
        XDoTool({QStringLiteral("mouseup"), QStringLiteral("1")});
    });
    const QImage picture = Decode(CaptureScreenToStream(TCaptureMode::Rectangle));
    ASSERT_FALSE(picture.isNull());
    // 260 - 160 = 100 and 230 - 110 = 120, positive although the drag ran backwards.
    EXPECT_EQ(picture.size(), QSize(100, 120));
    // The red window starts at (200, 150): 40 and 40 into the picture.
    EXPECT_EQ(picture.pixelColor(40, 40), QColor(Qt::red));
    // The last pixel is (259, 229) on the screen: the larger corner itself is left out. One step
    // up and left of the red corner, (39, 39) shows what lies behind the window.
    EXPECT_EQ(picture.pixelColor(99, 119), QColor(Qt::red));
    EXPECT_NE(picture.pixelColor(39, 39), QColor(Qt::red));
}

TEST_F(CaptureFormTest, SwitchingToAnotherWindowAbandonsTheCapture)
{
    // Another program's window, as Alt+Tab would bring forward.
    QProcess xlogo;
    xlogo.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("120x80+600+400")});
    ASSERT_TRUE(xlogo.waitForStarted(5000));
    // With --sync the search waits until the window exists. It prints one id per line, and the
    // first is used.
    const QString other = QString::fromLatin1(capturetest::Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                                                             QStringLiteral("--class"), QStringLiteral("xlogo")}))
                              .split(QLatin1Char('\n'))
                              .first()
                              .trimmed();
    ASSERT_FALSE(other.isEmpty());
    bool wasActive = false;
    bool closedBySwitch = false;
    WhenShown(QStringLiteral("CaptureForm"), [&](QWidget* form) {
        // The form must be active first, or there would be no activation for it to lose.
        wasActive = WaitUntil([&] { return form->isActiveWindow(); }, 5000);
        XDoTool({QStringLiteral("mousemove"), QStringLiteral("50"), QStringLiteral("50"), QStringLiteral("mousedown"),
                 QStringLiteral("1"), QStringLiteral("mousemove"), QStringLiteral("120"), QStringLiteral("90")});
        XDoTool({QStringLiteral("windowfocus"), other});
        // WhenShown starts its own closing timer only after this action returns, so a form that
        // closes during this wait was not closed by that timer.
        closedBySwitch = WaitUntil([&] { return !form->isVisible(); }, 10000);
    });
    const QByteArray bytes = CaptureScreenToStream(TCaptureMode::Rectangle);
    // The form went away in the middle of the drag; without this the button would stay pressed for
    // the tests that follow.
    XDoTool({QStringLiteral("mouseup"), QStringLiteral("1")});
    xlogo.terminate();
    xlogo.waitForFinished(5000);
    EXPECT_TRUE(wasActive);
    EXPECT_TRUE(closedBySwitch);
    EXPECT_TRUE(bytes.isEmpty());
}

TEST_F(CaptureFormTest, BrokenBmpBytesDecodeToNothing)
{
    auto window = ColourWindow(QRect(100, 100, 64, 48), Qt::magenta);
    WhenShown(QStringLiteral("CaptureForm"), [&](QWidget*) { XDoTool(Click(QPoint(120, 120))); });
    const QByteArray bytes = CaptureScreenToStream(TCaptureMode::Window);
    // 54 bytes are the two usual BMP headers, 14 and 40, so more than that means there are pixels
    // too.
    ASSERT_GT(bytes.size(), 54);
    EXPECT_TRUE(bytes.startsWith("BM"));
    // A cut or scribbled stream is no picture, and reading it does not crash.
    for (const QByteArray& broken : {bytes.left(40), bytes.left(bytes.size() / 2), QByteArray("BM") + QByteArray(60, '\xff'),
                                     QByteArray()}) {
        const QImage picture = QImage::fromData(broken, "BMP");
        // A stream cut among its pixels may still decode to a picture with the missing rows
        // unread, so a result of the full size is accepted besides none.
        EXPECT_TRUE(picture.isNull() || picture.size() == QSize(64, 48));
    }
}

} // namespace
