/*
 * Joins the fields into labelled text separated by bare carriage returns; values are not escaped,
 * so the result suits reading, not parsing.
 */
#include "TOTExport.h"

QString TOTExport::Describe() const
{
    return QStringLiteral(" ID: ") + ID + u'\r' + QStringLiteral(" ObjName: ") + ObjName + u'\r'
        + QStringLiteral(" ObjPath: ") + ObjPath + u'\r' + QStringLiteral(" DRAreaName: ") + DRAreaName + u'\r'
        + QStringLiteral(" SheetIndex: ") + QString::number(SheetIndex) + u'\r' + QStringLiteral(" CellText: ")
        + CellText + u'\r' + QStringLiteral(" Value: ") + Value;
}
