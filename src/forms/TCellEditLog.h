#pragma once

#include <QDateTime>
#include <QString>

// One manual cell edit of a form (a row of t_CellValueEdit_Log).
struct TCellEditLog {
    QString FormUrl;  // the form file's name
    QString AccountID;
    QString SheetName;
    qint32 SheetIndex = 0;
    QString CellXY;
    QString OldValue;
    QString NewValue;
    QString Balance;
    QString EditSM;  // the editor's explanation
    QString EditOr;  // who edited
    QDateTime EditDateTime;
};
