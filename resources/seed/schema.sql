-- Tables of the main database ZarnDB. Each statement creates its table only
-- when it is missing, so a newer client adds its tables to an older database.

create table if not exists SystemConfig (
  UserID integer not null default 0,
  Category text not null,
  Name text not null,
  Label text,
  Description text,
  Value text,
  DefaultValue text,
  Internal integer not null default 0
);
create index if not exists SystemConfigKey on SystemConfig (UserID, Category, Name);

create table if not exists CodeTable (
  Name text not null,
  Code text not null,
  Description text
);
create index if not exists CodeTableName on CodeTable (Name);

create table if not exists "User" (
  ID integer primary key autoincrement,
  UserName text,
  Password text,
  Enabled integer not null default 1,
  Name text,
  Email text,
  MobilePhone text,
  Supervisor integer not null default 0,
  Region text,
  Address text,
  Industry text,
  WorkPhone text,
  Fax text,
  PostCode text,
  RegInServ integer not null default 0,
  UserType text,
  Company text,
  TaxPayerID text,
  NtaxPayerID text,
  ServiceRefusal text
);

create table if not exists Module (
  ID integer primary key,
  Category text,
  ModuleName text,
  DisplayName text,
  Description text,
  FormTypeID integer,
  URL text,
  Active integer not null default 1,
  StartupIndex integer not null default 0,
  ModuleType integer not null default 0,
  ExtProps text,
  BizCategory text,
  "Index" integer not null default 0,
  ImageIndex integer not null default -1,
  ToolBarIndex integer not null default 0,
  "Group" text,
  VisibleFilter text,
  EnabledFilter text,
  ActionType integer not null default 0,
  ActionName text,
  FrameCanShare integer not null default 0,
  FrameClassName text,
  Version integer not null default 0
);

create table if not exists Category (
  Category text primary key,
  Label text,
  Description text,
  "Level" integer not null default 0,
  CatType integer not null default 0,
  Parent text,
  "Index" integer not null default 0,
  ImageIndex integer not null default -1,
  ImageIndex2 integer not null default 0,
  MenuIndex integer not null default -1,
  MenuLevel integer not null default 0,
  MenuCaption text,
  VisibleFilter text,
  EnabledFilter text,
  Version integer not null default 0
);

-- Taxpayer accounts, their users and properties. AutoID numbers the rows;
-- ID is the account's key (32 hexadecimal digits).
create table if not exists Account (
  AutoID integer primary key autoincrement,
  ID text not null unique,
  FullName text not null,
  TaxpayerID text not null,
  TaxpayerPWD text,
  TaxpayerLoginName text,
  AccountType text
);
create index if not exists AccountTaxpayerID on Account (TaxpayerID);
-- Taxpayer numbers are written trimmed and in upper case; a number written
-- before may be in another spelling, and only a number with something other
-- than digits and capital letters can be. The lookups by number read such
-- rows besides the exact match: they are indexed apart so that a lookup does
-- not read every account.
create index if not exists AccountTaxpayerIDOther on Account (TaxpayerID)
  where TaxpayerID glob '*[^0-9A-Z]*';

create table if not exists UserAccount (
  UserID integer not null,
  AccountID text not null
);
create index if not exists UserAccountKey on UserAccount (UserID, AccountID);

create table if not exists AccountProp (
  ID integer primary key autoincrement,
  AccountID text not null,
  Category text not null,
  SubCategory text not null,
  Name text not null,
  Value text not null
);
create index if not exists AccountPropKey on AccountProp (AccountID, Category, SubCategory, Name);
-- The taxpayer number held as a property, indexed as the account's column.
create index if not exists AccountPropTaxpayerID on AccountProp (Value)
  where Category = 'TAX' and SubCategory = 'INFO' and Name = 'NSRSBH';
create index if not exists AccountPropTaxpayerIDOther on AccountProp (Value)
  where Category = 'TAX' and SubCategory = 'INFO' and Name = 'NSRSBH' and Value glob '*[^0-9A-Z]*';

