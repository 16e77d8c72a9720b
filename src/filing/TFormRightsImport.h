#pragma once

#include <QString>

namespace tabledb {
class Database;
}

// The user form rights taken from the working-paper server's rights file:
// "UserFormRight.xml" and "UserFormSheetRight.xml" (data packets) of the
// unpacked file replace every local right row of the login name and its
// sheet rights. Rows are matched by account, form type and period: a matched
// row keeps its local ID, a new one gets an ID of the local table (the
// server's IDs may be held by other users' rows here). One transaction: a
// failure midway leaves the old rows.
// Throws TZarnException on any failure.
void ImportFormRights(tabledb::Database& database, const QString& folder, const QString& loginName);
