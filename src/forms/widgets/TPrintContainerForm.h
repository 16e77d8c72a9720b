#pragma once

#include "CellRect.h"
#include "TZarnCustomForm.h"
#include "Workbook.h"

#include <QFont>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <vector>

class QLabel;
class QPainter;
class QPrinter;
namespace workbook {
class SheetGridView;
}

// Column widths of the printed table.
struct TZarnPrintStyle {
    std::vector<int> ColumnWidths;
};

// The window on whose panel a one-page report is laid out for printing:
// labels at given places and a table kept in a workbook, so that the table
// prints as sheets print. One instance serves the program (Instance()).
class TPrintContainerForm : public TZarnCustomForm {
    Q_OBJECT
public:
    explicit TPrintContainerForm(QWidget* parent = nullptr);
    static TPrintContainerForm* Instance();

    // Alignments of AddText, PlaceControl and PlaceTable.
    enum Alignment { AlignRight = 0, AlignLeft = 1, AlignCenter = 2 };

    void Clear();
    void SetLandscape(bool landscape);
    bool Landscape() const { return landscape_; }
    void SetTableSize(int rows, int columns);
    QStringList& ColumnCaptions() { return captions_; }
    // Cell texts, rows x columns.
    std::vector<QStringList>& Cells() { return cells_; }
    TZarnPrintStyle& PrintStyle() { return style_; }
    QLabel* AddText(const QString& text, int alignment, const QFont& font, int top, int left);
    void PlaceControl(QWidget* control, int alignment, int top, int left);
    void PlaceTable(int alignment, int top, int left);
    void BuildTable();
    // The left of something `width` wide placed with `alignment`.
    int HorzPosition(int width, int alignment) const;

    // Edge line styles of a border style: left, top, right, bottom, inner.
    // 14 leaves an edge alone; 0 clears it (style 0 only); 1 and above draw
    // it (the workbook draws every line thin).
    struct BorderEdges {
        int Left, Top, Right, Bottom, Inner;
        bool operator==(const BorderEdges&) const = default;
    };
    static BorderEdges BorderStyleEdges(int style);
    void DrawBorders(const workbook::CellRect& range, int style);

    QWidget* Container() const { return pnlContainer_; }
    workbook::Workbook& Book() { return book_; }
    // The table's cells in the workbook (from B2), empty before BuildTable.
    workbook::CellRect TableRange() const { return tableRange_; }
    // Paints the container, fitted to the printer's page width and centred.
    void Render(QPainter& painter, const QRectF& page);
    void Print(QPrinter& printer);

private:
    QWidget* pnlContainer_;
    QList<QPointer<QLabel>> labels_;
    QStringList captions_;
    std::vector<QStringList> cells_;
    TZarnPrintStyle style_;
    bool landscape_ = false;
    workbook::Workbook book_;
    workbook::SheetGridView* table_;
    workbook::CellRect tableRange_{-1, -1, -1, -1};
};
