/*
 * Fills a workbook from .xlsx bytes read twice: a package scan that can refuse them, then liborcus
 * feeding a factory whose build() puts the contents in. The scan also supplies the wrapped
 * formats, needed before build(), and the sheet visibility, protection and active sheet, set once
 * the sheets exist. Change history is suspended while the book is filled, and a WorkbookError
 * leaves the book empty.
 */
#include "XlsxImporter.h"

#include "HeapReserve.h"
#include "Workbook.h"
#include "WorkbookError.h"
#include "XlsxImportFactory.h"
#include "XlsxPackageScan.h"

#include <QFile>
#include <orcus/orcus_xlsx.hpp>

namespace workbook {

QStringList XlsxImporter::loadFile(const QString& path, Workbook& book)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // load() empties the book, but a file that does not open never gets there.
        book.clear();
        throw WorkbookError(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    }
    return load(file.readAll(), book);
}

QStringList XlsxImporter::load(const QByteArray& bytes, Workbook& book)
{
    reserveHeap();
    book.clear();
    XlsxPackageScan scan;
    // The book is already empty and its history not yet suspended, so this throw has nothing to
    // undo.
    if (!scan.scan(bytes))
        throw WorkbookError(scan.error());

    QStringList dropped;
    // Loading is no edit: nothing of it goes to the change history.
    book.history().suspend();
    {
        WorkbookUpdate update(book);
        XlsxImportFactory factory(book);
        factory.setWrappedFormats(scan.wrappedFormats());
        try {
            orcus::orcus_xlsx filter(&factory);
            filter.read_stream(std::string_view(bytes.constData(), std::size_t(bytes.size())));
            factory.build(&dropped);
            // A package whose sheets cannot be found is no workbook to show.
            if (book.sheetCount() == 0)
                throw WorkbookError(QStringLiteral("The .xlsx workbook is damaged: none of its sheets can be read."));
        } catch (const WorkbookError&) {
            book.history().resume();
            book.clear();
            throw;
        } catch (const std::exception& e) {
            book.history().resume();
            book.clear();
            throw WorkbookError(QStringLiteral("The .xlsx workbook cannot be read: %1").arg(QString::fromUtf8(e.what())));
        }
        // liborcus leaves out what it does not know; the package tells the rest.
        for (int s = 0; s < book.sheetCount() && s < int(scan.sheets().size()); ++s) {
            // The two sheet lists are matched by position; where the names differ, the scan's
            // details may belong to another sheet and are not applied.
            const XlsxPackageScan::SheetInfo& info = scan.sheets()[std::size_t(s)];
            if (info.name != book.sheet(s).caption())
                continue;
            book.sheet(s).setVisible(!info.hidden);
            // Protection is set on the book as a whole, so one protected sheet is enough.
            if (info.isProtected)
                book.setProtected(true);
        }
        book.setActiveSheet(scan.activeSheet());
        book.recalculate();
    }
    book.history().resume();
    book.history().clear();
    for (const QString& line : scan.unsupported())
        dropped.push_back(line);
    return dropped;
}

} // namespace workbook
