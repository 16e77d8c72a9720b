#include "TZarnDM.h"

#include "TableDatabase.h"
#include "TableQuery.h"
#include "TableDbError.h"
#include "TZarnException.h"
#include "ZarnSecrets.h"

#include <QDir>
#include <QFile>

namespace {

TZarnDM* g_instance = nullptr;

QString readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TZarnException(QStringLiteral("Missing built-in resource %1").arg(path));
    return QString::fromUtf8(file.readAll());
}

bool folderIsEmpty(const QString& folder)
{
    const QDir dir(folder);
    return !dir.exists() || dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Columns that newer versions of the client added to existing tables: the
// schema script creates only missing tables.
void addMissingColumns(tabledb::Database& db)
{
    static const struct {
        const char* table;
        const char* column;
        const char* type;
    } added[] = {
        {"UserFormRight", "FormUrl", "text"},
        {"UserFormSheetRight", "SheetName", "text"},
        {"UserFormSheetRight", "Name", "text"},
    };
    for (const auto& a : added) {
        tabledb::Query columns(db, QStringLiteral("pragma table_info(%1)").arg(QLatin1String(a.table)));
        bool present = false;
        while (columns.next())
            present = present || columns.value(QStringLiteral("name")).toString().compare(
                                     QLatin1String(a.column), Qt::CaseInsensitive) == 0;
        if (!present)
            db.executeScript(QStringLiteral("alter table %1 add column %2 %3")
                                 .arg(QLatin1String(a.table), QLatin1String(a.column), QLatin1String(a.type)));
    }
}

} // namespace

QString ZarnDBSchemaScript()
{
    return readResource(QStringLiteral(":/zarn/seed/schema.sql"));
}

QString ZarnDBSeedScript()
{
    return readResource(QStringLiteral(":/zarn/seed/seed.sql"));
}

QString ZarnDBVariantSeedScript(const QString& variant)
{
    // Only names of built-in scripts: the variant comes from a settings file.
    for (const QChar c : variant)
        if (!c.isLetterOrNumber() || c.unicode() > 127)
            return {};
    const QString path = QStringLiteral(":/zarn/seed/variant-%1.sql").arg(variant);
    return variant.isEmpty() || !QFile::exists(path) ? QString() : readResource(path);
}

std::unique_ptr<tabledb::Database> TZarnDM::OpenOrSeed(const QString& dataFolder, const ZarnSecrets& secrets,
                                                       const QString& variant)
{
    tabledb::Session session;
    // The main password first: a new database is created with it.
    session.addPassword(secrets.TablePassword);
    session.addPassword(secrets.ExportTablePassword);
    auto db = std::make_unique<tabledb::Database>(QLatin1String(kDatabaseName), dataFolder, session);

    if (folderIsEmpty(dataFolder)) {
        db->open(tabledb::Database::OpenMode::CreateIfMissing, 0);
        db->startTransaction({});
        try {
            db->executeScript(ZarnDBSchemaScript());
            db->executeScript(ZarnDBSeedScript());
            if (const QString rows = ZarnDBVariantSeedScript(variant); !rows.isEmpty())
                db->executeScript(rows);
        } catch (...) {
            db->rollback();
            db->close();
            // Leave no half-seeded file behind: the next start seeds again.
            QFile::remove(db->filePath());
            throw;
        }
        db->commit(true);
    } else {
        db->open(tabledb::Database::OpenMode::ExistingOnly);
        // Tables added by newer versions of the client.
        db->executeScript(ZarnDBSchemaScript());
        addMissingColumns(*db);
    }
    return db;
}

TZarnDM::TZarnDM(const QString& dataFolder, const ZarnSecrets& secrets, const QString& variant)
    : TCustomMainDM(OpenOrSeed(dataFolder, secrets, variant))
{
    g_instance = this;
}

TZarnDM::~TZarnDM()
{
    if (g_instance == this)
        g_instance = nullptr;
}

TZarnDM* TZarnDM::Instance()
{
    return g_instance;
}
