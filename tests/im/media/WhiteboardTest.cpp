// The whiteboard without a server: record bytes, the reassembly of task
// messages, drawing every operation type, bad input, and the window's
// tools on real widgets offscreen.
#include "SessionTestSupport.h"
#include "TMediaContext.h"
#include "TWhiteboardCanvas.h"
#include "TWhiteboardColorBox.h"
#include "TWhiteboardOpRecord.h"
#include "TWhiteboardPainter.h"
#include "TWhiteboardStyleBox.h"
#include "TXMLTag.h"
#include "TfrmMivoWB.h"
#include "WhiteboardCursors.h"
#include "WhiteboardEntry.h"
#include "WhiteboardTestSupport.h"
#include "WindowShot.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using Op = TWhiteboardOpRecord;

Op Record(quint16 type, int x1, int y1, int x2, int y2)
{
    return WhiteboardRecord(type, x1, y1, x2, y2);
}

QByteArray Bmp(const QImage& image)
{
    return BmpBytes(image);
}

// Reads each row as 32-bit pixels, so the board must be in a 32-bit format. The top byte is forced
// to FF on both sides because Format_RGB32 gives it no meaning, and a stray value there must not
// make equal colours differ.
int CountColor(const QImage& board, QRgb color)
{
    int n = 0;
    for (int y = 0; y < board.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(board.constScanLine(y));
        for (int x = 0; x < board.width(); ++x)
            n += (line[x] | 0xFF000000u) == (color | 0xFF000000u);
    }
    return n;
}

// Pins the wire layout byte by byte, since both sides of a board must agree on it. Numbers go low
// byte first: 300 is 0x012C and appears as 2c010000. The fixed part adds up to 44 bytes, with the
// payload length as its last four.
TEST(WhiteboardRecord, GoldenBytesOfALineAndATextRecord)
{
    Op line = Record(Op::Line, 10, 20, 300, 400);
    line.PenColor = 0x0000FF;
    line.PenWidth = 4;
    line.BrushColor = 0x00FF00;
    line.BrushStyle = 1;
    EXPECT_EQ(line.Message({}).toHex(),
              QByteArrayLiteral("4d69766f" "0200" "0a000000" "14000000" "2c010000" "90010000" "ff000000" "0400" "00000000"
                                "00ff0000" "01000000" "00000000"));

    // The payload is nine bytes: four of GBK for the font name, two for the line break, two for AB
    // and a closing zero. That is the 09000000 in front of it. The style 1011 is an ordinary
    // number here, 0x3F3.
    Op text = Record(Op::Text, 5, 6, 105, 40);
    text.PenColor = 0;
    text.PenWidth = 12;
    text.PenStyle = 1011;
    text.BrushColor = 0xFFFFFF;
    text.BrushStyle = 0;
    // The text goes in GBK: 宋体 is CB CE CC E5.
    const QByteArray payload = WhiteboardPaint::TextPayload(QStringLiteral("宋体"), QStringLiteral("AB"));
    EXPECT_EQ(text.Message(payload).toHex(),
              QByteArrayLiteral("4d69766f" "0800" "05000000" "06000000" "69000000" "28000000" "00000000" "0c00" "f3030000"
                                "ffffff00" "00000000" "09000000" "cbcecce5" "0d0a" "4142" "00"));

    Op back;
    const QByteArray bytes = text.Message(payload);
    ASSERT_TRUE(Op::Read(bytes.constData(), bytes.size(), back));
    // The comparison is with the head of the message, not with text.Encode(), because the head
    // carries the payload length of nine that Read has to bring back.
    EXPECT_EQ(back.Encode(), text.Message(payload).left(Op::Size));
    // One byte less than the fixed part must be refused, even though the buffer behind the pointer
    // is longer: Read has to go by the size it is given.
    EXPECT_FALSE(Op::Read(bytes.constData(), Op::Size - 1, back));
    EXPECT_EQ(WhiteboardPaint::TextLines(payload), (QStringList{QStringLiteral("宋体"), QStringLiteral("AB")}));
}

