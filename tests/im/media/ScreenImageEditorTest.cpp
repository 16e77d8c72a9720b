// The screen image editor on a real X display (Xvfb): selection, frame,
// panel, annotations with undo, saving read back by ImageMagick, and the
// hot key Ctrl+Alt+S sent by xdotool.
#include "CaptureTestSupport.h"
#include "RectShape.h"
#include "TScreenEditLayer.h"
#include "TfrmGetSreenImage.h"
#include "X11Desktop.h"
#include "ZarnFileDialog.h"

#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace capturetest;

namespace {

// Drives the complete editor on a live X display and checks both what it shows and what it hands
// back. A plain backdrop of one known colour fills the screen, so grabbed pixels can be compared
// exactly. Most tests pass their steps to RunEditor, which arms them before starting the editor;
// they select a region, act on the frame, panel or layer, and finish with Confirm, Save or a
// cancel, after which the resulting picture is checked. All tests work on the one instance from
// TfrmGetSreenImage::Instance(), so every run has to end with the editor closed. Input comes
// either from xdotool, which arrives asynchronously and must be waited for, or from Qt test
// events.
class ScreenImageEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here leaves editor null, and GoogleTest still calls TearDown, hence the null
        // check there.
        if (!x11desktop::Available())
            GTEST_SKIP() << "no X display (Xvfb did not start)";
        editor = TfrmGetSreenImage::Instance();
        // A pattern on the screen, so that pictures can be told apart.
        backdrop = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        backdrop->setObjectName(QStringLiteral("Backdrop"));
        backdrop->setAutoFillBackground(true);
        QPalette palette = backdrop->palette();
        palette.setColor(QPalette::Window, QColor(0x30, 0x60, 0x90));
        backdrop->setPalette(palette);
        // The frameless window starts at the screen's origin, so its coordinates are also screen
        // coordinates.
        backdrop->setGeometry(0, 0, ScreenWidth, ScreenHeight);
        backdrop->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(backdrop.get(), 5000));
        // An exposed window need not have reached the screen's pixels yet, so this polls a real
        // grab until the backdrop's colour appears in it.
        ASSERT_TRUE(WaitUntil([] { return x11desktop::GrabScreen().pixelColor(500, 400) == QColor(0x30, 0x60, 0x90); }));
    }
    void TearDown() override
    {
        if (editor && editor->isVisible())
            editor->Cancel();
    }

    // Drags with the left button on a widget of the editor (Qt events on
    // the real window).
    static void Drag(QWidget* widget, const QPoint& from, const QPoint& to)
    {
        // All positions are relative to the widget: the same numbers mean screen positions on the
        // editor but positions inside the frame on the layer.
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
        // The halfway move makes the widget see a drag in progress rather than a single jump to
        // the end.
        QTest::mouseMove(widget, (from + to) / 2);
        QTest::mouseMove(widget, to);
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    }

    // Runs the editor; `steps` act on it once it shows.
    QImage RunEditor(std::function<void()> steps, bool clipboardMode = false)
    {
        // Armed before Execute, which does not return until the editor is done. The function
        // object is copied, but the locals it captures by reference stay valid because the test is
        // still inside RunEditor while the steps run.
        WhenShown(QStringLiteral("frmGetSreenImage"), [steps](QWidget*) { steps(); });
        return editor->Execute(clipboardMode);
    }

    TfrmGetSreenImage* editor = nullptr;
    std::unique_ptr<QWidget> backdrop;
};

