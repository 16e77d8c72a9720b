// The chat base form and the chat window on real widgets without a server:
// keys and the sent history, emoticons in the input box, links, opening
// chats, presence lines and notices, typing notices, queued messages and
// the log written on close; the remove and receive-contacts dialogs.
#include "BidiTestSupport.h"
#include "FormatBarTestSupport.h"
#include "RosterTestSupport.h"
#include "UiTestSupport.h"

#include "ChatLinks.h"
#include "TChatController.h"
#include "TExRichEdit.h"
#include "TJabberChatList.h"
#include "TJabberEvent.h"
#include "TJabberMessage.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "MsgDisplay.h"
#include "TMessageLog.h"
#include "TMivoChat.h"
#include "TPrefController.h"
#include "TfrmBroadcastMsg.h"
#include "TfrmChat.h"
#include "TfrmMsgRecv.h"
#include "TMsgPageView.h"
#include "TfrmRemove.h"
#include "TfrmRosterRecv.h"
#include "TfrmRosterWindow.h"
#include "TXMLTagParser.h"
#include "TfrmEmoticons.h"
#include "TfrmGetContact.h"
#include "TfrmMivo.h"
#include "WindowShot.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"

#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QDropEvent>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTreeWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Counts the sends that the keys and the button cause. Both reach SendInput through the virtual
// call, so the override sees each one before the base form acts. The base version has to run as
// well: it fills SentHistory, moves HistoryIndex and empties the box, and the paging and clearing
// tests below read those results.
class ProbeChat : public TfrmBaseChat
{
public:
    int sends = 0;
    void SendInput() override
    {
        // The count goes up before the base call, so an attempt is counted even when the base form
        // decides to send nothing. That lets the tests tell "the key did not trigger a send" from
        // "a send was triggered twice".
        ++sends;
        TfrmBaseChat::SendInput();
    }
    // Empty because no test with this probe chooses a plug-in menu entry. The path from a menu
    // entry to a plug-in is tested on the real chat window, in ChatPluginsSeeAndChangeTheTraffic.
    void PluginMenuClick(QAction*) override {}
};

// A readable test name from a row's text.
std::string RowName(const char* text, size_t index)
{
    // GoogleTest takes only letters, digits and underscores in the name of a parameterised test,
    // so other bytes become '_'. Row 2 of the key table, "Ctrl+Enter sends", gives
    // "Ctrl_Enter_sends_2".
    std::string name;
    // The cast matters: std::isalnum is undefined for negative values, and a plain char may be
    // negative for the bytes of non-ASCII UTF-8 text. Such a character gives one '_' for each
    // byte.
    for (const char* p = text; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    // Names must be unique within a suite. The index keeps two rows apart whose texts differ only
    // in signs that turned into '_'.
    return name + "_" + std::to_string(index);
}
// Works for a case type with a `name` member that converts to const char*. LinkCase has no such
// member, so its table passes a lambda that names the row by its URL.
template <typename Case>
std::string NameOf(const ::testing::TestParamInfo<Case>& info)
{
    return RowName(info.param.name, info.index);
}

// Presses and releases the key on the given widget itself, so the caller needs neither focus nor a
// visible window. The key is a plain int because the tables keep it as one; the cast back to
// Qt::Key happens here.
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(w, Qt::Key(key), mods);
}

// --- keys ------------------------------------------------------------------

struct KeyCase
{
    // The row's text serves twice: NameOf makes the test name from it, and it is streamed into the
    // failure message.
    const char* name;
    // Copied to the form's EmbedReturns before the key is pressed. With it on, plain Enter belongs
    // to the text and Ctrl+Enter is left as the key that sends.
    bool embedReturns;
    Qt::KeyboardModifiers mods;
    bool sends;
};

class SendKeyTest : public ::testing::TestWithParam<KeyCase>
{
};

// Types one Return with the row's modifiers into a box holding "hi" and looks at two results: how
// often SendInput ran and what the history recorded. A row that must not send has to leave the
// history empty too.
TEST_P(SendKeyTest, EnterSendsByTheRules)
{
    const KeyCase c = GetParam();
    ProbeChat chat;
    chat.EmbedReturns = c.embedReturns;
    chat.MsgOut()->setPlainText(QStringLiteral("hi"));
    // setPlainText leaves the cursor at the start of the text. Moving it to the end puts the
    // Return where a user who has just typed "hi" would press it.
    chat.MsgOut()->moveCursor(QTextCursor::End);
    Key(chat.MsgOut(), Qt::Key_Return, c.mods);
    // Compared with an exact count and not just with "some", so a key handled twice, once by the
    // box and once by the form, fails the row.
    EXPECT_EQ(chat.sends, c.sends ? 1 : 0) << c.name;
    if (c.sends)
        EXPECT_EQ(chat.SentHistory, QStringList{QStringLiteral("hi")});
    else
        EXPECT_TRUE(chat.SentHistory.isEmpty());
}

// Plain Enter is the one combination tried with both settings whose result changes: it sends with
// EmbedReturns off and breaks the line with it on. Ctrl+Enter sends under both. The Shift, Alt and
// Ctrl+Shift rows show that a further modifier stops the send although EmbedReturns is off.
INSTANTIATE_TEST_SUITE_P(Table, SendKeyTest,
                         ::testing::Values(KeyCase{"Enter sends", false, Qt::NoModifier, true},
                                           KeyCase{"Enter with embedded returns breaks the line", true, Qt::NoModifier, false},
                                           KeyCase{"Ctrl+Enter sends", false, Qt::ControlModifier, true},
                                           KeyCase{"Ctrl+Enter sends with embedded returns", true, Qt::ControlModifier, true},
                                           KeyCase{"Ctrl+Shift+Enter never sends", false, Qt::ControlModifier | Qt::ShiftModifier, false},
                                           KeyCase{"Shift+Enter breaks the line", false, Qt::ShiftModifier, false},
                                           KeyCase{"Alt+Enter breaks the line", false, Qt::AltModifier, false}), NameOf<KeyCase>);

TEST(ChatKeys, EmptyBoxDisablesSendAndInputMethodTextEnablesIt)
{
    ProbeChat chat;
    EXPECT_FALSE(chat.spbtnSend()->isEnabled());
    // An input method delivers finished text in a commit event, without a key press for each
    // character. Enabling the send button from key events alone would leave it grey for Chinese
    // input, so this test goes through the event and not through keyClicks.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你好"));
    QCoreApplication::sendEvent(chat.MsgOut(), &commit);
    EXPECT_EQ(chat.MsgOut()->toPlainText(), QStringLiteral("你好"));
    EXPECT_TRUE(chat.spbtnSend()->isEnabled());
    // The round trip through the real button: the click reaches SendInput, the send empties the
    // box, and the empty box disables the button again. The three checks after it follow that
    // chain.
    chat.spbtnSend()->click();
    EXPECT_EQ(chat.sends, 1);
    EXPECT_TRUE(chat.MsgOut()->toPlainText().isEmpty());
    EXPECT_FALSE(chat.spbtnSend()->isEnabled());
}

// One Ctrl+Up or Ctrl+Down with the state it must leave behind. The text and the index are both
// given because a key that does nothing visible could still have moved the index.
struct PageStep
{
    int key;          // Qt::Key_Up or Qt::Key_Down
    QString shown;    // the box afterwards
    // A position in the sent history, counted from 0 for the oldest entry. Right after a send it
    // is one past the newest: with three entries sent it is 3, and the first Ctrl+Up takes it to
    // 2.
    int index;        // HistoryIndex afterwards
};

// A paging session: what was sent before, what is in the box when paging starts, and the keys in
// order. The steps build on each other, since the form keeps its index from one key to the next.
struct PageCase
{
    const char* name;
    QStringList sent;
    // Text typed but not yet sent. The rows for an empty history and for Ctrl+Down right after
    // sending use it to show that a key without a target leaves the draft in the box.
    QString typed;
    std::vector<PageStep> steps;
};

class HistoryPagingTest : public ::testing::TestWithParam<PageCase>
{
};

// The history is built by real sends, so the index starts where the form itself puts it. The test
// does not set HistoryIndex, it only reads it.
TEST_P(HistoryPagingTest, CtrlUpAndDownPageThroughSentInput)
{
    const PageCase& c = GetParam();
    ProbeChat chat;
    for (const QString& text : c.sent) {
        chat.MsgOut()->setPlainText(text);
        chat.SendInput();
    }
    chat.MsgOut()->setPlainText(c.typed);
    int n = 0;
    for (const PageStep& step : c.steps) {
        // One row holds up to four steps that check the same two things. The trace puts the row's
        // name and a step number counted from 1 into a failure.
        SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(++n));
        Key(chat.MsgOut(), step.key, Qt::ControlModifier);
        EXPECT_EQ(chat.MsgOut()->toPlainText(), step.shown);
        EXPECT_EQ(chat.HistoryIndex, step.index);
    }
}

// The sent texts shared by the three rows that page, oldest first as they are sent, so the indexes
// 0, 1 and 2 are "one", "two" and "three".
const QStringList kThree{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};

// Three sends leave the index at 3. Ctrl+Up goes to 2, 1 and 0, showing "three", "two" and "one",
// and stays at 0 after that. Ctrl+Down goes from 1 to 2 and then stays at 2: it neither returns to
// 3 nor empties the box. With nothing paged yet, Ctrl+Down leaves the index at 3.
INSTANTIATE_TEST_SUITE_P(
    Table, HistoryPagingTest,
    ::testing::Values(PageCase{"empty history", {}, QStringLiteral("draft"), {{Qt::Key_Up, QStringLiteral("draft"), 0}}},
                      PageCase{"newest first, then nothing new",
                               kThree,
                               QString(),
                               {{Qt::Key_Up, QStringLiteral("three"), 2},
                                {Qt::Key_Up, QStringLiteral("two"), 1},
                                {Qt::Key_Up, QStringLiteral("one"), 0},
                                {Qt::Key_Up, QStringLiteral("one"), 0}}},
                      PageCase{"down past the newest leaves the box",
                               kThree,
                               QString(),
                               {{Qt::Key_Up, QStringLiteral("three"), 2},
                                {Qt::Key_Up, QStringLiteral("two"), 1},
                                {Qt::Key_Down, QStringLiteral("three"), 2},
                                {Qt::Key_Down, QStringLiteral("three"), 2}}},
                      PageCase{"down right after sending does nothing", kThree, QStringLiteral("x"), {{Qt::Key_Down, QStringLiteral("x"), 3}}}), NameOf<PageCase>);

