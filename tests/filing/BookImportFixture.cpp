/*
 * Drives the import under test with real files: SQL text and JSON rows go to Python scripts that
 * write the package or workbook under the install root, and two readers fetch what an import left
 * in the local database or a year folder. The import is made from the base fixture's objects, so
 * it is built after the base set-up and released before the base tear-down.
 */
#include "BookImportFixture.h"

#include "OutsideTool.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "ZarnSecrets.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

void BookImportFixture::SetUp()
{
    YearFolderFixture::SetUp();
    import = std::make_unique<TBookImport>(*exp, *globals, ZarnSecrets::Current());
}

void BookImportFixture::TearDown()
{
    import.reset();
    YearFolderFixture::TearDown();
}

QString BookImportFixture::makePackage(const QString& name, const QString& sql, const PackageOptions& options)
{
    const QString folder = globals->InstallRoot + QStringLiteral("packages/");
    QDir().mkpath(folder);
    const QString sqlFile = folder + name + QStringLiteral(".sql");
    QFile file(sqlFile);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(sql.toUtf8());
    file.close();
    const QString out = folder + name + QStringLiteral(".zip");
    const QString password = ZarnSecrets::Current().ExportTablePassword;
    // An empty zipPassword falls back to the table password, so only a test that wants the two to
    // differ has to set it.
    RunOutsideTool(SystemPython(),
                   {QStringLiteral(BOOKKEEPING_FIXTURES "/make_package.py"), out, QStringLiteral("--password"),
                    password, QStringLiteral("--zip-password"),
                    options.zipPassword.isEmpty() ? password : options.zipPassword, QStringLiteral("--sql"), sqlFile,
                    QStringLiteral("--tables"), options.tables, QStringLiteral("--member"), options.member});
    return out;
}

QString BookImportFixture::makeWorkbook(const QString& name, const QJsonArray& rows)
{
    const QString folder = globals->InstallRoot + QStringLiteral("workbooks/");
    QDir().mkpath(folder);
    const QString out = folder + name;
    RunOutsideTool(SystemPython(), {QStringLiteral(BOOKKEEPING_FIXTURES "/make_balance.py"), out},
                   QJsonDocument(rows).toJson());
    return out;
}

QVariant BookImportFixture::localValue(const QString& sql)
{
    tabledb::Query query(dm->Database(), sql);
    return query.next() ? query.value(0) : QVariant();
}

QStringList BookImportFixture::folderRows(int year, const QString& sql)
{
    TZarnYearFolder folder(yearFolder(year), ZarnSecrets::Current());
    QStringList rows;
    // A year without a folder gives an empty list, the same as a statement without rows, so a
    // caller cannot tell the two apart.
    if (!folder.Exists())
        return rows;
    tabledb::Query query(folder.Database(), sql);
    while (query.next()) {
        QStringList cells;
        for (int i = 0; i < query.columnCount(); ++i)
            cells << query.value(i).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}
