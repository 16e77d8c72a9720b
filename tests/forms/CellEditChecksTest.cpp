/*
 * Checks what happens to text typed into a form cell, from the measuring of single strings to a
 * whole edit against a workbook and template engine. The early tests feed tables of strings to the
 * helpers for length, encoding and list values. The finished-edit tests then follow the order an
 * edit needs: save the cell, write the typed text, check it, and restore the cell if either step
 * refuses. Prompts are callbacks that record warnings and answer the length question, so no window
 * opens. The last tests cover rounding, digit counting and the range of dates a cell can hold.
 */
#include "CellEditChecks.h"
#include "CellStyle.h"
#include "GbkCodec.h"
#include "TZarnExpQueries.h"
#include "TZarnFormMD.h"
#include "TZarnTemplate.h"
#include "TZarnTemplateSources.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "ZFDFormFile.h"
#include "ZarnSecrets.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using workbook::CellStyle;
using workbook::HorizontalAlignment;

namespace {

const QString kHan = QStringLiteral("税");        // two bytes in GBK
// A QString stores this as two UTF-16 units, so code that walks unit by unit would break it in
// half or report it twice.
const QString kEmoji = QStringLiteral("😀");      // outside GBK, outside the BMP
const QString kExtB = QStringLiteral("𠀀");       // CJK extension B: not in GBK
// Looking only at the last byte, 0x40, would take it for ASCII, so a cut has to follow characters
// from the start of the text.
const QString kLowTrail = QStringLiteral("丂");   // GBK 81 40: its trail byte is below 0x80

QString times(const QString& piece, int count)
{
    return piece.repeated(count);
}

// Text that survives a trip through GBK unchanged holds no split character
// (a lone byte would come back as an escape code point).
bool isWholeGbk(const QString& text)
{
    return gbk::Decode(gbk::Encode(text)) == text;
}

// One text with the two answers expected for it: whether it is over the limit, and what remains
// after cutting. A text within the limit must come back unchanged.
struct CutCase {
    // Becomes the end of the test's name, so it must be unique in the table and a valid name for
    // the test framework.
    const char* name;
    QString text;
    bool exceeds;
    QString cut;
};

// The test framework finds this by the argument type and prints the case name in a failure instead
// of the raw bytes of the struct.
void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << c.name;
}

class CutToCellLimitTest : public ::testing::TestWithParam<CutCase> { };

// Besides the expected text, each result must satisfy two general rules: it fits the limit, and it
// survives the trip through GBK, which a half character would not.
TEST_P(CutToCellLimitTest, KeepsWholeCharactersWithinTwoHundredBytes)
{
    const CutCase& c = GetParam();
    EXPECT_EQ(CellEditChecks::ExceedsCellLimit(c.text), c.exceeds);
    const QString cut = CellEditChecks::CutToCellLimit(c.text);
    EXPECT_EQ(cut, c.cut);
    EXPECT_LE(CellEditChecks::GbkLength(cut), CellEditChecks::kMaxCellBytes);
    EXPECT_TRUE(isWholeGbk(cut));
}

