/*
 * Saves workbooks to the binary stream and loads them back, and checks that damaged or foreign
 * data is refused. fill() builds one book with many kinds of content, which the round trip
 * compares cell by cell and then byte by byte, and which the truncation test cuts at each possible
 * length. versionOneStream() writes an old stream field by field, so loading it does not depend on
 * what save() produces today. A refused load must throw a WorkbookError, and the truncation and
 * rectangle tests also require that the target book is left without sheets.
 */
#include "QtPrinters.h"
#include "Workbook.h"
#include "WorkbookError.h"
#include "WorkbookStream.h"

#include <QDataStream>
#include <QIODevice>
#include <gtest/gtest.h>

using namespace workbook;

namespace {

// A book that uses every field the stream carries.
void fill(Workbook& book)
{
    const int a = book.addSheet(QStringLiteral("\u4e3b\u8868"));
    const int b = book.addSheet(QStringLiteral("Other Sheet"));
    book.sheet(b).setVisible(false);
    book.setCellText(a, 0, 0, QStringLiteral("12.5"));
    // Raw text keeps its leading zeros, where setCellText() would read a number, so the stream has
    // to keep text and numbers apart.
    book.setCellRawText(a, 1, 0, QStringLiteral("007"));
    book.setCellValue(a, 2, 0, CellValue::boolean(true));
    book.setCellValue(a, 3, 0, CellValue::error(ErrorCode::NA));
    // Names a cell on the second sheet that is filled only further down.
    book.setCellText(a, 0, 1, QStringLiteral("=A1*2+'Other Sheet'!B2"));
    book.setCellText(a, 1, 1, QStringLiteral("=SUM(DR_A)"));
    // An incomplete formula: its text is kept as typed and it shows #NAME?, and both must survive
    // the stream.
    book.setCellText(a, 2, 1, QStringLiteral("=1+"));
    book.setCellText(b, 1, 1, QStringLiteral("3"));
    CellStyle st;
    // The book returns the index of the new custom format, so the style is right only if the list
    // of formats is loaded with it.
    st.numberFormat = std::uint16_t(book.addNumberFormat(QStringLiteral("0.000\"\u5143\"")));
    st.background = 33;
    st.fontColour = 2;
    st.alignment = HorizontalAlignment::Right;
    st.locked = false;
    st.bold = true;
    st.wrap = true;
    st.hidden = true;
    st.borders = BorderLeft | BorderBottom;
    book.setCellStyle(a, 0, 0, st);
    book.sheet(a).setRowHidden(4, true);
    book.sheet(a).setRowHeight(5, 30);
    book.sheet(a).setColumnWidth(2, 120);
    book.mergeCells(a, {0, 6, 2, 7});
    book.addName(QStringLiteral("DR_A"), a, {0, 0, 0, 1});
    book.appendName({QStringLiteral("_xlnm.Print_Area"), b, {0, 0, 3, 3}});
    book.setActiveSheet(1);
    book.setProtected(true);
    // Set last, after everything has been written; the round trip test turns it off again before
    // it edits the loaded book.
    book.setReadOnly(true);
}

TEST(WorkbookStreamTest, RoundTripsEveryField)
{
    Workbook book;
    fill(book);
    const QByteArray bytes = WorkbookStream::save(book);
    Workbook loaded;
    WorkbookStream::load(bytes, loaded);

    ASSERT_EQ(loaded.sheetCount(), 2);
    EXPECT_EQ(loaded.sheet(0).caption(), QStringLiteral("\u4e3b\u8868"));
    EXPECT_FALSE(loaded.sheet(1).isVisible());
    // Covers the filled cells of both sheets, the merged block down to row 7, and empty cells,
    // which must stay empty.
    for (int s = 0; s < 2; ++s)
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 4; ++c) {
                SCOPED_TRACE(testing::Message() << s << "." << c << "." << r);
                EXPECT_EQ(loaded.storedText(s, c, r), book.storedText(s, c, r));
                EXPECT_EQ(loaded.displayText(s, c, r), book.displayText(s, c, r));
                EXPECT_EQ(loaded.value(s, c, r), book.value(s, c, r));
                EXPECT_EQ(loaded.cellStyle(s, c, r), book.cellStyle(s, c, r));
            }
    // 12.5 in the custom format 0.000 with the quoted 元 after it.
    EXPECT_EQ(loaded.displayText(0, 0, 0), QStringLiteral("12.500\u5143"));
    EXPECT_EQ(loaded.displayText(0, 2, 1), QStringLiteral("#NAME?"));
    EXPECT_TRUE(loaded.sheet(0).isRowHidden(4));
    EXPECT_EQ(loaded.sheet(0).rowHeight(5), 30);
    EXPECT_EQ(loaded.sheet(0).columnWidth(2), 120);
    EXPECT_EQ(loaded.sheet(0).merges(), book.sheet(0).merges());
    EXPECT_EQ(loaded.names(), book.names());
    EXPECT_EQ(loaded.activeSheet(), 1);
    EXPECT_TRUE(loaded.isProtected());
    EXPECT_TRUE(loaded.isReadOnly());
    // Saving the loaded book must give the same bytes, which also catches differences in saved
    // fields that the checks above do not read.
    EXPECT_EQ(WorkbookStream::save(loaded), bytes);

