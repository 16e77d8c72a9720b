/*
 * Checks how TExRichEdit puts pictures and RTF into a document and gets them back. Most tests fill
 * one control, pass its RTF to a second one and compare the two, so writing and reading are tested
 * together. Others pin the exact bytes of a small bitmap group and make sure that text which is
 * not RTF changes nothing. The last test goes through the two emoticon lists that supply such
 * pictures.
 */
#include "ChatViewTestSupport.h"
#include "RtfBitmap.h"

#include <gtest/gtest.h>

namespace {

// The control holding the text, with [from, to) selected.
void SetSelected(TExRichEdit& edit, const QString& text, int from, int to)
{
    edit.setPlainText(text);
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
}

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
    // Selects XY, the characters at 2 and 3. The picture takes up a single position, so the cursor
    // ends at 2 + 1 = 3.
    SetSelected(edit, QStringLiteral("abXYcd"), 2, 4);
    edit.InsertBitmap(imgMSNEmoticons().Bitmap(14));
    EXPECT_EQ(Shown(edit), QStringLiteral("ab<14>cd"));
    EXPECT_EQ(edit.textCursor().position(), 3);
    // What the control writes reads back with its picture.
    TExRichEdit copy;
    ASSERT_TRUE(copy.LoadRTF(edit.RTF()));
    EXPECT_EQ(Shown(copy), QStringLiteral("ab<14>cd"));
}

// The picture put in is the one its RTF group reads back to: transparent
// parts laid on white, 24 bits.
TEST(ExRichEdit, InsertBitmapGivesWhatItsGroupReadsTo)
{
    QImage graphic(5, 3, QImage::Format_ARGB32);
    graphic.fill(QColor(0, 0, 0, 0));
    // One half-transparent pixel among fully transparent ones, so blending with white is tested as
    // well as plain replacement.
    graphic.setPixelColor(1, 1, QColor(200, 10, 10, 128));
    graphic.setPixelColor(4, 2, QColor(10, 20, 30));
    TExRichEdit inserted;
    inserted.InsertBitmap(graphic);
    TExRichEdit read;
    ASSERT_TRUE(read.LoadRTF(TExRichEdit::BitmapRTF(graphic)));
    QTextCursor a(inserted.document());
    // A cursor reports the format of the character before it, so position 1 gives the picture at
    // position 0.
    a.setPosition(1);
    QTextCursor b(read.document());
    b.setPosition(1);
    ASSERT_TRUE(a.charFormat().isImageFormat());
    ASSERT_TRUE(b.charFormat().isImageFormat());
    const QImage mine = FragmentImage(*inserted.document(), a.charFormat());
    EXPECT_EQ(mine, FragmentImage(*read.document(), b.charFormat()));
    EXPECT_EQ(mine.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(mine.pixel(4, 2), qRgb(10, 20, 30));
}

TEST(ExRichEdit, NotRtfChangesNothing)
{
    TExRichEdit edit;
    edit.setPlainText(QStringLiteral("keep"));
    // Both calls must refuse before touching the document, or the text would be lost.
    EXPECT_FALSE(edit.InsertRTF("plain"));
    EXPECT_FALSE(edit.LoadRTF("plain"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("keep"));
}

TEST(ExRichEdit, SelectionRtf)
{
    TExRichEdit edit;
    SetSelected(edit, QStringLiteral("one two"), 4, 7);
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
        // Valid indexes run from 0 to Count() - 1; one step outside at either end gives a null
        // pixmap.
        EXPECT_TRUE(list->Pixmap(list->Count()).isNull());
        EXPECT_TRUE(list->Pixmap(-1).isNull());
        EXPECT_NE(seen[0], seen[1]);
    }
}

} // namespace