TEST(ChatKeys, ClearForgetsTheViewAndTheSentInput)
{
    ProbeChat chat;
    chat.MsgList()->setPlainText(QStringLiteral("old lines"));
    chat.MsgOut()->setPlainText(QStringLiteral("sent"));
    chat.SendInput();
    // The command is found by its position in the menu. The text is checked right after it, so an
    // entry inserted above shows up as a wrong text and not just as a view that was not cleared.
    chat.popMsgList()->actions().at(2)->trigger();
    EXPECT_EQ(chat.popMsgList()->actions().at(2)->text(), QStringLiteral("清除(&R)"));
    EXPECT_TRUE(chat.MsgList()->toPlainText().isEmpty());
    // Checks the hidden half of the command. The send already emptied the box, so if "sent" were
    // still in the history, Ctrl+Up would bring it back here.
    Key(chat.MsgOut(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_TRUE(chat.MsgOut()->toPlainText().isEmpty());
}

TEST(ChatKeys, CtrlWAndEscapeClose)
{
    // The values are converted to int and KeyboardModifiers by hand so that both pairs have one
    // type; without that the braced list could not be deduced for the loop.
    for (const auto& [key, mods] : {std::pair{int(Qt::Key_W), Qt::KeyboardModifiers(Qt::ControlModifier)},
                                    std::pair{int(Qt::Key_Escape), Qt::KeyboardModifiers(Qt::NoModifier)}}) {
        // A new form for each key, because the one before has been closed. The key goes to the
        // input box, which has to let it through to the form and not use it for editing.
        ProbeChat chat;
        chat.show();
        ASSERT_TRUE(chat.isVisible());
        Key(chat.MsgOut(), key, mods);
        EXPECT_FALSE(chat.isVisible()) << key;
    }
}

TEST(ChatKeys, ToolBarTextsAndOrder)
{
    ProbeChat chat;
    QStringList names;
    for (QAction* action : chat.ToolBar()->actions()) {
        QWidget* widget = chat.ToolBar()->widgetForAction(action);
        // Three kinds of entry need three ways to a name. A widget that is no tool button, such as
        // a combo box, has its own name. A tool button the form made has a name ending in
        // "Button". For a plain action the tool bar makes the tool button itself, so there the
        // action's name is taken.
        names << (widget && !qobject_cast<QToolButton*>(widget) ? widget->objectName()
                  : widget && widget->objectName().endsWith(u"Button") ? widget->objectName()
                                                                       : action->objectName());
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("smsButton"), QStringLiteral("cboFontName"), QStringLiteral("cboFontSize"),
                                  QStringLiteral("BoldButton"), QStringLiteral("ItalicButton"), QStringLiteral("UnderlineButton"),
                                  QStringLiteral("ColorBox1"), QStringLiteral("EmoticonsButton"), QStringLiteral("VideoButton"),
                                  QStringLiteral("AudioButton"), QStringLiteral("GetSreenButton"), QStringLiteral("MsgLogButton")}));
    EXPECT_EQ(chat.spbtnSend()->text(), QStringLiteral("发送(&S)"));
    // The sizes run from 6 to 32 in steps of one: 32 - 6 + 1 = 27 entries, with 32 at index 26.
    // The count and the two ends together pin the range.
    EXPECT_EQ(chat.cboFontSize()->count(), 27);
    EXPECT_EQ(chat.cboFontSize()->itemText(0), QStringLiteral("6"));
    EXPECT_EQ(chat.cboFontSize()->itemText(26), QStringLiteral("32"));
}

TEST(ChatFormatting, BoldChangesTheSelectionOrWhatIsTypedNext)
{
    ProbeChat chat;
    chat.MsgOut()->setPlainText(QStringLiteral("abc"));
    QTextCursor cursor = chat.MsgOut()->textCursor();
    cursor.setPosition(0);
    // Moving with KeepAnchor selects the text between positions 0 and 1, which is the "a". The
    // button must then format that selection and leave "bc" as it was.
    cursor.setPosition(1, QTextCursor::KeepAnchor);
    chat.MsgOut()->setTextCursor(cursor);
    chat.BoldButton()->click();
    QTextCursor probe(chat.MsgOut()->document());
    // A cursor's charFormat belongs to the character before it, so position 1 reads the "a" and
    // position 3 reads the "c". The probe is a cursor of its own, so reading does not move the
    // user's cursor or drop the selection.
    probe.setPosition(1);
    EXPECT_EQ(probe.charFormat().fontWeight(), QFont::Bold);
    probe.setPosition(3);
    EXPECT_NE(probe.charFormat().fontWeight(), QFont::Bold);

    chat.MsgOut()->moveCursor(QTextCursor::End);
    // The cursor now stands behind the plain "c", and the button has to follow the text there and
    // not keep the state of the last click.
    EXPECT_FALSE(chat.BoldButton()->isChecked());
    // Nothing is selected, so the click changes the format for the next input. The "d" at position
    // 4 takes it, while the "c" at position 3 must stay upright.
    chat.ItalicButton()->click();
    chat.MsgOut()->insertPlainText(QStringLiteral("d"));
    probe.setPosition(4);
    EXPECT_TRUE(probe.charFormat().fontItalic());
    probe.setPosition(3);
    EXPECT_FALSE(probe.charFormat().fontItalic());
}

// The font the user chooses stays with what is typed: around a picture from
// the emoticon picker, and after sending a message that ended in one. All
// of it chosen and typed as the user does.
TEST(ChatFormatting, ChosenFontStaysAroundAPictureAndAfterASend)
{
    const QString serif = QStringLiteral("DejaVu Serif");
    ProbeChat chat;
    chat.show();
    // The test works with real clicks and with a picker window, so the form has to be on screen
    // before the first of them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chat));
    ChooseRow(chat.cboFontName(), chat.cboFontName()->findText(serif));
    QLineEdit* size = chat.cboFontSize()->lineEdit();
    // The size box holds a size already. With its text selected, typing "14" replaces it and does
    // not add to it; the Return then makes the typed value count.
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("14"));
    Key(size, Qt::Key_Return);
    QTest::mouseClick(chat.BoldButton(), Qt::LeftButton);
    const QColor red(Qt::red);
    ChooseRow(chat.ColorBox1(), chat.ColorBox1()->findData(red));

    // One check for every character typed: the font, the size, bold, the colour.
    const auto expectChosen = [&](int from, int to) { ExpectChosenFormat(chat.MsgOut()->document(), from, to, serif, 14, red); };
    // The bar shows the chosen attributes, also right after a picture.
    const auto expectBar = [&] {
        EXPECT_EQ(chat.cboFontName()->currentText(), serif);
        EXPECT_EQ(chat.cboFontSize()->currentText(), QStringLiteral("14"));
        EXPECT_TRUE(chat.BoldButton()->isChecked());
        EXPECT_FALSE(chat.ItalicButton()->isChecked());
        EXPECT_EQ(chat.ColorBox1()->currentData().value<QColor>(), red);
    };
    // Opens the picker from the tool bar and clicks the first button of its first set. The picker
    // is reached through Instance(), and it is looked up after the trigger so that the visible
    // check covers the opening. ASSERT_TRUE may be used here because the lambda returns nothing;
    // it leaves the lambda, not the test.
    const auto pick = [&] {
        chat.EmoticonsButton()->trigger();
        TfrmEmoticons* picker = TfrmEmoticons::Instance();
        ASSERT_TRUE(picker->isVisible());
        QTest::mouseClick(picker->Button(true, TfrmEmoticons::FirstSetIndexes[0]), Qt::LeftButton);
    };
    expectBar();
    // A picture first in the empty box, then after text.
    pick();
    expectBar();
    // The text ends in a blank on purpose. The picker puts a blank in front of a picture that
    // follows a letter, and that extra character would change the positions checked below.
    QTest::keyClicks(chat.MsgOut(), QStringLiteral("abc "));
    pick();
    expectBar();
    QTest::keyClicks(chat.MsgOut(), QStringLiteral("def"));
    const QChar picture(QChar::ObjectReplacementCharacter);
    ASSERT_EQ(chat.MsgOut()->toPlainText(), picture + QStringLiteral("abc ") + picture + QStringLiteral("def"));
    // The box holds 9 characters: one picture, the four of "abc ", one picture and the three of
    // "def". The pictures are in the range as well, since a picture with another format would pass
    // it on to the text typed after it.
    expectChosen(0, 9);
    expectBar();

    // A message ending in a picture; the next one is typed in the same font.
    Key(chat.MsgOut(), Qt::Key_Return);
    QTest::keyClicks(chat.MsgOut(), QStringLiteral("x"));
    pick();
    expectBar();
    Key(chat.MsgOut(), Qt::Key_Return);
    // Guards the checks that follow: if either Return had broken the line, the box would still
    // hold the old text and the positions 0 to 3 below would read the wrong characters.
    ASSERT_EQ(chat.sends, 2);
    EXPECT_TRUE(chat.MsgOut()->toPlainText().isEmpty());
    EXPECT_EQ(chat.cboFontName()->currentText(), serif);
    // This text is typed without touching the bar again. The send emptied the document, and with
    // it any character to inherit a format from, so the form itself must carry the chosen font
    // over.
    QTest::keyClicks(chat.MsgOut(), QStringLiteral("ghi"));
    expectChosen(0, 3);
    EXPECT_TRUE(chat.BoldButton()->isChecked());
    ShootWindow(chat, QStringLiteral("chat-font-around-picture.png"));
}

// --- emoticons ---------------------------------------------------------------

struct BlankCase
{
    const char* name;
    QString text;
    // The emoticon's number as InsertEmoticon takes it. The row with 9999 uses a number for which
    // no picture is found.
    int index;
    QString expected;  // U+FFFC stands for the picture
};

class EmoticonBlankTest : public ::testing::TestWithParam<BlankCase>
{
};

// The cursor is put behind the text before the picture goes in, because the rule looks at what
// stands before the cursor. The comparison takes the whole plain text, so a blank too many fails
// just as a missing one does.
TEST_P(EmoticonBlankTest, PictureAfterABlank)
{
    const BlankCase c = GetParam();
    ProbeChat chat;
    chat.MsgOut()->setPlainText(c.text);
    chat.MsgOut()->moveCursor(QTextCursor::End);
    chat.InsertEmoticon(true, c.index);
    EXPECT_EQ(chat.MsgOut()->toPlainText(), c.expected) << c.name;
}

// In a text document a picture is one character, U+FFFC, and toPlainText returns it as it is. That
// makes the number and the place of pictures comparable as text.
const QString kPicture(QChar::ObjectReplacementCharacter);

// "ab" becomes "ab", a blank and the picture. "ab " already ends in a blank and gets no second
// one, and the empty box gets none at all. With an unknown number the text stays "ab": the blank
// must not be added before it is known that there is a picture.
INSTANTIATE_TEST_SUITE_P(Table, EmoticonBlankTest,
                         ::testing::Values(BlankCase{"after a letter", QStringLiteral("ab"), 0, QStringLiteral("ab ") + kPicture},
                                           BlankCase{"after a blank", QStringLiteral("ab "), 0, QStringLiteral("ab ") + kPicture},
                                           BlankCase{"empty box", QString(), 0, kPicture},
                                           BlankCase{"unknown index", QStringLiteral("ab"), 9999, QStringLiteral("ab")}), NameOf<BlankCase>);

TEST(ChatPicker, PickerInsertsIntoTheOwnersBox)
{
    ProbeChat chat;
    chat.MsgOut()->setPlainText(QStringLiteral("看"));
    chat.MsgOut()->moveCursor(QTextCursor::End);
    // Triggering the button ties the picker to this form. The click further down names no target,
    // so the picture can reach the box only through that tie.
    chat.EmoticonsButton()->trigger();
    TfrmEmoticons* picker = TfrmEmoticons::Instance();
    ASSERT_TRUE(picker->isVisible());
    ShootWindow(*picker, QStringLiteral("picker.png"));
    // Shown again after the shot, so that the click starts from a visible picker and the check for
    // a hidden one afterwards tells something.
    picker->show();
    QToolButton* button = picker->Button(true, TfrmEmoticons::FirstSetIndexes[0]);
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_FALSE(picker->isVisible());
    // The blank between the character and the picture shows that the picker's click follows the
    // same rule as InsertEmoticon called directly.
    EXPECT_EQ(chat.MsgOut()->toPlainText(), QStringLiteral("看 ") + QString(QChar::ObjectReplacementCharacter));
}

// --- flashing ---------------------------------------------------------------