TEST(WhiteboardRecord, MessagesComeBackTogetherAndBadOnesAreDropped)
{
    const QByteArray payload(3000, 'p');
    // With the 44 bytes of the record in front, the whole message is 3044 bytes. The cuts at 44,
    // 1044 and 1500 in the cases below are offsets into it.
    const QByteArray whole = Record(Op::Picture, 1, 2, 3, 4).Message(payload);
    Op noMagic = Record(Op::Line, 0, 0, 9, 9);
    // Copies exactly four characters and leaves out the terminating zero, which would otherwise
    // land in the field after the magic.
    std::memcpy(noMagic.Magic, "Mivx", 4);
    Op negative = Record(Op::Text, 0, 0, 9, 9);
    negative.PayloadLength = -5;
    Op overlong = Record(Op::Picture, 0, 0, 9, 9);
    // One byte over the cap. The case sends just 100 bytes after the record, so it is the claimed
    // length that has to get it dropped, not the amount received.
    overlong.PayloadLength = qint32(Op::MaxPayload + 1);
    struct Case
    {
        const char* name;
        QList<QByteArray> messages;
        int applied;
        // Stays 0 when the callback is not expected to run, because size starts at 0 and is set
        // nowhere else.
        qsizetype payloadSize;
    } const cases[] = {
        {"record and payload in one", {whole}, 1, 3000},
        {"payload in two more", {whole.left(44), whole.mid(44, 1000), whole.mid(1044)}, 1, 3000},
        {"record with part of the payload", {whole.left(1500), whole.mid(1500)}, 1, 3000},
        {"the empty end message", {QByteArray(), whole}, 1, 3000},
        {"payload overrun", {whole.left(44), whole.mid(44, 2999), QByteArray(5, 'x')}, 0, 0},
        {"no magic", {noMagic.Encode()}, 0, 0},
        {"short record", {whole.left(43)}, 0, 0},
        {"negative payload length", {negative.Encode() + "abc"}, 0, 0},
        {"payload over the cap", {overlong.Encode() + QByteArray(100, 'x')}, 0, 0},
        {"an overrun does not eat the next record", {whole.left(44), whole.mid(44, 2999) + "zz", whole}, 1, 3000},
    };
    // In the plain overrun 2999 + 5 bytes arrive for a payload of 3000, and nothing may be
    // applied, not even a trimmed payload. In the last case 2999 + 2 bytes overrun in the same
    // way, and the complete message after them must still be applied once, so the receiver has to
    // start afresh after a drop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int applied = 0;
        qsizetype size = 0;
        // A new receiver for each case keeps a half-finished record from leaking into the next
        // one. The callback compares the content too, since pieces joined in the wrong way could
        // still have the right length.
        TWhiteboardReceiver receiver([&](const Op&, const QByteArray& p) {
            ++applied;
            size = p.size();
            EXPECT_EQ(p, payload);
        });
        for (const QByteArray& m : c.messages)
            receiver.Feed(m);
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(size, c.payloadSize);
    }
    // The in-band buffer: the same record and payload, over the cap dropped.
    TWhiteboardIBBBuffer buffer;
    // The cut at 100 falls inside the payload, so Take succeeds only if the two pieces are joined
    // first. A successful Take also empties the buffer.
    buffer.Append(whole.left(100));
    buffer.Append(whole.mid(100));
    Op record;
    QByteArray got;
    ASSERT_TRUE(buffer.Take(record, got));
    EXPECT_EQ(got, payload);
    EXPECT_FALSE(buffer.HasData());
    // Fifty bytes are the whole record and just 6 of its 3000 payload bytes, so Take must refuse
    // instead of handing out a short payload.
    buffer.Append(whole.left(50));
    EXPECT_FALSE(buffer.Take(record, got));
    buffer.Append(negative.Encode() + "abcde");
    EXPECT_FALSE(buffer.Take(record, got));
}

