#pragma once

#include <QString>
#include <QStringList>

// The tables of a year folder, as enterprise data packages and the
// balance-table import lay them out: the script that creates the named ones.
// A folder holds only the tables its data came with; t_SetTableShow marks one
// with detailed bookkeeping data.
QString YearFolderSchemaScript(const QStringList& tables);
QStringList YearFolderTableNames();

// The bookkeeping tables of the local database that only the exchange data
// module and the imports use; each statement creates its table when missing.
QString LocalExchangeSchemaScript();