TEST(ChatFlash, FlashesOnceOrUntilActivated)
{
    MivoRig rig;
    for (const bool keep : {false, true}) {
        // Set before the form exists, and a new form is made for each value, so that no timer of
        // the first round is left for the second.
        rig.session().Prefs().SetBool(QStringLiteral("notify_flasher"), keep);
        ProbeChat chat;
        chat.Flash();
        // Runs what Flash has posted. Without it the checks would look at the form before a single
        // flash had time to finish.
        RunPosted();
        if (!keep) {
            // With the preference off the caption has flashed once and no timer is left running.
            // CaptionFlashed is needed as well, since a Flash that did nothing would also leave
            // the timer idle.
            EXPECT_FALSE(chat.timWinFlash()->isActive());
            EXPECT_TRUE(chat.CaptionFlashed());
        } else {
            EXPECT_TRUE(chat.timWinFlash()->isActive());
            EXPECT_EQ(chat.timWinFlash()->interval(), 500);
            QSignalSpy ticks(chat.timWinFlash(), &QTimer::timeout);
            // Waits for a real tick, so the flashing is stopped while it is going on. The limit of
            // 2000 ms leaves room for four intervals of 500 ms on a slow machine.
            ASSERT_TRUE(ticks.wait(2000));
            // The focus event is sent by hand because a test window need not become the active
            // one. Focus arriving in the input box is what ends the flashing.
            QFocusEvent focus(QEvent::FocusIn);
            QCoreApplication::sendEvent(chat.MsgOut(), &focus);
            EXPECT_FALSE(chat.timWinFlash()->isActive());
        }
    }
}

// --- links ----------------------------------------------------------------

struct LinkCase
{
    const char* url;
    ChatLinks::Action action;
};

class LinkSchemeTest : public ::testing::TestWithParam<LinkCase>
{
};

// Classify looks at the address and asks nobody, so the rule can be tested without a dialog. What
// happens after Ask is the subject of AskedSchemesOpenOnlyOnYes.
TEST_P(LinkSchemeTest, WebMailAndChatOpenOthersAsk)
{
    EXPECT_EQ(ChatLinks::Classify(QUrl(QString::fromUtf8(GetParam().url))), GetParam().action) << GetParam().url;
}

// http, https, mailto and xmpp open at once, the other schemes in the table ask first. The
// capitals in "HTTPS" make no difference, since QUrl lowers the scheme when it parses. "no scheme"
// parses to a relative address with an empty scheme and is ignored, which means neither opened nor
// asked about.
INSTANTIATE_TEST_SUITE_P(Table, LinkSchemeTest,
                         ::testing::Values(LinkCase{"http://example.org/a", ChatLinks::Action::Open},
                                           LinkCase{"HTTPS://example.org", ChatLinks::Action::Open},
                                           LinkCase{"mailto:a@example.org", ChatLinks::Action::Open},
                                           LinkCase{"xmpp:wang@localhost", ChatLinks::Action::Open},
                                           LinkCase{"file:///etc/passwd", ChatLinks::Action::Ask},
                                           LinkCase{"telnet://host", ChatLinks::Action::Ask},
                                           LinkCase{"ftp://host/file", ChatLinks::Action::Ask},
                                           LinkCase{"news:comp.lang", ChatLinks::Action::Ask},
                                           LinkCase{"jabber:wang@localhost", ChatLinks::Action::Ask},
                                           LinkCase{"no scheme", ChatLinks::Action::Ignore}), [](const ::testing::TestParamInfo<LinkCase>& info) { return RowName(info.param.url, info.index); });

TEST(ChatLinksOpen, AskedSchemesOpenOnlyOnYes)
{
    QList<QUrl> opened;
    // Replaces the real opening, so no browser starts and the test sees what would have opened.
    // The lambda refers to the local list, which is why the opener is set back to null before the
    // list goes out of scope.
    ChatLinks::SetOpener([&](const QUrl& url) { opened << url; });
    EXPECT_TRUE(ChatLinks::Open(nullptr, QUrl(QStringLiteral("https://example.org"))));
    // The answer is laid down before the call because the message box is asked inside Open. It is
    // set after the https address, which needs no answer.
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    EXPECT_FALSE(ChatLinks::Open(nullptr, QUrl(QStringLiteral("file:///etc/passwd"))));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    EXPECT_TRUE(ChatLinks::Open(nullptr, QUrl(QStringLiteral("telnet://host"))));
    ChatLinks::SetOpener(nullptr);
    // Compares the whole list in order: https went through unasked and telnet after Yes. The file
    // address, answered with No, must not have reached the opener, whatever Open returned for it.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.org")), QUrl(QStringLiteral("telnet://host"))}));
}

// --- the chat window over a session without a server ------------------------

class ChatWindowTest : public ::testing::Test
{
protected:
    // The order is fixed: the roster helper keeps a reference to the rig's session, so the rig
    // comes first. Stamps are switched off to keep the time of day out of the lines; the test that
    // needs them switches them on itself.
    void SetUp() override
    {
        rig = std::make_unique<MivoRig>();
        roster = std::make_unique<RosterRigOn>(rig->session());
        rig->session().Prefs().SetBool(QStringLiteral("timestamp"), false);
    }
    void TearDown() override
    {
        // The windows go first, while the session they listen to still exists. RunPosted then
        // carries out what the closing posted, and after that the helper is dropped before the rig
        // whose session it refers to.
        CloseAllChats();
        RunPosted();
        roster.reset();
        rig.reset();
    }
    // A message from the contact as the chat list hands it on.
    static std::unique_ptr<TXMLTag> Message(const QString& from, const QString& body, const QString& id = QString())
    {
        auto tag = std::make_unique<TXMLTag>(QStringLiteral("message"));
        tag->SetAttribute(QStringLiteral("from"), from);
        tag->SetAttribute(QStringLiteral("type"), QStringLiteral("chat"));
        // An absent id and an absent body are left out and not written as empty elements, so a tag
        // built here has just the parts the test asked for.
        if (!id.isEmpty())
            tag->SetAttribute(QStringLiteral("id"), id);
        if (!body.isEmpty())
            tag->AddBasicTag(QStringLiteral("body"), body);
        return tag;
    }
    // A typing notice in the old event form: "composing" together with the id of the message it
    // refers to, and no body. The window compares that id with its LastSentId, so the id decides
    // whether the notice counts.
    static std::unique_ptr<TXMLTag> Event(const QString& from, const QString& id)
    {
        auto tag = std::make_unique<TXMLTag>(QStringLiteral("message"));
        tag->SetAttribute(QStringLiteral("from"), from);
        TXMLTag* x = tag->AddTag(QStringLiteral("x"));
        x->SetAttribute(QStringLiteral("xmlns"), QStringLiteral("jabber:x:event"));
        x->AddTag(QStringLiteral("composing"));
        x->AddBasicTag(QStringLiteral("id"), id);
        return tag;
    }
    // An empty argument leaves its part out. That carries meaning for the type: a presence without
    // one says that the sender is available, and "unavailable" says that it has left.
    static std::unique_ptr<TXMLTag> Presence(const QString& from, const QString& type, const QString& show, const QString& status)
    {
        auto tag = std::make_unique<TXMLTag>(QStringLiteral("presence"));
        tag->SetAttribute(QStringLiteral("from"), from);
        if (!type.isEmpty())
            tag->SetAttribute(QStringLiteral("type"), type);
        if (!show.isEmpty())
            tag->AddBasicTag(QStringLiteral("show"), show);
        if (!status.isEmpty())
            tag->AddBasicTag(QStringLiteral("status"), status);
        return tag;
    }
    // A logged chat with one message from the contact and the answer.
    TfrmChat* ChatBothWays(const QString& jid, const QString& received, const QString& sent)
    {
        // Set before the window reads its preferences in ApplyPrefs. The callers count on logging
        // being on and expect two entries in LogQueue, one for the message received and one for
        // the answer.
        rig->session().Prefs().SetBool(IMConst::PrefLog, true);
        TfrmChat* chat = StartChat(jid, QString(), true);
        chat->ApplyPrefs();
        auto message = Message(jid + QStringLiteral("/r"), received);
        // The tag is lent to the window and dies when this method returns. The window that comes
        // back belongs to the application; a test may close it, and otherwise TearDown does.
        chat->MessageEvent(message.get());
        chat->MsgOut()->setPlainText(sent);
        chat->SendInput();
        return chat;
    }
    // Sends a stanza the way the session announces one, so that whoever listens to packets gets
    // it. The presence tests need this route; the message tests hand their tag straight to
    // MessageEvent of one window.
    void Dispatch(TXMLTag& tag)
    {
        rig->session().FireEvent(IMConst::PacketEvent, &tag);
    }

    // The roster helpers on the rig's session.
    class RosterRigOn
    {
    public:
        explicit RosterRigOn(TJabberSession& s) : session(s) {}
        // Puts a contact into the roster without a server. The item is filled by parsing a tag
        // like the one a roster carries, so name, groups and subscription take the same way in as
        // real ones.
        void Contact(const QString& jid, const QString& name, const QStringList& groups, const QString& subscription = QStringLiteral("both"))
        {
            TXMLTag tag(QStringLiteral("item"));
            tag.SetAttribute(QStringLiteral("jid"), jid);
            tag.SetAttribute(QStringLiteral("name"), name);
            tag.SetAttribute(QStringLiteral("subscription"), subscription);
            for (const QString& group : groups)
                tag.AddBasicTag(QStringLiteral("group"), group);
            auto item = std::make_unique<TJabberRosterItem>(&session);
            item->Parse(tag);
            // The roster takes over the item, so it must not be touched afterwards. The groups are
            // then added to the roster's own list, in addition to the names the item carries.
            session.Roster().StoreItem(std::move(item));
            for (const QString& group : groups)
                session.Roster().AddGroup(group);
        }
        // A reference and not a copy: the helper must not outlive the rig that owns the session.
        TJabberSession& session;
    };

    // Declared before the helper, so that even without TearDown the members would be destroyed in
    // the right order, the helper first and the rig last.
    std::unique_ptr<MivoRig> rig;
    std::unique_ptr<RosterRigOn> roster;
};

// What a window is opened with, and the three places where the contact's name or address then
// shows.
struct StartCase
{
    const char* name;
    QString jid;
    QString resource;
    QString nick;
    QString expectedNick;
    QString caption;
    // The address label stands in angle brackets for a contact in the roster and without them for
    // a stranger.
    QString lblJID;
};

class StartChatTest : public ChatWindowTest, public ::testing::WithParamInterface<StartCase>
{
};

TEST_P(StartChatTest, NamesAndCaptions)
{
    const StartCase c = GetParam();
    // The contact is stored for every row, also for those that open a chat with someone else, so a
    // stranger's row runs against a roster that is not empty.
    roster->Contact(QStringLiteral("wang@localhost"), QStringLiteral("王五"), {QStringLiteral("同事")});
    TfrmChat* chat = StartChat(c.jid, c.resource, false, c.nick);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->Nick, c.expectedNick) << c.name;
    EXPECT_EQ(chat->windowTitle(), c.caption) << c.name;
    EXPECT_EQ(chat->lblJID()->text(), c.lblJID) << c.name;
    // Checks the link from both ends: the controller the window holds is the one the chat list
    // finds for this address and resource, and that controller points back to the window.
    EXPECT_EQ(chat->Controller, rig->session().ChatList().FindChat(c.jid, c.resource));
    EXPECT_EQ(chat->Controller->Window(), chat);
}

// A stranger is called by the part before the '@' unless a nick is given; a contact has its roster
// name. The caption names the resource only when it differs from our own: "Office" gives
// "王五(Office) - 对话", our own gives "王五 - 对话". The address label shows the resource in both cases.
INSTANTIATE_TEST_SUITE_P(
    Table, StartChatTest,
    ::testing::Values(
        StartCase{"roster contact", QStringLiteral("wang@localhost"), QString(), QString(), QStringLiteral("王五"),
                  QStringLiteral("王五 - 对话"), QStringLiteral("<wang@localhost>")},
        StartCase{"stranger: user part", QStringLiteral("li@localhost"), QString(), QString(), QStringLiteral("li"),
                  QStringLiteral("li - 对话"), QStringLiteral("li@localhost")},
        StartCase{"nick given", QStringLiteral("li@localhost"), QString(), QStringLiteral("小李"), QStringLiteral("小李"),
                  QStringLiteral("小李 - 对话"), QStringLiteral("li@localhost")},
        StartCase{"other resource in the caption", QStringLiteral("wang@localhost"), QStringLiteral("Office"), QString(),
                  QStringLiteral("王五"), QStringLiteral("王五(Office) - 对话"), QStringLiteral("<wang@localhost/Office>")},
        StartCase{"own resource not in the caption", QStringLiteral("wang@localhost"), QStringLiteral("Zarn"), QString(),
                  QStringLiteral("王五"), QStringLiteral("王五 - 对话"), QStringLiteral("<wang@localhost/Zarn>")}), NameOf<StartCase>);