// The limit is 200 bytes and a Chinese character takes two. OddAsciiBeforeChinese has 1 + 200 =
// 201 bytes; its last character would fill bytes 200 and 201, so it goes whole and 199 bytes stay.
// LowTrailCharactersFill has 202 bytes and loses exactly one character, ending on the limit.
INSTANTIATE_TEST_SUITE_P(Cases, CutToCellLimitTest,
    ::testing::Values(
        // 201 bytes whose 200th byte is a trail byte: all 100 characters stay.
        CutCase {"HundredChineseAndOneAscii", times(kHan, 100) + u'a', true, times(kHan, 100)},
        // The Chinese character would straddle the limit: it goes whole.
        CutCase {"AsciiThenChinese", times(QStringLiteral("a"), 199) + kHan, true, times(QStringLiteral("a"), 199)},
        CutCase {"ExactlyTwoHundredBytes", times(kHan, 100), false, times(kHan, 100)},
        CutCase {"TwoHundredAscii", times(QStringLiteral("b"), 200), false, times(QStringLiteral("b"), 200)},
        CutCase {"TwoHundredOneAscii", times(QStringLiteral("b"), 201), true, times(QStringLiteral("b"), 200)},
        CutCase {"OddAsciiBeforeChinese", QStringLiteral("a") + times(kHan, 100), true,
                 QStringLiteral("a") + times(kHan, 99)},
        CutCase {"TrailByteBelow0x80", times(QStringLiteral("a"), 199) + kLowTrail + u'x', true,
                 times(QStringLiteral("a"), 199)},
        CutCase {"LowTrailCharactersFill", times(kLowTrail, 101), true, times(kLowTrail, 100)},
        CutCase {"Empty", QString(), false, QString()}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST(CellEditChecksText, GbkLengthCountsBytes)
{
    EXPECT_EQ(CellEditChecks::GbkLength(times(kHan, 100)), 200);
    // Two ASCII letters count one byte each and the Chinese character two, giving 4.
    EXPECT_EQ(CellEditChecks::GbkLength(QStringLiteral("ab税")), 4);
    EXPECT_EQ(CellEditChecks::GbkLength(kLowTrail), 2);
}

TEST(CellEditChecksText, CharactersOutsideGbkAreNamedOnceAndRemoved)
{
    // The emoji stands on both sides of the extension B character. It is named once, at its first
    // place, but removed in both places, while the GBK character between them stays.
    const QString text = QStringLiteral("a") + kEmoji + kHan + kExtB + kEmoji + QStringLiteral("b");
    EXPECT_EQ(CellEditChecks::UnencodableCharacters(text), kEmoji + kExtB);
    EXPECT_EQ(CellEditChecks::WithoutUnencodable(text), QStringLiteral("a") + kHan + QStringLiteral("b"));
    // Full-width Chinese punctuation belongs to GBK, so ordinary Chinese text names nothing.
    EXPECT_EQ(CellEditChecks::UnencodableCharacters(QStringLiteral("纳税人abc，。")), QString());
    EXPECT_TRUE(CellEditChecks::UnencodableWarning(kEmoji).contains(kEmoji));
}

// Pairs a cell's role with a typed text. The same text can be right in one cell and wrong in
// another, such as a code typed where the list writes the name.
struct ListCase {
    const char* name;
    CellEditChecks::ListCell cell;
    QString text;
    bool taken;
};

void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.name;
}

class ListValueTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListValueTest, TakesWhatTheListCouldHaveWritten)
{
    // The codes are the keys and the names the values. A cell holding both must match one entry of
    // this map, not a code from one entry and a name from another.
    const QMap<QString, QString> codes{{QStringLiteral("1"), QStringLiteral("按实际")}, {QStringLiteral("2"), QStringLiteral("按上年")}};
    EXPECT_EQ(CellEditChecks::IsListValue(codes, GetParam().text, GetParam().cell), GetParam().taken);
}

// The first flag marks a cell that takes the code, the second one that takes the name, and the
// third one that takes several codes separated by commas.
constexpr CellEditChecks::ListCell kCodeCell{true, false, false};
constexpr CellEditChecks::ListCell kNameCell{false, true, false};
constexpr CellEditChecks::ListCell kBothCell{true, true, false};
constexpr CellEditChecks::ListCell kCodesCell{true, false, true};

