/*
 * Turns a whole workbook into one byte array and back. save and load walk the same fixed order
 * (magic, version, flags, number formats, style table, sheets, names, end mark), so a field added
 * to one side needs the same place in the other, behind a version test. Errors travel in the
 * status of the QDataStream: the readers below just read, and load's check turns a bad status into
 * an empty book and a WorkbookError. Formula texts are set aside while the sheets are read and
 * parsed at the end, after which load sets the pending flags that Workbook::flush acts on.
 */
#include "WorkbookStream.h"

#include "HeapReserve.h"
#include "Workbook.h"
#include "WorkbookError.h"

#include <QDataStream>
#include <QIODevice>
#include <cstring>
#include <unordered_map>

namespace workbook {

namespace {

constexpr char kMagic[4] = {'Z', 'W', 'B', 'K'};
constexpr quint32 kEndMark = 0x454E4421;  // "END!": a stream cut short lacks it

// Rectangles of merges and names lie inside the grid, top-left first.
bool inGrid(const CellRect& r)
{
    // Right and bottom are inclusive, so a single cell has left == right and the last column
    // allowed is kMaxColumns - 1.
    return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right < kMaxColumns
        && r.bottom < kMaxRows;
}

void writeStyle(QDataStream& out, const CellStyle& s)
{
    // The bit positions are part of the format and readStyle tests the same ones: a locked, bold,
    // italic style is stored as 1 + 2 + 16 = 19.
    out << quint16(s.numberFormat) << qint16(s.background) << qint16(s.fontColour) << quint8(s.alignment)
        << quint8((s.locked ? 1 : 0) | (s.bold ? 2 : 0) | (s.wrap ? 4 : 0) | (s.hidden ? 8 : 0) | (s.italic ? 16 : 0))
        << quint8(s.borders) << quint16(s.fontSize) << s.fontName;
}

CellStyle readStyle(QDataStream& in, quint16 version)
{
    quint16 format = 0;
    qint16 background = 0, font = 0;
    quint8 alignment = 0, bits = 0, borders = 0;
    in >> format >> background >> font >> alignment >> bits;
    // Fields are read only if the stream's version wrote them; reading one too many would take
    // bytes of the next style. What is absent keeps its initial value: no borders here, the
    // defaults of CellStyle for the font below.
    if (version >= 2)
        in >> borders;
    CellStyle s;
    if (version >= 3)
        in >> s.fontSize >> s.fontName;
    s.italic = bits & 16;
    s.numberFormat = format;
    s.background = background;
    s.fontColour = font;
    // The mask keeps a damaged byte within 0 to 3 before it becomes an enum: 6 is read as 2.
    s.alignment = HorizontalAlignment(alignment & 3);
    s.locked = bits & 1;
    s.bold = bits & 2;
    s.wrap = bits & 4;
    s.hidden = bits & 8;
    s.borders = borders & 15;
    return s;
}

void writeValue(QDataStream& out, const CellValue& v)
{
    // The type goes first, as it tells readValue what follows. An empty value is this one byte and
    // nothing more.
    out << quint8(v.type());
    switch (v.type()) {
    case CellValue::Type::Empty: break;
    case CellValue::Type::Number: out << v.numberValue(); break;
    case CellValue::Type::Text: out << v.textValue(); break;
    case CellValue::Type::Boolean: out << v.booleanValue(); break;
    case CellValue::Type::Error: out << quint8(v.errorValue()); break;
    }
}

CellValue readValue(QDataStream& in)
{
    quint8 type = 0;
    in >> type;
    switch (CellValue::Type(type)) {
    case CellValue::Type::Empty: return {};
    case CellValue::Type::Number: {
        double d = 0;
        in >> d;
        return CellValue::number(d);
    }
    case CellValue::Type::Text: {
        QString t;
        in >> t;
        return CellValue::text(t);
    }
    case CellValue::Type::Boolean: {
        bool b = false;
        in >> b;
        return CellValue::boolean(b);
    }
    case CellValue::Type::Error: {
        quint8 e = 0;
        in >> e;
        return CellValue::error(ErrorCode(e));
    }
    }
    // With an unknown type the length of the value is unknown too, so nothing after it could be
    // found. The status makes the caller's next check throw.
    in.setStatus(QDataStream::ReadCorruptData);
    return {};
}

} // namespace

QByteArray WorkbookStream::save(const Workbook& book)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Fixes how Qt encodes strings and numbers, whichever Qt the program is built with. load must
    // set the same version.
    out.setVersion(QDataStream::Qt_6_0);
    out.writeRawData(kMagic, 4);
    out << kVersion;
    out << quint8((book.isProtected() ? 1 : 0) | (book.isReadOnly() ? 2 : 0)) << qint32(book.activeSheet());
    out << quint32(book.customNumberFormats().size());
    for (const QString& code : book.customNumberFormats())
        out << code;