TEST_F(ChatWindowTest, SecondStartBringsTheSameWindowUnchanged)
{
    TfrmChat* first = StartChat(QStringLiteral("li@localhost"), QString(), false, QStringLiteral("小李"));
    // Asks for the same chat with another nick and another show flag. The existing window must
    // come back with its first nick, and a count of 1 shows that no second controller was made
    // behind it.
    TfrmChat* second = StartChat(QStringLiteral("li@localhost"), QString(), true, QStringLiteral("另一个"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->Nick, QStringLiteral("小李"));
    EXPECT_EQ(rig->session().ChatList().Count(), 1);
}

TEST_F(ChatWindowTest, ContactListWayOpensTheWindow)
{
    // The way used by code that knows the windows only through TMessagingWindows. The window comes
    // back together with the contact's name, and WindowJid leads from the window back to the
    // address.
    const TMessagingWindows::ChatWindow opened = TMessagingWindows::Current().StartChat(QStringLiteral("li@localhost"), QString(), false);
    ASSERT_NE(opened.Window, nullptr);
    EXPECT_EQ(opened.ContactName, QStringLiteral("li"));
    EXPECT_EQ(FindChatWindow(QStringLiteral("li@localhost")), opened.Window);
    EXPECT_EQ(TMessagingWindows::Current().WindowJid(opened.Window), QStringLiteral("li@localhost"));
}

TEST_F(ChatWindowTest, DoubleClickOnAContactOpensItsChat)
{
    TfrmRosterWindow list(rig->session());
    roster->Contact(QStringLiteral("wang@localhost"), QStringLiteral("王五"), {QStringLiteral("同事")});
    // The list is already open when the contact is stored, so the start and end events of a roster
    // are fired to make it build its rows. Without them there would be no row to activate.
    rig->session().FireEvent(IMConst::EvRosterStart, nullptr);
    rig->session().FireEvent(IMConst::EvRosterEnd, nullptr);
    // Row 1 is the contact. The double click is replaced by the call it leads to, which takes just
    // the row number.
    list.RowActivated(1);
    TfrmChat* chat = FindChatWindow(QStringLiteral("wang@localhost"));
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(chat->isVisible());
    EXPECT_EQ(chat->windowTitle(), QStringLiteral("王五 - 对话"));
}

TEST_F(ChatWindowTest, QueuedMessagesShowInOrder)
{
    // A chat can exist in the list without a window. Messages then wait in the controller's queue,
    // and StartChat must find this controller, show what waits there and leave the queue empty.
    TChatController* controller = rig->session().ChatList().AddChat(QStringLiteral("wang@localhost"), QString());
    for (const QString& body : {QStringLiteral("第一"), QStringLiteral("第二"), QStringLiteral("第三")})
        controller->Queue.push_back(Message(QStringLiteral("wang@localhost/r"), body));
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QString(), false);
    ASSERT_NE(chat, nullptr);
    const QString text = chat->MsgList()->toPlainText();
    const qsizetype a = text.indexOf(QStringLiteral("第一"));
    const qsizetype b = text.indexOf(QStringLiteral("第二"));
    const qsizetype c = text.indexOf(QStringLiteral("第三"));
    // indexOf gives -1 for a missing text. Asking for a >= 0 and for a rising order therefore also
    // proves that the second and the third message are there.
    EXPECT_TRUE(a >= 0 && a < b && b < c) << text.toStdString();
    EXPECT_TRUE(controller->Queue.empty());
    // Messages from the queue are entered for the log like those that arrive in an open window,
    // one entry each.
    EXPECT_EQ(chat->LogQueue.size(), 3);
}

struct PresenceCase
{
    const char* name;
    QString from;
    QString type;
    QString show;
    QString status;
    QString line;    // empty: nothing shown
    QString notice;  // the notice memo, empty when hidden
};

// Takes the window fixture and the table together, so SetUp and TearDown run for each row and no
// presence from one row is left in the roster for the next.
class PresenceMatchTest : public ChatWindowTest, public ::testing::WithParamInterface<PresenceCase>
{
};

TEST_P(PresenceMatchTest, OnlyTheContactsPresenceCounts)
{
    const PresenceCase c = GetParam();
    roster->Contact(QStringLiteral("a@x"), QStringLiteral("阿"), {QStringLiteral("同事")});
    TfrmChat* chat = StartChat(QStringLiteral("a@x"), QString(), false);
    // Opening the window may already have written lines. They are cleared so that the check reads
    // only what this presence adds.
    chat->MsgList()->clear();
    auto tag = Presence(c.from, c.type, c.show, c.status);
    Dispatch(*tag);
    const QString text = chat->MsgList()->toPlainText();
    if (c.line.isEmpty())
        EXPECT_TRUE(text.trimmed().isEmpty()) << c.name << ": " << text.toStdString();
    else
        EXPECT_TRUE(text.contains(c.line)) << c.name << ": " << text.toStdString();
    // Compared exactly, so an empty expectation means that no notice is shown, also in the rows
    // where a presence line does appear.
    EXPECT_EQ(chat->MMState()->toPlainText(), c.notice) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PresenceMatchTest,
    ::testing::Values(
        PresenceCase{"look-alike domain", QStringLiteral("a@xy.org/r"), QString(), QStringLiteral("away"), QString(), QString(), QString()},
        PresenceCase{"look-alike user", QStringLiteral("ab@x/r"), QString(), QStringLiteral("away"), QString(), QString(), QString()},
        PresenceCase{"contact available", QStringLiteral("a@x/r"), QString(), QString(), QString(), QStringLiteral("a@x 已经 联机"), QString()},
        PresenceCase{"contact away with words", QStringLiteral("a@x/r"), QString(), QStringLiteral("away"), QStringLiteral("开会"),
                     QStringLiteral("a@x 已经 开会"), QStringLiteral("\u2068阿\u2069的状态为“\u2068开会\u2069”，也许无法回复。")},
        PresenceCase{"contact left", QStringLiteral("a@x/r"), QStringLiteral("unavailable"), QString(), QString(),
                     QStringLiteral("a@x 已经 脱机"), QStringLiteral("\u2068阿\u2069显示为脱机。他/她下次登录的时候会看到您发的消息。")},
        PresenceCase{"case of the domain", QStringLiteral("a@X/r"), QString(), QStringLiteral("dnd"), QString(),
                     QStringLiteral("a@x 已经 dnd"), QStringLiteral("\u2068阿\u2069的状态为“\u2068dnd\u2069”，也许无法回复。")}), NameOf<PresenceCase>);

// A contact on two connections: the second coming and going, or the first
// going while the second stays, leaves the contact online in the window as
// in the contact list; only the last resource leaving makes it offline.
// The window shows the presence the contact list shows (the newest of equal
// priority), or its own resource's while that is there. Each step: (from,
// type, show), then the expected picture, notice and line.
struct ResourceStep
{
    const char* from;
    const char* type;
    const char* show;
    // The status picture expected after the step. In this table 1 goes with a contact that is
    // plainly online, 2 with "away", 3 with "dnd" and 0 with one that is offline.
    int image;
    bool offlineNotice;
    bool offlineLine;  // the window says the contact left
};

struct ResourceCase
{
    const char* name;
    const char* window;  // the JID the window was opened on
    std::vector<ResourceStep> steps;
};

class ResourcesTest : public ChatWindowTest, public ::testing::WithParamInterface<ResourceCase>
{
};

TEST_P(ResourcesTest, TheContactIsOfflineWhenItsLastResourceLeaves)
{
    const ResourceCase& c = GetParam();
    roster->Contact(QStringLiteral("a@x"), QStringLiteral("阿"), {QStringLiteral("同事")});
    // The first connection is announced before the window opens, so the window has to take its
    // opening state from what is already known about the contact.
    auto first = Presence(QStringLiteral("a@x/one"), QString(), QString(), QString());
    Dispatch(*first);
    // Splits the row's address: "a@x" gives an empty resource and "a@x/one" gives "one", which
    // ties the window to that connection.
    const TJabberID window(QString::fromUtf8(c.window));
    TfrmChat* chat = StartChat(window.Jid(), window.Resource(), false);
    // Every row starts from "online". Without this check a step that expects 1 could pass although
    // the picture had never been set.
    ASSERT_EQ(chat->StatusImage, 1);
    int n = 0;
    for (const ResourceStep& step : c.steps) {
        SCOPED_TRACE(++n);
        chat->MsgList()->clear();
        auto tag = Presence(QString::fromUtf8(step.from), QString::fromUtf8(step.type), QString::fromUtf8(step.show), QString());
        Dispatch(*tag);
        EXPECT_EQ(chat->StatusImage, step.image);
        EXPECT_EQ(chat->MMState()->toPlainText().contains(QStringLiteral("显示为脱机")), step.offlineNotice);
        EXPECT_EQ(chat->MsgList()->toPlainText().contains(QStringLiteral("已经 脱机")), step.offlineLine)
            << chat->MsgList()->toPlainText().toStdString();
    }
    // Showing the window may work out the notice afresh. It has to come to the same result as the
    // last step, or a contact would change its state just because the window came up.
    chat->show();
    EXPECT_EQ(chat->MMState()->toPlainText().contains(QStringLiteral("显示为脱机")), c.steps.back().offlineNotice);
}

// In the third row the window belongs to "one". When "two" arrives with dnd the picture stays 1,
// because the window's own resource is still there. When "one" leaves, the picture goes to 3, the
// state of "two", without a word about leaving. Only when "two" leaves as well does it go to 0,
// with the notice and the line.
INSTANTIATE_TEST_SUITE_P(
    Table, ResourcesTest,
    ::testing::Values(
        ResourceCase{"second connection comes and goes", "a@x",
                     {{"a@x/two", "", "away", 2, false, false}, {"a@x/two", "unavailable", "", 1, false, false}}},
        ResourceCase{"first leaves while second stays", "a@x",
                     {{"a@x/two", "", "away", 2, false, false},
                      {"a@x/one", "unavailable", "", 2, false, false},
                      {"a@x/two", "unavailable", "", 0, true, true}}},
        ResourceCase{"window on the first resource", "a@x/one",
                     {{"a@x/two", "", "dnd", 1, false, false},
                      {"a@x/one", "unavailable", "", 3, false, false},
                      {"a@x/two", "unavailable", "", 0, true, true}}},
        ResourceCase{"the only resource leaves", "a@x", {{"a@x/one", "unavailable", "", 0, true, true}}}),
    NameOf<ResourceCase>);