TEST_F(ScreenImageEditorTest, ASmallSelectionBecomesTwentyByTwentyAndIsConfirmed)
{
    QRect frame;
    const QImage picture = RunEditor([&] {
        // Dragged with the real mouse: 5 x 8 pixels.
        XDoTool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("300"), QStringLiteral("mousedown"),
                 QStringLiteral("1"), QStringLiteral("mousemove"), QStringLiteral("303"), QStringLiteral("305"),
                 QStringLiteral("mousemove"), QStringLiteral("305"), QStringLiteral("308"), QStringLiteral("mouseup"),
                 QStringLiteral("1")});
        // xdotool's events reach the editor through the X server, so the frame exists only after
        // the event loop has handled the release.
        ASSERT_TRUE(WaitUntil([&] { return editor->Shape() != nullptr; }));
        // Copied now, since Confirm removes the frame and Shape() is null afterwards.
        frame = editor->Shape()->geometry();
        editor->Confirm();
    });
    EXPECT_EQ(frame, QRect(300, 300, 20, 20));
    ASSERT_FALSE(picture.isNull());
    // The picture follows the enlarged frame, not the 5 x 8 pixels that were dragged.
    EXPECT_EQ(picture.size(), QSize(20, 20));
    EXPECT_EQ(picture.format(), QImage::Format_RGB888);
    EXPECT_EQ(picture.pixelColor(10, 10), QColor(0x30, 0x60, 0x90));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(editor->Shape(), nullptr);
}

struct PanelCase
{
    const char* name;
    // Used as a start point plus a size: the pointer is released at x + width, y + height.
    QRect drag;
    bool shown;
    // The panel's expected position, compared only when the panel is to be shown.
    QPoint at;
};

TEST_F(ScreenImageEditorTest, ThePanelGoesBelowTheFrameElseAboveElseNowhere)
{
    const int h = TfrmGetSreenImage::PanelHeight;
    // The panel keeps a gap of 5 pixels: the first frame ends at y = 200, so the panel starts at
    // 205. The second ends at 750, too low for a panel beneath it, so the panel's top is its
    // height plus 5 above y = 700. The third leaves no room on either side.
    const PanelCase cases[] = {
        {"below", QRect(100, 100, 200, 100), true, QPoint(100, 205)},
        {"above a low frame", QRect(100, 700, 200, 50), true, QPoint(100, 700 - h - 5)},
        // The pointer stops at (1023, 767).
        {"a frame filling the screen", QRect(0, 0, ScreenWidth - 1, ScreenHeight - 1), false, QPoint()},
    };
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool shown = false;
        QPoint at;
        RunEditor([&] {
            // The real mouse: the screen's corners are no positions for
            // Qt's test events.
            const QPoint end = c.drag.topLeft() + QPoint(c.drag.width(), c.drag.height());
            XDoTool({QStringLiteral("mousemove"), QString::number(c.drag.x()), QString::number(c.drag.y()),
                     QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                     QString::number(end.x()), QString::number(end.y()), QStringLiteral("mouseup"), QStringLiteral("1")});
            ASSERT_TRUE(WaitUntil([&] { return editor->Shape() != nullptr; }));
            shown = editor->Panel()->isVisible();
            EXPECT_EQ(editor->Shape()->geometry(), c.drag);
            // Position and visibility are read before Cancel, because the checks after RunEditor
            // run with the editor already closed.
            at = editor->Panel()->pos();
            if (c.shown)
                ShootScreen(QStringLiteral("editor-selection.png"));
            // Closing the editor on every pass lets the next case start from a fresh selection on
            // the same instance.
            editor->Cancel();
        });
        EXPECT_EQ(shown, c.shown);
        if (c.shown) {
            EXPECT_EQ(at, c.at);
            EXPECT_EQ(editor->Panel()->width(), TfrmGetSreenImage::PanelWidth);
        }
    }
}