// In the combined cell "1 按实际" passes, while "1 按上年" fails because that name belongs to code 2.
// Matching is exact: "2 " with a trailing blank is refused. With several codes each must be known,
// so "1,3" fails on the 3. Empty text passes, since clearing a cell must stay possible.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListValueTest,
    ::testing::Values(ListCase{"codeTaken", kCodeCell, QStringLiteral("2"), true},
                      ListCase{"emptyIsTheClear", kCodeCell, QString(), true},
                      ListCase{"numberRefused", kCodeCell, QStringLiteral("234567.89"), false},
                      ListCase{"nameRefusedInTheCodeCell", kCodeCell, QStringLiteral("按实际"), false},
                      ListCase{"codeWithBlankRefused", kCodeCell, QStringLiteral("2 "), false},
                      ListCase{"nameTakenInTheNameCell", kNameCell, QStringLiteral("按上年"), true},
                      ListCase{"codeRefusedInTheNameCell", kNameCell, QStringLiteral("1"), false},
                      ListCase{"oneCellTakesCodeAndName", kBothCell, QStringLiteral("1 按实际"), true},
                      ListCase{"oneCellTakesTheCode", kBothCell, QStringLiteral("1"), true},
                      ListCase{"oneCellRefusesAMismatch", kBothCell, QStringLiteral("1 按上年"), false},
                      ListCase{"multipleCodesTaken", kCodesCell, QStringLiteral("1,2"), true},
                      ListCase{"multipleWithAStrangerRefused", kCodesCell, QStringLiteral("1,3"), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CellEditChecksText, ChoiceWarningNamesTheTexts)
{
    // The values follow on a second line, joined by the Chinese enumeration comma. With no values
    // that line is left out altogether, as the next check shows.
    EXPECT_EQ(CellEditChecks::ChoiceWarning({QStringLiteral("1"), QStringLiteral("2")}),
              QStringLiteral("输入值无效，请重新输入\r\n可选的值：1、2"));
    EXPECT_EQ(CellEditChecks::ChoiceWarning({}), QStringLiteral("输入值无效，请重新输入"));
}

// Spells the messages out again instead of comparing constants with themselves, so a change of
// wording has to be made here too.
TEST(CellEditChecksText, MessagesAreTheFormsOwn)
{
    EXPECT_EQ(QString::fromUtf16(CellEditChecks::kCheckCaption), QStringLiteral("表单校验"));
    EXPECT_EQ(QString::fromUtf16(CellEditChecks::kInvalidInputWarning), QStringLiteral("输入值无效，请重新输入"));
    EXPECT_EQ(QString::fromUtf16(CellEditChecks::kTooLongQuestion).toUtf8(),
        QByteArray("报表单元格最多可以输入100个中文字符，或200个英文与数字字符，\r\n超过将不能正常申报。截掉超出的字符？"));
}

// Answers each lookup with nothing, so that the engine can be built without an account or a
// database and only the typed text decides a result.
struct NoSources : TZarnTemplateSources {
    QStringList HiddenSheets(const TZarnFormMD&) override { return {}; }
    QString AccountField(const TZarnFormMD&, const QString&) override { return {}; }
    QString AccountProp(const TZarnFormMD&, const QString&, const QString&, const QString&) override { return {}; }
    QString GlobalValue(const QString&) override { return {}; }
};

// Queries give no rows and statements report no rows changed, so nothing the engine asks for can
// alter a cell.
struct NoQueries : TZarnExpQueries {
    std::vector<QVariantMap> Open(const QString&, const QVariantMap&) override { return {}; }
    int Execute(const QString&, const QVariantMap&) override { return 0; }
};

// One edit with all it should cause: warnings, the length question, a refusal and the final cell
// text. Warnings and refusals are separate, since a warned entry may still be kept in a corrected
// form.
struct EditCase {
    const char* name;
    // The number format and the alignment together decide whether the cell takes figures or text,
    // so both belong to the input.
    int format;
    HorizontalAlignment align;
    QString typed;
    // Matters only where the question comes up; elsewhere the value is ignored.
    bool answerYes;        // the answer to the length question
    QStringList warnings;  // in order
    bool asked;            // the length question came up
    QString storedAfter;
    // Empty means that the entry was accepted. This field and the kind below have defaults, so the
    // rows of the table can leave them out.
    QString refusal = {};  // the entry refused whole: the cell is not written
    // The cell holds a number afterwards (a figure), else text.
    enum Kind { Any, Number, Text } kind = Any;
};

void PrintTo(const EditCase& c, std::ostream* os)
{
    *os << c.name;
}

// Provides a small form file with one sheet and an engine over it. Each case gets a new instance,
// so the cell under test starts out empty.
class FinishedEditTest : public ::testing::TestWithParam<EditCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        workbook::Workbook source;
        source.addSheet(QStringLiteral("主表"));
        file = dir.path() + QStringLiteral("/edit.zws");
        // The engine is given a file path, so the one-sheet workbook is first written as a real
        // form file with the current form key.
        WriteFormFile(file, workbook::WorkbookStream::save(source), ZarnSecrets::Current().FormFileKey);
        engine = std::make_unique<TZarnTemplate>(book, form, file, sources, queries);
        // Has to be done before a test body starts, since the bodies address sheet 0 of book, and
        // only the source workbook was given a sheet here.
        engine->ParseWorkbook(false);
    }

    QTemporaryDir dir;
    QString file;
    NoSources sources;
    NoQueries queries;
    TZarnFormMD form;
    workbook::Workbook book;
    // Declared last so that it is destroyed first, before the workbook, form, sources and queries
    // it was built with.
    std::unique_ptr<TZarnTemplate> engine;
};

