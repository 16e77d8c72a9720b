/*
 * Stores update packages as rows of the PackageVersion table and reads them back, with the package
 * name as the key for finding, changing and deleting. The column list kColumns feeds the insert,
 * the update and the selects, while bindPackage and readPackage carry the values between a row and
 * a PackageVersion, so a new column must be added in all three. Insert and Update reset the two
 * progress flags, which SetDownloaded and SetInstalled then change one at a time.
 */
#include "TZarnPackageVersionHelper.h"

#include "TableQuery.h"

namespace {

// The names must stay separated by exactly a comma and one blank, because paramList and Update
// split on that pair to make parameter names.
const char* const kColumns =
    "VERSION_ID, MAIN_VERSION, PACKAGE_NAME, DISPLAY_NAME, PACKAGE_TYPE, VERSION_NO, BUILD_NO, DEPEND_VERSION, "
    "FILE_URL, FILE_NAME, FILE_SIZE, FILE_MD5, LOCAL_PATH, COMPRESS_MODE, DOWNLOAD_MODE, SUMMARY, NEED_RESTART, "
    "VERSION, SHELL_COMMAND, SQL_COMMAND, INSTALLED, DOWNLOADED";

// The integer columns hold the low 32 bits, as the loader reads them.
void bindPackage(tabledb::Query& q, const PackageVersion& p)
{
    // Binds one value for each name in kColumns, which suits both Insert and Update. The casts
    // keep the low 32 bits, so 4294967301 is stored as 5. The package's own installed and
    // downloaded members are not consulted.
    q.bind(QStringLiteral("VERSION_ID"), qint32(p.versionId))
        .bind(QStringLiteral("MAIN_VERSION"), p.mainVersion)
        .bind(QStringLiteral("PACKAGE_NAME"), p.packageName)
        .bind(QStringLiteral("DISPLAY_NAME"), p.displayName)
        .bind(QStringLiteral("PACKAGE_TYPE"), p.packageType)
        .bind(QStringLiteral("VERSION_NO"), p.versionNo)
        .bind(QStringLiteral("BUILD_NO"), p.buildNo)
        .bind(QStringLiteral("DEPEND_VERSION"), qint32(p.dependVersion))
        .bind(QStringLiteral("FILE_URL"), p.fileUrl)
        .bind(QStringLiteral("FILE_NAME"), p.fileName)
        .bind(QStringLiteral("FILE_SIZE"), qint32(p.fileSize))
        .bind(QStringLiteral("FILE_MD5"), p.fileMD5)
        .bind(QStringLiteral("LOCAL_PATH"), p.localPath)
        .bind(QStringLiteral("COMPRESS_MODE"), p.compressMode)
        .bind(QStringLiteral("DOWNLOAD_MODE"), p.downloadMode)
        .bind(QStringLiteral("SUMMARY"), p.summary)
        .bind(QStringLiteral("NEED_RESTART"), p.needRestart ? 1 : 0)
        .bind(QStringLiteral("VERSION"), qint32(p.version))
        .bind(QStringLiteral("SHELL_COMMAND"), p.shellCommand)
        .bind(QStringLiteral("SQL_COMMAND"), p.sqlCommand)
        .bind(QStringLiteral("INSTALLED"), 0)
        .bind(QStringLiteral("DOWNLOADED"), 0);
}

// The query must already stand on a row, so callers run next() first. Columns are fetched by name,
// which makes the order of the select list irrelevant. A stored size of 3000000000 comes back as
// -1294967296, since bit 31 is taken as the sign.
PackageVersion readPackage(const tabledb::Query& q)
{
    const auto text = [&](const char* column) { return q.value(QLatin1String(column)).toString(); };
    // Read back as signed 32-bit values and widened.
    const auto int32 = [&](const char* column) { return qint64(qint32(q.value(QLatin1String(column)).toLongLong())); };
    PackageVersion p;
    p.versionId = int32("VERSION_ID");
    p.mainVersion = text("MAIN_VERSION");
    p.packageName = text("PACKAGE_NAME");
    p.displayName = text("DISPLAY_NAME");
    p.packageType = text("PACKAGE_TYPE");
    p.versionNo = text("VERSION_NO");
    p.buildNo = text("BUILD_NO");
    p.dependVersion = int32("DEPEND_VERSION");
    p.fileUrl = text("FILE_URL");
    p.fileName = text("FILE_NAME");
    p.fileSize = int32("FILE_SIZE");
    p.fileMD5 = text("FILE_MD5");
    p.localPath = text("LOCAL_PATH");
    p.compressMode = text("COMPRESS_MODE");
    p.downloadMode = qint32(int32("DOWNLOAD_MODE"));
    p.summary = text("SUMMARY");
    p.needRestart = int32("NEED_RESTART") != 0;
    p.version = int32("VERSION");
    p.shellCommand = text("SHELL_COMMAND");
    p.sqlCommand = text("SQL_COMMAND");
    p.installed = int32("INSTALLED") != 0;
    p.downloaded = int32("DOWNLOADED") != 0;
    return p;
}

// Turns "VERSION_ID, MAIN_VERSION" into ":VERSION_ID, :MAIN_VERSION" and so on. Deriving it from
// kColumns keeps each value opposite its column in the insert.
QString paramList()
{
    QStringList params;
    for (const QString& column : QString::fromLatin1(kColumns).split(QStringLiteral(", ")))
        params << QLatin1Char(':') + column;
    return params.join(QStringLiteral(", "));
}

} // namespace

