#pragma once

#include <QString>

namespace tabledb {
class Database;
}

// The code followed by "-" and the names of each level of the code from the
// first level down, joined by "-" ("100101-现金-人民币"), from the year
// folder's segment lengths and chart of accounts. A code with "-", "." or "_"
// has one separator between its segments. A code shorter than the first
// level gives the code and "-".
QString GetAccountFullName(tabledb::Database& folder, const QString& code);
