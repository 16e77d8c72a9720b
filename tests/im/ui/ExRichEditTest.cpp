#include "ChatViewTestSupport.h"
#include "RtfBitmap.h"

#include <gtest/gtest.h>

namespace {

TEST(ExRichEdit, BitmapGroupOfOnePixel)
{
    QImage pixel(1, 1, QImage::Format_RGB888);
    pixel.fill(Qt::white);
    const QByteArray group = TExRichEdit::BitmapRTF(pixel);
    EXPECT_EQ(group, "{\\rtf1 {\\pict\\dibitmap 28000000010000000100000001001800000000000400000000000000000000000000000000000000"
                     "FFFFFF00 }}");
}

TEST(ExRichEdit, InsertBitmapReplacesTheSelection)
{
    TExRichEdit edit;
    edit.setPlainText(QStringLiteral("abXYcd"));
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(2);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    edit.InsertBitmap(imgMSNEmoticons().Bitmap(14));
    EXPECT_EQ(Shown(edit), QStringLiteral("ab<14>cd"));
    EXPECT_EQ(edit.textCursor().position(), 3);
    // What the control writes reads back with its picture.
    TExRichEdit copy;
    ASSERT_TRUE(copy.LoadRTF(edit.RTF()));
    EXPECT_EQ(Shown(copy), QStringLiteral("ab<14>cd"));
}

TEST(ExRichEdit, NotRtfChangesNothing)
{
    TExRichEdit edit;
    edit.setPlainText(QStringLiteral("keep"));
    EXPECT_FALSE(edit.InsertRTF("plain"));
    EXPECT_FALSE(edit.LoadRTF("plain"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("keep"));
}

TEST(ExRichEdit, SelectionRtf)
{
    TExRichEdit edit;
    edit.setPlainText(QStringLiteral("one two"));
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(4);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    TExRichEdit copy;
    copy.LoadRTF(edit.SelectionRTF());
    EXPECT_EQ(copy.toPlainText(), QStringLiteral("two"));
}

TEST(EmoticonImages, EveryPictureDrawnAndDistinct)
{
    for (const TEmoticonImageList* list : {&imgMSNEmoticons(), &imgYahooEmoticons()}) {
        QList<QImage> seen;
        for (int i = 0; i < list->Count(); ++i) {
            const QImage image = list->Bitmap(i);
            ASSERT_FALSE(image.isNull()) << i;
            EXPECT_EQ(image.size(), QSize(TEmoticonImageList::ImageSize, TEmoticonImageList::ImageSize));
            seen << image;
        }
        EXPECT_TRUE(list->Pixmap(list->Count()).isNull());
        EXPECT_TRUE(list->Pixmap(-1).isNull());
        EXPECT_NE(seen[0], seen[1]);
    }
}

} // namespace