-- Booleans are 0 or 1; EditType and DataType are integers held as text.
create table if not exists AccountPropDef (
  ID integer primary key autoincrement,
  Category text not null,
  SubCategory text not null,
  Name text not null,
  Label text not null,
  DefaultValue text,
  Description text,
  Editable integer not null default 1,
  Visible integer not null default 1,
  CodeTable text,
  FormEditable integer not null default 0,
  EditType text,
  DataType text,
  Required integer not null default 0,
  DataFormat text
);

-- Form types and saved forms. Date-times are held as "yyyy-MM-dd HH:mm:ss"
-- text, which compares in time order.
create table if not exists FormType (
  ID integer primary key autoincrement,
  Category text,
  SubCategory text,
  Name text,
  Description text,
  TemplateURL text,
  Version text,
  Build text,
  BizDateType text,
  PzzlDm text,
  FtConfig text
);

create table if not exists Form (
  ID integer primary key autoincrement,
  AccountID text,
  FormType integer,
  Version text,
  Build text,
  CreateUser integer,
  CreateDate text,
  ModifiedDate text,
  URL text,
  BizDateBegin text,
  BizDateEnd text,
  BizDateType text,
  GUID text,
  WhoWrite text not null default '',
  SBBH text,
  Memo text
);
create index if not exists FormAccount on Form (AccountID, FormType);

create table if not exists FormResponse (
  ID integer primary key autoincrement,
  FormID integer,
  ServerID integer,
  SubmitDate text,
  HandleDate text,
  State integer,
  URL text,
  ErrCode text,
  ErrMessage text
);

create table if not exists FormReference (
  ID integer primary key autoincrement,
  FormName text,
  FormSheetName text,
  FormSheetIndex integer,
  RowCell text,
  FormItemName text,
  FormItemCells text,
  Category text,
  Title text,
  IsDefault integer not null default 0,
  IsFree integer not null default 0,
  Content text
);

-- Working papers: ledger sets, account codes and balance lists of the
-- accounts (also written by the bookkeeping imports), cell fetch rules with
-- their histories, the cell edit log and the operators' form rights.
create table if not exists t_Account_ZT (
  AccountID text,
  ContentID text,
  ZTID text,
  ZTName text,
  CompanyName text,
  FiscalYear text,
  Vacation text,
  KM1Length integer,
  KM2Length integer,
  KM3Length integer,
  KM4Length integer,
  KM5Length integer,
  KM6Length integer,
  KM7Length integer
);
create index if not exists AccountZTKey on t_Account_ZT (AccountID, FiscalYear);

create table if not exists t_Account_KM (
  AccountID text,
  ContentID varchar(40),
  KMDM varchar(20),
  KMMC varchar(255),
  JDFX integer,
  CurrencyDM varchar(10),
  UnitName varchar(10),
  Custom integer,
  Provider integer,
  Dept integer,
  Person integer,
  ItemName integer,
  KMLB varchar(20),
  KMSX varchar(20),
  BZKMDM varchar(10),
  KJZDDM varchar(20)
);
create index if not exists AccountKMKey on t_Account_KM (AccountID, KMDM);

create table if not exists t_KMBalanceList (
  ACCOUNTID text,
  FiscalYear integer,
  KMDM text,
  PKMDM text,
  QCJF real,
  QCDF real,
  LJJF real,
  LJDF real,
  QMJF real,
  QMDF real,
  XTJE real,
  SJJE real
);
create index if not exists KMBalanceListKey on t_KMBalanceList (ACCOUNTID, FiscalYear, KMDM);

create table if not exists t_KMBalanceList_Rule (
  RuleID text,
  FormType integer,
  FiscalYear integer,
  SheetIndex integer,
  CellType integer,
  CellXY text,
  KeyWords text,
  eWordsList text,
  RuleSets text,
  CanGetData text,
  Remark text,
  EditDatetime text,
  AccountID text
);
create index if not exists KMBalanceListRuleKey on t_KMBalanceList_Rule (AccountID, FormType, FiscalYear, SheetIndex, CellXY);