    // The loaded formulas are live.
    loaded.setReadOnly(false);
    // Changes the cell on the second sheet that the first sheet's formula adds: 12.5 * 2 + 10 =
    // 35.
    loaded.setCellText(1, 1, 1, QStringLiteral("10"));
    EXPECT_EQ(loaded.displayText(0, 0, 1), QStringLiteral("35"));
}

TEST(WorkbookStreamTest, RefusesEveryTruncation)
{
    Workbook book;
    fill(book);
    const QByteArray bytes = WorkbookStream::save(book);
    // Tries each proper prefix, from no bytes at all to one byte short, so a cut in the middle of
    // a field and one between two fields are both covered.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        Workbook loaded;
        EXPECT_THROW(WorkbookStream::load(bytes.left(n), loaded), WorkbookError);
        // Even when the cut comes after complete sheets, none of them may be left in the book.
        EXPECT_EQ(loaded.sheetCount(), 0);
    }
}

TEST(WorkbookStreamTest, RefusesNewerVersionsAndOtherData)
{
    Workbook book;
    fill(book);
    QByteArray newer = WorkbookStream::save(book);
    // The magic takes bytes 0 to 3 and the version bytes 4 and 5, so byte 5 is the low one: 3
    // becomes 4.
    newer[5] = char(WorkbookStream::kVersion + 1);  // version is big-endian after the magic
    struct Case {
        QByteArray bytes;
        const char* message;
    };
    const Case cases[] = {
        {newer, "The workbook stream has version 4; this program reads version 3 and older."},
        {QByteArray("PK\x03\x04 not ours"), "The data is not a workbook stream."},
        {QByteArray(), "The data is not a workbook stream."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Workbook loaded;
        try {
            WorkbookStream::load(c.bytes, loaded);
            // Reached only if load() returns without throwing.
            ADD_FAILURE() << "loaded";
        } catch (const WorkbookError& e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
        }
    }
}

// A stream written by hand: version 1 styles (no hidden flag, no borders),
// one sheet "S" with B1 = 2.5, and one name "N" on rect.
QByteArray versionOneStream(const CellRect& rect)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Fixes how QDataStream encodes strings and doubles, so the bytes do not change with the Qt
    // version in use.
    out.setVersion(QDataStream::Qt_6_0);
    // Written raw, because the stream operator for a char pointer would put a length in front.
    out.writeRawData("ZWBK", 4);
    // The casts here and below fix each field's width; a bare 1 would go out as a four-byte int
    // and shift all that follows.
    out << quint16(1) << quint8(1) << qint32(0);                        // protected, sheet 0 active
    out << quint32(0);                                                   // custom formats
    out << quint32(1) << quint16(2) << qint16(33) << qint16(-1) << quint8(3) << quint8(2);  // one style
    out << quint32(1) << QStringLiteral("S") << true;                    // one sheet
    out << quint32(0) << quint32(0) << quint32(0);                       // widths, headers, merges
    // The row is written before the column, so 0 and 1 mean B1.
    out << quint32(1) << qint32(0) << qint32(1) << quint32(0);           // cell B1, style 0
    out << quint8(CellValue::Type::Number) << 2.5 << false;
    // The rectangle is written as given, without a check, so that tests can pass in impossible
    // ones.
    out << quint32(1) << QStringLiteral("N") << qint32(0) << qint32(rect.left) << qint32(rect.top)
        << qint32(rect.right) << qint32(rect.bottom);
    out << quint32(0x454E4421);                                          // end mark
    return bytes;
}

TEST(WorkbookStreamTest, LoadsVersionOne)
{
    Workbook book;
    WorkbookStream::load(versionOneStream({0, 0, 1, 1}), book);
    EXPECT_TRUE(book.isProtected());
    // The number 2.5 shown with the style's format 2.
    EXPECT_EQ(book.displayText(0, 1, 0), QStringLiteral("2.50"));
    // Starts from the defaults, so the hidden flag and the borders, which version 1 does not have,
    // must load as default values.
    CellStyle expected;
    expected.numberFormat = 2;
    expected.background = 33;
    expected.alignment = HorizontalAlignment::Right;
    expected.locked = false;
    expected.bold = true;
    EXPECT_EQ(book.cellStyle(0, 1, 0), expected);
    EXPECT_EQ(book.names(), std::vector<DefinedName>({{QStringLiteral("N"), 0, {0, 0, 1, 1}}}));
}

// A damaged rectangle must not reach the dependency graph, which files
// rectangles by blocks of rows.
TEST(WorkbookStreamTest, RefusesRectanglesOutsideTheGrid)
{
    // In turn: left beyond right, top beyond bottom, a negative column, and a column and a row one
    // past the end. Indexes count from zero, so kMaxColumns and kMaxRows are themselves already
    // outside.
    const CellRect cases[] = {{1, 0, 0, 0}, {0, 5, 0, 4}, {-1, 0, 0, 0}, {0, 0, kMaxColumns, 0}, {0, 0, 0, kMaxRows}};
    for (const CellRect& r : cases) {
        SCOPED_TRACE(testing::Message() << r.left << "," << r.top << "," << r.right << "," << r.bottom);
        Workbook book;
        EXPECT_THROW(WorkbookStream::load(versionOneStream(r), book), WorkbookError);
        // The names come after the sheets in the stream, so sheet "S" precedes the bad rectangle
        // and still may not be left in the book.
        EXPECT_EQ(book.sheetCount(), 0);
    }
}

} // namespace