TEST(WhiteboardPaint, EveryOperationDrawsAndBadOnesLeaveTheBoard)
{
    const QImage white = WhiteboardPaint::NewBoard();
    EXPECT_EQ(white.size(), QSize(1280, 1024));
    struct Case
    {
        const char* name;
        Op record;
        QByteArray payload;
        // Whether the board must differ from a blank one afterwards. Clear expects false because
        // clearing a blank board leaves it blank.
        bool changes;
    };
    Op pen = Record(Op::Pen, 10, 10, 200, 10);
    Op rect = Record(Op::Rectangle, 20, 20, 120, 80);
    // Brush style 1 leaves the inside empty, so the outline alone has to make the difference.
    rect.BrushStyle = 1;
    Op ellipse = Record(Op::Ellipse, 20, 20, 120, 80);
    Op round = Record(Op::RoundRect, 20, 20, 120, 80);
    Op emptyText = Record(Op::Text, 10, 10, 100, 40);
    Op text = Record(Op::Text, 10, 10, 100, 40);
    text.PenWidth = 14;
    Op picture = Record(Op::Picture, 0, 0, 50, 50);
    Op unknown = Record(77, 10, 10, 100, 100);
    Op noMagic = Record(Op::Line, 10, 10, 100, 100);
    // A single wrong byte in the magic is enough for the record to be ignored, although its type
    // and coordinates are good.
    noMagic.Magic[0] = 'X';
    QImage red(50, 50, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The broken picture begins with BM like a real bitmap and fails only further in. The huge one
    // is a well-formed header of 62 bytes: a0860100 is 100000, and at one bit per pixel such a
    // picture would need 1.25 GB, so the claimed size must be refused before memory is taken for
    // it.
    const Case cases[] = {
        {"pen", pen, {}, true},
        {"line", Record(Op::Line, 0, 0, 100, 100), {}, true},
        {"hollow rectangle", rect, {}, true},
        {"ellipse", ellipse, {}, true},
        {"rounded rectangle", round, {}, true},
        {"text without payload draws nothing", emptyText, {}, false},
        {"text", text, WhiteboardPaint::TextPayload(QStringLiteral("Sans"), QStringLiteral("Hello 白板")), true},
        {"picture", picture, Bmp(red), true},
        {"broken picture", picture, QByteArray("BM") + QByteArray(60, '\xff'), false},
        {"picture of 100000 x 100000 pixels claimed", picture,
         QByteArray::fromHex("424d" "3e000000" "00000000" "3e000000" "28000000" "a0860100" "a0860100" "0100" "0100"
                             "00000000" "00000000" "00000000" "00000000" "00000000" "00000000" "00000000" "ffffff00"),
         false},
        {"unknown type", unknown, {}, false},
        {"no magic", noMagic, {}, false},
        {"clear", Record(Op::Clear, 0, 0, 0, 0), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own blank board, or the marks of an earlier case would hide one that
        // draws nothing.
        QImage board = WhiteboardPaint::NewBoard();
        WhiteboardPaint::Apply(board, c.record, c.payload);
        EXPECT_EQ(board != white, c.changes);
    }
}

TEST(WhiteboardPaint, FillEraserTextStylesAndPictures)
{
    QImage board = WhiteboardPaint::NewBoard();
    Op rect = Record(Op::Rectangle, 100, 100, 200, 200);
    rect.BrushStyle = 1;
    WhiteboardPaint::Apply(board, rect, {});
    Op fill = Record(Op::FloodFill, 150, 150, 150, 150);
    // Record colours hold red in the low byte and blue in the high one, the reverse of QRgb. So
    // 0x0000FF is red and has to come out as qRgb(255, 0, 0).
    fill.BrushColor = 0x0000FF;
    WhiteboardPaint::Apply(board, fill, {});
    EXPECT_EQ(board.pixel(150, 150), qRgb(255, 0, 0));
    EXPECT_EQ(board.pixel(50, 50), qRgb(255, 255, 255));
    EXPECT_EQ(board.pixel(250, 250), qRgb(255, 255, 255));
    // The outline kept its colour, the fill stayed inside it.
    EXPECT_EQ(board.pixel(100, 150), qRgb(0, 0, 0));
    const int inside = CountColor(board, qRgb(255, 0, 0));
    // The square from 100 to 200 covers 101 by 101 pixels with its outline. The upper bound
    // catches a fill that swallows the outline or leaks out, the lower one a fill that stops
    // early, with some room for the thickness of the outline.
    EXPECT_GT(inside, 90 * 90);
    EXPECT_LT(inside, 101 * 101);

    // Eraser squares of side 4 along the line, the start included.
    board.fill(Qt::black);
    Op eraser = Record(Op::Eraser, 100, 100, 110, 100);
    eraser.PenWidth = 4;
    WhiteboardPaint::Apply(board, eraser, {});
    // With width 4 the eraser reaches two pixels to each side of a point, both ends included: x
    // from 100 - 2 = 98 to 110 + 2 = 112, y from 98 to 102. The three black pixels checked
    // afterwards lie just outside that.
    EXPECT_EQ(board.pixel(98, 98), qRgb(255, 255, 255));
    EXPECT_EQ(board.pixel(112, 102), qRgb(255, 255, 255));
    EXPECT_EQ(board.pixel(97, 100), qRgb(0, 0, 0));
    EXPECT_EQ(board.pixel(113, 100), qRgb(0, 0, 0));
    EXPECT_EQ(board.pixel(105, 103), qRgb(0, 0, 0));
    // A peer's segment across the whole int range costs one across the board.
    QElapsedTimer timer;
    timer.start();
    // The difference between these ends does not fit an int, so plain int arithmetic on it would
    // overflow. The second segment falls from y 5 to 7 over the whole range, and the board lies
    // near its middle, so it crosses x = 640 at about y = 6.
    WhiteboardPaint::Apply(board, Record(Op::Eraser, INT_MIN, INT_MIN, INT_MAX, INT_MAX), {});
    WhiteboardPaint::Apply(board, Record(Op::Eraser, INT_MAX, 5, INT_MIN, 7), {});
    EXPECT_EQ(board.pixel(640, 6), qRgb(255, 255, 255));

    // The decimal style flags.
    struct Flags
    {
        // Each decimal digit is a switch: ones for bold, tens for italic, hundreds for underline,
        // thousands for strikeout. 1011 is therefore bold, italic and struck out without
        // underline, and a negative value sets nothing.
        qint32 value;
        bool bold, italic, underline, strike;
    } const flags[] = {
        {0, false, false, false, false}, {1, true, false, false, false},    {10, false, true, false, false},
        {100, false, false, true, false}, {1000, false, false, false, true}, {1011, true, true, false, true},
        {1111, true, true, true, true},   {-1, false, false, false, false},
    };
    for (const Flags& f : flags) {
        SCOPED_TRACE(f.value);
        QFont font;
        WhiteboardPaint::ApplyStyleFlags(font, f.value);
        EXPECT_EQ(font.bold(), f.bold);
        EXPECT_EQ(font.italic(), f.italic);
        EXPECT_EQ(font.underline(), f.underline);
        EXPECT_EQ(font.strikeOut(), f.strike);
        // The way back is checked for non-negative values only. For -1 the formula would give -1,
        // because % keeps the sign in C++, while the font is simply plain. For 1011 it gives 1 +
        // 10 + 0 + 1000.
        if (f.value >= 0) {
            EXPECT_EQ(WhiteboardPaint::StyleFlags(font), f.value % 2 + (f.value / 10 % 2) * 10 + (f.value / 100 % 2) * 100 +
                                                             (f.value / 1000 % 2) * 1000);
        }
    }
    // Style 1011 draws differently from plain text.
    Op text = Record(Op::Text, 10, 10, 300, 60);
    text.PenWidth = 20;
    const QByteArray payload = WhiteboardPaint::TextPayload(QStringLiteral("Sans"), QStringLiteral("Zarn 白板"));
    QImage plain = WhiteboardPaint::NewBoard(), styled = WhiteboardPaint::NewBoard();
    WhiteboardPaint::Apply(plain, text, payload);
    // In a text record PenStyle carries the decimal style flags, so nothing else differs between
    // the two drawings.
    text.PenStyle = 1011;
    WhiteboardPaint::Apply(styled, text, payload);
    EXPECT_NE(plain, styled);
    // Being different is not enough, since styled text that failed to draw would differ as well.
    // Bold strokes and the strikeout line must leave more black pixels.
    EXPECT_GT(CountColor(styled, qRgb(0, 0, 0)), CountColor(plain, qRgb(0, 0, 0)));

    // A picture is copied where it is put and clipped to the board.
    QImage picture(1280, 1024, QImage::Format_RGB32);
    // The colour depends on the position, so neighbouring pixels differ and a picture shifted by
    // one pixel or with swapped channels cannot pass the comparison.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
    QImage full = WhiteboardPaint::NewBoard();
    WhiteboardPaint::Apply(full, Record(Op::Picture, 0, 0, 1280, 1024), Bmp(picture));
    EXPECT_EQ(full, picture);
    QImage corner = WhiteboardPaint::NewBoard();
    // Only 80 by 24 pixels fit between (1200, 1000) and the lower right corner of the board. Its
    // last pixel (1279, 1023) must therefore show the picture's pixel (79, 23).
    WhiteboardPaint::Apply(corner, Record(Op::Picture, 1200, 1000, 2480, 2024), Bmp(picture));
    EXPECT_EQ(corner.pixel(1200, 1000), picture.pixel(0, 0));
    EXPECT_EQ(corner.pixel(1279, 1023), picture.pixel(79, 23));
    EXPECT_EQ(corner.pixel(1199, 1000), qRgb(255, 255, 255));
    QImage outside = WhiteboardPaint::NewBoard();
    // Adding the picture's width to this left edge goes past INT_MAX. A sum that wrapped round to
    // a negative number could bring the picture back onto the board. The next picture lies wholly
    // above and to the left.
    WhiteboardPaint::Apply(outside, Record(Op::Picture, INT_MAX - 10, 0, INT_MAX, 10), Bmp(picture));
    WhiteboardPaint::Apply(outside, Record(Op::Picture, -5000, -5000, -4000, -4000), Bmp(picture));
    EXPECT_EQ(outside, WhiteboardPaint::NewBoard());
}

TEST(WhiteboardCursors, OursAreDrawnInTheProgram)
{
    for (const char* name : {"CURSOR_PEN", "CURSOR_CROSS", "CURSOR_FILL"}) {
        SCOPED_TRACE(name);
        const QCursor cursor = WhiteboardCursor(QString::fromLatin1(name));
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
        EXPECT_EQ(cursor.pixmap().size(), QSize(16, 16));
    }
    // An unknown name falls back to the ordinary arrow, so a mistyped cursor name shows up as a
    // wrong shape and not as an error.
    EXPECT_EQ(WhiteboardCursor(QStringLiteral("nothing")).shape(), Qt::ArrowCursor);
    EXPECT_EQ(EraserCursor(16).pixmap().size(), QSize(18, 18));
}

// The window offscreen on a session without a server: operations are drawn
// and handed to the road, which has nowhere to go.
class WhiteboardWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TMediaContext::Options options;
        options.Port = 0;
        options.ProbePort = 9;
        context = std::make_unique<TMediaContext>(*rig.session, std::move(options));
        board = new TfrmMivoWB(*context, Contact, true);
        board->SetInBand();
        board->resize(900, 700);
        // The spy is attached once the window is built and set up, so its list holds just what a
        // test causes. Tests with several steps clear it in between.
        applied = std::make_unique<QSignalSpy>(board.data(), &TfrmMivoWB::OperationApplied);
    }
    // The order matters. The board was built on a reference to the context, so it has to go first.
    // Objects handed to deleteLater are destroyed by the explicit delivery, since no event loop
    // runs here, and they too must be gone before the context.
    void TearDown() override
    {
        applied.reset();
        delete board.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        context.reset();
    }
    // Looks the button up by object name, not by caption. An unknown name gives null, and the
    // tests use the result without checking it.
    QToolButton* Button(const char* name) const { return board->findChild<QToolButton*>(QString::fromLatin1(name)); }
    QWidget* Canvas() const { return board->Canvas(); }
    // Lists the types of the applied operations in the order they were signalled, from the
    // signal's first argument. Comparing whole lists therefore also catches extra or missing
    // operations.
    QList<int> Types() const
    {
        QList<int> types;
        for (const QList<QVariant>& call : *applied)
            types << call.first().toInt();
        return types;
    }
    // Presses at one end, moves by way of the middle and releases at the other end. The move
    // events are built by hand so that they report the left button as held: a move changes no
    // button, hence NoButton first and LeftButton in the second place.
    void Drag(const QPoint& from, const QPoint& to)
    {
        QTest::mousePress(Canvas(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(Canvas(), (from + to) / 2);
        QMouseEvent move(QEvent::MouseMove, QPointF((from + to) / 2), Canvas()->mapToGlobal(QPointF((from + to) / 2)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Canvas(), &move);
        QMouseEvent move2(QEvent::MouseMove, QPointF(to), Canvas()->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(Canvas(), &move2);
        QTest::mouseRelease(Canvas(), Qt::LeftButton, Qt::NoModifier, to);
    }

    const QString Contact = QStringLiteral("bob@localhost/B");
    // Declared before the context and the board's pointer, because members are destroyed in
    // reverse order and the context works on the rig's session.
    SessionRig rig{QStringLiteral("alice"), QStringLiteral("x"), 1};
    std::unique_ptr<TMediaContext> context;
    QPointer<TfrmMivoWB> board;
    std::unique_ptr<QSignalSpy> applied;
};

TEST_F(WhiteboardWindow, StartsWithThePenAndThePalette)
{
    EXPECT_EQ(board->windowTitle(), QStringLiteral("正在等待对方回应……"));
    EXPECT_TRUE(board->StatePanelVisible());
    EXPECT_EQ(board->Board(), WhiteboardPaint::NewBoard());
    EXPECT_EQ(board->Tool(), Op::Pen);
    EXPECT_TRUE(Button("sbPen")->isChecked());
    EXPECT_EQ(Canvas()->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(board->PenColor(), QColor(Qt::black));
    EXPECT_EQ(board->PenWidth(), 2);
    EXPECT_EQ(board->EraserSize(), 4);
    EXPECT_EQ(board->Fill(), 0);
    const QStringList captions{QStringLiteral("笔"),       QStringLiteral("直线"),     QStringLiteral("矩形"),   QStringLiteral("圆"),
                               QStringLiteral("圆角矩形"), QStringLiteral("颜料壶"),   QStringLiteral("橡皮擦"), QStringLiteral("正文"),
                               QStringLiteral("选定区域"), QStringLiteral("选定窗口"), QStringLiteral("清屏"),   QStringLiteral("字体设置")};
    // Searches by caption through all tool buttons, so the check holds wherever a button sits in
    // the window.
    for (const QString& caption : captions) {
        bool found = false;
        for (QToolButton* b : board->findChildren<QToolButton*>())
            found = found || b->text() == caption;
        EXPECT_TRUE(found) << caption.toStdString();
    }
    auto* colors = board->findChild<TWhiteboardColorBox*>();
    ASSERT_NE(colors, nullptr);
    EXPECT_EQ(colors->Cell(0), QColor(0, 0, 0));
    EXPECT_EQ(colors->Cell(2), QColor(0x80, 0, 0));    // 0x000080 is dark red
    EXPECT_EQ(colors->Cell(10), QColor(0, 0x80, 0xFF)); // 0xFF8000
    EXPECT_EQ(colors->Cell(27), QColor(0xFF, 0x80, 0x40));
    // A press inside a cell picks it; its 2-pixel rim does not.
    QTest::mouseClick(colors, Qt::LeftButton, Qt::NoModifier, TWhiteboardColorBox::CellRect(16).topLeft() + QPoint(1, 1));
    EXPECT_EQ(board->PenColor(), QColor(Qt::black));
    QTest::mouseClick(colors, Qt::LeftButton, Qt::NoModifier, TWhiteboardColorBox::CellRect(16).center());
    EXPECT_EQ(board->PenColor(), QColor(255, 0, 0));

    auto* style = board->findChild<TWhiteboardStyleBox*>();
    EXPECT_EQ(style->RowCount(), 4);
    EXPECT_EQ(style->SelectedRow(), 0);
    // The rows start 3 pixels from the top and are 18 high for the pen, so y = 3 + 36 + 5 = 44
    // falls into the third row, whose width is 8. The eraser and shape clicks below use the same
    // sum with rows of 24.
    QTest::mouseClick(style, Qt::LeftButton, Qt::NoModifier, QPoint(20, 3 + 18 * 2 + 5));
    EXPECT_EQ(board->PenWidth(), 8);
    Button("sbEraser")->click();
    EXPECT_EQ(style->RowCount(), 3);
    QTest::mouseClick(style, Qt::LeftButton, Qt::NoModifier, QPoint(20, 3 + 24 * 2 + 5));
    EXPECT_EQ(board->EraserSize(), 16);
    Button("sbRect")->click();
    EXPECT_EQ(style->RowHeight(), 24);
    QTest::mouseClick(style, Qt::LeftButton, Qt::NoModifier, QPoint(20, 3 + 24 + 5));
    EXPECT_EQ(board->Fill(), TfrmMivoWB::FillWhite);
    Button("sbFill")->click();
    EXPECT_EQ(style->RowCount(), 0);
    // The red picked earlier belongs to the pen. The fill keeps a colour of its own, which nobody
    // has changed yet.
    EXPECT_EQ(board->CurrentColor(), QColor(Qt::black));
    // The window is never shown in this test, so isVisible() would be false for each button.
    // isVisibleTo() tells whether it would appear if the window did.
    EXPECT_FALSE(Button("sbFont")->isVisibleTo(board));
    Button("sbText")->click();
    EXPECT_TRUE(Button("sbFont")->isVisibleTo(board));
    EXPECT_EQ(Canvas()->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(WhiteboardWindow, ToolsTurnMouseActionsIntoOperations)
{
    // The line sends a point at the press and the line at the release; the
    // band lives only on the canvas meanwhile.
    Button("sbLine")->click();
    QTest::mousePress(Canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 60), Canvas()->mapToGlobal(QPointF(60, 60)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(Canvas(), &move);
    EXPECT_EQ(board->Canvas()->RubberBandType(), Op::Line);
    // A copy taken in mid-drag. The point (30, 30) lies on the band from (10, 10) to (60, 60), so
    // finding it white later proves that the band was not painted into the board.
    const QImage withBand = board->Board();
    QTest::mouseRelease(Canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(board->Canvas()->RubberBandType(), 0);
    EXPECT_EQ(Types(), (QList<int>{Op::Line, Op::Line}));
    EXPECT_EQ(board->Board().pixel(50, 50), qRgb(0, 0, 0));
    EXPECT_EQ(withBand.pixel(30, 30), qRgb(255, 255, 255));

    // Pen drags draw nothing beyond the press point while no task is free.
    applied->clear();
    Button("sbPen")->click();
    // The point (350, 300) checked below is halfway along the drag, where a stroke that had been
    // drawn would have left black.
    Drag(QPoint(300, 300), QPoint(400, 300));
    EXPECT_EQ(Types(), (QList<int>{Op::Pen}));
    EXPECT_EQ(board->Board().pixel(350, 300), qRgb(255, 255, 255));

    // Shapes, the fill and the eraser.
    applied->clear();
    Button("sbEllipse")->click();
    // Unlike the line, the ellipse yields one operation for the whole drag, with none at the
    // press.
    Drag(QPoint(500, 100), QPoint(600, 200));
    Button("sbFill")->click();
    QTest::mouseClick(Canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(550, 150));
    Button("sbEraser")->click();
    // This point lies on the line drawn at the start and was black then, so white afterwards shows
    // that the eraser worked.
    QTest::mouseClick(Canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(Types(), (QList<int>{Op::Ellipse, Op::FloodFill, Op::Eraser}));
    EXPECT_EQ(board->Board().pixel(550, 150), qRgb(0, 0, 0));
    EXPECT_EQ(board->Board().pixel(50, 50), qRgb(255, 255, 255));

    // Text: the box opens at the release, grows as the user types and is
    // drawn when the next press commits it.
    applied->clear();
    Button("sbText")->click();
    QTest::mouseClick(Canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(700, 400));
    ASSERT_TRUE(board->TextBox());
    const QSize empty = board->TextBox()->size();
    EXPECT_EQ(board->TextBox()->pos(), QPoint(700, 400));
    board->TextBox()->setPlainText(QStringLiteral("第一行 a rather long first line\nsecond"));
    EXPECT_GT(board->TextBox()->height(), empty.height());
    EXPECT_GT(board->TextBox()->width(), empty.width());
    QTest::mouseClick(Canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 900));
    // Carries out pending deferred deletions, which would otherwise wait for an event loop, so
    // that the committed box is really gone before the next checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Types(), (QList<int>{Op::Text}));
    // The area has 300 * 60 = 18000 pixels, and a single one that is not white will do. This keeps
    // the check independent of the fonts installed.
    EXPECT_LT(CountColor(board->Board().copy(700, 400, 300, 60), qRgb(255, 255, 255)), 300 * 60);
    // The press that committed opened the next box: clear drops it unsent.
    ASSERT_TRUE(board->TextBox());
    board->TextBox()->setPlainText(QStringLiteral("never sent"));
    applied->clear();
    Button("sbClear")->click();
    EXPECT_EQ(Types(), (QList<int>{Op::Clear}));
    EXPECT_FALSE(board->TextBox());
    EXPECT_EQ(board->Board(), WhiteboardPaint::NewBoard());
    // Clearing is an action and not a tool, so the tool chosen before it stays selected.
    EXPECT_TRUE(Button("sbText")->isChecked());
}

TEST_F(WhiteboardWindow, PiecesOnlyFromTheContactAndBadOnesChangeNothing)
{
    // Builds one in-band piece as the contact's client would send it: the bytes go as base64 in
    // the data tag, and a close tag marks the last piece. The tag itself is local, so a copy is
    // returned.
    const auto piece = [](const QString& from, const QString& type, const QByteArray& data, bool close) {
        TXMLTag iq(QStringLiteral("iq"));
        iq.SetAttribute(QStringLiteral("from"), from);
        iq.SetAttribute(QStringLiteral("type"), type);
        iq.SetAttribute(QStringLiteral("id"), QStringLiteral("p1"));
        TXMLTag* query = iq.AddTag(QStringLiteral("query"));
        query->SetAttribute(QStringLiteral("xmlns"), QStringLiteral("http://jabber.org/protocol/ibb"));
        query->SetAttribute(QStringLiteral("sid"), QStringLiteral("whiteboard"));
        query->AddTag(QStringLiteral("taskinfo"))->SetAttribute(QStringLiteral("tasktype"), QStringLiteral("whiteboard"));
        query->AddBasicTag(QStringLiteral("data"), QString::fromLatin1(data.toBase64()));
        if (close)
            query->AddTag(QStringLiteral("close"));
        return TXMLTag::CreateCopy(iq);
    };
    const QByteArray line = Record(Op::Line, 0, 0, 500, 500).Message({});
    Op negative = Record(Op::Text, 0, 0, 10, 10);
    negative.PayloadLength = -1;
    struct Case
    {
        const char* name;
        QString from;
        QString type;
        QByteArray data;
    } const cases[] = {
        {"another JID", QStringLiteral("mallory@localhost/B"), QStringLiteral("set"), line},
        {"another resource", QStringLiteral("bob@localhost/X"), QStringLiteral("set"), line},
        {"a result", Contact, QStringLiteral("result"), line},
        {"no magic", Contact, QStringLiteral("set"), QByteArray("Xivo") + line.mid(4)},
        {"short record", Contact, QStringLiteral("set"), line.left(40)},
        {"negative payload", Contact, QStringLiteral("set"), negative.Encode() + "ab"},
        {"broken picture", Contact, QStringLiteral("set"), Record(Op::Picture, 0, 0, 100, 100).Message("BMgarbage")},
    };
    // Each bad piece comes with its close tag, so the board stays blank because the piece is
    // refused and not because more is awaited. Sender cases differ in the name or just in the
    // resource: the full address has to match.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board->HandleIBBPacket(*piece(c.from, c.type, c.data, true));
        EXPECT_EQ(board->Board(), WhiteboardPaint::NewBoard());
    }
    // The record is 44 bytes and is cut at 20, inside its fixed part, so nothing can be read until
    // both pieces are joined. It goes to the same window as the bad pieces, which must not have
    // left anything behind that spoils it.
    board->HandleIBBPacket(*piece(Contact, QStringLiteral("set"), line.left(20), false));
    board->HandleIBBPacket(*piece(Contact, QStringLiteral("set"), line.mid(20), true));
    EXPECT_NE(board->Board(), WhiteboardPaint::NewBoard());
}

TEST_F(WhiteboardWindow, OneBoardPerContextAndItsScreenshot)
{
    // The entry's board is the context's one; a second contact gets the toast.
    delete board.data();
    TfrmMivoWB* first = WhiteboardEntry::AcceptWhiteboardOOB(*context, Contact, QStringLiteral("whiteboard:x"), QStringLiteral("i1"));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->Inert());
    EXPECT_EQ(WhiteboardEntry::Current(*context), first);
    // A different contact gets the window already open, not a new one and not null, and the toast
    // tells the user why. Asking again for the same contact returns it as well.
    EXPECT_EQ(WhiteboardEntry::OpenWhiteboard(*context, QStringLiteral("carol@localhost/C")), first);
    EXPECT_TRUE(rig.im.windows.toasts.contains(QStringLiteral("22 已经有一个白板在使用中，同时只能使用一个白板")));
    EXPECT_EQ(WhiteboardEntry::OpenWhiteboard(*context, Contact), first);

    // The picture of the board with its tools.
    first->resize(1000, 760);
    // Tools are selected by their caption here, not by the object name of the button.
    first->SelectTool(QStringLiteral("矩形"));
    Op rect = Record(Op::RoundRect, 40, 40, 300, 200);
    rect.PenColor = 0x0000FF;
    rect.PenWidth = 4;
    rect.BrushColor = 0xC0C0C0;
    first->Perform(rect, {});
    Op text = Record(Op::Text, 60, 80, 400, 140);
    text.PenWidth = 18;
    text.PenStyle = 1011;
    text.BrushColor = 0xFFFFFF;
    first->Perform(text, WhiteboardPaint::TextPayload(QStringLiteral("Sans"), QStringLiteral("共同使用白板")));
    // The ellipse is a band on the canvas and no operation, so the screenshot shows it over the
    // board without its being part of the board.
    first->Canvas()->SetRubberBand(Op::Ellipse, QPoint(350, 250), QPoint(600, 400), QPen(Qt::darkGreen, 2), QBrush(Qt::NoBrush));
    ShootWindow(*first, QStringLiteral("whiteboard.png"));
    // Must happen while the context is alive. TearDown would not do it, since it knows only the
    // fixture's own pointer, which is null by now.
    delete first;
}

} // namespace