create table if not exists t_KMBalanceList_Rule_BZ (
  RuleID text,
  FormType integer,
  FiscalYear integer,
  SheetIndex integer,
  CellType integer,
  CellXY text,
  KeyWords text,
  eWordsList text,
  RuleSets text,
  CanGetData text,
  Remark text,
  EditDatetime text,
  AccountID text
);
create index if not exists KMBalanceListRuleBZKey on t_KMBalanceList_Rule_BZ (FormType, SheetIndex, CellXY);

create table if not exists t_KMBalanceList_Rule_History (
  RuleID text,
  XH integer,
  CellType integer,
  KeyWords text,
  eWordsList text,
  RuleSets text,
  CanGetData text,
  Remark text,
  TotalValue real,
  EditDatetime text
);
create index if not exists KMBalanceListRuleHistoryKey on t_KMBalanceList_Rule_History (RuleID, XH);

create table if not exists t_KMBalanceList_History (
  RuleID text,
  XH integer,
  KMDM text,
  PKMDM text,
  QCJF real,
  QCDF real,
  LJJF real,
  LJDF real,
  QMJF real,
  QMDF real,
  XTJE real,
  SJJE real,
  EditDateTime text
);
create index if not exists KMBalanceListHistoryKey on t_KMBalanceList_History (RuleID, XH);

create table if not exists t_CellValueEdit_Log (
  FormUrl text,
  AccountID text,
  SheetName text,
  SheetIndex integer,
  CellXY text,
  OldValue text,
  NewValue text,
  Balance text,
  EditSM text,
  EditOr text,
  EditDateTime text
);
create index if not exists CellValueEditLogKey on t_CellValueEdit_Log (AccountID, FormUrl);

create table if not exists UserFormRight (
  ID integer primary key,
  UserID text,
  Name text,
  TaxID text,
  BizDateBegin text,
  BizDateEnd text,
  RightSet integer,
  FormUrl text
);

-- ID 0 with a form type's Name: the template rows of that form type's sheets.
create table if not exists UserFormSheetRight (
  ID integer not null,
  SheetIndex integer,
  RightSet integer,
  SheetName text,
  Name text
);
create index if not exists UserFormSheetRightKey on UserFormSheetRight (ID, SheetIndex);

-- Standard charts of accounts for account matching, with the accounting
-- systems and alternative account names (seeded).
create table if not exists t_BZKM (
  KJZDDM text, KMDM text, KMMC varchar(50), KMLB text, JDFX varchar(10)
);
create index if not exists BZKMKey on t_BZKM (KJZDDM, KMDM);
create table if not exists t_KJZD (
  KJZDDM text, KJZD text
);
create table if not exists t_KMPPB (
  KJZDDM text, KMMC text, BZKMDM text
);

-- Update packages announced by the update service, one row per package. The
-- client writes a row with INSTALLED and DOWNLOADED false and sets DOWNLOADED
-- once the file is in update/; the outside loader installs it and sets
-- INSTALLED.
create table if not exists PackageVersion (
  VERSION_ID integer,
  MAIN_VERSION text,
  PACKAGE_NAME text primary key,
  DISPLAY_NAME text,
  PACKAGE_TYPE text,
  VERSION_NO text,
  BUILD_NO text,
  DEPEND_VERSION integer,
  FILE_URL text,
  FILE_NAME text,
  FILE_SIZE integer,
  FILE_MD5 text,
  LOCAL_PATH text,
  COMPRESS_MODE text,
  DOWNLOAD_MODE integer,
  SUMMARY text,
  NEED_RESTART integer not null default 0,
  VERSION integer,
  SHELL_COMMAND text,
  SQL_COMMAND text,
  INSTALLED integer not null default 0,
  DOWNLOADED integer not null default 0
);
