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
  NtaxPayerID text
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