// The presence line names the contact by its JID after a stamp of digits
// only: a right-to-left JID keeps the line left to right, stamp, JID, words.
TEST_F(ChatWindowTest, RightToLeftJidKeepsThePresenceLineInOrder)
{
    TPrefController& prefs = rig->session().Prefs();
    prefs.SetBool(QStringLiteral("timestamp"), true);
    // Gives a stamp of digits and neutral signs. It has no letter that would set the direction of
    // the line, so the line would turn right to left with the JID if nothing held it.
    prefs.SetString(QStringLiteral("timestamp_format"), QStringLiteral("hh:nn:ss yyyy-mm-dd"));
    const QString jid = QStringLiteral("مريم@x");
    roster->Contact(jid, QStringLiteral("مريم"), {QStringLiteral("同事")});
    TfrmChat* chat = StartChat(jid, QString(), false);
    chat->MsgList()->clear();
    chat->resize(600, 400);
    chat->show();
    // The positions measured below come from the laid-out text, so the window must be on screen at
    // its fixed size first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chat));
    auto tag = Presence(jid + QStringLiteral("/r"), QString(), QStringLiteral("away"), QStringLiteral("في اجتماع"));
    Dispatch(*tag);
    QCoreApplication::processEvents();
    // Looks for the line by its words, since the view need not begin with it. The check after the
    // loop keeps an invalid block from being measured.
    QTextBlock block = chat->MsgList()->document()->begin();
    while (block.isValid() && !block.text().contains(QStringLiteral("已经")))
        block = block.next();
    ASSERT_TRUE(block.isValid()) << chat->MsgList()->toPlainText().toStdString();
    const QString text = block.text();
    // Expects a left-to-right mark (U+200E) before the JID and an isolate around it. The mark
    // gives the line its direction, and the isolate keeps the right-to-left letters from pulling
    // in the stamp or the words after them.
    EXPECT_TRUE(text.endsWith(QStringLiteral("] \u200E\u2068مريم@x\u2069 已经 في اجتماع"))) << text.toStdString();
    ASSERT_GT(block.layout()->lineCount(), 0);
    const QTextLine line = block.layout()->lineAt(0);
    // The JID's range includes its invisible marks: from U+200E up to one past U+2069. All three
    // pieces of the line are then compared without a gap in the middle.
    const int jidStart = int(text.indexOf(u'\u200E'));
    const int jidEnd = int(text.indexOf(u'\u2069')) + 1;
    // The text alone does not prove the look. The line must begin at the left edge, within 3
    // units; one laid out right to left would start far from it in a window this wide.
    EXPECT_LT(LineExtent(line, 0, int(text.size())).first, 3);
    EXPECT_TRUE(ReadsBefore(line, 0, jidStart, jidEnd));
    EXPECT_TRUE(ReadsBefore(line, jidStart, jidEnd, int(text.indexOf(QStringLiteral("已经"))) + 2));
}

TEST_F(ChatWindowTest, TypingNoticeFlashesAndStopsOnTheMessage)
{
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QString(), false);
    // Puts the window into the state it has after sending a message with the id "jcl_7" that asked
    // for typing notices. No server is there to do this by a real send.
    chat->ComposingRequested = true;
    chat->LastSentId = QStringLiteral("jcl_7");
    chat->Nick = QStringLiteral("王五");

    // A notice for an older message. Its id differs from LastSentId, so it must not start the
    // flashing.
    auto stale = Event(QStringLiteral("wang@localhost"), QStringLiteral("jcl_3"));
    chat->MessageEvent(stale.get());
    EXPECT_FALSE(chat->timFlash()->isActive());

    auto typing = Event(QStringLiteral("wang@localhost"), QStringLiteral("jcl_7"));
    chat->MessageEvent(typing.get());
    EXPECT_TRUE(chat->timFlash()->isActive());
    EXPECT_EQ(chat->imgStatus()->toolTip(), QStringLiteral("\u2068王五\u2069 正在回复..."));
    // The flashing picture lies 33 places after the contact's status picture, but not beyond 38. A
    // saved picture of 1 gives 34, and from 5 upwards the result stays at 38.
    EXPECT_EQ(chat->FlashImage, std::min(chat->SavedStatusImage + 33, 38));
    EXPECT_TRUE(chat->MsgList()->toPlainText().trimmed().isEmpty());

    auto message = Message(QStringLiteral("wang@localhost"), QStringLiteral("好的"));
    chat->MessageEvent(message.get());
    // The message ends the typing state: the timer stops and the saved status picture comes back.
    // Without the second step the window could stop on the flashing picture.
    EXPECT_FALSE(chat->timFlash()->isActive());
    EXPECT_EQ(chat->StatusImage, chat->SavedStatusImage);
    EXPECT_TRUE(chat->MsgList()->toPlainText().contains(QStringLiteral("好的")));
}

TEST_F(ChatWindowTest, OneTypingNoticeAnswersOneRequest)
{
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QString(), false);
    auto request = Message(QStringLiteral("wang@localhost"), QStringLiteral("在吗"), QStringLiteral("m1"));
    // A message with a body that also carries the event element, which here is a request to be
    // told about typing and not a notice. What tells them apart is the body and the missing id
    // inside the element.
    TXMLTag* x = request->AddTag(QStringLiteral("x"));
    x->SetAttribute(QStringLiteral("xmlns"), QStringLiteral("jabber:x:event"));
    x->AddTag(QStringLiteral("composing"));
    chat->MessageEvent(request.get());
    EXPECT_TRUE(chat->PeerWantsComposing);
    EXPECT_EQ(chat->PeerMessageId, QStringLiteral("m1"));
    // The first change of the text answers the request and clears the flag. Later typing finds it
    // cleared, so one request gets one notice and not one for each character.
    chat->MsgOut()->insertPlainText(QStringLiteral("a"));
    EXPECT_FALSE(chat->PeerWantsComposing);
    // A message without the event element must not bring the request back, even though it comes
    // from the same contact.
    auto plain = Message(QStringLiteral("wang@localhost"), QStringLiteral("没有请求"));
    chat->MessageEvent(plain.get());
    EXPECT_FALSE(chat->PeerWantsComposing);
}

TEST_F(ChatWindowTest, AnotherResourceReaddressesTheWindow)
{
    roster->Contact(QStringLiteral("wang@localhost"), QStringLiteral("王五"), {QStringLiteral("同事")});
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QString(), false);
    // The chat was opened without a resource, and the answer comes from "Home". The window then
    // follows the contact to that connection, so that the next message goes where the last one
    // came from.
    auto message = Message(QStringLiteral("wang@localhost/Home"), QStringLiteral("换了地方"));
    chat->MessageEvent(message.get());
    EXPECT_EQ(chat->Jid, QStringLiteral("wang@localhost/Home"));
    EXPECT_EQ(chat->windowTitle(), QStringLiteral("王五(Home) - 对话"));
    // The controller has to be known under the new resource too. Otherwise the next message from
    // "Home" would not find this window and would open a second chat.
    EXPECT_EQ(rig->session().ChatList().FindChat(QStringLiteral("wang@localhost"), QStringLiteral("Home")), chat->Controller);
}

TEST_F(ChatWindowTest, SessionEventsDisableBlockAndReconnect)
{
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QString(), true);
    // Disconnecting leaves the window open with its text, but input, pictures and blocking are
    // off, since none of them can reach the server.
    rig->session().FireEvent(IMConst::EvDisconnected, nullptr);
    EXPECT_TRUE(chat->MsgList()->toPlainText().contains(QStringLiteral("连接已断开.")));
    EXPECT_FALSE(chat->MsgOut()->isEnabled());
    EXPECT_FALSE(chat->EmoticonsButton()->isEnabled());
    EXPECT_FALSE(chat->Item(QStringLiteral("mnuBlock1"))->isEnabled());
    rig->session().FireEvent(IMConst::EvConnected, nullptr);
    EXPECT_TRUE(chat->Item(QStringLiteral("mnuBlock1"))->isEnabled());
    EXPECT_TRUE(chat->MsgOut()->isEnabled());
    EXPECT_TRUE(chat->EmoticonsButton()->isEnabled());
    // Reconnecting must not simply enable everything: the video button stays off, although the
    // connection is back.
    EXPECT_FALSE(chat->VideoButton()->isEnabled());

    // Blocking ends the chat but leaves the window with its last line. The controller is taken out
    // of the chat list, so the window's pointer has to be null afterwards.
    chat->mnuBlockClick();
    EXPECT_TRUE(chat->MsgList()->toPlainText().contains(QStringLiteral("该用户已经被阻止。")));
    EXPECT_EQ(chat->Controller, nullptr);
    EXPECT_EQ(rig->session().ChatList().Count(), 0);
    EXPECT_TRUE(rig->session().IsBlocked(QStringLiteral("wang@localhost")));
}

TEST_F(ChatWindowTest, CloseWritesBothSidesToTheLog)
{
    // The received message makes the window busy, and a busy window would ask before closing. With
    // the warning off, close goes through without an answer.
    rig->session().Prefs().SetBool(QStringLiteral("warn_closebusy"), false);
    TfrmChat* chat = ChatBothWays(QStringLiteral("wang@localhost"), QStringLiteral("来信"), QStringLiteral("回信"));
    ASSERT_EQ(chat->LogQueue.size(), 2);
    chat->close();
    // Lets the work posted by the close finish before the file is read. The chat pointer is not
    // used after this point.
    RunPosted();
    QFile log(XMLLogFile(rig->session(), QStringLiteral("wang@localhost")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    const QString xml = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(xml.contains(QStringLiteral("来信")));
    EXPECT_TRUE(xml.contains(QStringLiteral("回信")));
}

TEST_F(ChatWindowTest, LogButtonShowsTheManagerWithWhatWasNotYetLogged)
{
    TfrmChat* chat = ChatBothWays(QStringLiteral("wang@localhost"), QStringLiteral("来信"), QStringLiteral("回信"));
    ASSERT_EQ(chat->LogQueue.size(), 2);
    const int width = chat->width();

    chat->MsgLogButton()->trigger();
    ASSERT_NE(chat->HistoryPanel(), nullptr);
    // The panel reads the log, so the entries still waiting must be written before it opens. An
    // empty queue here and both texts in the panel further down are the two ends of that step.
    EXPECT_TRUE(chat->LogQueue.isEmpty());
    EXPECT_TRUE(chat->PnFile()->isVisibleTo(chat));
    EXPECT_FALSE(chat->PnShow()->isVisibleTo(chat));
    // A floating window widens by the panel (more if the layout needs it).
    const int opened = chat->width();
    EXPECT_GE(opened, width + 270);
    const QString shown = chat->HistoryPanel()->PageView()->MsgList()->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("来信"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("回信"))) << shown.toStdString();

    // The same command closes the panel: PnFile gives way to PnShow again.
    chat->MsgLogButton()->trigger();
    EXPECT_EQ(chat->HistoryPanel(), nullptr);
    EXPECT_FALSE(chat->PnFile()->isVisibleTo(chat));
    EXPECT_TRUE(chat->PnShow()->isVisibleTo(chat));
    // Closed, the window has the width it had before.
    EXPECT_EQ(chat->width(), width);
}

// The user widens the window while the panel is open: closing the panel
// takes off the panel's width and keeps the user's.
TEST_F(ChatWindowTest, TheUsersWidthStaysWhenThePanelCloses)
{
    // W stands for the width at the start and P for what the panel adds. Opening gives W + P, and
    // the user adds 170. Closing must take off P alone, which leaves W + 170, and not return to
    // the W remembered from before.
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QString(), true);
    // The window the user works in (this inactive test program gets it minimised).
    chat->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chat));
    const int width = chat->width();
    chat->MsgLogButton()->trigger();
    ASSERT_NE(chat->HistoryPanel(), nullptr);
    // The widening may still cause layout work. It is run before the width is read, so that later
    // changes come from the test's own resize.
    RunPosted();
    const int opened = chat->width();
    chat->resize(opened + 170, chat->height());
    RunPosted();
    ASSERT_EQ(chat->width(), opened + 170);
    chat->MsgLogButton()->trigger();
    EXPECT_EQ(chat->HistoryPanel(), nullptr);
    RunPosted();
    EXPECT_EQ(chat->width(), width + 170);

    // Narrowed while open, the same.
    chat->MsgLogButton()->trigger();
    RunPosted();
    const int again = chat->width();
    // The second opening starts from W + 170 and adds at least 270 for the panel. Taking 100 off
    // and closing then gives W + 170 - 100 = W + 70.
    EXPECT_GE(again, width + 170 + 270);
    chat->resize(again - 100, chat->height());
    RunPosted();
    ASSERT_EQ(chat->width(), again - 100);
    chat->MsgLogButton()->trigger();
    RunPosted();
    EXPECT_EQ(chat->width(), width + 70);
}