TEST_F(ScreenImageEditorTest, AHandleResizesInStepsOfFourAndTheFrameMoves)
{
    QRect resized;
    QRect moved;
    QPoint panel;
    bool handlesHidden = false;
    const auto pointer = [](int x, int y) {
        return QStringList{QStringLiteral("mousemove"), QString::number(x), QString::number(y)};
    };
    RunEditor([&] {
        Drag(editor, QPoint(200, 200), QPoint(300, 260));
        ASSERT_TRUE(editor->Shape()->Handle(7)->isVisible());
        // The frame's bottom-right corner is (300, 260), and a 4 x 4 handle centred there starts
        // at (298, 258).
        EXPECT_EQ(editor->Shape()->Handle(7)->geometry(), QRect(298, 258, 4, 4));
        // The real mouse drags the bottom-right handle by (+13, -7): (+12, -4).
        XDoTool(pointer(299, 259) << QStringLiteral("mousedown") << QStringLiteral("1") << pointer(305, 255)
                                  << pointer(312, 252));
        // Checked while the button is still down: during a resize ResizingRect is set and the
        // handles are hidden. The wait has to come first, or the handle could be looked at before
        // the drag has begun.
        handlesHidden = WaitUntil([&] { return !editor->Shape()->ResizingRect().isNull(); }) &&
                        !editor->Shape()->Handle(7)->isVisible();
        XDoTool({QStringLiteral("mouseup"), QStringLiteral("1")});
        // The handles coming back shows that the release has been handled, so the geometry read
        // next is the final one.
        ASSERT_TRUE(WaitUntil([&] { return editor->Shape()->Handle(7)->isVisible(); }));
        resized = editor->Shape()->geometry();
        // The body moved by (40, 30).
        XDoTool(pointer(250, 220) << QStringLiteral("mousedown") << QStringLiteral("1") << pointer(270, 235)
                                  << pointer(290, 250) << QStringLiteral("mouseup") << QStringLiteral("1"));
        // Waits for the frame and the panel together, since the position of both is compared
        // below.
        ASSERT_TRUE(WaitUntil([&] {
            const QRect frame = editor->Shape()->geometry();
            return frame != resized && editor->Panel()->y() == frame.y() + frame.height() + 5;
        }));
        moved = editor->Shape()->geometry();
        panel = editor->Panel()->pos();
        editor->Cancel();
    });
    EXPECT_TRUE(handlesHidden);
    // Truncating (13, -7) to multiples of four gives (12, -4), so 100 x 60 becomes 112 x 56.
    EXPECT_EQ(resized, QRect(200, 200, 112, 56));
    // Moving is not done in steps of four: the 30 pixels downwards arrive in full, from 200 to
    // 230.
    EXPECT_EQ(moved, QRect(240, 230, 112, 56));
    EXPECT_EQ(panel, QPoint(240, 230 + 56 + 5));
}

TEST_F(ScreenImageEditorTest, SevenActionsThenFiveUndosRestoreTheStateBeforeTheThird)
{
    QList<QImage> states;
    QImage afterUndos;
    QImage afterMore;
    int undone = 0;
    RunEditor([&] {
        Drag(editor, QPoint(100, 100), QPoint(400, 300));
        editor->ToggleEditMode();
        ASSERT_TRUE(editor->EditMode());
        TScreenEditLayer* layer = editor->EditLayer();
        ASSERT_TRUE(layer->isVisible());
        // The layer lies one pixel inside the 300 x 200 frame on every side, which gives 298 x 198
        // starting at (101, 101).
        EXPECT_EQ(layer->geometry(), QRect(101, 101, 298, 198));
        EXPECT_EQ(editor->Panel()->width(), TfrmGetSreenImage::PanelWidth + TfrmGetSreenImage::PanelEditExtra);
        // states[0] is the untouched picture, and states[n] is the picture after the nth action.
        states << layer->Picture();
        const int tools[] = {0, 1, 2, 0, 1, 2, 0};
        for (int i = 0; i < 7; ++i) {
            editor->SelectTool(tools[i]);
            // Start and end shift with i, so each shape differs from the one before and every undo
            // has a visible effect to count. The last drag, from (130, 70) to (210, 140), still
            // fits inside the layer.
            Drag(layer, QPoint(10 + 20 * i, 10 + 10 * i), QPoint(60 + 25 * i, 50 + 15 * i));
            states << layer->Picture();
        }
        EXPECT_NE(states[7], states[6]);
        ShootScreen(QStringLiteral("editor-annotated.png"));
        for (int i = 0; i < 5; ++i) {
            const QImage before = layer->Picture();
            editor->UndoEdit();
            // Counts only undos that really changed the picture; a call that did nothing would
            // leave the total below 5.
            undone += layer->Picture() != before ? 1 : 0;
        }
        afterUndos = layer->Picture();
        // Eight states were produced but only the newest six are kept, states[2] to states[7].
        // Five undos reach states[2], and these two further calls have nothing left to go back to.
        editor->UndoEdit();
        editor->UndoEdit();
        afterMore = layer->Picture();
        editor->Cancel();
    });
    EXPECT_EQ(undone, 5);
    EXPECT_EQ(afterUndos, states[2]);
    EXPECT_EQ(afterMore, states[2]);
}

