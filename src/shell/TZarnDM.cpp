#include "TZarnDM.h"

#include "TableDatabase.h"
#include "TableQuery.h"
#include "TableDbError.h"
#include "TZarnException.h"
#include "ZarnSecrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
        {"User", "ServiceRefusal", "text"},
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

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Data folders of earlier versions were made readable by everyone: the
// folder and the database's files become the owner's alone. What the
// process does not own is left as it is.
void restrictFolderToOwner(const QString& folder)
{
    if (QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink())
        QFile::setPermissions(folder, kOwnerFile | QFileDevice::ExeOwner);
}

void restrictToOwner(const tabledb::Database& db)
{
    restrictFolderToOwner(db.folder());
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString path = db.filePath() + QLatin1String(suffix);
        if (QFileInfo(path).isFile() && !QFileInfo(path).isSymLink())
            QFile::setPermissions(path, kOwnerFile);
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
    // The installation's own password first: a new database is created with
    // it. The shared one opens what was made before the installation had its
    // own.
    session.addPassword(secrets.TablePassword);
    session.addPassword(secrets.SharedTablePassword);
    session.addPassword(secrets.ExportTablePassword);
    auto db = std::make_unique<tabledb::Database>(QLatin1String(kDatabaseName), dataFolder, session);

    if (folderIsEmpty(dataFolder)) {
        // An installer or an unpacked root may have made the folder readable
        // by everyone: it is the owner's alone before the first file goes in.
        restrictFolderToOwner(dataFolder);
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
        restrictToOwner(*db);
        ReencryptWith(*db, session.key(0));
        // Tables added by newer versions of the client.
        db->executeScript(ZarnDBSchemaScript());
        addMissingColumns(*db);
    }
    return db;
}

TZarnDM::TZarnDM(const QString& dataFolder, const ZarnSecrets& secrets, const QString& variant)
    : TCustomMainDM(OpenOrSeed(dataFolder, secrets, variant), tabledb::Session::rawKeyFor(secrets.TablePassword))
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