// "聊天记录" with a contact whose name is written right to left: each head
// line stays left to right, the stamp first, then the name, then "说:".
TEST_F(ChatWindowTest, LogPanelKeepsARightToLeftNameInItsPlace)
{
    roster->Contact(QStringLiteral("carol@localhost"), QStringLiteral("كارول"), {QStringLiteral("فريق العمل")});
    TfrmChat* chat = ChatBothWays(QStringLiteral("carol@localhost"), QStringLiteral("مرحبا، كيف حالك؟"), QStringLiteral("很好"));
    chat->MsgLogButton()->trigger();
    ASSERT_NE(chat->HistoryPanel(), nullptr);
    // Laid out as the user sees it.
    chat->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chat));
    QCoreApplication::processEvents();
    const QTextDocument* page = chat->HistoryPanel()->PageView()->MsgList()->document();
    const QString name = QStringLiteral("\u200E\u2068كارول\u2069");
    int heads = 0;
    for (QTextBlock block = page->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        // Only head lines end in the blank, "说" and the colon. The lines with the messages are
        // passed over, and the count at the end makes sure that this filter has found something.
        if (!text.endsWith(QStringLiteral(" 说:")))
            continue;
        ++heads;
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.startsWith(u'['));
        // The name begins right behind the stamp's bracket, with no blank between them, and ends
        // before the last three characters, which are the blank, "说" and ":".
        const int nameStart = int(text.indexOf(u']')) + 1;
        const int nameEnd = int(text.size()) - 3;
        ASSERT_GT(block.layout()->lineCount(), 0);
        const QTextLine line = block.layout()->lineAt(0);
        EXPECT_LT(LineExtent(line, 0, int(text.size())).first, 3);
        // Two comparisons give the whole order on screen: the stamp before the name, then the name
        // before the words after it.
        EXPECT_TRUE(ReadsBefore(line, 0, nameStart, nameEnd));
        EXPECT_TRUE(ReadsBefore(line, nameStart, nameEnd, int(text.size())));
        // Only the contact's head has the right-to-left name; the other head names ourselves. For
        // the contact the marks around the name are checked as well, because they are what keeps
        // it in its place.
        if (text.contains(QStringLiteral("كارول")))
            EXPECT_EQ(text.mid(nameStart, nameEnd - nameStart), name);
    }
    // One head for the message received and one for the answer. A page that failed to load would
    // have no heads and would pass the loop without a single check.
    EXPECT_EQ(heads, 2);
    ShootWindow(*chat, QStringLiteral("chat-log-panel-rtl.png"));
}

TEST_F(ChatWindowTest, LogButtonLeavesAFileTransferInThePanel)
{
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QString(), true);
    // A plain widget in the panel is enough to occupy it. The log button must then refuse, leave
    // the panel visible and keep the widget where it is.
    auto* transfer = new QWidget(chat->PnFile());
    chat->ShowFilePanel(true);
    chat->MsgLogButton()->trigger();
    EXPECT_EQ(ToastText(), QStringLiteral("正在进行文件传输，不能查看聊天记录！"));
    EXPECT_EQ(chat->HistoryPanel(), nullptr);
    EXPECT_TRUE(chat->PnFile()->isVisibleTo(chat));
    EXPECT_EQ(transfer->parent(), chat->PnFile());
}

TEST_F(ChatWindowTest, BusyWindowAsksBeforeClosing)
{
    rig->session().Prefs().SetBool(QStringLiteral("warn_closebusy"), true);
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QString(), true);
    chat->ApplyPrefs();
    auto message = Message(QStringLiteral("wang@localhost/r"), QStringLiteral("忙"));
    // A message that arrives starts the busy timer, and while it runs the window counts as busy.
    // The check that follows makes sure that the question is asked for this reason.
    chat->MessageEvent(message.get());
    ASSERT_TRUE(chat->timBusy()->isActive());
    // With No the close is called off, so the window is still there and visible, and the text of
    // the question can be read from the last box shown.
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    chat->close();
    EXPECT_TRUE(chat->isVisible());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("这个聊天窗口正忙. 强制关闭吗?"));
}

TEST_F(ChatWindowTest, ReturnsAndWrapToggleWithTheirPreferences)
{
    rig->session().Prefs().SetBool(QStringLiteral("embed_returns"), false);
    rig->session().Prefs().SetBool(QStringLiteral("wrap_input"), true);
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QString(), false);
    // The command exists in two menus, as mnuReturns1 and mnuReturns. Triggering one has to change
    // the window, the stored preference and the check mark of the other, or the two menus would
    // disagree.
    chat->Item(QStringLiteral("mnuReturns1"))->trigger();
    EXPECT_TRUE(chat->EmbedReturns);
    EXPECT_TRUE(rig->session().Prefs().GetBool(QStringLiteral("embed_returns")));
    EXPECT_TRUE(chat->Item(QStringLiteral("mnuReturns"))->isChecked());
    // The same the other way round: mnuWordwrap is triggered and mnuWordwrap1 is read. It starts
    // switched on, so the input box ends with wrapping off.
    chat->Item(QStringLiteral("mnuWordwrap"))->trigger();
    EXPECT_FALSE(chat->WrapInput);
    EXPECT_EQ(chat->MsgOut()->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_FALSE(chat->Item(QStringLiteral("mnuWordwrap1"))->isChecked());
    // Calls and the rest come later: off; files need the media part, not installed here.
    for (const char* later : {"mnuSendFile1", "N12", "Powerpoint1", "W1", "R1"})
        EXPECT_FALSE(chat->Item(QString::fromLatin1(later))->isEnabled()) << later;
    EXPECT_TRUE(chat->Item(QStringLiteral("mnuSave1"))->isEnabled());
    EXPECT_TRUE(chat->Item(QStringLiteral("mnuProfile1"))->isEnabled());
}

// A chat plug-in that writes down what the window tells it and changes
// outgoing text.
class HookRecorder : public IMIVOChatPlugin
{
public:
    // Writes down the text as it arrives and changes it afterwards. The body is a reference, so
    // the capitals go back to the window and from there into the message.
    TAutoResult onBeforeMessage(QString& body) override
    {
        calls << QStringLiteral("before ") + body;
        body = body.toUpper();
        return {};
    }
    TAutoResult onAfterMessage(QString& body, QString&) override
    {
        // Runs after the text was changed by the hook above, so "abc" is recorded here as "ABC".
        calls << QStringLiteral("after ") + body;
        return {};
    }
    TAutoResult onKeyPress(const QString& key) override
    {
        calls << QStringLiteral("key ") + key;
        return {};
    }
    // The hooks that only return leave no entry in the list, so the expected list need not know
    // when the window calls them.
    TAutoResult onContextMenu(const QString&) override { return {}; }
    TAutoResult onRecvMessage(const QString& body, const QString&) override
    {
        calls << QStringLiteral("recv ") + body;
        return {};
    }
    TAutoResult onClose() override { return {}; }
    TAutoResult onMenu(const QString& id) override
    {
        calls << QStringLiteral("menu ") + id;
        return {};
    }
    TAutoResult onNewWindow(qint64) override { return {}; }
    TAutoResult onAfterRecvMessage(const QString& body, const QString&) override
    {
        calls << QStringLiteral("afterrecv ") + body;
        return {};
    }
    // The calls of all recording hooks in one list, so the test can check their order as well as
    // their texts.
    QStringList calls;
};

TEST_F(ChatWindowTest, ChatPluginsSeeAndChangeTheTraffic)
{
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QString(), false);
    // Held by a shared pointer, so the test can still read the calls after the window has been
    // given the plug-in.
    auto plugin = std::make_shared<HookRecorder>();
    int id = -1;
    ASSERT_TRUE(chat->ChatObject()->RegisterPlugin(plugin, id).Succeeded());
    QTest::keyClick(chat->MsgOut(), Qt::Key_A);
    auto message = Message(QStringLiteral("wang@localhost/r"), QStringLiteral("来"));
    chat->MessageEvent(message.get());
    // Replaces the "a" left by the key press, so the body to be sent is exactly "abc". Setting the
    // text is no key press and adds no "key" entry.
    chat->MsgOut()->setPlainText(QStringLiteral("abc"));
    chat->SendInput();
    QString menuId;
    // The id comes back from the window and is not known beforehand, so the expected entry is put
    // together from it. A new entry goes to the end of the menu, where the next line finds it.
    ASSERT_TRUE(chat->ChatObject()->AddMsgOutMenu(QStringLiteral("插件"), menuId).Succeeded());
    chat->popOut()->actions().last()->trigger();
    EXPECT_EQ(plugin->calls, (QStringList{QStringLiteral("key a"), QStringLiteral("recv 来"), QStringLiteral("afterrecv 来"),
                                          QStringLiteral("before abc"), QStringLiteral("after ABC"), QStringLiteral("menu ") + menuId}));
    // The changed text is the body; the rich text is the input box's.
    ASSERT_FALSE(chat->LogQueue.isEmpty());
    EXPECT_TRUE(chat->LogQueue.last().contains(QStringLiteral("<body>ABC</body>"))) << chat->LogQueue.last().toStdString();
}

// What a client that reads no rich text finds in the body of a message
// typed with pictures, in every window that sends one: an emoticon's code,
// a mark for a pasted picture, never the placeholder character; the rich
// text goes as the box held it. In the input, '#' is the picked emoticon
// and '@' a pasted picture; in the body, '#' is the emoticon's code. The
// message window has no emoticon picker; the broadcast window's picker
// types the code itself.
enum class SendingWindow
{
    Chat,
    Message,
    Broadcast
};

// One row: the window to use, what is put into its box and the body that must come out. The '#' in
// the body is replaced by the real code in the test, since the code comes from the emoticon
// configuration.
struct PictureBodyCase
{
    const char* name;
    SendingWindow window;
    QString input;
    QString body;
};

class PictureBodyTest : public ChatWindowTest, public ::testing::WithParamInterface<PictureBodyCase>
{
protected:
    // The message the window sent last to the contact, as its text log
    // holds it (the rig has no server to read it from).
    std::unique_ptr<TJabberMessage> Logged(const QString& jid) const
    {
        // The last line is the newest message. A contact with nothing logged gives null, which the
        // test reports as a failed send and not as an empty body.
        const QStringList lines = ReadTextLog(TextLogFile(rig->session(), jid));
        if (lines.isEmpty())
            return nullptr;
        return Parsed(lines.last());
    }
    static std::unique_ptr<TJabberMessage> Parsed(const QString& xml)
    {
        TXMLTagParser parser;
        parser.ParseString(xml, QString());
        // The tag lives only in this function, and the message is made from it before it goes.
        // Text that gives no complete tag leads to null.
        const std::unique_ptr<TXMLTag> tag = parser.PopTag();
        return tag ? TJabberMessage::CreateFromTag(*tag) : nullptr;
    }
};