TEST_F(ScreenImageEditorTest, LeavingEditModeDropsTheAnnotations)
{
    QImage region;
    const QImage picture = RunEditor([&] {
        Drag(editor, QPoint(50, 60), QPoint(150, 140));
        // Taken from the editor's own frozen screen before any drawing, so it is the exact picture
        // expected after the annotations are gone.
        region = editor->FrozenScreen().copy(editor->Shape()->geometry());
        editor->ToggleEditMode();
        editor->SelectTool(TScreenEditLayer::Rectangle);
        Drag(editor->EditLayer(), QPoint(5, 5), QPoint(60, 50));
        editor->ToggleEditMode();
        EXPECT_FALSE(editor->EditMode());
        EXPECT_FALSE(editor->EditLayer()->isVisible());
        EXPECT_FALSE(editor->Shape()->Locked());
        editor->Confirm();
    });
    // Outside edit mode the picture covers the whole 100 x 80 frame, without the one-pixel inset
    // of the layer.
    EXPECT_EQ(picture, region);
}

TEST_F(ScreenImageEditorTest, AnAnnotatedPictureIsConfirmedWithItsRedText)
{
    const QImage picture = RunEditor([&] {
        Drag(editor, QPoint(300, 300), QPoint(500, 420));
        editor->ToggleEditMode();
        editor->SelectTool(TScreenEditLayer::Text);
        Drag(editor->EditLayer(), QPoint(20, 20), QPoint(40, 30));
        QPlainTextEdit* box = editor->EditLayer()->TextBox();
        ASSERT_TRUE(box->isVisible());
        // The drag covered only 20 x 10, so the box takes its smallest size of 30 x 25 at the
        // drag's top-left corner.
        EXPECT_EQ(box->geometry(), QRect(20, 20, 30, 25));
        // These characters have no key of their own, so a key press carrying them as its text is
        // sent straight to the box.
        QKeyEvent chinese(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("截图"));
        QApplication::sendEvent(box, &chinese);
        QTest::keyClicks(box, QStringLiteral("WWWWWWWW"));
        // The box widens with its text; at its initial 30 pixels the line would not fit.
        EXPECT_GT(box->width(), 30);
        // The next press commits the text.
        editor->SelectTool(TScreenEditLayer::Arrow);
        Drag(editor->EditLayer(), QPoint(150, 100), QPoint(100, 60));
        EXPECT_FALSE(box->isVisible());
        editor->Confirm();
    });
    // In edit mode the layer's picture is handed back: 200 x 120 less one pixel on each side.
    ASSERT_EQ(picture.size(), QSize(198, 118));
    int red = 0;
    // The arrow lies at y = 60 and below, so red pixels in this area come from the text. A minimum
    // is enough, because the exact count depends on the font.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 150; ++x)
            red += picture.pixelColor(x, y) == QColor(Qt::red) ? 1 : 0;
    EXPECT_GT(red, 20);
    // The arrow's tip and its head (tip (100, 60), from (150, 100)).
    EXPECT_EQ(picture.pixelColor(100, 60), QColor(Qt::red));
    // The picture has the layer's coordinates, so the points of the drag can be used unchanged.
    // The head's ends work out to (113, 63) and (106, 72).
    const auto head = TScreenEditLayer::ArrowHead(QPoint(150, 100), QPoint(100, 60));
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(picture.pixelColor(head->first), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(head->second), QColor(Qt::red));
}

struct SaveCase
{
    const char* name;
    QString fileName;
    QString filter; // the type chosen in the dialog
    // The name expected on disk, which differs from fileName when an extension is appended.
    QString written;
    QString identified;
};

