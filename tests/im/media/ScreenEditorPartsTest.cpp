// The screen image editor's parts on their own, and what stays off without
// an X11 display (the tests run offscreen).
#include "RectShape.h"
#include "TCaptureForm.h"
#include "TMivoPeerMedia.h"
#include "TMivoWindows.h"
#include "TScreenEditLayer.h"
#include "TfrmGetSreenImage.h"
#include "X11Desktop.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Exercises the editor's building blocks without its full window: the entry points that need an
// X11 display, the arrow-head geometry, the resizable frame, and the undo stack of the drawing
// layer. The geometry tests feed tables of input and expected output to static functions, while
// the frame and layer tests put the widget on a parent that is never shown. Each test builds its
// own objects, so none relies on another having run first.
TEST(ScreenCaptureOffscreen, CaptureEditorAndHotKeyAreOffWithoutX11)
{
    EXPECT_FALSE(x11desktop::Available());
    EXPECT_TRUE(x11desktop::GrabScreen().isNull());
    EXPECT_TRUE(CaptureScreenToStream(TCaptureMode::Window).isEmpty());
    EXPECT_TRUE(CaptureScreenToStream(TCaptureMode::Rectangle).isEmpty());
    EXPECT_FALSE(TfrmGetSreenImage::Available());
    QImage picture(QSize(2, 2), QImage::Format_RGB888);
    ShowScreenImageEditor(picture);
    EXPECT_EQ(picture.size(), QSize(2, 2));
    TScreenHotKey hotKey([] {});
    EXPECT_FALSE(hotKey.Registered());
    // The chat's "截屏" finds no editor to run.
    TMivoPeerMedia::Install();
    // The hook itself has to be empty; a callable that merely does nothing would fail here.
    EXPECT_FALSE(bool(TMivoWindows::Install().MediaHooks().ShowScreenImageEditor));
}

struct HeadCase
{
    QPoint start;
    QPoint tip;
    QPoint one;
    QPoint two;
};

// x2 + 12 (dx + dy/2) / L, y2 + 12 (dy - dx/2) / L and x2 + 12 (dx - dy/2) / L,
// y2 + 12 (dy + dx/2) / L with dx = x1 - x2, dy = y1 - y2, rounded.
TEST(ScreenEditLayer, ArrowHeadFollowsTheFormula)
{
    // In the third row the first point is exact: 30 + 12 (-30 - 20) / 50 = 18 and 40 + 12 (-40 +
    // 15) / 50 = 34. Truncating instead of rounding would turn the second into (27, 26).
    const HeadCase cases[] = {
        {{0, 0}, {100, 0}, {88, 6}, {88, -6}},       // to the right: dx = -100, dy = 0
        {{100, 100}, {100, 0}, {106, 12}, {94, 12}}, // upwards: dx = 0, dy = 100
        {{0, 0}, {30, 40}, {18, 34}, {28, 27}},      // dx = -30, dy = -40, L = 50: 27.6 and 26.8 round up
    };
    for (const HeadCase& c : cases) {
        const auto head = TScreenEditLayer::ArrowHead(c.start, c.tip);
        ASSERT_TRUE(head.has_value());
        EXPECT_EQ(head->first, c.one) << c.tip.x() << "," << c.tip.y();
        EXPECT_EQ(head->second, c.two) << c.tip.x() << "," << c.tip.y();
    }
    // With equal points L is 0 and the arrow has no direction, so no head is returned.
    EXPECT_FALSE(TScreenEditLayer::ArrowHead({5, 5}, {5, 5}).has_value());
}

struct ResizeCase
{
    // Numbered row by row: 0 to 2 along the top, 3 left, 4 right, 5 to 7 along the bottom.
    int handle;
    QPoint offset;
    QRect expected;
};

TEST(RectShape, HandlesMoveTheirEdgesInStepsOfFourRoundedTowardZero)
{
    const QRect bounds(100, 100, 80, 60);
    // For handle 0, (7, 9) becomes (4, 8): the corner moves to (104, 108) and the size shrinks by
    // as much. For handle 7, the right edge goes from 180 to 80, past the fixed left edge at 100,
    // so the rectangle flips to span 80 to 100.
    const ResizeCase cases[] = {
        {0, {7, 9}, QRect(104, 108, 76, 52)},   {1, {50, -5}, QRect(100, 96, 80, 64)},
        {2, {-3, -3}, QRect(100, 100, 80, 60)}, {3, {-9, 0}, QRect(92, 100, 88, 60)},
        {4, {13, 40}, QRect(100, 100, 92, 60)}, {5, {-4, 4}, QRect(96, 100, 84, 64)},
        {6, {0, -7}, QRect(100, 100, 80, 56)},  {7, {-100, -80}, QRect(80, 80, 20, 20)},
    };
    for (const ResizeCase& c : cases)
        EXPECT_EQ(RectShape::ResizedRect(bounds, c.handle, c.offset), c.expected) << "handle " << c.handle;
}

TEST(RectShape, AFrameIsAtLeastTwentyByTwentyWithItsHandlesAroundIt)
{
    QWidget parent;
    parent.resize(400, 300);
    RectShape shape(&parent);
    shape.SetBounds(QRect(10, 20, 3, 50));
    EXPECT_EQ(shape.geometry(), QRect(10, 20, 20, 50));
    shape.SetBounds(QRect(50, 60, 100, 40));
    shape.PlaceHandles();
    // The far points lie at x + width and y + height, one pixel beyond what QRect::right() and
    // bottom() give.
    const QPoint points[] = {{50, 60}, {100, 60}, {150, 60}, {50, 80}, {150, 80}, {50, 100}, {100, 100}, {150, 100}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(shape.Handle(i)->geometry(), QRect(points[i] - QPoint(2, 2), QSize(4, 4))) << i;
    const Qt::CursorShape cursors[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                       Qt::SizeHorCursor,   Qt::SizeBDiagCursor, Qt::SizeVerCursor, Qt::SizeFDiagCursor};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(shape.Handle(i)->cursor().shape(), cursors[i]) << i;
    int locked = 0;
    QObject::connect(&shape, &RectShape::LockedChanged, [&](bool) { ++locked; });
    shape.SetLocked(true);
    EXPECT_EQ(shape.cursor().shape(), Qt::ArrowCursor);
    shape.SetLocked(false);
    EXPECT_EQ(shape.cursor().shape(), Qt::SizeAllCursor);
    EXPECT_EQ(locked, 2);
}

TEST(ScreenEditLayer, UndoKeepsTheSixMostRecentStates)
{
    QWidget parent;
    TScreenEditLayer layer(&parent);
    QImage start(QSize(10, 10), QImage::Format_RGB888);
    start.fill(Qt::white);
    layer.Begin(start);
    EXPECT_EQ(layer.UndoCount(), 1);
    for (int i = 0; i < 9; ++i)
        layer.PushUndo();
    EXPECT_EQ(layer.UndoCount(), TScreenEditLayer::UndoDepth);
    int undone = 0;
    // Undo returns false once a single state is left, which ends the loop; the oldest kept state
    // is never removed this way.
    while (layer.Undo())
        ++undone;
    EXPECT_EQ(undone, TScreenEditLayer::UndoDepth - 1);
    EXPECT_EQ(layer.UndoCount(), 1);
    layer.End();
    EXPECT_EQ(layer.UndoCount(), 0);
    EXPECT_TRUE(layer.Picture().isNull());
}

} // namespace
