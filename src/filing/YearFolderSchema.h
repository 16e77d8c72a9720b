#pragma once

#include <QString>
#include <QStringList>

// The six tables of a year folder, as enterprise data packages and the
// balance-table import lay them out.
QString YearFolderSchemaScript();
QStringList YearFolderTableNames();

// The bookkeeping tables of the local database that only the exchange data
// module and the imports use; each statement creates its table when missing.
QString LocalExchangeSchemaScript();
