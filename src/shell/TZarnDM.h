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

    // A new database of a build variant (see BuildVariant.h) gets the
    // variant's seed rows after the base ones.
    TZarnDM(const QString& dataFolder, const ZarnSecrets& secrets, const QString& variant = {});
    ~TZarnDM() override;

    // The process's instance while it exists (between the entry sequence's
    // steps 3 and 14), else null.
    static TZarnDM* Instance();

private:
    static std::unique_ptr<tabledb::Database> OpenOrSeed(const QString& dataFolder, const ZarnSecrets& secrets,
                                                         const QString& variant);
};

// The schema of every table the client keeps in ZarnDB; each statement
// creates its table only when missing.
QString ZarnDBSchemaScript();
// The rows a new installation starts with.
QString ZarnDBSeedScript();
// The rows a variant's new installation gets after the base ones, replacing
// some of them; empty for a variant without its own rows.
QString ZarnDBVariantSeedScript(const QString& variant);
