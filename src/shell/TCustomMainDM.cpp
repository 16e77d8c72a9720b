#include "TCustomMainDM.h"

#include "TableDatabase.h"
#include "TableDbError.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// Copied by the engine beside the file and renamed over it, so that a
// failure at any step leaves the file as it was, and opened again.
void TCustomMainDM::ReencryptWith(tabledb::Database& db, const QByteArray& ownKey)
{
    if (db.keyIndex() <= 0)
        return;
    const QString staging = db.filePath() + QStringLiteral(".rekey");
    QFile::remove(staging);
    try {
        db.exportTo(staging, ownKey);
    } catch (const tabledb::Error& e) {
        std::fprintf(stderr, "zarn: the database keeps its former key: %s\n", e.message().toLocal8Bit().constData());
        return;
    }
    // The last connection folds the log into the file and removes it. A log
    // still there holds pages of the former key that the engine would lay
    // over the new file: the swap waits for a later open.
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

TCustomMainDM::TCustomMainDM(std::unique_ptr<tabledb::Database> database, QByteArray ownKey)
    : TCustomDM(*database), dbMain_(std::move(database)), ownKey_(std::move(ownKey))
{
}

TCustomMainDM::~TCustomMainDM() = default;

void TCustomMainDM::OpenDatabase()
{
    dbMain_->open(tabledb::Database::OpenMode::ExistingOnly);
    // What was put in the folder while the database was closed (the
    // delivered data of a reset) may be under a key every copy of the
    // program knows.
    if (!ownKey_.isEmpty())
        ReencryptWith(*dbMain_, ownKey_);
}

void TCustomMainDM::CloseDatabase()
{
    dbMain_->close();
}

bool TCustomMainDM::InTransaction()
{
    return dbMain_->inTransaction();
}

void TCustomMainDM::StartTransaction(const QStringList& tables)
{
    dbMain_->startTransaction(tables);
}

void TCustomMainDM::Commit(bool flush)
{
    dbMain_->commit(flush);
}

void TCustomMainDM::Rollback()
{
    dbMain_->rollback();
}