TEST_P(PictureBodyTest, TheBodyReadsWithoutRichText)
{
    const PictureBodyCase& c = GetParam();
    const QString jid = QStringLiteral("wang@localhost");
    // A log directory for this row alone, so the last line read from it cannot come from another
    // test.
    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    rig->session().Prefs().SetBool(IMConst::PrefLog, true);
    rig->session().Prefs().SetString(IMConst::PrefLogPath, logs.path());
    roster->Contact(jid, QStringLiteral("王五"), {QStringLiteral("同事")});
    // The codes can only be looked up once the emoticons are configured. The number 3 used for the
    // code is the one both pickers insert below, so code and picture belong together.
    ConfigEmoticons();
    const QString code = FindEmoticonImageCode(true, 3);
    ASSERT_FALSE(code.isEmpty());

    TExRichEdit* box = nullptr;
    // The three windows share no common type for this, so the switch reduces each to a box, a way
    // to pick, a way to send and a way to read what was sent. The steps after it are then the same
    // for all. A window without a picker leaves pickEmoticon empty.
    std::function<void()> pickEmoticon;
    std::function<void()> send;
    std::function<std::unique_ptr<TJabberMessage>()> sent;
    TfrmChat* chat = nullptr;
    // Filled for the message and broadcast windows, which this test removes itself. It becomes
    // null if such a window deletes itself on sending, and deleting null does nothing. For a chat
    // it stays null, and TearDown closes the window.
    QPointer<QWidget> window;
    switch (c.window) {
    case SendingWindow::Chat:
        chat = StartChat(jid, QString(), false);
        ASSERT_NE(chat, nullptr);
        box = chat->MsgOut();
        pickEmoticon = [chat] { chat->InsertEmoticon(true, 3); };
        send = [chat] { chat->SendInput(); };
        sent = [chat] { return chat->LogQueue.isEmpty() ? nullptr : Parsed(chat->LogQueue.last()); };
        break;
    case SendingWindow::Message: {
        TfrmMsgRecv* message = StartMsg(jid);
        ASSERT_NE(message, nullptr);
        window = message;
        box = message->MsgOut();
        send = [message] { message->SendClick(); };
        sent = [&] { return Logged(jid); };
        break;
    }
    case SendingWindow::Broadcast: {
        TJabberRosterItem* item = rig->session().Roster().Find(jid);
        ASSERT_NE(item, nullptr);
        TfrmBroadcastMsg* broadcast = ShowBroadcastMsg({item});
        ASSERT_NE(broadcast, nullptr);
        window = broadcast;
        box = broadcast->txtMsg();
        pickEmoticon = [broadcast] { broadcast->InsertEmoticon(true, 3); };
        send = [broadcast] { broadcast->SendClick(); };
        sent = [&] { return Logged(jid); };
        break;
    }
    }
    QImage pasted(12, 9, QImage::Format_RGB32);
    pasted.fill(Qt::darkCyan);
    for (const QChar piece : c.input) {
        // Moves to the end before each piece, so pictures and text follow each other in the order
        // of the row wherever the last insertion left the cursor.
        box->moveCursor(QTextCursor::End);
        if (piece == u'#') {
            // Calling an empty function object would throw. The check gives a clear message for a
            // row that asks the message window for an emoticon.
            ASSERT_TRUE(pickEmoticon) << "this window has no emoticon picker";
            pickEmoticon();
        } else if (piece == u'@') {
            box->InsertBitmap(pasted);
        } else {
            box->insertPlainText(QString(piece));
        }
    }
    // Taken before sending, because sending may empty the box and there would be nothing left to
    // compare with.
    const QByteArray rtf = box->RTF();
    ASSERT_TRUE(rtf.contains("\\pict"));
    send();
    const std::unique_ptr<TJabberMessage> message = sent();
    ASSERT_TRUE(message);
    QString expected = c.body;
    // For the row "看#" the expected body is "看", a blank and the code: the blank comes from the
    // rule for pictures after a letter and is part of the message.
    expected.replace(u'#', code);
    EXPECT_EQ(message->Body(), expected);
    EXPECT_FALSE(message->Body().contains(QChar::ObjectReplacementCharacter));
    // Every picture in the box, emoticon or pasted, is still in the rich
    // text of a window that sends it (the message window sends none).
    if (c.window != SendingWindow::Message)
        EXPECT_EQ(message->GetRTF().count("\\pict"), rtf.count("\\pict"));
    // The broadcast window types the emoticon as text, so only its pasted pictures count. "好# @"
    // gives 1 + 1 = 2 pictures in a chat, but 0 + 1 = 1 in a broadcast.
    const qsizetype emoticonPictures = c.window == SendingWindow::Chat ? c.input.count(u'#') : 0;
    EXPECT_EQ(rtf.count("\\pict"), emoticonPictures + c.input.count(u'@'));
    delete window.data();
    RunPosted();
}

// The same inputs run through several windows and must give the same body. The broadcast row "好#
// @" in particular has to read like the chat row, although one holds a code in its box and the
// other a picture.
INSTANTIATE_TEST_SUITE_P(
    Table, PictureBodyTest,
    ::testing::Values(
        PictureBodyCase{"EmoticonAfterText", SendingWindow::Chat, QStringLiteral("看#"), QStringLiteral("看 #")},
        PictureBodyCase{"PastedPictureInText", SendingWindow::Chat, QStringLiteral("看@这个"), QStringLiteral("看[图片]这个")},
        PictureBodyCase{"PictureAlone", SendingWindow::Chat, QStringLiteral("@"), QStringLiteral("[图片]")},
        PictureBodyCase{"EmoticonAndPicture", SendingWindow::Chat, QStringLiteral("好# @"), QStringLiteral("好 # [图片]")},
        PictureBodyCase{"TwoPictures", SendingWindow::Chat, QStringLiteral("@@"), QStringLiteral("[图片][图片]")},
        PictureBodyCase{"MessagePastedPictureInText", SendingWindow::Message, QStringLiteral("看@这个"), QStringLiteral("看[图片]这个")},
        PictureBodyCase{"MessagePictureAlone", SendingWindow::Message, QStringLiteral("@"), QStringLiteral("[图片]")},
        PictureBodyCase{"MessageTwoPictures", SendingWindow::Message, QStringLiteral("@@"), QStringLiteral("[图片][图片]")},
        PictureBodyCase{"BroadcastPastedPictureInText", SendingWindow::Broadcast, QStringLiteral("看@这个"), QStringLiteral("看[图片]这个")},
        PictureBodyCase{"BroadcastPictureAlone", SendingWindow::Broadcast, QStringLiteral("@"), QStringLiteral("[图片]")},
        PictureBodyCase{"BroadcastEmoticonAndPicture", SendingWindow::Broadcast, QStringLiteral("好# @"), QStringLiteral("好 # [图片]")}),
    NameOf<PictureBodyCase>);

TEST_F(ChatWindowTest, CardFillsTheProfilePanelAndNamesTheContact)
{
    TfrmChat* chat = StartChat(QStringLiteral("li@localhost"), QString(), false);
    TXMLTagParser parser;
    // A card with the fields the panel shows. The telephone number counts as the home voice number
    // through the two empty elements beside it.
    parser.ParseString(QStringLiteral("<iq type='result' from='li@localhost'><vCard xmlns='vcard-temp'><FN>李四</FN>"
                                      "<ORG><ORGNAME>税务所</ORGNAME></ORG><EMAIL>li@example.org</EMAIL>"
                                      "<TEL><HOME/><VOICE/><NUMBER>010-1</NUMBER></TEL></vCard></iq>"),
                       QString());
    auto reply = parser.PopTag();
    ASSERT_TRUE(reply);
    chat->FillProfile(*reply);
    // The contact is not in the roster and was called "li" until now. The full name from the card
    // replaces that, in the caption as well.
    EXPECT_EQ(chat->Nick, QStringLiteral("李四"));
    EXPECT_EQ(chat->windowTitle(), QStringLiteral("李四 - 对话"));
    // The rows of the panel in order: organisation, name, address, mail, telephone, and a last one
    // for which this card has nothing. That row must exist with an empty text, or reading it would
    // fail.
    const QStringList expected{QStringLiteral("税务所"), QStringLiteral("李四"), QStringLiteral("li@localhost"),
                               QStringLiteral("li@example.org"), QStringLiteral("010-1"), QString()};
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(chat->ProfileGrid()->item(row, 0)->text(), expected.at(row)) << row;
}

TEST_F(ChatWindowTest, FlashBitOfANotificationFlashesTheChat)
{
    rig->session().Prefs().SetBool(QStringLiteral("notify_flasher"), true);
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QString(), false);
    // The flags carry the flash bit alone, 0x04, so it is the notification's flag that starts the
    // flashing. With notify_flasher on, the timer keeps running and can be seen after RunPosted.
    rig->windows->DoNotify(chat, 0x04, QStringLiteral("对话活动: 王五"), QStringLiteral("notify_chatactivity"), 29);
    RunPosted();
    EXPECT_TRUE(chat->timWinFlash()->isActive());
}

TEST_F(ChatWindowTest, AddingAnAuthorisedContactOnlySaysSo)
{
    // With the subscription "to" we already see this contact's presence. The command must then
    // stop at a message and not ask for it again.
    roster->Contact(QStringLiteral("wang@localhost"), QStringLiteral("王五"), {QStringLiteral("同事")}, QStringLiteral("to"));
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QString(), false);
    chat->Item(QStringLiteral("popAddContact"))->trigger();
    EXPECT_EQ(ToastText(), QStringLiteral("您已经认证了该用户"));
}

TEST_F(ChatWindowTest, ClientQueryLines)
{
    // One reply for each of the three queries with the text shown for it. The time row takes its
    // seconds from the attribute on the iq, not from the query. 3661 seconds are 3600 + 60 + 1 and
    // give one hour, one minute and one second, each in the singular. The lines are separated by
    // '\r'.
    const struct
    {
        QString xml;
        QString text;
    } rows[] = {
        {QStringLiteral("<iq type='result'><query xmlns='jabber:iq:version'><name>Zarn</name><version>1.0</version><os>Linux</os></query></iq>"),
         QStringLiteral("Version Response\rDescription: Zarn\rVersion: 1.0\rOS: Linux")},
        {QStringLiteral("<iq type='result' iq_elapsed_time='2'><query xmlns='jabber:iq:time'><display>12:00</display></query></iq>"),
         QStringLiteral("Time Response\rLocal Time: 12:00\rPing Time: 2 seconds.")},
        {QStringLiteral("<iq type='result'><query xmlns='jabber:iq:last' seconds='3661'/></iq>"),
         QStringLiteral("Idle for  1 hour 1 minute 1 second.")},
    };
    for (const auto& row : rows) {
        TXMLTagParser parser;
        parser.ParseString(row.xml, QString());
        auto tag = parser.PopTag();
        ASSERT_TRUE(tag);
        EXPECT_EQ(ClientQueryText(*tag), row.text);
    }
}

