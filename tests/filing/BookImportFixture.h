#pragma once

#include "TBookImport.h"
#include "YearFolderFixture.h"

#include <QJsonArray>
#include <QStringList>
#include <memory>

// A year-folder installation with the bookkeeping import, and packages and
// workbooks made by outside producers (the sqlcipher shell and zip, xlwt and
// XlsxWriter) in the temporary root.
class BookImportFixture : public YearFolderFixture {
protected:
    static inline const QString kAllTables =
        QStringLiteral("t_Account_ZT,t_Account_KM,t_YearBalance_Init,t_Account_PZ,t_SetTableShow");

    void SetUp() override;
    void TearDown() override;

    struct PackageOptions {
        QString tables = kAllTables;
        QString member = QStringLiteral("tables.db");
        QString zipPassword;  // the table password when empty
    };
    // A package whose database runs `sql` after its tables are made.
    QString makePackage(const QString& name, const QString& sql, const PackageOptions& options);
    QString makePackage(const QString& name, const QString& sql) { return makePackage(name, sql, PackageOptions{}); }
    // A workbook of `rows` ("xls" or "xlsx").
    QString makeWorkbook(const QString& name, const QJsonArray& rows);

    // The first value of a statement on the local database.
    QVariant localValue(const QString& sql);
    // The rows of a statement on a year folder, columns joined by "|".
    QStringList folderRows(int year, const QString& sql);

    std::unique_ptr<TBookImport> import;
};
