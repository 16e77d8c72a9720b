#include "TCustomMainDM.h"

#include "TableDatabase.h"

TCustomMainDM::TCustomMainDM(std::unique_ptr<tabledb::Database> database)
    : TCustomDM(*database), dbMain_(std::move(database))
{
}

TCustomMainDM::~TCustomMainDM() = default;

void TCustomMainDM::OpenDatabase()
{
    dbMain_->open(tabledb::Database::OpenMode::ExistingOnly);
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