TEST_F(ChatWindowTest, SaveDefaultsToRtf)
{
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QString(), false);
    auto message = Message(QStringLiteral("wang@localhost/r"), QStringLiteral("保存我"));
    chat->MessageEvent(message.get());
    // A name without an extension. The save must add ".rtf" by itself, which is why the file is
    // opened under the longer name.
    const QString base = rig->rig->im.File(QStringLiteral("conversation"));
    ZarnFileDialog::SetNextName(base);
    chat->mnuSaveClick();
    QFile file(base + QStringLiteral(".rtf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The extension alone would not show the format, so the beginning of the content is checked
    // too.
    EXPECT_TRUE(file.readAll().startsWith("{\\rtf"));
}

// --- remove and receive contacts ----------------------------------------------

TEST_F(ChatWindowTest, RemoveDialogOffersTheGroupOnlyWithSeveral)
{
    roster->Contact(QStringLiteral("one@x"), QStringLiteral("一"), {QStringLiteral("甲")});
    roster->Contact(QStringLiteral("two@x"), QStringLiteral("二"), {QStringLiteral("甲"), QStringLiteral("乙")});
    // A contact in one group cannot be taken out of it and still stay in the list under a group,
    // so the choice is off and removing the contact is chosen.
    TfrmRemove single(rig->session(), QStringLiteral("one@x"), QStringLiteral("甲"));
    EXPECT_EQ(single.windowTitle(), QStringLiteral("删除联系人"));
    EXPECT_FALSE(single.optMove()->isEnabled());
    EXPECT_TRUE(single.optRemove()->isChecked());
    TfrmRemove several(rig->session(), QStringLiteral("two@x"), QStringLiteral("乙"));
    ShootWindow(several, QStringLiteral("remove.png"));
    EXPECT_TRUE(several.optMove()->isEnabled());
    EXPECT_EQ(several.optMove()->text(), QStringLiteral("从乙组中删除该联系人."));
    // The box under the removal belongs to that choice: it is off while the contact is only taken
    // out of a group, and comes back with the other choice.
    several.optMove()->click();
    EXPECT_FALSE(several.chkRemove1()->isEnabled());
    several.optRemove()->click();
    EXPECT_TRUE(several.chkRemove1()->isEnabled());
    // Chosen again, because the click before had switched to removing the contact altogether.
    several.optMove()->click();
    several.OkClick();
    // Only the group the dialog was opened for goes. The contact is still in the roster with its
    // other group.
    EXPECT_EQ(rig->session().Roster().Find(QStringLiteral("two@x"))->Groups, QStringList{QStringLiteral("甲")});
    EXPECT_EQ(several.ModalResult(), 1);
}

TEST_F(ChatWindowTest, ShowRemoveContactAsksFirst)
{
    // With the last argument true the question comes before the dialog. No ends it there, and the
    // caller gets null and must be ready for that.
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    EXPECT_EQ(ShowRemoveContact(rig->session(), QStringLiteral("one@x"), QString(), true), nullptr);
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("您确认要把该联系人从联系人列表中删除吗？"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    TfrmRemove* dialog = ShowRemoveContact(rig->session(), QStringLiteral("one@x"), QStringLiteral("甲"), true);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // Closed and carried out here, while the session it was given is still alive.
    dialog->close();
    RunPosted();
}

TEST_F(ChatWindowTest, ReceivedContactsSkipThoseAlreadySubscribed)
{
    roster->Contact(QStringLiteral("known@x"), QStringLiteral("老朋友"), {QStringLiteral("甲")}, QStringLiteral("both"));
    // Known, but without a subscription. Such a contact counts as new for the dialog, unlike the
    // one with "both".
    roster->Contact(QStringLiteral("half@x"), QStringLiteral("半"), {QStringLiteral("甲")}, QStringLiteral("none"));
    // The group is put into the roster so that its absence from the choice below means that the
    // dialog leaves it out, and not that it did not exist.
    rig->session().Roster().AddGroup(QStringLiteral("其他联系人"));
    TJabberEvent event;
    event.From = QStringLiteral("wang@localhost");
    event.Text = QStringLiteral("给你几个联系人");
    for (const auto& [jid, name] : {std::pair{QStringLiteral("known@x"), QStringLiteral("老朋友")},
                                    std::pair{QStringLiteral("half@x"), QStringLiteral("新名字")},
                                    std::pair{QStringLiteral("new@x"), QStringLiteral("新人")}}) {
        // The items belong to no session, as contacts sent by someone else. Each is moved into the
        // event together with its name.
        auto item = std::make_unique<TJabberRosterItem>();
        TXMLTag tag(QStringLiteral("item"));
        tag.SetAttribute(QStringLiteral("jid"), jid);
        tag.SetAttribute(QStringLiteral("name"), name);
        item->Parse(tag);
        event.AddLine(name, std::move(item));
    }
    auto* dialog = new TfrmRosterRecv(rig->session());
    dialog->Fill(event);
    ShootWindow(*dialog, QStringLiteral("rosterrecv.png"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("接收联系人名单"));
    // Contacts that will be skipped are listed as well; the sorting out happens when they are
    // added. The rows keep the order of the event, so index 1 is half@x.
    EXPECT_EQ(dialog->lvContacts()->topLevelItemCount(), 3);
    EXPECT_EQ(dialog->lvContacts()->topLevelItem(1)->text(1), QStringLiteral("half@x"));
    EXPECT_EQ(dialog->cboGroup()->findText(QStringLiteral("其他联系人")), -1);
    EXPECT_EQ(dialog->cboGroup()->currentText(), QStringLiteral("好友"));
    // Emptied so that the line found afterwards was written by AddClick.
    rig->windows->ClearDebugLines();
    dialog->AddClick();
    RunPosted();
    EXPECT_TRUE(rig->windows->DebugLines().contains(QStringLiteral("Roster item already in roster: known@x")));
    const TJabberRosterItem* half = rig->session().Roster().Find(QStringLiteral("half@x"));
    // The half-known contact is changed and not doubled: it takes the name from the list received,
    // and the chosen group replaces the one it had.
    EXPECT_EQ(half->RawNickname, QStringLiteral("新名字"));
    EXPECT_EQ(half->Groups, QStringList{QStringLiteral("好友")});
}

} // namespace

namespace {

// The media part's entry points as the chat window calls them.
struct FileHooks
{
    // Starts from a copy of the hooks in place and changes three of them, so the others keep
    // working. The lambdas hold `this`, so the object has to live as long as a window may call
    // them; a test declares it first.
    FileHooks()
    {
        saved = TMivoWindows::Install().MediaHooks();
        TMivoWindows::TMediaHooks hooks = saved;
        hooks.MultiFileState = [this](QWidget*) { return state; };
        hooks.CloseMultiFile = [this](QWidget*) { ++closed; };
        hooks.SendMultiFiles = [this](QWidget* panel, const QString& jid, const QStringList& files) {
            // Written as the address, a bar and the files joined by commas, so that one comparison
            // covers the receiver, the files and their order.
            sent << jid + u'|' + files.join(u',');
            this->panel = panel;
            return true;
        };
        TMivoWindows::Install().SetMediaHooks(hooks);
    }
    // Puts back what was there before, also when a failed ASSERT leaves the test early. The hooks
    // are shared by the whole program and would otherwise point into a destroyed object.
    ~FileHooks() { TMivoWindows::Install().SetMediaHooks(saved); }
    TMivoWindows::TMediaHooks saved;
    // What the chat is told about the panel: 0 to begin with, 1 for a file window with nothing
    // going on and 2 for a transfer under way.
    int state = 0;
    int closed = 0;
    QStringList sent;
    QWidget* panel = nullptr;
};

} // namespace

TEST_F(ChatWindowTest, SendFileOpensTheMultiFileWindowInThePanel)
{
    FileHooks hooks;
    // Opened with a resource, because a file goes to one connection of the contact. The full
    // address appears again in what is sent.
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QStringLiteral("Zarn"), true);
    QAction* command = chat->Item(QStringLiteral("mnuSendFile"));
    ASSERT_TRUE(command);
    EXPECT_TRUE(command->isEnabled());
    EXPECT_EQ(chat->Item(QStringLiteral("mnuSendFile1"))->text(), QStringLiteral("发送文件或照片"));
    ZarnFileDialog::SetNextNames({QStringLiteral("/tmp/a.txt"), QStringLiteral("/tmp/b.txt")});
    command->trigger();
    ASSERT_EQ(hooks.sent.size(), 1);
    EXPECT_EQ(hooks.sent.first(), QStringLiteral("wang@localhost/Zarn|/tmp/a.txt,/tmp/b.txt"));
    EXPECT_EQ(hooks.panel, chat->PnFile());
    EXPECT_TRUE(chat->PnFile()->isVisibleTo(chat));
    // A transfer under way keeps the panel; an idle one makes way first.
    hooks.state = 2;
    ZarnFileDialog::SetNextNames({QStringLiteral("/tmp/c.txt")});
    command->trigger();
    // The count has not changed: with a transfer running the command gives up before anything
    // reaches the hook.
    EXPECT_EQ(hooks.sent.size(), 1);
    hooks.state = 1;
    ZarnFileDialog::SetNextNames({QStringLiteral("/tmp/c.txt")});
    command->trigger();
    // With an idle window the old one is closed once and the new files are sent after it, which
    // makes two sends in all.
    EXPECT_EQ(hooks.closed, 1);
    EXPECT_EQ(hooks.sent.size(), 2);
}

TEST_F(ChatWindowTest, SendFileRefusesAnOfflineContact)
{
    FileHooks hooks;
    // No resource and no presence for this contact, so there is no connection a file could go to.
    // The test above differs in the resource and gets through.
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QString(), true);
    chat->Item(QStringLiteral("mnuSendFile"))->trigger();
    EXPECT_EQ(ToastText(), QStringLiteral("只能给联机用户发送文件."));
    EXPECT_TRUE(hooks.sent.isEmpty());
}

TEST_F(ChatWindowTest, DroppedFilesGoToTheMultiFileWindow)
{
    FileHooks hooks;
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QStringLiteral("Zarn"), true);
    ASSERT_TRUE(chat->isWindow());
    QMimeData mime;
    // One local file and one web address in the same drop. Only the file can be sent, so the
    // address must be left out without spooling the rest.
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/d.txt")), QUrl(QStringLiteral("http://example.invalid/x"))});
    // A drop follows an accepted enter event. Both are sent straight to the window, since the test
    // has no drag of its own to start.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chat, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chat, &drop);
    ASSERT_EQ(hooks.sent.size(), 1);
    EXPECT_EQ(hooks.sent.first(), QStringLiteral("wang@localhost/Zarn|/tmp/d.txt"));
    EXPECT_TRUE(chat->PnFile()->isVisibleTo(chat));
}

namespace {

TEST_F(ChatWindowTest, WhiteboardCommandIsOnWithTheMediaPartAndNeedsTheNetwork)
{
    const TMivoWindows::TMediaHooks saved = TMivoWindows::Install().MediaHooks();
    TMivoWindows::TMediaHooks hooks = saved;
    QStringList opened;
    // Records the address instead of opening a board. The lambda refers to a local list, so the
    // saved hooks are put back at the end of the test.
    hooks.OpenWhiteboard = [&](const QString& jid) { opened << jid; };
    TMivoWindows::Install().SetMediaHooks(hooks);
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QStringLiteral("Zarn"), true);
    QAction* command = chat->Item(QStringLiteral("N12"));
    ASSERT_TRUE(command);
    EXPECT_EQ(command->text(), QStringLiteral("使用白板(&W)"));
    // The entry is on because the hook was there when the window was made. Without the media part
    // the same entry is off, as ReturnsAndWrapToggleWithTheirPreferences shows.
    EXPECT_TRUE(command->isEnabled());
    // No stream, so no address of our own: nothing opens.
    command->trigger();
    EXPECT_EQ(ToastText(), QStringLiteral("网络不能连接，请检查网络设置."));
    EXPECT_TRUE(opened.isEmpty());
    TMivoWindows::Install().SetMediaHooks(saved);
}

TEST(MivoWhiteboardCommand, AsksForAContactAndOpensTheBoard)
{
    MivoRig rig;
    const TMivoWindows::TMediaHooks saved = TMivoWindows::Install().MediaHooks();
    TMivoWindows::TMediaHooks hooks = saved;
    QStringList opened;
    hooks.OpenWhiteboard = [&](const QString& jid) { opened << jid; };
    TMivoWindows::Install().SetMediaHooks(hooks);
    auto* tools = rig.mivo->findChild<QMenu*>(QStringLiteral("Tools1"));
    ASSERT_NE(tools, nullptr);
    QAction* item = tools->findChild<QAction*>(QStringLiteral("mnuWhiteboard"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("启用白板(&W)"));
    // First the dialog is left without a choice, then a contact is confirmed. The list at the end
    // holds one address, so the first round opened nothing.
    for (const bool accept : {false, true}) {
        // Queued before the command is triggered, because the dialog is modal and trigger does not
        // return until it is closed. The timer fires inside the dialog's own event loop and works
        // it from there.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TfrmGetContact*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("启用白板"));
            // Page 1 is the one where an address is typed in by hand, so no roster is needed. The
            // address is filled in for both rounds; only the way the dialog is closed differs.
            dialog->Pages()->setCurrentIndex(1);
            dialog->lbedtSID()->setText(QStringLiteral("li@localhost"));
            if (accept)
                dialog->OkButton()->click();
            else
                dialog->reject();
        });
        item->trigger();
    }
    EXPECT_EQ(opened, QStringList{QStringLiteral("li@localhost")});
    TMivoWindows::Install().SetMediaHooks(saved);
}

} // namespace