TEST_F(ScreenImageEditorTest, SavedPicturesAreBmpOrJpegOfQualityFifty)
{
    QTemporaryDir dir;
    // A bmp or jpg extension in the name, in either case for bmp, wins over the chosen type. With
    // any other name the chosen type's extension is added at the end, so e.png is kept whole and
    // becomes e.png.bmp.
    const SaveCase cases[] = {
        {"bmp", QStringLiteral("a.bmp"), QStringLiteral("BMP (*.bmp)"), QStringLiteral("a.bmp"), QStringLiteral("BMP3 120 80")},
        {"upper-case bmp", QStringLiteral("b.BMP"), QStringLiteral("JPEG (*.jpg)"), QStringLiteral("b.BMP"),
         QStringLiteral("BMP3 120 80")},
        {"jpg", QStringLiteral("c.jpg"), QStringLiteral("BMP (*.bmp)"), QStringLiteral("c.jpg"),
         QStringLiteral("JPEG 120 80 50")},
        {"no extension, JPEG chosen", QStringLiteral("d"), QStringLiteral("JPEG (*.jpg)"), QStringLiteral("d.jpg"),
         QStringLiteral("JPEG 120 80 50")},
        {"other extension, BMP chosen", QStringLiteral("e.png"), QStringLiteral("BMP (*.bmp)"),
         QStringLiteral("e.png.bmp"), QStringLiteral("BMP3 120 80")},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage result = RunEditor([&] {
            Drag(editor, QPoint(10, 10), QPoint(130, 90));
            // The dialog's answers are queued beforehand because Save asks for them while it runs.
            ZarnFileDialog::SetNextName(dir.filePath(c.fileName));
            ZarnFileDialog::SetNextFilter(c.filter);
            editor->Save();
        });
        // After a save the file is the only result: the editor closes and Execute returns a null
        // picture.
        EXPECT_TRUE(result.isNull());
        EXPECT_FALSE(editor->isVisible());
        const QString identified = Identify(dir.filePath(c.written));
        // Only the start is compared, so further output after the expected fields does no harm.
        EXPECT_TRUE(identified.startsWith(c.identified)) << identified.toStdString();
    }
    const auto shown = ZarnFileDialog::LastShown();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->filter, QStringLiteral("BMP (*.bmp);;JPEG (*.jpg)"));
}

TEST_F(ScreenImageEditorTest, CancellingTheSaveDialogKeepsTheEditorOpen)
{
    bool open = false;
    const QImage result = RunEditor([&] {
        Drag(editor, QPoint(10, 10), QPoint(130, 90));
        // An empty list of names stands for a dialog closed without a choice.
        ZarnFileDialog::SetNextNames({});
        editor->Save();
        // Recorded before Cancel, which closes the editor; a remaining frame shows that the
        // selection survived as well.
        open = editor->isVisible() && editor->Shape();
        editor->Cancel();
    });
    EXPECT_TRUE(open);
    EXPECT_TRUE(result.isNull());
}

TEST_F(ScreenImageEditorTest, EscapeAndTheRightButtonCancel)
{
    const QImage byEscape = RunEditor([&] {
        Drag(editor, QPoint(10, 10), QPoint(130, 90));
        QTest::keyClick(editor, Qt::Key_Escape);
    });
    EXPECT_TRUE(byEscape.isNull());
    EXPECT_FALSE(editor->isVisible());
    const QImage byRightButton = RunEditor([&] {
        Drag(editor, QPoint(10, 10), QPoint(130, 90));
        // The point (600, 600) lies well outside the frame, which ends at (130, 90), so the click
        // lands on the editor itself.
        QTest::mouseClick(editor, Qt::RightButton, Qt::NoModifier, QPoint(600, 600));
    });
    EXPECT_TRUE(byRightButton.isNull());
    EXPECT_FALSE(editor->isVisible());
}

