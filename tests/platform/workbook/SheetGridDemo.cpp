// Shows one sheet of an .xlsx template in the grid, protected as forms are.
#include "SheetGridView.h"
#include "Workbook.h"
#include "WorkbookError.h"
#include "XlsxImporter.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    // Constructed before the argument check because it takes the options Qt knows out of argc and
    // argv, leaving the file and sheet to be counted.
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: sheet_grid_demo FILE.xlsx [SHEET]\n");
        return 2;
    }
    workbook::Workbook book;
    try {
        for (const QString& line : workbook::XlsxImporter::loadFile(QString::fromLocal8Bit(argv[1]), book))
            std::fprintf(stderr, "left out: %s\n", qPrintable(line));
    } catch (const workbook::WorkbookError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    book.setProtected(true);
    workbook::SheetGridView view;
    // The sheet argument is a zero-based index; toInt() turns text that is no number into 0.
    view.setSheet(&book, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : book.activeSheet());
    view.resize(900, 500);
    view.show();
    return app.exec();
}
