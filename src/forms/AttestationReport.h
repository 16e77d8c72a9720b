#pragma once

#include "CellRect.h"

#include <QString>
#include <QStringList>
#include <vector>

class DocxWriter;
class TZarnTemplate;
namespace workbook {
class Workbook;
}

// `text` read as a number and written with thousands separators and two
// decimals ("1,234.50"); "" when the text is not a number.
QString FormatReportAmount(const QString& text);

// The parts of a report cell's formula (without its "="): cut at "&" and at
// blanks outside double quotes; quoted parts lose their quotes; empty parts
// are dropped.
QStringList SplitReportFormula(const QString& formula);

// The attestation report built from the report sheet of a form's workbook:
// the heading from "reporttitle", "reportno" and "reportstoreno", one
// paragraph per included row of "reportdata" with its wording code applied,
// and tables for the further "report..." names that start inside the body.
// Listed formula parts (cells M1:M5) are evaluated in the scratch cell P1
// and their amounts written "#,##0.00"; P1 is emptied whatever happens.
class AttestationReport {
public:
    // The report sheet: the page of the sheet-control row captioned
    // "自动生成报告", else the page of the name "reportdata"; -1 without
    // either.
    static int FindReportSheet(const workbook::Workbook& book, const TZarnTemplate* tpl);
    static bool HasReport(const workbook::Workbook& book);

    AttestationReport(workbook::Workbook& book, int reportSheet);
    void Build(DocxWriter& doc);

    // The formatted-part list read from M1:M5.
    QStringList FormattedParts() const;

private:
    struct Name {
        QString name;
        workbook::CellRect rect;
    };
    QString text(int col, int row) const;
    QString firstCellText(const QString& name);
    // Removes and returns the name's range; false when there is none.
    bool takeName(const QString& name, workbook::CellRect* rect);
    QString formatCell(int col, int row, const QStringList& parts);
    QString evaluate(const QString& formula);
    void writeTable(DocxWriter& doc, const workbook::CellRect& table, const workbook::CellRect& body);

    workbook::Workbook& book_;
    int sheet_;
    std::vector<Name> names_;
};