    // Styles are written once and cells refer to them by index.
    std::unordered_map<CellStyle, quint32> styleIndex;
    std::vector<CellStyle> styles;
    for (int s = 0; s < book.sheetCount(); ++s)
        book.sheet(s).forEachCell({0, 0, kMaxColumns - 1, kMaxRows - 1}, [&](int, int, const Cell& c) {
            // emplace succeeds only for a style not met before, and the size of the list before
            // the push is its index. Styles A, B, A give A = 0 and B = 1, and the third cell adds
            // nothing.
            if (styleIndex.emplace(c.style, quint32(styles.size())).second)
                styles.push_back(c.style);
        });
    out << quint32(styles.size());
    for (const CellStyle& st : styles)
        writeStyle(out, st);

    out << quint32(book.sheetCount());
    for (int s = 0; s < book.sheetCount(); ++s) {
        const Sheet& sheet = book.sheet(s);
        out << sheet.caption() << sheet.isVisible();
        out << quint32(sheet.columnWidths().size());
        for (const auto& [col, width] : sheet.columnWidths())
            out << qint32(col) << qint32(width);
        // Only rows with a header are written. They are gathered first because their count has to
        // precede them in the stream.
        std::vector<int> headers;
        for (int r = 0; r < sheet.storedRowCount(); ++r)
            if (sheet.hasRowHeader(r))
                headers.push_back(r);
        out << quint32(headers.size());
        for (int r : headers)
            out << qint32(r) << sheet.isRowHidden(r) << qint32(sheet.rowHeight(r));
        out << quint32(sheet.merges().size());
        for (const CellRect& m : sheet.merges())
            out << qint32(m.left) << qint32(m.top) << qint32(m.right) << qint32(m.bottom);
        // load reads exactly this many cells, so the count must agree with what the walk below
        // visits.
        out << quint32(sheet.cellCount());
        sheet.forEachCell({0, 0, kMaxColumns - 1, kMaxRows - 1}, [&](int col, int row, const Cell& c) {
            // at() finds every style because the first pass walked the same rectangle of each
            // sheet. The book must not change between the two passes.
            out << qint32(row) << qint32(col) << styleIndex.at(c.style);
            writeValue(out, c.value);
            out << bool(c.formula);
            if (c.formula)
                out << c.formula->text();
        });
    }
    out << quint32(book.names().size());
    for (const DefinedName& n : book.names())
        out << n.name << qint32(n.sheet) << qint32(n.rect.left) << qint32(n.rect.top) << qint32(n.rect.right)
            << qint32(n.rect.bottom) << qint32(n.scope) << n.expression;
    out << kEndMark;
    return bytes;
}

