#include "TableDatabase.h"

#include "TableDbError.h"
#include "TableDbReason.h"
#include "TableQuery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <sqlite3.h>

namespace tabledb {

namespace {

QString engineMessage(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

void exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "unknown error") + FileSystemReason(db);
        sqlite3_free(error);
        throw Error(message);
    }
}

// Names this module puts into statements itself: letters, digits and "_".
bool isPlainName(const QString& name)
{
    if (name.isEmpty() || name.front().isDigit())
        return false;
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

QString quotedName(QString name)
{
    name.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

constexpr QFileDevice::Permissions kOwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Makes `folder` and the folders above it that are missing; the ones made
// here are the owner's alone.
bool makeOwnerFolder(const QString& folder)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path && !makeOwnerFolder(parent))
        return false;
    return QDir().mkdir(path, kOwnerFolder) || QFileInfo(path).isDir();
}

// Creates the empty file the engine then fills, readable and writable by its
// owner alone: the engine gives its log files the mode of the database file.
void createOwnerFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return;
        throw Error(QStringLiteral("Cannot create database file '%1' (%2)")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    ::close(fd);
}

} // namespace

Database::Database(QString name, QString folder, Session session)
    : name_(std::move(name)), folder_(std::move(folder)), session_(std::move(session))
{
}

Database::~Database()
{
    close();
}

QString Database::filePathIn(const QString& folder)
{
    return QDir(folder).filePath(QLatin1String(kFileName));
}

QString Database::filePath() const
{
    return filePathIn(folder_);
}

namespace {

// The system's reason for a failed open, as " (reason)": the engine's last
// system error, else a read-only file system under the folder, which the
// engine reports only as "unable to open database file" (a WAL database
// cannot make its shared-memory file there).
QString systemReason(sqlite3* db, const QString& folder)
{
    int error = db ? sqlite3_system_errno(db) : 0;
    struct statvfs disk {};
    if (error == 0 && ::statvfs(QFile::encodeName(folder).constData(), &disk) == 0 && (disk.f_flag & ST_RDONLY))
        error = EROFS;
    return error ? QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(error))) : QString();
}

} // namespace

sqlite3* Database::tryOpen(const QByteArray& key, bool create) const
{
    if (create)
        createOwnerFile(filePath());
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(filePath().toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        const QString message = db ? engineMessage(db) + systemReason(db, folder_) : QStringLiteral("out of memory");
        sqlite3_close(db);
        throw Error(QStringLiteral("Cannot open database file '%1': %2").arg(filePath(), message));
    }
    sqlite3_key(db, key.constData(), int(key.size()));
    // Reading the schema is the first access that needs the key. Only a
    // file that does not read as a database speaks of the key (or damage);
    // any other failure (a read-only disk where the log files cannot be made)
    // is the file system's, named with its reason.
    if (sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const int code = sqlite3_errcode(db);
        const QString message = engineMessage(db) + systemReason(db, folder_);
        sqlite3_close(db);
        if (code == SQLITE_NOTADB)
            return nullptr;
        throw Error(QStringLiteral("Cannot open database file '%1': %2").arg(filePath(), message));
    }
    return db;
}