TEST_P(FinishedEditTest, WarnsRefusesAndCuts)
{
    const EditCase& c = GetParam();
    constexpr int col = 2, row = 3;
    CellStyle style;
    style.numberFormat = std::uint16_t(c.format);
    style.alignment = c.align;
    style.locked = false;
    // The style is set before anything is typed, because the entry is interpreted by the format
    // and alignment the cell already has.
    book.setCellStyle(0, col, row, style);

    QStringList warnings;
    bool asked = false;
    CellEditChecks::Prompts prompts;
    prompts.Warn = [&](const QString& text) { warnings << text; };
    prompts.Ask = [&](const QString& question) {
        // The wording is checked whenever the question is asked, and the flag below records that
        // it was. A case that expects no question fails on the flag.
        EXPECT_EQ(question, QString::fromUtf16(CellEditChecks::kTooLongQuestion));
        asked = true;
        return c.answerYes;
    };
    // As the editing frame does: the typed text is written, then checked,
    // and a refused entry gives the cell back what it held.
    const std::optional<workbook::Cell> old = CellEditChecks::SaveCell(book, 0, col, row);
    QString refusal = CellEditChecks::EnterTyped(book, 0, col, row, c.typed);
    // The check runs only if the entry was accepted. A text refused on entry therefore raises no
    // warnings and no length question.
    if (refusal.isEmpty())
        refusal = CellEditChecks::CheckFinishedEdit(*engine, 0, col, row, c.typed, prompts);
    // A refusal from either step takes the same way back. The saved cell was empty, which is why
    // the refused cases expect no stored text.
    if (!refusal.isEmpty())
        CellEditChecks::RestoreCell(book, 0, col, row, old);

    EXPECT_EQ(refusal, c.refusal);
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_EQ(asked, c.asked);
    // Compares the stored text and not the displayed one: "1,234.5" is kept as 1234.5 whatever the
    // format shows.
    EXPECT_EQ(book.storedText(0, col, row), c.storedAfter);
    if (c.kind != EditCase::Any)
        EXPECT_EQ(book.value(0, col, row).isNumber(), c.kind == EditCase::Number);
}

// In a cell with format 0 the alignment makes the difference: right-aligned it takes only figures,
// so "abc" is refused, while left or general alignment takes text.
const auto R = HorizontalAlignment::Right;
const auto L = HorizontalAlignment::Left;
const auto G = HorizontalAlignment::General;
const QString kInvalid = QStringLiteral("输入值无效，请重新输入");
const QString kTooManyDigits = QString::fromUtf16(CellEditChecks::kTooManyDigitsRefusal);
// The format of the cells that keep their entry as text, whatever it looks like. A number of 16
// digits stays there unchanged.
constexpr int kText = 35;