void WorkbookStream::load(const QByteArray& bytes, Workbook& book)
{
    reserveHeap();
    // Cleared before the first test, so the book is also empty when the magic or version is
    // refused, where check does not exist yet.
    book.clear();
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    char magic[4] = {};
    if (in.readRawData(magic, 4) != 4 || std::memcmp(magic, kMagic, 4) != 0)
        throw WorkbookError(QStringLiteral("The data is not a workbook stream."));
    quint16 version = 0;
    in >> version;
    // Tested before the comparison: a version that could not be read stays 0 and would pass for an
    // old stream.
    if (in.status() != QDataStream::Ok)
        throw WorkbookError(QStringLiteral("The workbook stream is truncated."));
    if (version > kVersion)
        throw WorkbookError(QStringLiteral("The workbook stream has version %1; this program reads version %2 and older.")
                                .arg(version)
                                .arg(kVersion));

    // Has to run before a value just read is used as an index or a position. Range errors set the
    // status themselves and then come through here, so they end like a truncated stream.
    auto check = [&] {
        if (in.status() != QDataStream::Ok) {
            book.clear();
            throw WorkbookError(QStringLiteral("The workbook stream is truncated or damaged."));
        }
    };
    // Counts come from the stream: a damaged count must not reserve memory.
    auto count = [&] {
        quint32 n = 0;
        in >> n;
        check();
        // Every counted item takes at least one byte, so a count above the size of the whole
        // stream must be damaged: 5000 cells cannot come from 1000 bytes.
        if (n > quint32(bytes.size())) {
            in.setStatus(QDataStream::ReadCorruptData);
            check();
        }
        return n;
    };

    WorkbookUpdate update(book);
    quint8 flags = 0;
    qint32 active = 0;
    in >> flags >> active;
    for (quint32 i = 0, n = count(); i < n; ++i) {
        QString code;
        in >> code;
        book.customFormats_.push_back(code);
    }
    // The loop needs no check of its own: reads from a failed stream only yield defaults, the
    // table's size is bounded by count, and the check after it throws.
    std::vector<CellStyle> styles(count());
    for (CellStyle& st : styles)
        st = readStyle(in, version);
    check();

    // A formula's text and the position of its cell, kept until all sheets are in the book. The
    // sheet number is the index the sheet will get in sheets_.
    struct PendingFormula {
        int sheet, col, row;
        QString text;
    };
    std::vector<PendingFormula> formulas;
    const quint32 sheets = count();
    for (quint32 s = 0; s < sheets; ++s) {
        QString caption;
        bool visible = true;
        in >> caption >> visible;
        check();
        // The sheet stays outside the book until all its cells are read, and is freed by the
        // unique_ptr if a check throws.
        auto sheet = std::make_unique<Sheet>(caption);
        sheet->setVisible(visible);
        for (quint32 i = 0, n = count(); i < n; ++i) {
            qint32 col = 0, width = 0;
            in >> col >> width;
            if (col < 0 || col >= kMaxColumns)
                in.setStatus(QDataStream::ReadCorruptData);
            check();
            sheet->setColumnWidth(col, width);
        }
        for (quint32 i = 0, n = count(); i < n; ++i) {
            qint32 row = 0, height = 0;
            bool hidden = false;
            in >> row >> hidden >> height;
            check();
            if (row < 0 || row >= kMaxRows)
                in.setStatus(QDataStream::ReadCorruptData);
            check();
            sheet->setRowHidden(row, hidden);
            if (height != Sheet::kDefaultRowHeight)
                sheet->setRowHeight(row, height);
        }
        for (quint32 i = 0, n = count(); i < n; ++i) {
            qint32 l = 0, t = 0, r = 0, b = 0;
            in >> l >> t >> r >> b;
            if (!inGrid({l, t, r, b}))
                in.setStatus(QDataStream::ReadCorruptData);
            check();
            sheet->addMerge({l, t, r, b});
        }
        for (quint32 i = 0, n = count(); i < n; ++i) {
            qint32 row = 0, col = 0;
            quint32 style = 0;
            in >> row >> col >> style;
            CellValue value = readValue(in);
            bool hasFormula = false;
            in >> hasFormula;
            QString text;
            if (hasFormula)
                in >> text;
            check();
            // The style index must be tested before styles[style] is read: with three styles, 0 to
            // 2 are valid.
            if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns || style >= styles.size())
                in.setStatus(QDataStream::ReadCorruptData);
            check();
            Cell& cell = sheet->cellAt(col, row);
            cell.value = std::move(value);
            cell.style = styles[style];
            if (hasFormula)
                formulas.push_back({int(s), col, row, text});
        }
        book.sheets_.push_back(std::move(sheet));
    }
    for (quint32 i = 0, n = count(); i < n; ++i) {
        QString name, expression;
        qint32 sheet = 0, l = 0, t = 0, r = 0, b = 0, scope = -1;
        in >> name >> sheet >> l >> t >> r >> b;
        if (version >= 3)
            in >> scope >> expression;
        // The scope is compared with the number of sheets, which is why names come after the
        // sheets. It stays -1, a workbook name, for versions below 3.
        if (sheet < 0 || sheet > 255 || !inGrid({l, t, r, b}) || scope < -1 || scope >= book.sheetCount())
            in.setStatus(QDataStream::ReadCorruptData);
        check();
        book.names_.push_back({name, sheet, {l, t, r, b}, scope, expression});
    }
    quint32 end = 0;
    in >> end;
    check();
    // Damage can shift the reading without any read failing; then other bytes than the mark turn
    // up here.
    if (end != kEndMark) {
        in.setStatus(QDataStream::ReadCorruptData);
        check();
    }

    // Formulas are parsed once every sheet exists, as they may name any of them.
    const SheetNames names = book.sheetNames();
    for (const PendingFormula& f : formulas)
        book.sheets_[std::size_t(f.sheet)]->cellAt(f.col, f.row).formula = Formula::parse(f.text, f.sheet, names);
    // names_ was filled directly, so its index has to be made anew.
    book.rebuildNameIndex();
    book.protected_ = flags & 1;
    book.readOnly_ = flags & 2;
    // An active sheet out of range is no reason to refuse the book: 5 in a book of three sheets
    // becomes 0.
    book.activeSheet_ = active >= 0 && active < book.sheetCount() ? active : 0;
    // The saved values are current: the graph is rebuilt, nothing recalculated.
    book.graphStale_ = true;
    book.fullRecalcPending_ = false;
    // With no roots and no full recalculation, flush computes only the volatile formulas, which
    // rebuildGraph has collected just before, and what depends on them.
    book.pendingRoots_.clear();
    book.volatilePending_ = true;  // but TODAY() and OFFSET() are computed afresh
    book.layoutDirty_ = book.contentsDirty_ = true;
    // flush then sets allChanged_ and leaves changedCells_ empty instead of listing every cell.
    book.pendingAllChanged_ = true;
}

} // namespace workbook
