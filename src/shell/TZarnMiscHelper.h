#pragma once

#include "TMiscDM.h"

class TCustomMainDM;

// The facade of the code tables and of closing and reopening the database
// around copies of its files (backup and restore).
class TZarnMiscHelper {
public:
    explicit TZarnMiscHelper(TCustomMainDM& mainDM);

    void OpenDatabase();
    void CloseDatabase();
    QMap<QString, QString> GetCodeTable(const QString& namePattern) { return misc_.GetCodeTable(namePattern); }
    QString GetCategoryLabel(const QString& category) { return misc_.GetCategoryLabel(category); }
    QString GetCategoryDescription(const QString& category) { return misc_.GetCategoryDescription(category); }

private:
    TCustomMainDM& mainDM_;
    TMiscDM misc_;
};