sqlite3* Database::openConnection(const QByteArray& key) const
{
    sqlite3* db = tryOpen(key, false);
    if (!db)
        throw Error(QStringLiteral("Cannot open database file '%1'").arg(filePath()));
    sqlite3_busy_timeout(db, 10000);
    try {
        exec(db, "pragma synchronous=full");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    return db;
}

void Database::open(OpenMode mode, int createKeyIndex)
{
    std::lock_guard lock(mutex_);
    if (open_)
        return;
    const QFileInfo file(filePath());
    if (session_.size() == 0)
        throw Error(QStringLiteral("No password is registered for database '%1'").arg(name_));

    sqlite3* db = nullptr;
    const bool created = !file.exists();
    if (created) {
        if (mode == OpenMode::ExistingOnly)
            throw Error(QStringLiteral("Database file '%1' does not exist").arg(filePath()));
        if (createKeyIndex < 0 || createKeyIndex >= session_.size())
            throw Error(QStringLiteral("No such password for database '%1'").arg(name_));
        if (!makeOwnerFolder(folder_))
            throw Error(QStringLiteral("Cannot create the database folder '%1'").arg(folder_));
        key_ = session_.key(createKeyIndex);
        keyIndex_ = createKeyIndex;
        db = tryOpen(key_, true);
        if (!db)
            throw Error(QStringLiteral("Cannot create database file '%1'").arg(filePath()));
    } else {
        for (int i = 0; i < session_.size() && !db; ++i) {
            const QByteArray key = session_.key(i);
            if ((db = tryOpen(key, false))) {
                key_ = key;
                keyIndex_ = i;
            }
        }
        if (!db)
            throw Error(QStringLiteral("Database file '%1' is damaged or encrypted with another password")
                            .arg(filePath()));
    }
    // A new file's first statements write to it: on a full disk they fail,
    // and the connection must not outlive the failure.
    try {
        // WAL lets readers go on while a worker writes.
        if (created && mode != OpenMode::CreateStaging)
            exec(db, "pragma journal_mode=wal");
        sqlite3_busy_timeout(db, 10000);
        exec(db, "pragma synchronous=full");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    connections_[std::this_thread::get_id()] = db;
    open_ = true;
}

void Database::close()
{
    std::lock_guard lock(mutex_);
    for (auto& [thread, db] : connections_)
        sqlite3_close_v2(db);
    connections_.clear();
    transactionTables_.clear();
    open_ = false;
    keyIndex_ = -1;
}

bool Database::isOpen() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

int Database::keyIndex() const
{
    std::lock_guard lock(mutex_);
    return keyIndex_;
}

void Database::exportTo(const QString& target, const QByteArray& rawKey) const
{
    QByteArray key;
    {
        std::lock_guard lock(mutex_);
        if (!open_)
            throw Error(QStringLiteral("Database '%1' is not open").arg(name_));
        key = key_;
    }
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        throw Error(QStringLiteral("Cannot export database '%1': '%2' exists").arg(name_, target));
    // A connection of its own: the callers' connections may hold a
    // transaction, and a database cannot be attached inside one.
    sqlite3* db = openConnection(key);
    const auto fail = [&](const QString& step) {
        const QString message = engineMessage(db);
        sqlite3_close_v2(db);
        QFile::remove(target);
        throw Error(QStringLiteral("Cannot export database '%1' (%2): %3").arg(name_, step, message));
    };
    try {
        createOwnerFile(target);
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    sqlite3_stmt* attach = nullptr;
    if (sqlite3_prepare_v2(db, "attach database ?1 as exported key ?2", -1, &attach, nullptr) != SQLITE_OK)
        fail(QStringLiteral("attach"));
    const QByteArray path = target.toUtf8();
    sqlite3_bind_text(attach, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(attach, 2, rawKey.constData(), int(rawKey.size()), SQLITE_TRANSIENT);
    const int attached = sqlite3_step(attach);
    sqlite3_finalize(attach);
    if (attached != SQLITE_DONE)
        fail(QStringLiteral("attach"));
    // The copy keeps the write-ahead log of the database it came from;
    // sqlcipher_export writes in one transaction, synced at its commit.
    for (const char* step : {"pragma exported.synchronous=full", "select sqlcipher_export('exported')",
                             "pragma exported.journal_mode=wal", "detach database exported"}) {
        if (sqlite3_exec(db, step, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(QString::fromLatin1(step));
    }
    sqlite3_close_v2(db);
}

sqlite3* Database::connection()
{
    std::lock_guard lock(mutex_);
    if (!open_)
        throw Error(QStringLiteral("Database '%1' is not open").arg(name_));
    auto& db = connections_[std::this_thread::get_id()];
    if (!db)
        db = openConnection(key_);
    return db;
}

void Database::releaseThreadConnection()
{
    std::lock_guard lock(mutex_);
    auto it = connections_.find(std::this_thread::get_id());
    if (it != connections_.end()) {
        sqlite3_close_v2(it->second);
        connections_.erase(it);
    }
}

bool Database::inTransaction()
{
    return sqlite3_get_autocommit(connection()) == 0;
}

void Database::startTransaction(const QStringList& tables)
{
    sqlite3* db = connection();
    if (sqlite3_get_autocommit(db) == 0)
        throw Error(QStringLiteral("Database '%1' already has an active transaction").arg(name_));
    exec(db, "begin immediate");
    transactionTables_ = tables;
}

void Database::commit(bool flush)
{
    sqlite3* db = connection();
    exec(db, "commit");
    transactionTables_.clear();
    if (flush)
        checkpoint();
}

void Database::checkpoint()
{
    sqlite3_wal_checkpoint_v2(connection(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void Database::rollback()
{
    sqlite3* db = connection();
    transactionTables_.clear();
    if (sqlite3_get_autocommit(db) == 0)
        exec(db, "rollback");
}

void Database::executeScript(const QString& sql)
{
    exec(connection(), sql.toUtf8().constData());
}

bool Database::tableExists(const QString& table)
{
    Query query(*this, QStringLiteral("select 1 from sqlite_master where type='table' and name=:name"));
    query.bind(QStringLiteral("name"), table);
    return query.next();
}

void Database::copyTableTo(const QString& table, Database& target)
{
    const QString alias = QStringLiteral("copysource");
    target.attach(*this, alias);
    try {
        sqlite3* db = target.connection();
        exec(db, "begin immediate");
        try {
            target.copyTableFrom(alias, table);
            exec(db, "commit");
        } catch (...) {
            exec(db, "rollback");
            throw;
        }
    } catch (...) {
        target.detach(alias);
        throw;
    }
    target.detach(alias);
}

void Database::attach(const Database& other, const QString& alias)
{
    if (!isPlainName(alias))
        throw Error(QStringLiteral("'%1' is no name to attach a database under").arg(alias));
    QByteArray key;
    {
        std::lock_guard lock(other.mutex_);
        if (!other.open_)
            throw Error(QStringLiteral("Database '%1' is not open").arg(other.name_));
        key = other.key_;
    }
    // Statements must be finished before the attached file can be detached.
    Query attach(*this, QStringLiteral("attach database :path as %1 key :key").arg(alias));
    attach.bind(QStringLiteral("path"), other.filePath());
    attach.bind(QStringLiteral("key"), QString::fromLatin1(key));
    attach.exec();
}

void Database::detach(const QString& alias)
{
    if (!isPlainName(alias))
        throw Error(QStringLiteral("'%1' is no name to attach a database under").arg(alias));
    exec(connection(), QStringLiteral("detach database %1").arg(alias).toUtf8().constData());
}

void Database::copyTableFrom(const QString& alias, const QString& table)
{
    if (!isPlainName(alias))
        throw Error(QStringLiteral("'%1' is no name to attach a database under").arg(alias));
    QString createSql;
    {
        Query schema(*this, QStringLiteral("select sql from %1.sqlite_master where type='table' and name=:name")
                                .arg(alias));
        schema.bind(QStringLiteral("name"), table);
        if (!schema.next())
            throw Error(QStringLiteral("Table '%1' does not exist in the attached database '%2'").arg(table, alias));
        createSql = schema.value(0).toString();
    }
    // The table name is checked above against the schema, so quoting it is
    // enough to use it as an identifier.
    const QString quoted = quotedName(table);
    exec(connection(), QStringLiteral("drop table if exists main.%1").arg(quoted).toUtf8().constData());
    // Recreate with the source's own definition, then copy the rows: into an
    // empty table of the same definition the engine moves whole records.
    const int at = createSql.indexOf(QLatin1Char('('));
    exec(connection(), QStringLiteral("create table main.%1 %2").arg(quoted, createSql.mid(at)).toUtf8().constData());
    exec(connection(),
         QStringLiteral("insert into main.%1 select * from %2.%1").arg(quoted, alias).toUtf8().constData());
}

} // namespace tabledb
