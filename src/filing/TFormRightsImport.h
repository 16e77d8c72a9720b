#pragma once

#include <QString>

namespace tabledb {
class Database;
}

// The user form rights taken from the working-paper server's rights file:
// "UserFormRight.xml" and "UserFormSheetRight.xml" (data packets) of the
// unpacked file replace every local right row of the login name and its
// sheet rights. One transaction: a failure midway leaves the old rows.
// Throws TZarnException on any failure.
void ImportFormRights(tabledb::Database& database, const QString& folder, const QString& loginName);