INSTANTIATE_TEST_SUITE_P(Cases, FinishedEditTest,
    ::testing::Values(
        EditCase {"IntegerAccepted", 1, G, QStringLiteral("12"), true, {}, false, QStringLiteral("12")},
        EditCase {"IntegerNegative", 1, G, QStringLiteral("-12"), true, {}, false, QString(), kInvalid},
        EditCase {"IntegerLetters", 1, G, QStringLiteral("12a"), true, {}, false, QString(), kInvalid},
        // An accepted amount is kept as the number, shown in its format.
        EditCase {"ThousandsWithComma", 4, R, QStringLiteral("1,234.5"), true, {}, false, QStringLiteral("1234.5")},
        EditCase {"ThousandsGroups", 2, R, QStringLiteral("1,234,567.89"), true, {}, false,
                  QStringLiteral("1234567.89"), {}, EditCase::Number},
        // A comma other than between groups of three digits is no figure.
        EditCase {"CommasOneTwoThree", 4, R, QStringLiteral("1,2,3"), true, {}, false, QString(), kInvalid},
        EditCase {"CommasTwoInARow", 2, R, QStringLiteral("1,,2"), true, {}, false, QString(), kInvalid},
        EditCase {"CommaLeading", 4, R, QStringLiteral(",123"), true, {}, false, QString(), kInvalid},
        EditCase {"CommaTrailing", 2, R, QStringLiteral("123,"), true, {}, false, QString(), kInvalid},
        EditCase {"CommaGroupOfTwo", 4, R, QStringLiteral("12,34.5"), true, {}, false, QString(), kInvalid},
        // Text is no figure: refused, and the cell keeps what it held.
        EditCase {"DecimalLetters", 2, R, QStringLiteral("abc"), true, {}, false, QString(), kInvalid},
        EditCase {"GeneralRightLetters", 0, R, QStringLiteral("abc"), true, {}, false, QString(), kInvalid},
        EditCase {"GeneralLeftText", 0, L, QStringLiteral("abc"), true, {}, false, QStringLiteral("abc")},
        EditCase {"PercentLetters", 10, R, QStringLiteral("abc"), true, {}, false, QString(), kInvalid},
        EditCase {"TextExactlyTwoHundredBytes", kText, L, times(kHan, 100), true, {}, false, times(kHan, 100)},
        EditCase {"TextHundredChinesePlusOneCut", kText, L, times(kHan, 100) + u'a', true, {}, true,
                  times(kHan, 100)},
        EditCase {"TextLongKeptOnNo", kText, L, times(kHan, 100) + u'a', false, {}, true,
                  times(kHan, 100) + u'a'},
        EditCase {"TextAsciiThenChineseCut", kText, L, times(QStringLiteral("a"), 199) + kHan, true, {}, true,
                  times(QStringLiteral("a"), 199)},
        EditCase {"TextEmojiRefused", kText, L, kHan + kEmoji, true,
                  {CellEditChecks::UnencodableWarning(kEmoji)}, false, kHan},
        EditCase {"TextExtensionBRefused", kText, L, kExtB, true, {CellEditChecks::UnencodableWarning(kExtB)},
                  false, QString()},
        // Without the emoji the rest is a valid whole number: no second warning.
        EditCase {"IntegerWithEmoji", 1, G, QStringLiteral("12") + kEmoji, true,
                  {CellEditChecks::UnencodableWarning(kEmoji)}, false, QStringLiteral("12")},
        // Refused once the emoji is gone; what the cell held before the edit
        // is put back.
        EditCase {"IntegerSixteenDigitsWithEmoji", 1, G, QStringLiteral("1234567890123456") + kEmoji, true,
                  {CellEditChecks::UnencodableWarning(kEmoji)}, false, QString(), kTooManyDigits},

        // Figures past what the workbook holds, full-width digits, exponents
        // and separators, in every kind of cell: taken exactly as typed, or
        // refused with a message; never kept as another figure.
        EditCase {"AmountFifteenDigits", 4, R, QStringLiteral("123456789012345"), true, {}, false,
                  QStringLiteral("123456789012345"), {}, EditCase::Number},
        EditCase {"AmountThirteenAndTwoDecimals", 4, R, QStringLiteral("1234567890123.45"), true, {}, false,
                  QStringLiteral("1234567890123.45"), {}, EditCase::Number},
        EditCase {"AmountFifteenWithGroups", 4, R, QStringLiteral("-123,456,789,012,345.00"), true, {}, false,
                  QStringLiteral("-123456789012345"), {}, EditCase::Number},
        EditCase {"AmountFifteenAndTwoDecimals", 4, R, QStringLiteral("123456789012345.67"), true, {}, false,
                  QString(), kTooManyDigits},
        EditCase {"AmountSixteenDigits", 4, R, QStringLiteral("1234567890123456"), true, {}, false, QString(),
                  kTooManyDigits},
        EditCase {"AmountSixteenWithGroups", 2, R, QStringLiteral("1,234,567,890,123,456"), true, {}, false,
                  QString(), kTooManyDigits},
        // Counted on what the cell keeps: two decimals.
        EditCase {"AmountThirdDecimalKeptAtFifteen", 2, R, QStringLiteral("1234567890123.456"), true, {}, false,
                  QStringLiteral("1234567890123.46"), {}, EditCase::Number},
        EditCase {"AmountRoundedUpToFifteen", 2, R, QStringLiteral("99999999999999.995"), true, {}, false,
                  QStringLiteral("100000000000000"), {}, EditCase::Number},
        EditCase {"AmountRoundedUpToSixteen", 4, R, QStringLiteral("999999999999999.995"), true, {}, false,
                  QString(), kTooManyDigits},
        EditCase {"AmountBlanksAround", 4, R, QStringLiteral(" 12.5 "), true, {}, false, QStringLiteral("12.5"),
                  {}, EditCase::Number},
        EditCase {"AmountFullWidthDigits", 4, R, QStringLiteral("１２３４"), true, {}, false,
                  QString(), kInvalid},
        EditCase {"AmountFullWidthSixteen", 4, R, QStringLiteral("１２３４５６７８９０１２３４５６"), true, {},
                  false, QString(), kInvalid},
        EditCase {"AmountExponent", 4, R, QStringLiteral("1e3"), true, {}, false, QString(), kInvalid},
        EditCase {"AmountSixteenDigitExponent", 4, R, QStringLiteral("1.234567890123456E+15"), true, {},
                  false, QString(), kInvalid},
        EditCase {"AmountBlankSeparator", 4, R, QStringLiteral("1 234"), true, {}, false, QString(), kInvalid},
        EditCase {"AmountFullWidthComma", 4, R, QStringLiteral("1，234"), true, {}, false, QString(), kInvalid},
        EditCase {"IntegerFifteenDigits", 1, G, QStringLiteral("999999999999999"), true, {}, false,
                  QStringLiteral("999999999999999"), {}, EditCase::Number},
        EditCase {"IntegerSixteenDigits", 1, G, QStringLiteral("1000000000000000"), true, {}, false, QString(),
                  kTooManyDigits},
        EditCase {"IntegerExponent", 1, G, QStringLiteral("1E3"), true, {}, false, QString(), kInvalid},
        EditCase {"PercentTyped", 10, R, QStringLiteral("12.5%"), true, {}, false, QStringLiteral("12.5%"), {},
                  EditCase::Number},
        EditCase {"PercentSixteenDigits", 10, R, QStringLiteral("12.34567890123456%"), true, {}, false, QString(),
                  kTooManyDigits},
        EditCase {"GeneralRightSixteenDigits", 0, R, QStringLiteral("0.1234567890123456"), true, {}, false,
                  QString(), kTooManyDigits},
        EditCase {"GeneralRightSmallFraction", 0, R, QStringLiteral("0.00000123"), true, {}, false,
                  QStringLiteral("0.00000123"), {}, EditCase::Number},
        // Text cells keep what was typed where the number would show otherwise.
        EditCase {"TextCellAccountNumber", 0, L, QStringLiteral("6222021234567890123"), true, {}, false,
                  QStringLiteral("6222021234567890123"), {}, EditCase::Text},
        EditCase {"TextCellLeadingZeros", 0, G, QStringLiteral("0012"), true, {}, false, QStringLiteral("0012"), {},
                  EditCase::Text},
        EditCase {"TextCellExponent", 0, L, QStringLiteral("1e3"), true, {}, false, QStringLiteral("1e3"), {},
                  EditCase::Text},
        EditCase {"TextCellPlainNumber", 0, L, QStringLiteral("12"), true, {}, false, QStringLiteral("12"), {},
                  EditCase::Number},
        EditCase {"TextCellFullWidthDigits", 0, L, QStringLiteral("１２３"), true, {}, false, QStringLiteral("１２３"),
                  {}, EditCase::Text},
        EditCase {"TextFormatSixteenDigits", kText, L, QStringLiteral("1234567890123456"), true, {}, false,
                  QStringLiteral("1234567890123456"), {}, EditCase::Text}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

struct AmountCase {
    const char* typed;
    int format;
    const char* kept;   // the decimal the cell holds, as the nearest double
    const char* shown;
};

// Typed amounts are rounded half away from zero on the digits typed, as the
// format shows them, whatever the nearest binary fraction would round to.
TEST_F(FinishedEditTest, TypedAmountsRoundOnTheirDigits)
{
    // The double nearest to 2.675 lies slightly below it, so rounding the double would give 2.67;
    // the typed digits give 2.68. The reverse is 0.0049999999999999999, where the third decimal is
    // 4 and the result must be 0 although the nearest double may look like 0.005. For -0.004 the
    // minus sign has to vanish with the value.
    const AmountCase cases[] = {
        {"2.675", 2, "2.68", "2.68"},
        {"1.005", 2, "1.01", "1.01"},
        {"0.125", 2, "0.13", "0.13"},
        {"0.005", 2, "0.01", "0.01"},
        {"2.665", 2, "2.67", "2.67"},
        {"-2.675", 4, "-2.68", "-2.68"},
        {"2.67499999", 2, "2.67", "2.67"},
        {"-0.004", 2, "0", "0.00"},
        {"9.995", 4, "10", "10.00"},
        {"+1,234.565", 4, "1234.57", "1,234.57"},
        {"1234.5678901234567", 4, "1234.57", "1,234.57"},
        {"0.0049999999999999999", 2, "0", "0.00"},
        {"1099.995", 4, "1100", "1,100.00"},
    };
    // One cell serves all the cases, each writing over the one before. This test uses the
    // parameterised fixture without parameters, so it must not call GetParam.
    constexpr int col = 1, row = 1;
    CellEditChecks::Prompts prompts;
    QStringList warnings;
    prompts.Warn = [&](const QString& text) { warnings << text; };
    // An answer has to be there in case the question is asked, although amounts this short stay
    // far below the length limit.
    prompts.Ask = [](const QString&) { return true; };
    for (const AmountCase& c : cases) {
        SCOPED_TRACE(c.typed);
        CellStyle style;
        style.numberFormat = std::uint16_t(c.format);
        style.alignment = R;
        style.locked = false;
        book.setCellStyle(0, col, row, style);
        const QString typed = QString::fromLatin1(c.typed);
        ASSERT_EQ(CellEditChecks::EnterTyped(book, 0, col, row, typed), QString());
        ASSERT_EQ(CellEditChecks::CheckFinishedEdit(*engine, 0, col, row, typed, prompts), QString());
        // The list is not emptied between cases, so a warning in one case also fails those after
        // it; the first failure reported is the one to look at.
        EXPECT_TRUE(warnings.isEmpty());
        ASSERT_TRUE(book.value(0, col, row).isNumber());
        // Compared exactly, without a tolerance: the cell must hold the very double that the
        // expected decimal converts to, not one a rounding step away.
        EXPECT_EQ(book.value(0, col, row).numberValue(), QByteArray(c.kept).toDouble());
        EXPECT_EQ(book.displayText(0, col, row), QString::fromLatin1(c.shown));
    }
}

TEST(RoundDecimalText, TakesOnlyPlainDecimals)
{
    // The carry runs through all the nines and lengthens the number, and the two requested
    // decimals are written out even when they are zero.
    EXPECT_EQ(CellEditChecks::RoundDecimalText(u"999.995", 2), QStringLiteral("1000.00"));
    // Leading zeros are dropped and a half rounds up, so 7.5 without decimals becomes 8. A result
    // of zero loses its sign, as the next line shows.
    EXPECT_EQ(CellEditChecks::RoundDecimalText(u"007.5", 0), QStringLiteral("8"));
    EXPECT_EQ(CellEditChecks::RoundDecimalText(u"-0.4", 0), QStringLiteral("0"));
    // An empty result means that the text is not a plain decimal. Group commas and percent signs
    // are refused too, so a caller holding such text must take them out first. A digit is required
    // on both sides of the point, which is stricter than the digit count below.
    for (const char16_t* text : {u"", u"-", u".5", u"5.", u"1e3", u"1,234", u"１２", u"1.2.3", u"12%"})
        EXPECT_EQ(CellEditChecks::RoundDecimalText(text, 2), QString()) << QString::fromUtf16(text).toStdString();
}

TEST(TypedNumberDigits, CountsTheDigitsAFigureIsWrittenWith)
{
    // Leading zeros and the zeros at the end of the decimals do not count: "-12.50" has 3 digits,
    // "0.05" has 1 and "0" has none. Zeros at the end of a whole number do count, so
    // "1000000000000000" has 16. The result -1 marks text that is no figure, which keeps it apart
    // from the valid count 0.
    const std::pair<const char*, int> cases[] = {
        {"0", 0},           {"12", 2},           {"-12.50", 3},        {"+0012.5", 3},
        {"0.05", 1},        {"0.0500", 1},       {"1,234,567.89", 9},  {"12.5%", 3},
        {" 7 ", 1},         {".5", 1},           {"5.", 1},            {"123456789012345.67", 17},
        {"1000000000000000", 16},                {"1e3", -1},          {"1,,2", -1},
        {",12", -1},        {"12,", -1},         {"1 2", -1},          {"", -1},
        {"1,2,3", -1},      {"12,34.5", -1},     {"1234,567", -1},
        {"-", -1},          {".", -1},           {"１２", -1},         {"12%%", -1},
    };
    // Converted as UTF-8 because the table also contains full-width digits, which a Latin-1
    // conversion would turn into other characters.
    for (const auto& [text, digits] : cases)
        EXPECT_EQ(CellEditChecks::TypedNumberDigits(QString::fromUtf8(text)), digits) << text;
}

// The accepted range runs from 1 January 1900 to 31 December 9999, both included; the neighbouring
// day on either side is refused.
TEST(CellDates, AreThoseTheWorkbookCountsAsDates)
{
    EXPECT_TRUE(CellEditChecks::IsCellDate(QDate(1900, 1, 1)));
    EXPECT_TRUE(CellEditChecks::IsCellDate(QDate(2026, 12, 14)));
    EXPECT_TRUE(CellEditChecks::IsCellDate(QDate(9999, 12, 31)));
    EXPECT_FALSE(CellEditChecks::IsCellDate(QDate(1899, 12, 31)));
    // A perfectly valid calendar date, the kind a mistyped year produces. Validity alone is
    // therefore not enough, and the range has to be checked.
    EXPECT_FALSE(CellEditChecks::IsCellDate(QDate(1214, 12, 14)));
    EXPECT_FALSE(CellEditChecks::IsCellDate(QDate(10000, 1, 1)));
    // A default QDate is null and not valid, so a date that could not be read is refused as well.
    EXPECT_FALSE(CellEditChecks::IsCellDate(QDate()));
}

} // namespace
