/*
 * Keeps the SQL that creates the tables and indexes of a year folder in one list, from which both
 * the script and the list of names are read, so the two cannot drift apart. A second, separate
 * script creates two list tables for the local database. The functions only return text; the
 * caller has to run it. Every statement says "if not exists", so running a script again leaves
 * existing tables and their rows alone, and also does not add a column to a table that is already
 * there.
 */
#include "YearFolderSchema.h"

namespace {

// `sql` may hold several statements, such as a table and its index, and ends each with a
// semicolon, so that entries can be joined into one script.
struct TableSchema {
    const char* name;
    const char* sql;
};

// Indexes serve the build's period look-ups and the detail ledger's order.
const TableSchema kYearFolderTables[] = {
    {"t_Account_ZT", R"sql(
create table if not exists t_Account_ZT (
  ContentID text, ZTID text, ZTName text, CompanyName text, FiscalYear integer, Vacation text,
  KM1Length integer, KM2Length integer, KM3Length integer, KM4Length integer,
  KM5Length integer, KM6Length integer, KM7Length integer
);
)sql"},
    {"t_Account_KM", R"sql(
create table if not exists t_Account_KM (
  ContentID varchar(40), KMDM varchar(20), KMMC varchar(255), JDFX integer, CurrencyDM varchar(10),
  UnitName varchar(10), Custom integer, Provider integer, Dept integer, Person integer, ItemName integer,
  KMLB varchar(20), KMSX varchar(20), BZKMDM varchar(10), KJZDDM varchar(20)
);
create index if not exists AccountKMCode on t_Account_KM (KMDM);
)sql"},
    {"t_YearBalance_Init", R"sql(
create table if not exists t_YearBalance_Init (
  ContentID text, KMDM text, FPeriod integer, InitBalance real, InitAmount real, InitFAmount real,
  CurrencyDM text, FDebit real, FCredit real, FYtdDebit real, FYtdCredit real, FEndBal real
);
create index if not exists YearBalancePeriod on t_YearBalance_Init (FPeriod, KMDM);
)sql"},
    {"t_Account_PZ", R"sql(
create table if not exists t_Account_PZ (
  ContentID text, KMDM text, pzrq text, pztype text, pzbh text, accessory integer, digest text,
  debitJE real, creditJE real, debitAmount real, creditAmount real, debitFM real, creditFM real,
  Price real, YWBH text, CustomDM text, ProviderDM text, DeptDM text, ManDM text, ItemDDM text,
  CurrencyDM text, rate real, AccPeriod integer, CalID text, YYRQ text, FPreparer text, PzMonth text,
  xh integer
);
create index if not exists AccountPZOrder on t_Account_PZ (KMDM, AccPeriod, pzrq, xh);
)sql"},
    {"t_SetTableShow", R"sql(
create table if not exists t_SetTableShow (
  TblID text, TableName text, TableText text, FieldName text, FieldText text, FieldWith integer,
  IFVisibled integer, RecNo integer
);
)sql"},
    {"t_Account_ZW", R"sql(
create table if not exists t_Account_ZW (
  ContentID text, softver text, periodCnt integer, periodbegin text, Curperiod text,
  period01 text, period02 text, period03 text, period04 text, period05 text, period06 text,
  period07 text, period08 text, period09 text, period10 text, period11 text, period12 text
);
)sql"},
};

} // namespace

// The script follows the order of kYearFolderTables, not that of `tables`, and a name given twice
// still adds its SQL once. An empty list gives an empty script.
QString YearFolderSchemaScript(const QStringList& tables)
{
    QString script;
    for (const TableSchema& table : kYearFolderTables) {
        // The comparison is case-sensitive, and a name that is not in the list is passed over
        // without an error.
        if (tables.contains(QLatin1String(table.name)))
            script += QLatin1String(table.sql);
    }
    return script;
}

// Each name returned here is one YearFolderSchemaScript() accepts, so passing the whole list
// creates the full set.
QStringList YearFolderTableNames()
{
    QStringList names;
    for (const TableSchema& table : kYearFolderTables)
        names << QLatin1String(table.name);
    return names;
}

// The columns repeat those of t_Account_ZT and t_Account_KM, written out a second time: a change
// to one copy does not reach the other.
QString LocalExchangeSchemaScript()
{
    return QStringLiteral(R"sql(
create table if not exists t_Account_ZT_List (
  ContentID text, ZTID text, ZTName text, CompanyName text, FiscalYear integer, Vacation text,
  KM1Length integer, KM2Length integer, KM3Length integer, KM4Length integer,
  KM5Length integer, KM6Length integer, KM7Length integer
);
create table if not exists t_Account_KM_List (
  ContentID varchar(40), KMDM varchar(20), KMMC varchar(255), JDFX integer, CurrencyDM varchar(10),
  UnitName varchar(10), Custom integer, Provider integer, Dept integer, Person integer, ItemName integer,
  KMLB varchar(20), KMSX varchar(20), BZKMDM varchar(10), KJZDDM varchar(20)
);
)sql");
}
