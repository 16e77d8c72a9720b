#pragma once

#include "TCustomMainDM.h"

#include <QString>

class TZarnGlobals;
struct ZarnSecrets;

// The main data module: database "ZarnDB" in the installation's data/ folder.
// An empty or missing data/ folder gets a new database with the schema and the
// installation's seed rows; any other data/ must hold a database that one of
// the table passwords opens, or creation fails naming the file.
class TZarnDM : public TCustomMainDM {
public:
    static constexpr const char* kDatabaseName = "ZarnDB";

    TZarnDM(const QString& dataFolder, const ZarnSecrets& secrets);
    ~TZarnDM() override;

    // The process's instance while it exists (between the entry sequence's
    // steps 3 and 14), else null.
    static TZarnDM* Instance();

private:
    static std::unique_ptr<tabledb::Database> OpenOrSeed(const QString& dataFolder, const ZarnSecrets& secrets);
};

// The schema of every table the client keeps in ZarnDB; each statement
// creates its table only when missing.
QString ZarnDBSchemaScript();
// The rows a new installation starts with.
QString ZarnDBSeedScript();
