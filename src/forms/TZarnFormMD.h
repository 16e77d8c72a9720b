#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

// The metadata of one saved form (a row of table Form).
class TZarnFormMD {
public:
    qint32 ID = 0;
    // The form's identity towards the back end: 32 hexadecimal digits, made
    // once when the row is inserted.
    QString GUID;
    QString AccountID;
    qint32 FormType = 0;
    QString Version;
    QString Build;
    qint32 CreateUser = 0;
    QDateTime CreateDate;
    QDateTime ModifiedDate;
    // The form file's bare name inside its account's data folder.
    QString URL;
    QDateTime BizDateBegin;
    QDateTime BizDateEnd;
    QString BizDateType;
    QString SBBH;  // filing serial number of a submitted form
    QString Memo;
};

using TZarnFormIDs = std::vector<qint32>;

// A form as a list of an account's forms shows it: what it is and the day
// its period begins.
struct TZarnFormListEntry {
    qint32 ID = 0;
    qint32 FormType = 0;
    // The form type's Name.
    QString TypeName;
    QDate BizDateBegin;
};
