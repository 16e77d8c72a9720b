#include "TZarnDM.h"

#include "TableDatabase.h"
#include "TableQuery.h"
#include "TableDbError.h"
#include "TZarnException.h"
#include "ZarnSecrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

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
void restrictToOwner(const tabledb::Database& db)
{
    if (QFileInfo(db.folder()).isDir() && !QFileInfo(db.folder()).isSymLink())
        QFile::setPermissions(db.folder(), kOwnerFile | QFileDevice::ExeOwner);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString path = db.filePath() + QLatin1String(suffix);
        if (QFileInfo(path).isFile() && !QFileInfo(path).isSymLink())
            QFile::setPermissions(path, kOwnerFile);
    }
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A database that an earlier version, the delivered data or a backup
// encrypted with another registered key is written anew with the
// installation's own (key 0): copied by the engine beside the file and
// renamed over it, so that a failure at any step leaves the file as it was,
// and opened again. Runs at the start, before anything else uses the file;
// a copy that cannot be made (a full or read-only disk) leaves the database
// as it is, opened with the key that fits it.
void reencryptWithInstallationKey(tabledb::Database& db, const tabledb::Session& session)
{
    if (db.keyIndex() <= 0)
        return;
    const QString staging = db.filePath() + QStringLiteral(".rekey");
    QFile::remove(staging);
    try {
        db.exportTo(staging, session.key(0));
    } catch (const tabledb::Error& e) {
        std::fprintf(stderr, "zarn: the database keeps its former key: %s\n", e.message().toLocal8Bit().constData());
        return;
    }
    // The last connection folds the log into the file and removes it. A log
    // still there holds pages of the former key that the engine would lay
    // over the new file: the swap waits for a later start.
    db.close();
    const QFileInfo log(db.filePath() + QStringLiteral("-wal"));
    const bool swapped = !(log.exists() && log.size() > 0) &&
                         ::rename(QFile::encodeName(staging).constData(), QFile::encodeName(db.filePath()).constData()) == 0;
    if (swapped)
        syncFolder(db.folder());
    else
        QFile::remove(staging);
    db.open(tabledb::Database::OpenMode::ExistingOnly);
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
        reencryptWithInstallationKey(*db, session);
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
