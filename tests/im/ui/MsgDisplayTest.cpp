/*
 * Checks what the display routines write into a chat view: emoticon codes turned into pictures,
 * message, action, broadcast and presence lines, their colours and indents, time stamps,
 * right-to-left names and scrolling. Tests set the preferences, write entries into a view and
 * compare Shown(view), where a picture reads as a name such as <0> or <y18>; many then look at the
 * document's formats or its laid-out lines. ShownByPattern and ReadThenReplaceCodes work out the
 * expected emoticon results step by step, for comparison with the routines under test. The last
 * two tests produce pictures for the eye.
 */
#include "BidiTestSupport.h"
#include "ChatViewTestSupport.h"
#include "IMRoutines.h"
#include "ProgramLocale.h"
#include "RtfBitmap.h"
#include "TRtfReader.h"
#include "TXMLTag.h"
#include "WindowShot.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <random>
#include <tuple>

namespace {

// Each row runs twice, through the plain text and the rich text routine. `name` becomes part of
// the test's name, so it must be unique and hold nothing but letters and digits. In `shown`, <y18>
// is image 18 of the list whose FirstSet() is false, as the table test below confirms for ":b".
struct EmoticonCase
{
    friend void PrintTo(const EmoticonCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    QString text;
    QString shown;
    // In rich text, when it differs: a blank ending the text stays there.
    QString richShown = {};
};

// In these rows a code becomes a picture where a blank, a line end or the end of the text follows
// it: "hello :)x" stays as typed, and of "(L)(L)" only the second turns into <14>. Words such as
// "Bob" or "ok" get as far as the look-up but have no entry, so they must come out unchanged.
const EmoticonCase kEmoticonCases[] = {
    {"WordBlankCodeBlankWord", QStringLiteral("hello :) there"), QStringLiteral("hello <0> there")},
    {"CodeAtTheEnd", QStringLiteral("hello :)"), QStringLiteral("hello <0>")},
    {"CodeAlone", QStringLiteral(":-)"), QStringLiteral("<0>")},
    {"CodeFollowedByALetter", QStringLiteral("hello :)x"), QStringLiteral("hello :)x")},
    {"LookUpIgnoresCase", QStringLiteral("a :b c"), QStringLiteral("a <y18> c")},
    {"OrdinaryWordIsACandidateLeftAlone", QStringLiteral("Bob ok xylophone Oh"), QStringLiteral("Bob ok xylophone Oh")},
    {"StarNeverReplaced", QStringLiteral("x (*) y"), QStringLiteral("x (*) y")},
    {"HashNeverReplaced", QStringLiteral("x (#) y"), QStringLiteral("x (#) y")},
    {"BarsNeverReplaced", QStringLiteral("x (||) y"), QStringLiteral("x (||) y")},
    {"BlankEndingTheTextDropped", QStringLiteral("hi :) "), QStringLiteral("hi <0>"), QStringLiteral("hi <0> ")},
    {"CodesAcrossLines", QStringLiteral(":-D\n:P"), QStringLiteral("<1>\n<4>")},
    {"Neighbours", QStringLiteral("(L)(L)"), QStringLiteral("(L)<14>")},
    {"Tears", QStringLiteral(":'( oh"), QStringLiteral("<10> oh")},
    {"Angel", QStringLiteral("O:) a"), QStringLiteral("<y17> a")},
    {"Blush", QStringLiteral(":\">"), QStringLiteral("<y7>")},
    {"EqualsShapes", QStringLiteral("=) =;"), QStringLiteral("<0> <y19>")},
    {"WordCode", QStringLiteral(":cool dude"), QStringLiteral("<5> dude")},
    {"Backslash", QStringLiteral(":-\\"), QStringLiteral("<y5>")},
    {"ParenthesisedWord", QStringLiteral("(brb) (xx) (Y)"), QStringLiteral("<65> <78> <40>")},
    {"NoCodes", QStringLiteral("plain words only"), QStringLiteral("plain words only")},
    {"Chinese", QStringLiteral("你好 :) 世界"), QStringLiteral("你好 <0> 世界")},
};

// Joins the row to ChatViewTest, which supplies the view and the scratch edit that the tests pass
// to the routines.
class EmoticonText : public ChatViewTest, public ::testing::WithParamInterface<EmoticonCase>
{};

TEST_P(EmoticonText, PlainText)
{
    InsertTextWithEmoticons(&view, QColor(0, 0, 255), GetParam().text);
    EXPECT_EQ(Shown(view), GetParam().shown);
    // The insert must leave the view read-only, so a routine that lifts the flag in order to write
    // has to set it again.
    EXPECT_TRUE(view.isReadOnly());
}

// The same text as rich text gives the same pictures, its own formatting
// kept around them.
TEST_P(EmoticonText, RichText)
{
    // A second edit turns the row's text into RTF, so the codes pass through the writer and the
    // reader before they are looked up.
    TExRichEdit source;
    source.insertPlainText(GetParam().text);
    ASSERT_TRUE(InsertRTFWithEmoticons(&view, &scratch, source.RTF()));
    // Tested with isNull(), not isEmpty(): a row that leaves `richShown` out has a null string
    // there, while one that expects an empty result could still say so.
    EXPECT_EQ(Shown(view), GetParam().richShown.isNull() ? GetParam().shown : GetParam().richShown);
}

INSTANTIATE_TEST_SUITE_P(Rows, EmoticonText, ::testing::ValuesIn(kEmoticonCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the display routines show for a text, worked out the plain way:
// the pattern run from where the last match ended, every candidate looked
// up. `keepEndBlank` for rich text, where a blank ending the text stays.
QString ShownByPattern(const QString& text, bool keepEndBlank)
{
    const QRegularExpression& pattern = EmoticonPattern();
    QString out;
    qsizetype position = 0;
    QRegularExpressionMatch match = pattern.match(text, position);
    // A match that starts at the end of the text has nothing left to take, so it ends the run.
    while (match.hasMatch() && match.capturedStart(0) < text.size()) {
        // Group 1 is what the match takes ahead of the candidate, group 2 the candidate itself and
        // group 6 the blank after it. Together they must cover the whole match, or text would be
        // lost from the result.
        out += match.captured(1);
        const QString code = match.captured(2);
        // An empty candidate is not looked up. A candidate without an entry goes out as it was
        // typed.
        const TEmoticon* entry = code.isEmpty() ? nullptr : FindEmoticon(code);
        out += entry ? PictureName(entry->ImageList->Bitmap(entry->ImageIndex)) : code;
        position = match.capturedEnd(0);
        // The blank is dropped just when the match ends the text. For "hi :) " the last match ends
        // at 6, the text's size, so plain text gives "hi <0>" and rich text, with `keepEndBlank`,
        // "hi <0> ".
        if (position < text.size() || keepEndBlank)
            out += match.captured(6);
        if (position >= text.size())
            break;
        // The next run starts where this match ended, so a blank taken after one code is not taken
        // again before the next.
        match = pattern.match(text, position);
    }
    // What follows the last match holds no candidate and is copied as it is; after a match that
    // reached the end this adds nothing.
    return out + text.mid(position);
}

// Texts made of pieces that matter to the pattern (codes, code-like
// words, marks, blanks of every kind, line ends), from a fixed seed.
QStringList PatternTexts()
{
    // Some pieces are halves of codes, so a code can also arise where two pieces meet: ":"
    // followed by ")" gives ":)". Others put a letter, a digit or a full stop right against a
    // code, where it may have to stay text.
    const QStringList pieces = {
        QStringLiteral(":)"), QStringLiteral("(L)"), QStringLiteral(":b"), QStringLiteral("O:)"),
        QStringLiteral("o:-)"), QStringLiteral("xx:)"), QStringLiteral("(*)"), QStringLiteral("=;"),
        QStringLiteral("=)"), QStringLiteral("B)"), QStringLiteral(":"), QStringLiteral("("),
        QStringLiteral(")"), QStringLiteral(";"), QStringLiteral("="), QStringLiteral("brown"),
        QStringLiteral("ox"), QStringLiteral("Bob"), QStringLiteral("你好"), QStringLiteral("a"),
        QStringLiteral("7"), QStringLiteral("."), QStringLiteral(" "), QStringLiteral(" "),
        QStringLiteral("\t"), QStringLiteral("\n"), QStringLiteral("\u3000"), QStringLiteral("\u00a0"),
        QStringLiteral("(brb)"), QStringLiteral(":cool"), QStringLiteral("(||)")};
    // The C++ standard fixes the sequence of mt19937 for a given seed, so every run tests the same
    // texts. The remainders below keep that true, whereas the standard distributions may differ
    // between libraries.
    std::mt19937 random(20261214);
    QStringList texts;
    for (int i = 0; i < 1500; ++i) {
        QString text;
        // From 0 to 8 pieces, so empty texts are among them.
        const int count = int(random() % 9);
        for (int j = 0; j < count; ++j)
            text += pieces[qsizetype(random() % quint32(pieces.size()))];
        texts << text;
    }
    return texts;
}

// The display routines leave out runs of the pattern that cannot find a
// code of the table; what they show is what every run would give.
TEST_F(ChatViewTest, EmoticonsAsEveryRunOfThePatternFindsThem)
{
    for (const QString& text : PatternTexts()) {
        // Emptied for each text, since Shown() reads the whole view. The assertion stops at the
        // first text that differs and prints it.
        view.clear();
        InsertTextWithEmoticons(&view, Qt::black, text);
        ASSERT_EQ(Shown(view), ShownByPattern(text, false)) << text.toStdString();
    }
}

TEST_F(ChatViewTest, RichTextEmoticonsAsEveryRunOfThePatternFindsThem)
{
    // The first 400 of the same 1500 texts, as the seed is fixed; each one needs a source edit of
    // its own and a trip through RTF.
    const QStringList texts = PatternTexts().mid(0, 400);
    for (const QString& text : texts) {
        view.clear();
        TExRichEdit source;
        source.setPlainText(text);
        ASSERT_TRUE(InsertRTFWithEmoticons(&view, &scratch, source.RTF()));
        // The pattern sees a paragraph end as "\r" there.
        QString plain = source.document()->toRawText();
        // The raw text separates paragraphs with U+2029 and keeps no-break spaces, which
        // toPlainText() would turn into ordinary blanks. The pattern has to see the same
        // characters that the reader puts into the document.
        plain.replace(QChar::ParagraphSeparator, u'\r');
        // The line ends are turned back to "\n" after the pattern has run, because that is how
        // Shown() gives them.
        ASSERT_EQ(Shown(view), ShownByPattern(plain, true).replace(u'\r', u'\n')) << text.toStdString();
    }
}

// Every character of a document with its format, and every paragraph
// with its own format and that of its end: what two ways of writing the
// same thing must agree on.
struct DocumentCell
{
    QChar character;
    QTextFormat format;
    // Both members count: the same character in another format makes the cells differ.
    bool operator==(const DocumentCell&) const = default;
};

// Each paragraph gives two cells for its formats and then one for each character, so a paragraph
// "ab" gives four. Going by character and not by fragment makes two documents equal even if the
// same run of text is split differently in them.
std::vector<DocumentCell> Cells(const QTextDocument& document)
{
    std::vector<DocumentCell> cells;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        cells.push_back({QChar::ParagraphSeparator, block.blockFormat()});
        cells.push_back({QChar::ParagraphSeparator, block.charFormat()});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            for (const QChar c : fragment.text())
                cells.push_back({c, fragment.charFormat()});
        }
    }
    return cells;
}

// Rich text read in first, its codes replaced by pictures afterwards, the
// body indented unless it is nothing but pictures: what the view is to
// show, worked out the long way.
void ReadThenReplaceCodes(TExRichEdit& view, const QByteArray& rtf)
{
    QTextCursor cursor = view.textCursor();
    // Without a selection the text starts from an empty character format and not from the one at
    // the cursor; with a selection the cursor's format is left alone.
    if (!cursor.hasSelection())
        cursor.setCharFormat(QTextCharFormat());
    // Taken before the insert, which moves the cursor to the end of the new text.
    const int from = cursor.selectionStart();
    TRtfReader().Insert(rtf, cursor);
    // Nothing was read in: the selection is still there, or the cursor has not moved. There is
    // then no body to indent or to search for codes, and what was there must stay as it was.
    if (cursor.hasSelection() || cursor.position() == from)
        return;
    QTextCursor body(view.document());
    body.setPosition(from);
    body.setPosition(cursor.position(), QTextCursor::KeepAnchor);
    QString plain = body.selectedText();
    // One character is exchanged for one, so an offset in `plain` plus `from` is still a position
    // in the document. The codes are put in place with such offsets below.
    for (QChar& c : plain)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\r';
    // A code found in `plain`, kept until the whole text has been searched. `at` counts from the
    // start of the body, not of the document.
    struct Code
    {
        qsizetype at;
        qsizetype length;
        const TEmoticon* entry;
    };
    std::vector<Code> codes;
    qsizetype replaced = 0;
    const QRegularExpression& pattern = EmoticonPattern();
    qsizetype position = 0;
    // All codes are found before the first one is replaced, so the pattern runs over the text as
    // it was read and not over one that already holds new pictures.
    for (QRegularExpressionMatch match = pattern.match(plain); match.hasMatch() && position < plain.size();
         match = pattern.match(plain, position)) {
        const QString code = match.captured(2);
        if (const TEmoticon* entry = code.isEmpty() ? nullptr : FindEmoticon(code)) {
            codes.push_back({match.capturedStart(2), code.size(), entry});
            replaced += code.size();
        }
        position = match.capturedEnd(0);
    }
    // Equal sizes mean that the body is nothing but codes, and then it is not indented. ":)" is 2
    // of 2 characters and stays at the margin; ":) (L)" is 5 of 6, because the blank counts as
    // text, and is indented.
    if (replaced < plain.size()) {
        QTextBlockFormat indent;
        // 9 points at 96 pixels to the inch: 9 * 96 / 72 = 12 pixels, the margin the other tests
        // look for.
        indent.setLeftMargin(9.0 * 96.0 / 72.0);
        indent.setTextIndent(0);
        // Merging changes just the two properties set here; whatever else the rich text gave its
        // paragraphs stays.
        body.mergeBlockFormat(indent);
    }
    // From the last code to the first: a picture takes one position where ":)" took two, so each
    // replacement moves what follows it. Going backwards, the offsets of the codes still to be
    // replaced stay right.
    for (auto it = codes.crbegin(); it != codes.crend(); ++it) {
        QTextCursor code(view.document());
        code.setPosition(from + int(it->at));
        code.setPosition(from + int(it->at + it->length), QTextCursor::KeepAnchor);
        view.InsertBitmap(it->entry->ImageList->Bitmap(it->entry->ImageIndex), code);
    }
}

// Codes next to paragraph ends, across formats, after escaped line ends,
// pictures and indents: put in as pictures while reading, they give the
// document that reading first and replacing afterwards gives.
TEST(RichTextEmoticons, SameDocumentAsReadingThenReplacing)
{
    // This test has no fixture, so it fills the emoticon table itself before any code is looked
    // up.
    ConfigEmoticons();
    TExRichEdit pictureSource;
    pictureSource.InsertBitmap(imgMSNEmoticons().Bitmap(3));
    const QByteArray picture = pictureSource.RTF();
    // The picture's group is cut out of a whole document, from "{\pict" up to but not including
    // the last brace, which closes the document. It can then stand in the middle of another text.
    const QByteArray pictureGroup = picture.mid(picture.indexOf("{\\pict"), picture.lastIndexOf('}') - picture.indexOf("{\\pict"));
    // The rows aim at places where reading and replacing in one pass could go astray: a code split
    // over bold, italic and coloured runs, codes beside escaped line ends, a code right after an
    // existing picture, a body of codes alone, and texts that read to nothing, with and without an
    // indent of their own.
    const QByteArray rows[] = {
        "{\\rtf1 a :)\\par b}",
        "{\\rtf1 a {\\b :)}\\par\\par :P}",
        "{\\rtf1 x {\\b :}) y}",
        "{\\rtf1 x {\\b :}{\\i -}{\\cf1 )}\\par z}",
        "{\\rtf1 a\\'0d\\'0a:) b\\'0d:P\\'0a(L)}",
        "{\\rtf1 :)\\line :( \\tab (L)}",
        "{\\rtf1 \\li300 a :) \\par (L)\\par}",
        "{\\rtf1 :)}",
        "{\\rtf1 :) (L)\\par :P}",
        "{\\rtf1 }",
        "{\\rtf1 \\li200 }",
        "{\\rtf1 {\\colortbl ;\\red0\\green0\\blue255;}x " + pictureGroup + ":) {\\cf1 (L)}" + pictureGroup + "\\par :)}",
        "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 \\'cb\\'ce;}}\\f0 {\\b \\'b5\\'da 1} :) \\u20320?:P}",
    };
    // Each row runs once with a bare cursor and once with a selection to replace.
    for (const bool selected : {false, true}) {
        for (const QByteArray& rtf : rows) {
            TExRichEdit expected;
            TExRichEdit view;
            TExRichEdit scratch;
            for (TExRichEdit* edit : {&expected, &view}) {
                edit->setPlainText(QStringLiteral("before after"));
                QTextCursor cursor = edit->textCursor();
                // "before " is 7 characters long, so the cursor stands in front of "after"; a
                // selection from 7 to 12 covers that word. The text on both sides shows whether
                // the insert changes its surroundings.
                cursor.setPosition(7);
                if (selected)
                    cursor.setPosition(12, QTextCursor::KeepAnchor);
                edit->setTextCursor(cursor);
            }
            ReadThenReplaceCodes(expected, rtf);
            ASSERT_TRUE(InsertRTFWithEmoticons(&view, &scratch, rtf));
            // The readable text is compared first, so that a failure shows it. The cells then add
            // every format, which the text alone would not reveal.
            EXPECT_EQ(Shown(view), Shown(expected)) << rtf.toStdString();
            EXPECT_TRUE(Cells(*view.document()) == Cells(*expected.document())) << rtf.toStdString();
            // The cursor and its anchor have to end up in the same place too, as the next entry or
            // a caller may write from there.
            EXPECT_EQ(view.textCursor().position(), expected.textCursor().position()) << rtf.toStdString();
            EXPECT_EQ(view.textCursor().anchor(), expected.textCursor().anchor()) << rtf.toStdString();
        }
    }
}

TEST(EmoticonTable, HoldsTheCodesInOrder)
{
    ConfigEmoticons();
    const QStringList codes = EmoticonCodes();
    ASSERT_EQ(codes.size(), 137);
    EXPECT_EQ(codes.mid(0, 3), (QStringList{QStringLiteral(":)"), QStringLiteral(":-)"), QStringLiteral("=)")}));
    EXPECT_EQ(codes.last(), QStringLiteral(":jester"));
    // "(xx)" has to come directly before ":-/", which pins the order in the middle of the table as
    // well as at its two ends.
    EXPECT_EQ(codes.indexOf(QStringLiteral("(xx)")), codes.indexOf(QStringLiteral(":-/")) - 1);
    ConfigEmoticons(); // once only
    EXPECT_EQ(EmoticonCodes().size(), 137);
    // This is the entry behind <y18> in the rows above: image 18, in the list that is not the
    // first set.
    const TEmoticon* b = FindEmoticon(QStringLiteral(":b"));
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->ImageList->FirstSet());
    EXPECT_EQ(b->ImageIndex, 18);
    // The pattern may offer a word such as this as a candidate, but the table must not know it.
    EXPECT_EQ(FindEmoticon(QStringLiteral("Bob")), nullptr);
}

// `firstSet` chooses the picture list and `index` the picture in it; `found` says whether some
// code of the table names that picture.
struct PickCase
{
    friend void PrintTo(const PickCase& c, std::ostream* os) { *os << c.firstSet << '/' << c.index; }
    bool firstSet;
    int index;
    bool found;
};

class EmoticonImageLookUp : public ::testing::TestWithParam<PickCase>
{};

// A picture no code names, or an index outside the lists, has no entry:
// nothing is inserted for it.
TEST_P(EmoticonImageLookUp, FirstEntryOfThePicture)
{
    ConfigEmoticons();
    const TEmoticon* entry = FindEmoticonImage(GetParam().firstSet, GetParam().index);
    // Compared as truth values, so a row can expect that there is no entry; the index is then
    // checked only where there is one.
    EXPECT_EQ(entry != nullptr, GetParam().found);
    if (entry) {
        EXPECT_EQ(entry->ImageIndex, GetParam().index);
    }
}

// Index 51 of the first set has an entry and 48 has none, so a gap inside the list is covered as
// well as indexes beyond its end and below zero.
INSTANTIATE_TEST_SUITE_P(Rows, EmoticonImageLookUp,
                         ::testing::Values(PickCase{true, 0, true}, PickCase{true, 51, true}, PickCase{true, 48, false},
                                           PickCase{true, 999, false}, PickCase{true, -1, false},
                                           PickCase{false, 18, true}, PickCase{false, 1, false}));

TEST_F(ChatViewTest, MessageOfTheUserAndOfOthers)
{
    Prefs().SetBool(QStringLiteral("timestamp"), true);
    // The last argument marks the message as the user's own, which gives its nick line color_me
    // instead of color_other.
    DisplayMsg(Message(QStringLiteral("me"), QStringLiteral("hi :)"), true), &view, &scratch);
    DisplayMsg(Message(QStringLiteral("you"), QStringLiteral("yo")), &view, &scratch);
    // The fixture's messages carry the fixed time 14:07:09 on 5 March 2026, which the default
    // pattern shows as 2:07 PM without leading zeros in the date.
    EXPECT_EQ(Shown(view), QStringLiteral("[2026-3-5 2:07 PM]me 说:\nhi <0>\n[2026-3-5 2:07 PM]you 说:\nyo\n"));
    // color_me "$ff0000": the lowest byte is red, so blue; color_other "$0000ff" red.
    EXPECT_EQ(ColourAt(view, QStringLiteral("me 说")), QColor(0, 0, 255));
    EXPECT_EQ(ColourAt(view, QStringLiteral("you 说")), QColor(255, 0, 0));
    EXPECT_EQ(ColourAt(view, QStringLiteral("[2026")), QColor(128, 128, 128));
    // The letters "yo" also begin "you" in the red nick line; the black ones looked for here are
    // the body.
    EXPECT_EQ(ColourAt(view, QStringLiteral("yo"), 1), QColor(0, 0, 0));
    // The body is indented 9 points, the nick line not.
    EXPECT_EQ(view.document()->findBlockByNumber(0).blockFormat().leftMargin(), 0);
    // 12 pixels are the 9 points at 96 pixels to the inch.
    EXPECT_EQ(view.document()->findBlockByNumber(1).blockFormat().leftMargin(), 12);
    EXPECT_EQ(view.document()->findBlockByNumber(2).blockFormat().leftMargin(), 0);
}

TEST_F(ChatViewTest, TimeStampFollowsThePreferences)
{
    // The stamp is off for the chat's line and stays off for the history's line below, which must
    // show its own all the same.
    Prefs().SetBool(QStringLiteral("timestamp"), false);
    DisplayMsg(Message(QStringLiteral("a"), QStringLiteral("x")), &view, &scratch);
    EXPECT_EQ(Shown(view), QStringLiteral("a 说:\nx\n"));
    view.clear();
    // The history's stamp does not read the preferences.
    DisplayLogMsg(Message(QStringLiteral("a"), QStringLiteral("x")), &view, &scratch);
    EXPECT_EQ(Shown(view), QStringLiteral("[2026-03-05 14:07:09]a 说:\nx\n"));
    view.clear();
    Prefs().SetBool(QStringLiteral("timestamp"), true);
    Prefs().SetString(QStringLiteral("timestamp_format"), QStringLiteral("hh:nn:ss"));
    DisplayMsg(Message(QStringLiteral("a"), QStringLiteral("x")), &view, &scratch);
    // In this pattern "nn" gives the minutes, 07, as "mm" may also mean the month.
    EXPECT_EQ(Shown(view), QStringLiteral("[14:07:09]a 说:\nx\n"));
}

// The client runs in its own locale: the default stamp reads 下午, and the
// history's stamp stays as it was.
TEST_F(ChatViewTest, TimeStampInTheProgramLocale)
{
    // A local object, so the locale is in place for both of the display calls that follow.
    const ProgramLocale chinese;
    Prefs().SetBool(QStringLiteral("timestamp"), true);
    DisplayMsg(Message(QStringLiteral("a"), QStringLiteral("x")), &view, &scratch);
    DisplayLogMsg(Message(QStringLiteral("a"), QStringLiteral("y")), &view, &scratch);
    EXPECT_EQ(Shown(view), QStringLiteral("[2026-3-5 2:07 下午]a 说:\nx\n[2026-03-05 14:07:09]a 说:\ny\n"));
}

TEST_F(ChatViewTest, SystemLineIsGreenPlainText)
{
    Prefs().SetBool(QStringLiteral("timestamp"), false);
    // An empty nick is what makes a message a system line.
    TJabberMessage msg = Message(QString(), QStringLiteral("连接已断开. :)"));
    msg.SetRTF("{\\rtf1 {\\b rich}}");
    DisplayMsg(msg, &view, &scratch);
    // The body is shown and not the rich text set above, and the code in it stays text, without a
    // picture. The line starts with a blank in place of a nick.
    EXPECT_EQ(Shown(view), QStringLiteral(" 连接已断开. :)\n"));
    EXPECT_EQ(ColourAt(view, QStringLiteral("连接")), QColor(0, 128, 0));
}

TEST_F(ChatViewTest, ActionMessage)
{
    Prefs().SetBool(QStringLiteral("timestamp"), false);
    // "/me " gives way to " * bob ", and the two blanks after the code are not shown.
    DisplayMsg(Message(QStringLiteral("bob"), QStringLiteral("/me waves :)  ")), &view, &scratch);
    EXPECT_EQ(Shown(view), QStringLiteral(" * bob waves <0>\n"));
    EXPECT_EQ(ColourAt(view, QStringLiteral("waves")), QColor(128, 0, 128));
    view.clear();
    // With emoticons off the same message keeps ":)" as text, while the action line is put
    // together as before.
    SetEmoticonsEnabled(false);
    DisplayMsg(Message(QStringLiteral("bob"), QStringLiteral("/me waves :)")), &view, &scratch);
    EXPECT_EQ(Shown(view), QStringLiteral(" * bob waves :)\n"));
}

TEST_F(ChatViewTest, RichTextBodyKeepsItsFormatting)
{
    Prefs().SetBool(QStringLiteral("timestamp"), false);
    TJabberMessage msg = Message(QStringLiteral("bob"), QStringLiteral("Bob :) after"));
    // The colour table and the bold group exist in the rich text alone, so the checks on format
    // below also prove that the plain body was not used.
    msg.SetRTF("{\\rtf1{\\colortbl ;\\red0\\green128\\blue0;}{\\b Bob }:) {\\cf1 after}}");
    DisplayMsg(msg, &view, &scratch);
    EXPECT_EQ(Shown(view), QStringLiteral("bob 说:\nBob <0> after\n"));
    QTextCursor cursor(view.document());
    // A text cursor reports the format of the character before it, so one position past the start
    // of the paragraph reads the "B" of "Bob". At the start itself it would not.
    cursor.setPosition(view.document()->findBlockByNumber(1).position() + 1);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(ColourAt(view, QStringLiteral("after")), QColor(0, 128, 0));
    EXPECT_EQ(view.document()->findBlockByNumber(1).blockFormat().leftMargin(), 12);

    view.clear();
    // The switch reaches rich text as well: the code now stays in the body as text.
    SetEmoticonsEnabled(false);
    DisplayMsg(msg, &view, &scratch);
    EXPECT_EQ(Shown(view), QStringLiteral("bob 说:\nBob :) after\n"));
}

// Rich text of several paragraphs: every paragraph of the body takes the
// indent (whatever \\li it had), codes become pictures in each, and the
// entry after it starts unindented again.
TEST_F(ChatViewTest, RichTextParagraphsAllIndented)
{
    Prefs().SetBool(QStringLiteral("timestamp"), false);
    // The plain body "x" differs from the rich text, so the expected text can only come from the
    // RTF.
    TJabberMessage msg = Message(QStringLiteral("bob"), QStringLiteral("x"));
    // \line breaks the line inside a paragraph and shows as U+2028, so "two" and "x" share one
    // paragraph and one margin. \pard resets the paragraph's format, yet "three" has to be
    // indented like the rest.
    msg.SetRTF("{\\rtf1 \\li400 one :)\\par two\\line x (L)\\par\\pard three}");
    DisplayMsg(msg, &view, &scratch);
    DisplayMsg(Message(QStringLiteral("bob"), QStringLiteral("next")), &view, &scratch);
    EXPECT_EQ(Shown(view), QStringLiteral("bob 说:\none <0>\ntwo\u2028x <14>\nthree\nbob 说:\nnext\n"));
    // The last, empty paragraph follows the body before it.
    const int margins[] = {0, 12, 12, 12, 0, 12, 12};
    // The seven paragraphs are the nick line, the three of the rich body, the next nick line, its
    // body "next" and the empty one at the end.
    for (int i = 0; i < 7; ++i) {
        const QTextBlockFormat format = view.document()->findBlockByNumber(i).blockFormat();
        EXPECT_EQ(format.leftMargin(), margins[i]) << i;
        EXPECT_EQ(format.textIndent(), 0) << i;
    }
}

// The empty paragraph an entry leaves at the end takes the formats of the
// entry's line end, whatever wrote the paragraph before it: a grey
// presence line, an indented body, an unindented system line.
TEST_F(ChatViewTest, LastParagraphFollowsTheLastEntry)
{
    Prefs().SetBool(QStringLiteral("timestamp"), false);
    // With 0 every presence line is written, so the grey line below is sure to appear.
    Prefs().SetInt(QStringLiteral("pres_tracking"), 0);
    // Looked up again at each use, because every entry adds paragraphs and a block kept from
    // before would no longer be the last.
    const auto last = [this] { return view.document()->lastBlock(); };
    DisplayPresence(QStringLiteral("a 在线"), &view);
    EXPECT_EQ(last().charFormat().foreground().color(), QColor(128, 128, 128));
    DisplayMsg(Message(QStringLiteral("a"), QStringLiteral("x")), &view, &scratch);
    // The message's line end brings its own colour, so the grey of the presence line must not
    // carry on into the last paragraph.
    EXPECT_EQ(last().charFormat().foreground().color(), QColor(0, 0, 0));
    EXPECT_EQ(last().blockFormat().leftMargin(), 12);
    DisplayMsg(Message(QString(), QStringLiteral("连接已断开.")), &view, &scratch);
    // The system line is not indented, so the margin of 12 left by the body before it has to go
    // back to 0.
    EXPECT_EQ(last().blockFormat().leftMargin(), 0);
    DisplayMsg(Message(QStringLiteral("a"), QStringLiteral("y")), &view, &scratch);
    EXPECT_EQ(Shown(view), QStringLiteral("a 在线\na 说:\nx\n 连接已断开.\na 说:\ny\n"));
    const int margins[] = {0, 0, 12, 0, 0, 12, 12};
    // In order: presence line, nick, body, system line, nick, body, and the empty last paragraph.
    // The assertion keeps the loop below from comparing margins of the wrong paragraphs.
    ASSERT_EQ(view.document()->blockCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(view.document()->findBlockByNumber(i).blockFormat().leftMargin(), margins[i]) << i;
    // The nick line starts in the colour the paragraph before it ended in.
    EXPECT_EQ(view.document()->findBlockByNumber(1).charFormat().foreground().color(), QColor(128, 128, 128));
}

// Writing rich text replaces a selection with it; text that reads to
// nothing leaves the selection as it was.
TEST_F(ChatViewTest, RichTextReplacesTheSelection)
{
    for (const bool empty : {false, true}) {
        TExRichEdit edit;
        edit.setPlainText(QStringLiteral("abc\ndef"));
        QTextCursor selection = edit.textCursor();
        // In "abc\ndef" the positions 1 to 5 cover "bc", the paragraph end and "d". What stays is
        // "a" and "ef", now on one line, so the rich text gives "ax <0>ef".
        selection.setPosition(1);
        selection.setPosition(5, QTextCursor::KeepAnchor);
        edit.setTextCursor(selection);
        ASSERT_TRUE(InsertRTFWithEmoticons(&edit, &scratch, empty ? QByteArray("{\\rtf1 }") : QByteArray("{\\rtf1 x :)}")));
        EXPECT_EQ(Shown(edit), empty ? QStringLiteral("abc\ndef") : QStringLiteral("ax <0>ef")) << empty;
    }
    // Text that is not RTF is reported with false, unlike the RTF above that reads to nothing,
    // which still returns true.
    EXPECT_FALSE(InsertRTFWithEmoticons(&view, &scratch, "plain"));
}

// `isZip` is the value of the message's IsZip attribute, and an empty one leaves the attribute
// out. `rtf` is the content of the rtf tag as it would arrive.
struct UndecodableCase
{
    friend void PrintTo(const UndecodableCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    QString isZip;
    QString rtf;
};

// Joins the row to ChatViewTest for its view, its scratch edit and the emoticon switch.
class UndecodableRichText : public ChatViewTest, public ::testing::WithParamInterface<UndecodableCase>
{};

// Rich text that does not decode, or is no RTF, shows the plain body.
TEST_P(UndecodableRichText, ShowsThePlainBody)
{
    Prefs().SetBool(QStringLiteral("timestamp"), false);
    TXMLTag tag(QStringLiteral("message"));
    tag.SetAttribute(QStringLiteral("from"), QStringLiteral("b@x/r"));
    if (!GetParam().isZip.isEmpty())
        tag.SetAttribute(QStringLiteral("IsZip"), GetParam().isZip);
    tag.AddBasicTag(QStringLiteral("body"), QStringLiteral("plain :)"));
    tag.AddBasicTag(QStringLiteral("rtf"), GetParam().rtf);
    // The message is made from a tag, as opposed to SetRTF() elsewhere, so that the decoding of
    // the rtf tag is part of the test.
    std::unique_ptr<TJabberMessage> msg = TJabberMessage::CreateFromTag(tag);
    msg->Nick = QStringLiteral("b");
    // The plain body shown instead still follows the emoticon setting, so both values are tried on
    // the same message.
    for (const bool emoticons : {true, false}) {
        SetEmoticonsEnabled(emoticons);
        view.clear();
        DisplayMsg(*msg, &view, &scratch);
        EXPECT_EQ(Shown(view), emoticons ? QStringLiteral("b 说:\nplain <0>\n") : QStringLiteral("b 说:\nplain :)\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, UndecodableRichText,
                         ::testing::Values(UndecodableCase{"BadBase64", QStringLiteral("1"), QStringLiteral("@@@")},
                                           UndecodableCase{"BadZlib", QStringLiteral("1"), QStringLiteral("AAAA")},
                                           UndecodableCase{"NotRtf", QString(), QStringLiteral("hello")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChatViewTest, Broadcast)
{
    Prefs().SetBool(QStringLiteral("timestamp"), false);
    TJabberMessage msg = Message(QStringLiteral("boss"), QStringLiteral("meeting :)"));
    msg.Subject = QStringLiteral("通知");
    DisplayBroadcastMsg(msg, &view, &scratch);
    // The first line names the sender and the subject; the body follows on a line of its own
    // behind a blank, with its code replaced.
    EXPECT_EQ(Shown(view), QStringLiteral(" 收到boss的广播: 通知\n meeting <0>\n"));
    EXPECT_EQ(ColourAt(view, QStringLiteral("收到")), QColor(0, 128, 0));
}

// A name in a message's head line: right-to-left or mixed names go in
// isolates (their own stray or open direction marks balanced), so the line
// stays left-to-right and reads stamp, name, "说:"; other names stay as
// they are.
struct NameCase
{
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    QString nick;
    QString shown;
};

// Where a name is wrapped, U+200E comes first, then U+2068 opens an isolate and U+2069 closes it.
// A stray U+2069 inside the name is removed, as it would close the wrapper early. An isolate the
// name leaves open gets a U+2069 of its own, hence the two at the end of that row. The last row's
// letters each take two UTF-16 units and must be judged as whole characters.
const NameCase kNameCases[] = {
    {"Latin", QStringLiteral("carol"), QStringLiteral("carol")},
    {"Chinese", QStringLiteral("王五"), QStringLiteral("王五")},
    {"Arabic", QStringLiteral("كارول"), QStringLiteral("\u200E\u2068كارول\u2069")},
    {"HebrewWithADigit", QStringLiteral("דנה 2"), QStringLiteral("\u200E\u2068דנה 2\u2069")},
    {"LatinThenArabic", QStringLiteral("Bob كارول"), QStringLiteral("\u200E\u2068Bob كارول\u2069")},
    {"ArabicDigits", QStringLiteral("٣٤"), QStringLiteral("\u200E\u2068٣٤\u2069")},
    {"OverrideLeftOpen", QStringLiteral("\u202Ekarol"), QStringLiteral("\u200E\u2068\u202Ekarol\u2069")},
    {"StrayClosingIsolate", QStringLiteral("كا\u2069رول"), QStringLiteral("\u200E\u2068كارول\u2069")},
    {"IsolateLeftOpen", QStringLiteral("\u2067كارول"), QStringLiteral("\u200E\u2068\u2067كارول\u2069\u2069")},
    {"BeyondTheBasicPlane", QStringLiteral("\U00010900\U00010901"), QStringLiteral("\u200E\u2068\U00010900\U00010901\u2069")},
};

class NameInTheHeadLine : public ChatViewTest, public ::testing::WithParamInterface<NameCase>
{};

TEST_P(NameInTheHeadLine, ReadsInOrder)
{
    const NameCase& c = GetParam();
    const QString stamp = QStringLiteral("[2026-03-05 14:07:09]");
    // Laid out as the user sees it.
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The history puts a stamp in front of the name and the chat, with its stamp off, does not, so
    // the name is tried both inside the line and at its very start.
    for (const bool log : {true, false}) {
        SCOPED_TRACE(log ? "history" : "chat");
        view.clear();
        Prefs().SetBool(QStringLiteral("timestamp"), false);
        if (log)
            DisplayLogMsg(Message(c.nick, QStringLiteral("x")), &view, &scratch);
        else
            DisplayMsg(Message(c.nick, QStringLiteral("x")), &view, &scratch);
        const QString head = (log ? stamp : QString()) + c.shown;
        EXPECT_EQ(Shown(view), head + QStringLiteral(" 说:\nx\n"));
        // Lets pending layout work finish, since the checks below measure laid-out lines and not
        // just text.
        QCoreApplication::processEvents();
        const QTextBlock block = view.document()->begin();
        ASSERT_GT(block.layout()->lineCount(), 0);
        const QTextLine line = block.layout()->lineAt(0);
        // The history's stamp is 21 characters long, so the name starts at 21; in the chat it
        // starts at 0 and the part before it is empty. The end takes in the marks around the name.
        const int nameStart = log ? int(stamp.size()) : 0;
        const int nameEnd = int(head.size());
        // Left-aligned: the line starts at the left edge.
        EXPECT_LT(LineExtent(line, 0, block.length() - 1).first, 3);
        EXPECT_TRUE(ReadsBefore(line, 0, nameStart, nameEnd));
        // A block's length counts its paragraph separator, which is not part of the line, hence
        // the 1 taken off.
        EXPECT_TRUE(ReadsBefore(line, nameStart, nameEnd, block.length() - 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, NameInTheHeadLine, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChatViewTest, RightToLeftNamesInActionAndBroadcastLines)
{
    Prefs().SetBool(QStringLiteral("timestamp"), false);
    DisplayMsg(Message(QStringLiteral("كارول"), QStringLiteral("/me waves")), &view, &scratch);
    TJabberMessage broadcast = Message(QStringLiteral("كارول"), QStringLiteral("meeting"));
    broadcast.Subject = QStringLiteral("通知");
    DisplayBroadcastMsg(broadcast, &view, &scratch);
    EXPECT_EQ(Shown(view), QStringLiteral(" * \u200E\u2068كارول\u2069 waves\n 收到\u200E\u2068كارول\u2069的广播: 通知\n meeting\n"));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    // Paragraph 0 is the action line and 1 the head line of the broadcast; both have text before
    // the name and after it.
    for (const int number : {0, 1}) {
        const QTextBlock block = view.document()->findBlockByNumber(number);
        ASSERT_GT(block.layout()->lineCount(), 0);
        const QTextLine line = block.layout()->lineAt(0);
        // The name is located by the marks around it, from U+200E up to and including the closing
        // U+2069.
        const int nameStart = int(block.text().indexOf(u'\u200E'));
        const int nameEnd = int(block.text().indexOf(u'\u2069')) + 1;
        EXPECT_TRUE(ReadsBefore(line, 0, nameStart, nameEnd)) << number;
        EXPECT_TRUE(ReadsBefore(line, nameStart, nameEnd, block.length() - 1)) << number;
    }
}

// A line naming a right-to-left name is drawn like its neighbours: the
// stamp, the marks around the name and the text after it in the view's font,
// the line as high as the others. The digits and brackets in front of the
// name take the name's script when a line is laid out, and a family the
// system lacks is looked up for each script with that script's fallbacks:
// the program's default 宋体, or an alias such as "serif".
struct SizedLine
{
    friend void PrintTo(const SizedLine& c, std::ostream* os) { *os << c.name; }
    const char* name;
    // Writes one entry naming the nick; its first paragraph is the line.
    void (*write)(const QString& nick, TExRichEdit& view, TExRichEdit& scratch);
};

// The time is fixed, so the two lines a test compares carry the same stamp.
TJabberMessage NamedMessage(const QString& nick, const QString& body)
{
    TJabberMessage msg;
    msg.Nick = nick;
    msg.SetBody(body);
    msg.Time = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9));
    return msg;
}

// The lambdas capture nothing, which lets them convert to the plain function pointer in SizedLine.
// In "Room" the nick is empty and the name is part of the body, so the caller has to isolate it
// there; in the other rows the display routine receives the bare name.
const SizedLine kSizedLines[] = {
    {"Head", [](const QString& nick, TExRichEdit& view, TExRichEdit& scratch) {
         DisplayMsg(NamedMessage(nick, QStringLiteral("x")), &view, &scratch);
     }},
    {"Action", [](const QString& nick, TExRichEdit& view, TExRichEdit& scratch) {
         DisplayMsg(NamedMessage(nick, QStringLiteral("/me 挥手")), &view, &scratch);
     }},
    {"Room", [](const QString& nick, TExRichEdit& view, TExRichEdit& scratch) {
         // A room's own line, as the room window puts it together.
         DisplayMsg(NamedMessage(QString(), QStringLiteral("%1 进入了会议室.").arg(IsolateRightToLeft(nick))), &view, &scratch);
     }},
    {"Broadcast", [](const QString& nick, TExRichEdit& view, TExRichEdit& scratch) {
         TJabberMessage msg = NamedMessage(nick, QStringLiteral("x"));
         msg.Subject = QStringLiteral("通知");
         DisplayBroadcastMsg(msg, &view, &scratch);
     }},
    {"History", [](const QString& nick, TExRichEdit& view, TExRichEdit& scratch) {
         DisplayLogMsg(NamedMessage(nick, QStringLiteral("x")), &view, &scratch);
     }},
};

// A text of the table (a nick, a stamp's pattern) with its row's name.
struct Labelled
{
    friend void PrintTo(const Labelled& c, std::ostream* os) { *os << c.name; }
    const char* name;
    QString text;
};

const Labelled kSizedNames[] = {
    {"Hebrew", QStringLiteral("דנה")},
    {"Arabic", QStringLiteral("كارول")},
};

// In the program's locale the 12-hour stamp ends in 下午, letters with a script of their own. The
// 24-hour one holds nothing but digits and marks, so all of it can take the script of the name
// that follows.
const Labelled kSizedStamps[] = {
    {"TwelveHour", QStringLiteral("YYYY-M-D H:MM AM/PM")},
    {"TwentyFourHour", QStringLiteral("YYYY-M-D H:MM")},
};

const char* const kSizedFonts[] = {"宋体", "serif"};

using SizedCase = std::tuple<SizedLine, Labelled, Labelled, const char*>;

class RightToLeftLineSize : public ChatViewTest, public ::testing::WithParamInterface<SizedCase>
{
protected:
    // The first line of the view's paragraph holding the text.
    QTextLine LineWith(const QString& text, QTextBlock* found) const
    {
        // Searched from the top, so the first paragraph with the text wins: the entry's head line,
        // which precedes its body.
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            if (block.text().contains(text)) {
                *found = block;
                return block.layout()->lineAt(0);
            }
        }
        // An ASSERT cannot be used in a function that returns a value. The failure is recorded
        // here, and the invalid line returned next stops the test at its own isValid() check.
        ADD_FAILURE() << text.toStdString() << " not shown";
        return {};
    }
};

qreal Width(const QTextLine& line, int from, int to)
{
    const auto [left, right] = LineExtent(line, from, to);
    return right - left;
}

// The families the characters from..to-1 of the line are drawn in.
QStringList Families(const QTextLine& line, int from, int to)
{
    QStringList families;
    for (const QGlyphRun& run : line.glyphRuns(from, to - from))
        families << run.rawFont().familyName();
    // Sorted and without repeats, so that two ranges compare equal when they use the same
    // families, however many glyph runs each is split into and in whatever order.
    families.sort();
    families.removeDuplicates();
    return families;
}

TEST_P(RightToLeftLineSize, LikeItsNeighbours)
{
    const auto& [kind, name, stamp, family] = GetParam();
    const ProgramLocale chinese;
    Prefs().SetBool(QStringLiteral("timestamp"), true);
    Prefs().SetString(QStringLiteral("timestamp_format"), stamp.text);
    QFont font = view.font();
    font.setFamily(QString::fromUtf8(family));
    font.setPointSize(9);
    // Set before anything is written, so both entries are written and laid out with this font.
    view.setFont(font);
    const QString neighbour = QStringLiteral("carol");
    // The same kind of entry is written twice, first with a Latin name and then with the
    // right-to-left one. The two lines then differ in the name alone, and the first is the measure
    // for the second.
    kind.write(neighbour, view, scratch);
    kind.write(name.text, view, scratch);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();

    QTextBlock plainBlock;
    QTextBlock namedBlock;
    const QTextLine plain = LineWith(neighbour, &plainBlock);
    const QTextLine named = LineWith(name.text, &namedBlock);
    ASSERT_TRUE(plain.isValid() && named.isValid());
    const QString plainText = plainBlock.text();
    const QString namedText = namedBlock.text();
    EXPECT_EQ(named.height(), plain.height());

    // The stamp, up to its bracket; the same text in both lines.
    const int stampEnd = int(namedText.indexOf(u']')) + 1;
    // Without a bracket indexOf() gives -1 and `stampEnd` would be 0; the comparisons of the stamp
    // would then pass on empty ranges.
    ASSERT_GT(stampEnd, 0);
    ASSERT_EQ(namedText.left(stampEnd), plainText.left(stampEnd));
    // Glyph positions are fractions of a pixel, so the widths may differ by up to half of one.
    EXPECT_NEAR(Width(named, 0, stampEnd), Width(plain, 0, stampEnd), 0.5);
    // What follows the name, its closing mark left out.
    const int namedAfter = int(namedText.indexOf(u'\u2069')) + 1;
    // The Latin name has no marks around it, so the rest of that line starts right after its five
    // letters.
    const int plainAfter = int(plainText.indexOf(neighbour)) + int(neighbour.size());
    // The rest must be the same text in both lines, or a comparison of widths and fonts would mean
    // nothing.
    ASSERT_EQ(namedText.mid(namedAfter), plainText.mid(plainAfter));
    EXPECT_NEAR(Width(named, namedAfter, int(namedText.size())), Width(plain, plainAfter, int(plainText.size())), 0.5);

    // Drawn in the same fonts, the stamp in the family the view's font is
    // shown in (Chinese letters of a family without them from another).
    EXPECT_EQ(Families(named, 0, stampEnd), Families(plain, 0, stampEnd));
    // The first check would also hold if both stamps were drawn in the same wrong font, so this
    // one ties them to the family that the view's font resolves to.
    EXPECT_TRUE(Families(named, 0, stampEnd).contains(QFontInfo(view.font()).family()));
    EXPECT_EQ(Families(named, namedAfter, int(namedText.size())), Families(plain, plainAfter, int(plainText.size())));
}

// Five kinds of line, two names, two stamps and two fonts give 40 tests.
INSTANTIATE_TEST_SUITE_P(Rows, RightToLeftLineSize,
                         ::testing::Combine(::testing::ValuesIn(kSizedLines), ::testing::ValuesIn(kSizedNames),
                                            ::testing::ValuesIn(kSizedStamps), ::testing::ValuesIn(kSizedFonts)),
                         [](const auto& info) {
                             // Copied into a std::string, because == on two char pointers would
                             // compare addresses. The font's own name is not used in the test's
                             // name, which may hold only ASCII letters, digits and underscores.
                             const std::string family = std::get<3>(info.param);
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name
                                    + std::get<2>(info.param).name + (family == "serif" ? "Serif" : "DefaultFont");
                         });

TEST_F(ChatViewTest, PresenceTracking)
{
    Prefs().SetBool(QStringLiteral("timestamp"), false);
    // 0 keeps every presence line, 1 keeps just the newest of a run, and 2 writes none at all.
    Prefs().SetInt(QStringLiteral("pres_tracking"), 0);
    DisplayPresence(QStringLiteral("a 在线"), &view);
    DisplayPresence(QStringLiteral("a 离开"), &view);
    EXPECT_EQ(Shown(view), QStringLiteral("a 在线\na 离开\n"));
    EXPECT_EQ(ColourAt(view, QStringLiteral("a 在线")), QColor(128, 128, 128));

    view.clear();
    Prefs().SetInt(QStringLiteral("pres_tracking"), 1);
    DisplayPresence(QStringLiteral("a 在线"), &view);
    DisplayPresence(QStringLiteral("a 离开"), &view);
    // The second presence line has taken the place of the first.
    EXPECT_EQ(Shown(view), QStringLiteral("a 离开\n"));
    DisplayMsg(Message(QStringLiteral("a"), QStringLiteral("x")), &view, &scratch);
    DisplayPresence(QStringLiteral("a 忙碌"), &view);
    // A message now stands between the two presence lines, so the earlier one is no longer the
    // last entry and must stay.
    EXPECT_EQ(Shown(view), QStringLiteral("a 离开\na 说:\nx\na 忙碌\n"));

    view.clear();
    Prefs().SetInt(QStringLiteral("pres_tracking"), 2);
    DisplayPresence(QStringLiteral("a 在线"), &view);
    EXPECT_EQ(Shown(view), QString());
}

TEST_F(ChatViewTest, ScrollsOnlyAtTheBottom)
{
    Prefs().SetBool(QStringLiteral("timestamp"), false);
    view.show();
    QScrollBar* bar = view.verticalScrollBar();
    // Each message takes a nick line and a body line, so 40 of them overflow the view and give the
    // scroll bar a range, which the assertion below makes sure of.
    for (int i = 0; i < 40; ++i)
        DisplayMsg(Message(QStringLiteral("a"), QStringLiteral("line %1").arg(i)), &view, &scratch);
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_TRUE(IsRichEditAtBottom(&view));

    // Scrolled up by the user: stays.
    bar->setValue(0);
    // Neither a message nor a presence line may pull the view away from what the user is reading.
    DisplayMsg(Message(QStringLiteral("a"), QStringLiteral("more")), &view, &scratch);
    DisplayPresence(QStringLiteral("p"), &view);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(IsRichEditAtBottom(&view));

    // At the bottom: follows, one page per entry.
    bar->setValue(bar->maximum());
    const int before = bar->value();
    DisplayMsg(Message(QStringLiteral("a"), QStringLiteral("last")), &view, &scratch);
    // `before` was the old maximum, so a larger value means that the view has moved on to the new
    // end.
    EXPECT_GT(bar->value(), before);
    EXPECT_TRUE(IsRichEditAtBottom(&view));

    // Without the scroll flag it stays.
    bar->setValue(bar->maximum());
    const int flagged = bar->value();
    // The last argument switches the scrolling off, so even a view at the bottom keeps its
    // position.
    DisplayMsg(Message(QStringLiteral("a"), QStringLiteral("quiet")), &view, &scratch, false);
    EXPECT_EQ(bar->value(), flagged);
}

TEST_F(ChatViewTest, PlainTextHasOneCharacterPerPosition)
{
    InsertTextWithEmoticons(&view, Qt::black, QStringLiteral("a :) b\nc"));
    // A picture counts as one character, U+FFFC, and a line end as "\r". The 8 characters typed
    // become 7, and an index into this text is also a position in the document.
    EXPECT_EQ(GetRichEditPlainText(&view), QStringLiteral("a \ufffc b\rc"));
}

// The stamp in the C locale and, where it differs, in the program's.
struct StampCase
{
    friend void PrintTo(const StampCase& c, std::ostream* os) { *os << c.pattern.toStdString(); }
    QString pattern;
    QString text;
    QString chinese = {};
};

class TimeStamp : public ::testing::TestWithParam<StampCase>
{};

TEST_P(TimeStamp, Formats)
{
    // Hour 14, one-digit month, day, minute and second, and 45 ms: with these values 12 and 24
    // hours, padded and unpadded fields all give different texts.
    const QDateTime time(QDate(2026, 3, 5), QTime(14, 7, 9, 45));
    // Checked first without the program's locale; the object created next puts that locale in
    // place for the second check.
    EXPECT_EQ(FormatTimeStamp(time, GetParam().pattern), GetParam().text);
    const ProgramLocale chinese;
    EXPECT_EQ(FormatTimeStamp(time, GetParam().pattern),
              GetParam().chinese.isNull() ? GetParam().text : GetParam().chinese);
}

// "m" means minutes after an hour and the month elsewhere: "h:mm" gives 2:07, "hh m" gives 14 7
// and "d/m" gives 5-3. The hour runs to 12 only if the pattern has an am/pm mark, which may come
// later, so "H:M" gives 14:7. Quoted text is copied unread, and a quote left open takes the rest.
// "a/p" stays a plain letter even in the program's locale, where the longer marks become 下午.
INSTANTIATE_TEST_SUITE_P(
    Rows, TimeStamp,
    ::testing::Values(StampCase{QStringLiteral("YYYY-M-D H:MM AM/PM"), QStringLiteral("2026-3-5 2:07 PM"),
                                QStringLiteral("2026-3-5 2:07 下午")},
                      StampCase{QStringLiteral("yyyy-mm-dd hh:nn:ss"), QStringLiteral("2026-03-05 14:07:09")},
                      StampCase{QStringLiteral("yy/m/d h:mm a/p"), QStringLiteral("26-3-5 2:07 p")},
                      StampCase{QStringLiteral("hh:mm:ss.zzz"), QStringLiteral("14:07:09.045")},
                      StampCase{QStringLiteral("\"at\" h:nn am/pm"), QStringLiteral("at 2:07 pm"),
                                QStringLiteral("at 2:07 下午")},
                      StampCase{QStringLiteral("h:nn ampm"), QStringLiteral("2:07 PM"), QStringLiteral("2:07 下午")},
                      StampCase{QStringLiteral("mmm ddd"), QStringLiteral("Mar Thu"), QStringLiteral("3月 周四")},
                      StampCase{QStringLiteral("mmmm dddd"), QStringLiteral("March Thursday"),
                                QStringLiteral("三月 星期四")},
                      StampCase{QStringLiteral("mm 'mm' mm"), QStringLiteral("03 mm 03")},
                      StampCase{QStringLiteral("d/m/yyyyy"), QStringLiteral("5-3-2026")},
                      StampCase{QStringLiteral("H:M"), QStringLiteral("14:7")},
                      StampCase{QStringLiteral("hh m"), QStringLiteral("14 7")},
                      StampCase{QStringLiteral("t|tt"), QStringLiteral("14:07|14:07:09")},
                      StampCase{QStringLiteral("c"), QStringLiteral("2026-03-05 14:07:09")},
                      StampCase{QStringLiteral("z zz"), QStringLiteral("45 45")},
                      StampCase{QStringLiteral("\"open"), QStringLiteral("open")},
                      StampCase{QString(), QString()}));

} // namespace

namespace {

// Pictures for the eye (ZARN_SHOT_DIR): a conversation with formatted
// text, emoticons, a presence line and a broadcast.
TEST_F(ChatViewTest, Screenshot)
{
    // This test checks nothing; it builds one view with every kind of entry, for a person to look
    // at.
    Prefs().SetBool(QStringLiteral("timestamp"), true);
    Prefs().SetInt(QStringLiteral("pres_tracking"), 0);
    view.resize(460, 360);
    DisplayPresence(QStringLiteral("bob 现在在线"), &view);
    TJabberMessage rich = Message(QStringLiteral("bob"), QStringLiteral("hello"));
    // The last paragraph is written as bytes of code page 936, so the picture also shows whether
    // such text is decoded and drawn in a fitting font.
    rich.SetRTF("{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
                "{\\colortbl ;\\red200\\green0\\blue0;\\red0\\green100\\blue200;}\\pard\\f0\\fs20 "
                "{\\b Bold} {\\i italic} {\\ul underline} {\\cf1 red} {\\cf2\\fs32 big blue} :) (L) (*)\\par "
                "\\'c4\\'e3\\'ba\\'c3\\'a3\\'ac\\'ca\\'c0\\'bd\\'e7 (F) (brb)}");
    DisplayMsg(rich, &view, &scratch);
    DisplayMsg(Message(QStringLiteral("me"), QStringLiteral("收到 :D ;) (Y) :b O:) 好的"), true), &view, &scratch);
    DisplayMsg(Message(QStringLiteral("bob"), QStringLiteral("/me waves :)")), &view, &scratch);
    DisplayMsg(Message(QString(), QStringLiteral("bob显示为脱机。他/她下次登录的时候会看到您发的消息。")), &view, &scratch);
    TJabberMessage broadcast = Message(QStringLiteral("boss"), QStringLiteral("3 点开会 (co) (mp)"));
    broadcast.Subject = QStringLiteral("通知");
    DisplayBroadcastMsg(broadcast, &view, &scratch);
    // A right-to-left name with a body that mixes Arabic, a digit and Latin letters, followed by a
    // name that itself mixes two directions.
    DisplayMsg(Message(QStringLiteral("كارول"), QStringLiteral("مرحبا 3 hello")), &view, &scratch);
    DisplayMsg(Message(QStringLiteral("Bob كارول"), QStringLiteral("ok")), &view, &scratch);
    ShootWindow(view, QStringLiteral("chatview.png"));
}

// Lines naming right-to-left names between their neighbours, under a
// 24-hour stamp, in a family the system lacks.
TEST_F(ChatViewTest, RightToLeftLinesScreenshot)
{
    Prefs().SetBool(QStringLiteral("timestamp"), true);
    Prefs().SetString(QStringLiteral("timestamp_format"), QStringLiteral("YYYY-M-D H:MM"));
    QFont font = view.font();
    font.setFamily(QStringLiteral("serif"));
    font.setPointSize(9);
    view.setFont(font);
    view.resize(460, 420);
    // Each of the five kinds is written with a Latin, a Hebrew and an Arabic name in turn, so a
    // line that differs in height or font stands right beside one to compare it with.
    for (const SizedLine& kind : kSizedLines)
        for (const QString& nick : {QStringLiteral("carol"), QStringLiteral("דנה"), QStringLiteral("كارول")})
            kind.write(nick, view, scratch);
    ShootWindow(view, QStringLiteral("chatview-rtl.png"));
}

} // namespace