TEST_F(ScreenImageEditorTest, ThePopupMenuOffersEditingOverTheLayerOnly)
{
    QStringList overFrame;
    QStringList overLayer;
    const auto entries = [this] {
        QStringList texts;
        // A trailing "-" marks a disabled entry, so a single list comparison covers text, order
        // and enabled state.
        for (QAction* action : editor->PopupMenu()->actions())
            if (!action->isSeparator())
                texts << action->text() + (action->isEnabled() ? QString() : QStringLiteral("-"));
        // Hidden again so that the next context-menu event starts with no menu open.
        editor->PopupMenu()->hide();
        return texts;
    };
    RunEditor([&] {
        Drag(editor, QPoint(100, 100), QPoint(300, 200));
        // The event carries a local and a global position that must agree: the frame starts at
        // (100, 100), so (10, 10) is (110, 110). The layer starts one pixel further in, hence
        // (111, 111) below.
        QContextMenuEvent onFrame(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(110, 110));
        QApplication::sendEvent(editor->Shape(), &onFrame);
        overFrame = entries();
        editor->ToggleEditMode();
        QContextMenuEvent onLayer(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(111, 111));
        QApplication::sendEvent(editor->EditLayer(), &onLayer);
        overLayer = entries();
        editor->Cancel();
    });
    // The fifth entry switches between entering and leaving edit mode, and the four tools after it
    // are enabled only in the second list.
    EXPECT_EQ(overFrame, (QStringList{"保存", "确认", "取消", "撤销", "编辑图形", "箭头-", "矩形-", "椭圆-", "文字-"}));
    EXPECT_EQ(overLayer, (QStringList{"保存", "确认", "取消", "撤销", "取消编辑", "箭头", "矩形", "椭圆", "文字"}));
}

TEST_F(ScreenImageEditorTest, CtrlAltSOpensTheEditorAndConfirmFillsTheClipboard)
{
    ASSERT_TRUE(editor->HotKeyRegistered());
    // Emptied first, so that an image found later must have come from this run.
    QGuiApplication::clipboard()->clear();
    bool clipboardMode = false;
    bool secondKeyIgnored = false;
    // Armed before the key is sent, because here the hot key opens the editor rather than a call
    // to Execute.
    WhenShown(QStringLiteral("frmGetSreenImage"), [&](QWidget*) {
        clipboardMode = editor->ClipboardMode();
        Drag(editor, QPoint(400, 300), QPoint(464, 348));
        // The hot key while the editor is open does nothing.
        XDoTool({QStringLiteral("key"), QStringLiteral("ctrl+alt+s")});
        QCoreApplication::processEvents();
        // A restarted editor would have lost its selection, so a frame that is still there means
        // the second press changed nothing.
        secondKeyIgnored = editor->Shape() != nullptr;
        ShootScreen(QStringLiteral("editor-hotkey.png"));
        editor->Confirm();
    });
    XDoTool({QStringLiteral("key"), QStringLiteral("ctrl+alt+s")});
    // The wait also keeps the event loop running, in which the key press, the editor and the armed
    // steps are handled.
    ASSERT_TRUE(WaitUntil([] { return !QGuiApplication::clipboard()->image().isNull(); }));
    EXPECT_TRUE(clipboardMode);
    EXPECT_TRUE(secondKeyIgnored);
    const QImage copied = QGuiApplication::clipboard()->image();
    // The selection runs from (400, 300) to (464, 348), hence 64 x 48.
    EXPECT_EQ(copied.size(), QSize(64, 48));
    EXPECT_EQ(copied.pixelColor(30, 20), QColor(0x30, 0x60, 0x90));
    EXPECT_FALSE(editor->isVisible());
}

TEST_F(ScreenImageEditorTest, ShowScreenImageEditorHandsBackThePicture)
{
    QImage picture;
    WhenShown(QStringLiteral("frmGetSreenImage"), [&](QWidget*) {
        EXPECT_FALSE(editor->ClipboardMode());
        // A second call while it is open returns at once.
        QImage nested(QSize(1, 1), QImage::Format_RGB888);
        // A nested run would replace the image, so the unchanged 1 x 1 size shows that the call
        // was turned away.
        ShowScreenImageEditor(nested);
        EXPECT_EQ(nested.size(), QSize(1, 1));
        Drag(editor, QPoint(10, 10), QPoint(50, 40));
        editor->Confirm();
    });
    ShowScreenImageEditor(picture);
    // The caller's image started out null and is filled through the argument; 50 - 10 and 40 - 10
    // give 40 x 30.
    EXPECT_EQ(picture.size(), QSize(40, 30));
}

} // namespace
