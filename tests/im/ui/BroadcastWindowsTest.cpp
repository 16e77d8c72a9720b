// The broadcast-message window without a server: the emoticon picker
// placed at its button and inserting codes, the formatting items, and the
// window's parts.
#include "FormatBarTestSupport.h"
#include "UiTestSupport.h"

#include "EmoticonImages.h"
#include "MsgDisplay.h"
#include "TExRichEdit.h"
#include "TFormatBar.h"
#include "TfrmBroadcastMsg.h"
#include "TfrmEmoticons.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Drives the broadcast window through its own widgets and reads the results back from the message
// box and the format bar. Each test builds a rig first and then a window on the rig's session, so
// the window goes before the session it uses. The tests that open the emoticon picker reach it
// through a static accessor and delete it themselves at the end.
TEST(BroadcastWindowsTest, ThePickerSitsAtItsButtonAndInsertsCodes)
{
    MivoRig rig;
    TfrmBroadcastMsg window(rig.session());
    // The window is a local variable, so Qt must not delete it when it closes.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.move(300, 200);
    window.show();
    EXPECT_EQ(window.txtSendSubject()->objectName(), QStringLiteral("txtSendSubject"));
    EXPECT_EQ(window.btnSend()->text(), QStringLiteral("发送(S)"));
    EXPECT_EQ(window.btnCancel()->text(), QStringLiteral("取消(&C)"));
    EXPECT_EQ(window.FormatBar().cboFontSize()->count(), 27);
    EXPECT_EQ(window.FormatBar().cboFontSize()->itemText(0), QStringLiteral("6"));

    window.EmoticonsButtonClick();
    TfrmEmoticons* picker = TfrmEmoticons::Instance();
    ASSERT_TRUE(picker->isVisible());
    QToolButton* button = window.EmoticonsButton();
    const QPoint corner = button->mapToGlobal(QPoint(button->width(), button->height()));
    const QSize size = picker->size();
    // Right edges line up: a corner at x 500 and a picker 200 wide give 300, while a corner at 150
    // is held at 0.
    EXPECT_EQ(picker->x(), std::max(0, corner.x() - size.width()));
    const int screenHeight = window.screen()->geometry().height();
    // Below the button if it fits. With a screen 800 high, a picker of 300, a button of 20 and a
    // corner at 600, 900 is too low, so y becomes 800 - 300 - 20 = 480.
    EXPECT_EQ(picker->y(), corner.y() + size.height() > screenHeight ? screenHeight - size.height() - button->height() : corner.y());

    // A picture picked: its code after a blank, even in an empty box.
    ConfigEmoticons();
    const TEmoticon* smile = FindEmoticon(QStringLiteral(":)"));
    ASSERT_NE(smile, nullptr);
    QToolButton* picture = picker->Button(smile->ImageList->FirstSet(), smile->ImageIndex);
    ASSERT_NE(picture, nullptr);
    picture->click();
    EXPECT_EQ(window.txtMsg()->toPlainText(), QStringLiteral(" :)"));
    // The text now ends in a blank, so the next code must not add a second one.
    window.txtMsg()->insertPlainText(QStringLiteral(" "));
    window.InsertEmoticon(smile->ImageList->FirstSet(), smile->ImageIndex);
    EXPECT_EQ(window.txtMsg()->toPlainText(), QStringLiteral(" :) :)"));
    delete TfrmEmoticons::Instance();
}

TEST(BroadcastWindowsTest, BoldEditsTheSelectionOrWhatIsTypedNext)
{
    MivoRig rig;
    TfrmBroadcastMsg window(rig.session());
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    TExRichEdit* box = window.txtMsg();
    box->setPlainText(QStringLiteral("abc"));
    QTextCursor cursor(box->document());
    // Selects only "b", between positions 1 and 2.
    cursor.setPosition(1);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);
    window.FormatBar().BoldButton()->click();
    // charFormat() describes the character before the cursor: position 2 reads "b", position 1
    // reads "a".
    cursor.setPosition(2);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
    cursor.setPosition(1);
    EXPECT_NE(cursor.charFormat().fontWeight(), QFont::Bold);
    // The items follow the selection without editing it.
    cursor.setPosition(1);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);
    EXPECT_TRUE(window.FormatBar().BoldButton()->isChecked());
    EXPECT_FALSE(window.FormatBar().Updating);
}

// The font chosen on the bar stays with what the picker puts in, and the
// bar keeps showing it right after. Chosen and picked as the user does.
TEST(BroadcastWindowsTest, ChosenFontStaysWithAPickedCode)
{
    MivoRig rig;
    TfrmBroadcastMsg window(rig.session());
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TFormatBar& bar = window.FormatBar();
    const QString serif = QStringLiteral("DejaVu Serif");
    const QColor red(Qt::red);
    // The test needs this font installed; findText gives -1 when it is missing.
    ChooseRow(bar.cboFontName(), bar.cboFontName()->findText(serif));
    QLineEdit* size = bar.cboFontSize()->lineEdit();
    // With the old size selected, the typed digits replace it instead of joining it.
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("14"));
    QTest::keyClick(size, Qt::Key_Return);
    QTest::mouseClick(bar.BoldButton(), Qt::LeftButton);
    ChooseRow(bar.ColorBox1(), bar.ColorBox1()->findData(red));

    const auto expectBar = [&] {
        EXPECT_EQ(bar.cboFontName()->currentText(), serif);
        EXPECT_EQ(bar.cboFontSize()->currentText(), QStringLiteral("14"));
        EXPECT_TRUE(bar.BoldButton()->isChecked());
        EXPECT_EQ(bar.ColorBox1()->currentData().value<QColor>(), red);
    };
    ConfigEmoticons();
    const TEmoticon* smile = FindEmoticon(QStringLiteral(":)"));
    ASSERT_NE(smile, nullptr);
    // A failed ASSERT leaves only this lambda, not the test, and skips the click.
    const auto pick = [&] {
        window.EmoticonsButton()->click();
        TfrmEmoticons* picker = TfrmEmoticons::Instance();
        ASSERT_TRUE(picker->isVisible());
        QTest::mouseClick(picker->Button(smile->ImageList->FirstSet(), smile->ImageIndex), Qt::LeftButton);
    };
    expectBar();
    pick();
    expectBar();
    QTest::keyClicks(window.txtMsg(), QStringLiteral("abc"));
    pick();
    expectBar();
    QTest::keyClicks(window.txtMsg(), QStringLiteral("def"));
    const QString text = window.txtMsg()->toPlainText();
    ASSERT_EQ(text, QStringLiteral(" :)abc :)def"));
    // All 12 characters are checked: the blanks and codes the picker put in as well as the typed
    // letters.
    ExpectChosenFormat(window.txtMsg()->document(), 0, int(text.size()), serif, 14, red);
    expectBar();
    delete TfrmEmoticons::Instance();
}

} // namespace