// Does not look for an existing row of the same name; use Update when the package may already be
// stored.
void TZarnPackageVersionHelper::Insert(const PackageVersion& package)
{
    tabledb::Query q(database_, QStringLiteral("insert into PackageVersion (%1) values (%2)")
                                    .arg(QLatin1String(kColumns), paramList()));
    bindPackage(q, package);
    q.exec();
}

// Sets every column except PACKAGE_NAME, which picks the row, so a package cannot be renamed this
// way. bindPackage still binds that name because the where clause uses it. As DOWNLOADED returns
// to 0, an updated package shows up in GetUndownloaded again.
bool TZarnPackageVersionHelper::Update(const PackageVersion& package)
{
    QStringList sets;
    for (const QString& column : QString::fromLatin1(kColumns).split(QStringLiteral(", ")))
        if (column != QLatin1String("PACKAGE_NAME"))
            sets << column + QStringLiteral(" = :") + column;
    tabledb::Query q(database_, QStringLiteral("update PackageVersion set %1 where PACKAGE_NAME = :PACKAGE_NAME")
                                    .arg(sets.join(QStringLiteral(", "))));
    bindPackage(q, package);
    return q.exec() > 0;
}

// The result of exec is ignored, so a name without a row passes silently.
void TZarnPackageVersionHelper::Delete(const QString& packageName)
{
    tabledb::Query q(database_, QStringLiteral("delete from PackageVersion where PACKAGE_NAME = :name"));
    q.bind(QStringLiteral("name"), packageName);
    q.exec();
}

// Takes the first matching row and does not look for further ones.
std::optional<PackageVersion> TZarnPackageVersionHelper::Find(const QString& packageName)
{
    tabledb::Query q(database_,
                     QStringLiteral("select %1 from PackageVersion where PACKAGE_NAME = :name").arg(QLatin1String(kColumns)));
    q.bind(QStringLiteral("name"), packageName);
    if (!q.next())
        return std::nullopt;
    return readPackage(q);
}

// Reads all rows into a vector before returning, so the caller can run SetDownloaded on each
// package while walking the list. The rowid order keeps the sequence the same from one call to the
// next.
std::vector<PackageVersion> TZarnPackageVersionHelper::GetUndownloaded()
{
    tabledb::Query q(database_, QStringLiteral("select %1 from PackageVersion where DOWNLOADED = 0 order by rowid")
                                    .arg(QLatin1String(kColumns)));
    std::vector<PackageVersion> result;
    while (q.next())
        result.push_back(readPackage(q));
    return result;
}

// Changes this flag alone; going through Update would clear it along with INSTALLED.
void TZarnPackageVersionHelper::SetDownloaded(const QString& packageName, bool downloaded)
{
    tabledb::Query q(database_,
                     QStringLiteral("update PackageVersion set DOWNLOADED = :DownLoaded where PACKAGE_NAME = :PackageName"));
    q.bind(QStringLiteral("DownLoaded"), downloaded ? 1 : 0).bind(QStringLiteral("PackageName"), packageName);
    q.exec();
}

// Independent of SetDownloaded: neither flag implies the other, and GetUndownloaded looks only at
// DOWNLOADED.
void TZarnPackageVersionHelper::SetInstalled(const QString& packageName, bool installed)
{
    tabledb::Query q(database_,
                     QStringLiteral("update PackageVersion set INSTALLED = :Installed where PACKAGE_NAME = :PackageName"));
    q.bind(QStringLiteral("Installed"), installed ? 1 : 0).bind(QStringLiteral("PackageName"), packageName);
    q.exec();
}

// Version 12 of package "core" with file "core.zip" gives "12_core_core.zip", so files of
// different versions do not share a name. The number is `version`, not the text in `versionNo`.
QString TZarnPackageVersionHelper::PackageFileName(const PackageVersion& package)
{
    return QString::number(package.version) + QLatin1Char('_') + package.packageName + QLatin1Char('_') +
           package.fileName;
}
