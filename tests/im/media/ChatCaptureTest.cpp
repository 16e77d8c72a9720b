// The chat's "截屏" on a real X display: the window gets out of the way, the
// editor runs, and the confirmed picture lands in the input box.
#include "CaptureTestSupport.h"
#include "TMivoPeerMedia.h"
#include "TMivoWindows.h"
#include "TfrmBaseChat.h"
#include "TfrmGetSreenImage.h"
#include "TExRichEdit.h"
#include "X11Desktop.h"

#include <QAction>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <gtest/gtest.h>

using namespace capturetest;

namespace {

// A base chat window whose plugin menu does nothing; the capture button and the input box used
// here come from the base.
class CaptureChat : public TfrmBaseChat
{
public:
    void PluginMenuClick(QAction*) override {}
};

// The pictures the input box holds, by their size.
QList<QSize> Pictures(const TExRichEdit& edit)
{
    QList<QSize> sizes;
    for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QTextImageFormat format = it.fragment().charFormat().toImageFormat();
                // The size is taken from the stored picture, not from the text format, so an image
                // the document does not hold shows up as 0 x 0 instead of passing.
                const QImage image = edit.document()->resource(QTextDocument::ImageResource, format.name()).value<QImage>();
                sizes << image.size();
            }
    return sizes;
}

TEST(ChatCapture, TheConfirmedPictureGoesIntoTheInputBox)
{
    if (!x11desktop::Available())
        GTEST_SKIP() << "no X display (Xvfb did not start)";
    TMivoPeerMedia::Install();
    // Checked up front: without this hook no editor would open and the test would fail only later,
    // with less to go on.
    ASSERT_TRUE(bool(TMivoWindows::Install().MediaHooks().ShowScreenImageEditor));
    CaptureChat chat;
    EXPECT_TRUE(chat.GetSreenButton()->isEnabled());
    EXPECT_EQ(chat.GetSreenButton()->toolTip(), QStringLiteral("截取屏幕(Ctrl+Alt+S)"));
    chat.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chat, 5000));
    bool chatHidden = false;
    WhenShown(QStringLiteral("frmGetSreenImage"), [&](QWidget* editor) {
        // Read while the editor is open, as the chat is back by the time the click returns.
        chatHidden = chat.isMinimized() || !chat.isVisible();
        auto* screenEditor = static_cast<TfrmGetSreenImage*>(editor);
        // The events go straight to the editor in its own coordinates: from (20, 30) to (100, 90)
        // is 80 x 60, the size expected in the input box.
        QTest::mousePress(editor, Qt::LeftButton, Qt::NoModifier, QPoint(20, 30));
        QTest::mouseMove(editor, QPoint(60, 60));
        QTest::mouseRelease(editor, Qt::LeftButton, Qt::NoModifier, QPoint(100, 90));
        screenEditor->Confirm();
    });
    // Returns only after the editor is closed, so the results can be checked at once.
    chat.GetSreenButton()->trigger();
    EXPECT_TRUE(chatHidden);
    EXPECT_FALSE(chat.isMinimized());
    EXPECT_EQ(Pictures(*chat.MsgOut()), QList<QSize>{QSize(80, 60)});

    // Cancelled: the box stays as it was.
    WhenShown(QStringLiteral("frmGetSreenImage"), [](QWidget* editor) { static_cast<TfrmGetSreenImage*>(editor)->Cancel(); });
    chat.GetSreenButton()->trigger();
    // Still exactly one picture, the one confirmed before.
    EXPECT_EQ(Pictures(*chat.MsgOut()), QList<QSize>{QSize(80, 60)});
    // The hooks outlive this test, so they are emptied for whatever runs next in the same program.
    TMivoWindows::Install().SetMediaHooks({});
}

} // namespace
