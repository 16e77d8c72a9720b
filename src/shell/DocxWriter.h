#pragma once

#include <QString>
#include <QStringList>
#include <variant>
#include <vector>

// A small writer of Word documents (.docx) that is driven the way a word
// processor's insertion point is: paragraph and font settings, typed text,
// paragraph breaks and tables added at the end. Font settings apply to the
// text typed after them, paragraph settings to the current paragraph; a new
// paragraph keeps the settings of the one before.
class DocxWriter {
public:
    enum Alignment { AlignLeft = 0, AlignCenter = 1, AlignRight = 2, AlignJustify = 3 };
    // 0 single, 1 one and a half lines, 2 double.
    enum LineSpacing { SpacingSingle = 0, Spacing1pt5 = 1, SpacingDouble = 2 };

    struct Font {
        QString name;
        double size = 10.5;  // points
        bool bold = false;
        int colour = -1;     // 0xRRGGBB; -1 automatic
        bool operator==(const Font&) const = default;
    };
    struct Run {
        QString text;
        Font font;
    };
    struct Paragraph {
        int alignment = AlignLeft;
        int lineSpacing = SpacingSingle;
        std::vector<Run> runs;
        QString text() const;
    };
    struct Table {
        int rows = 0;
        int columns = 0;
        std::vector<QStringList> cells;  // rows x columns
        Font font;
        bool headingRow = false;
        bool shadeFirstRow = false;
    };
    using Block = std::variant<Paragraph, Table>;

    DocxWriter();

    void setAlignment(int alignment);
    void setLineSpacing(int rule);
    Font& font() { return font_; }
    void typeText(const QString& text);
    void typeParagraph();
    // A table of `rows` x `columns` at the end of the document, in `font`;
    // its number, from 1. The insertion point moves after it.
    int addTable(int rows, int columns, const Font& font);
    // False for a cell outside the table.
    bool setCell(int table, int row, int column, const QString& text);
    void setHeadingRow(int table);
    void shadeFirstRow(int table);

    const std::vector<Block>& blocks() const { return blocks_; }
    // The document's word/document.xml.
    QByteArray documentXml() const;
    // Writes the package beside `path` and renames it into place; empty when
    // written, otherwise the reason.
    QString save(const QString& path) const;

private:
    Paragraph& current();
    Table* table(int number);

    std::vector<Block> blocks_;
    std::vector<std::size_t> tables_;  // block index of table n (from 1)
    Font font_;
};
