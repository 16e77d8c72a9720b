-- The rows a new installation starts with: the configuration (global rows
-- with UserID 0, and the rows of user 1 that every later user copies), the
-- captions of the configuration categories, and the demo user.

insert into SystemConfig (UserID, Category, Name, Label, Description, Value, DefaultValue, Internal) values
  (0, 'SYSTEM', 'ZARNSERVICEURLSECURITY', '安全服务地址', '用户登录与注册服务的地址', '', 'http://127.0.0.1:8080/zarn', 0),
  (0, 'SYSTEM', 'ZARNSERVICEURLSUPPORT', '支持服务地址', '更新与支持服务的地址', '', 'http://127.0.0.1:8080/zarn', 0),
  (0, 'SYSTEM', 'ZARNSERVICEURLDATA', '数据服务地址', '数据服务的地址', '', 'http://127.0.0.1:8080/zarn', 0),
  (0, 'SYSTEM', 'ZARNSERVICEURLTAX', '税务服务地址', '报表检查与提交服务的地址', '', 'http://127.0.0.1:8080/zarn', 0),
  (0, 'SYSTEM', 'ZARNMAINAPPID', '主程序编号', '', '', '88', 1),
  (0, 'SYSTEM', 'ZARNMAINVERSIONNAME', '主版本名称', '', '', 'Zarn2026', 1),
  (0, 'SYSTEM', 'ALLOWONLINETXN', '允许网上申报', '', '', '1', 0),
  (0, 'SYSTEM', 'CHECKCA', '请求签名', '提交请求时附加数字签名', '', '0', 0),
  (0, 'SYSTEM', 'CHECKCAONLOGIN', '登录时检查证书', '', '', '0', 0),
  (0, 'SYSTEM', 'CHECKUPDATEONSTARTUP', '启动时检查更新', '', '', '0', 0),
  (0, 'SYSTEM', 'CHECKUPDATEINTERVAL', '检查更新间隔(秒)', '', '', '7200', 0),
  (0, 'SYSTEM', 'AUTOUPDATE', '自动更新', '登录窗口显示后自动检查更新', '', '0', 0),
  (0, 'SYSTEM', 'COMMONVERSION', '公共版本', '', '', '', 1),
  (0, 'SYSTEM', 'ACCOUNTPWDENCRYPTTYPE', '账户密码保存方式', '', '', '0', 1),
  (0, 'SYSTEM', 'REGIONID', '地区', '', '', '', 0),
  (0, 'SYSTEM', 'LASTUPDATEDATE', '最后更新日期', '', '', '', 1),
  (0, 'SYSTEM', 'CURRENTUPDATEVERSION', '当前更新版本', '', '', '0', 1),
  (0, 'SYSTEM', 'LOADBPLPACKAGES', '加载扩展包', '', '', '', 1),
  (0, 'SYSTEM', 'CONFIGURABLE', '允许修改系统配置', '托盘菜单（未登录时）与主窗口菜单提供系统配置', '', '1', 0),
  (0, 'SYSTEM', 'RUNONOSSTARTUP', '开机自动运行', '', '', '0', 0),
  (0, 'SYSTEM', 'QUERYCREATEACCOUNT', '询问创建账户', '', '', '1', 0),
  (0, 'SYSTEM', 'MAINFORMCLOSEMODAL', '关闭主窗口时退出', '', '', '0', 0),
  (0, 'SYSTEM', 'DEFAULTMODULEIMAGEINDEX', '模块默认图标', '', '', '0', 1),
  (0, 'SYSTEM', 'IMSERVER', '即时通讯服务器', '', '', '127.0.0.1', 0),
  (0, 'SYSTEM', 'IMSERVERPORT', '即时通讯端口', '', '', '5222', 0),
  (0, 'SYSTEM', 'IMUSESSL', '即时通讯使用SSL', '', '', '0', 0),
  (0, 'SYSTEM', 'SMSURL', '短信网关地址', '', '', '', 0),
  (0, 'UI', 'ABOUTTITLE', '关于窗口标题', '', '', '关于 Zarn 财税申报客户端', 1),
  (0, 'UI', 'LOGINTITLE', '登录窗口标题', '', '', 'Zarn 财税申报客户端', 1),
  (0, 'UI', 'LOGINMEMO', '登录说明', '', '', '', 1),
  (0, 'UI', 'LOGINMEMOSAM', '登录说明(示例)', '', '', '', 1),
  (0, 'UI', 'ACCOUNTTITLE', '账户管理标题', '', '', '纳税人账户管理', 1),
  (0, 'UI', 'MAINTITLE', '主窗口标题', '', '', 'Zarn 财税申报客户端', 1),
  (0, 'UI', 'WIZARDMEMO', '向导说明', '', '', '本向导将引导您完成以下操作。', 1),
  (0, 'UI', 'WIZARDNEWFORMTITLE', '新建报表向导标题', '', '', '新建报表', 1),
  (0, 'UI', 'CATEGORYPAGELEFTTAB', '分类页签在左侧', '', '', '0', 0),
  (0, 'UI', 'MULTIPLEMODULETAB', '显示模块页签', '', '', '1', 0),
  (0, 'UI', 'SIMPLESTYLE', '简洁界面', '', '', '0', 0),
  (0, 'UI', 'SIMPLESTYLEHEIGHT', '简洁界面高度', '', '', '576', 1),
  (0, 'UI', 'SIMPLESTYLEWIDTH', '简洁界面宽度', '', '', '324', 1),
  (0, 'UI', 'SIMPLESTYLELCWIDTH', '简洁界面左栏宽度', '', '', '315', 1),
  (0, 'UI', 'LOGOFILENAME', '标志图片', '', '', '', 1),
  (0, 'UI', 'MAINFORMCLASSNAME', '主窗口类名', '', '', 'TZarnMainForm', 1),
  (0, 'UI', 'LOGINFORMCLASSNAME', '登录窗口类名', '', '', 'TZarnLoginForm', 1),
  (0, 'UI', 'STARTUPINFORMATION', '启动提示', '', '', '', 1),
  (0, 'UI', 'DEFAULTSKINNAME', '界面皮肤', '', '', 'Office2007Blue', 0),
  (0, 'LOGIN', 'REMENBERPASSWORD', '记住密码', '', '', '0', 1),
  (0, 'LOGIN', 'AUTOLOGIN', '自动登录', '', '', '0', 1),
  (0, 'LOGIN', 'LOGINNAME', '登录名', '', '', '', 1),
  (0, 'LOGIN', 'LOGINPASSWORD', '登录密码', '', '', '', 1),
  (0, 'LOGIN', 'LOGINTYPE', '登录方式', '', '', '0', 1),
  (0, 'PROXY', 'PROXYTYPE', '代理类型', '0 直接连接,1 SOCKS4,2 SOCKS4A,3 SOCKS5,4 HTTP代理,5 系统设置', '', '0', 0),
  (0, 'PROXY', 'HOST', '代理服务器', '', 'nil', 'nil', 0),
  (0, 'PROXY', 'PORT', '代理端口', '', 'nil', 'nil', 0),
  (0, 'PROXY', 'USERNAME', '代理用户名', '', 'nil', 'nil', 0),
  (0, 'PROXY', 'PASSWORD', '代理密码', '', 'nil', 'nil', 0),
  (0, 'PROXY', 'NEEDPROXYAUTHENTICATION', '代理需要认证', '', '', '0', 0),
  (0, 'TAX', 'BIZDATEMODE', '业务日期模式', '', '', '0', 1),
  (0, 'TAX', 'ENCRYPTPSW', '税务服务密钥', '', '', '', 1),
  (0, 'TAX', 'REALTIMEVALIDATEDATA', '实时校验', '每次编辑单元格后校验报表', '', '0', 0),
  (0, 'TAX', 'USEWIZARD', '使用向导', '', '', '1', 0),
  (0, 'SERVER', 'REMOTEIP', '底稿服务器地址', '', '', '127.0.0.1', 0),
  (0, 'SERVER', 'REMOTEPORT', '底稿服务器端口', '', '', '9925', 0),
  (0, 'SERVER', 'REMOTEPSW', '底稿服务器密码', '', '', '', 0),
  (0, 'ZFD', 'DYNAROW', '允许插入行', '', '', '1', 0),
  (0, 'IM', 'SERVERROSTERSEARCH', '服务器联系人搜索', '', '', '1', 0),
  (0, 'IM', 'LOCALROSTERSEARCH', '本地联系人搜索', '', '', '1', 0),
  (0, 'IM', 'NOTFETCHROSTER', '不获取联系人', '', '', '0', 0),
  (1, 'SYSTEM', 'ZARNSERVICEURLSECURITY', '安全服务地址', '', '', 'http://127.0.0.1:8080/zarn', 0),
  (1, 'SYSTEM', 'ZARNSERVICEURLSUPPORT', '支持服务地址', '', '', 'http://127.0.0.1:8080/zarn', 0),
  (1, 'SYSTEM', 'ZARNSERVICEURLDATA', '数据服务地址', '', '', 'http://127.0.0.1:8080/zarn', 0),
  (1, 'SYSTEM', 'ZARNSERVICEURLTAX', '税务服务地址', '', '', 'http://127.0.0.1:8080/zarn', 0),
  (1, 'SYSTEM', 'QUERYCREATEACCOUNT', '询问创建账户', '', '', '1', 0),
  (1, 'TAX', 'USEWIZARD', '使用向导', '', '', '1', 0),
  (1, 'ZFD', 'DYNAROW', '允许插入行', '', '', '1', 0);

insert into CodeTable (Name, Code, Description) values
  ('SYSCAT.SYSTEM', 'SYSTEM', '系统'),
  ('SYSCAT.UI', 'UI', '界面'),
  ('SYSCAT.LOGIN', 'LOGIN', '登录'),
  ('SYSCAT.PROXY', 'PROXY', '代理服务器'),
  ('SYSCAT.TAX', 'TAX', '税务'),
  ('SYSCAT.SERVER', 'SERVER', '底稿服务器'),
  ('SYSCAT.ZFD', 'ZFD', '报表'),
  ('SYSCAT.IM', 'IM', '即时通讯'),
  ('CAT.TAX', 'TAX', '税务信息'),
  ('QYSDS.YJFS', '1', '按照实际利润额预缴'),
  ('QYSDS.YJFS', '2', '按照上一纳税年度应纳税所得额平均额预缴'),
  ('QYSDS.YJFS', '3', '按照税务机关确定的其他方法预缴');

-- The demo user: login name "demo", password "demo" (stored as its MD5 digest).
insert into "User" (ID, UserName, Password, Enabled, Name, Email, MobilePhone, Supervisor, RegInServ, UserType, Company)
values (1, 'demo', 'FE01CE2A7FBAC8FAFAED7C982A04E229', 1, '演示用户', 'demo@example.com', '', 1, 1, '0', '演示企业');

-- Account properties: the caption of the default sub-category of "TAX" and
-- the definitions of the account information every account carries.
insert into CodeTable (Name, Code, Description) values
  ('CAT.INFO', 'INFO', '基本信息'),
  ('TAX.USERTYPE', '1', '普通用户'),
  ('TAX.USERTYPE', '2', '个人所得税用户');

insert into AccountPropDef (Category, SubCategory, Name, Label, DefaultValue, Description, Editable, Visible,
                            CodeTable, FormEditable, EditType, DataType, Required, DataFormat) values
  ('TAX', 'INFO', 'NSRSBH', '纳税人识别号', null, '税务登记号码', 0, 1, '', 0, '0', '0', 1, ''),
  ('TAX', 'INFO', 'NSRMC', '纳税人名称', null, '企业名称', 1, 1, '', 0, '0', '0', 1, ''),
  ('TAX', 'INFO', 'USER_TYPE', '用户类型', null, '1 普通用户，2 个人所得税用户', 1, 1, 'TAX.USERTYPE', 0, '3', '0', 1, '');

-- The demo user's taxpayer account, with the account information filled in,
-- so that a demo login has a current account and new forms need no typing,
-- and its online login, without which no back-end call goes out for it.
insert into Account (ID, FullName, TaxpayerID, TaxpayerPWD, TaxpayerLoginName, AccountType)
values ('6F1C2A9E4B7D4E0A9C3B5D8E2F7A1B40', '演示企业有限公司', '91110108MA01K7XG3T', 'demo', '91110108MA01K7XG3T', '0');
insert into UserAccount (UserID, AccountID) values (1, '6F1C2A9E4B7D4E0A9C3B5D8E2F7A1B40');
insert into AccountProp (AccountID, Category, SubCategory, Name, Value) values
  ('6F1C2A9E4B7D4E0A9C3B5D8E2F7A1B40', 'TAX', 'INFO', 'NSRSBH', '91110108MA01K7XG3T'),
  ('6F1C2A9E4B7D4E0A9C3B5D8E2F7A1B40', 'TAX', 'INFO', 'NSRMC', '演示企业有限公司'),
  ('6F1C2A9E4B7D4E0A9C3B5D8E2F7A1B40', 'TAX', 'INFO', 'USER_TYPE', '1');

-- The navigation of a new installation: category pages, their groups, and
-- the modules in them (open kinds: 0 action, 1 frame, 6 web page, 7 program
-- or address handed to the desktop).
insert into Category (Category, Label, Description, "Level", CatType, Parent, "Index", ImageIndex, ImageIndex2,
                      MenuIndex, MenuLevel, MenuCaption, VisibleFilter, EnabledFilter, Version) values
  ('TAX', '税务申报', '报表的填写、审核与申报', 1, 1, '', 1, 0, 0, 1, 1, '申报(&T)', '', '', 0),
  ('TAX_FORMS', '申报表', '各类申报表', 2, 2, 'TAX', 1, 1, 0, 1, 2, '', '', '', 0),
  ('TAX_QUERY', '申报查询', '申报结果与历史', 2, 1, 'TAX', 2, 2, 0, 2, 2, '', '', '', 0),
  ('FIN', '财务报表', '财务报表与底稿', 1, 1, '', 2, 3, 0, 2, 1, '财务(&F)', '', '', 0),
  ('FIN_STAT', '财务报表', '资产负债表、利润表', 2, 2, 'FIN', 1, 4, 0, 1, 2, '', '', '', 0),
  ('FIN_DATA', '账务数据', '账套导入与余额', 2, 3, 'FIN', 2, 5, 0, 2, 2, '', '', '', 0),
  ('SYS', '系统管理', '用户、账户与系统设置', 1, 1, '', 3, 6, 0, 3, 1, '系统(&S)', '', '', 0),
  ('SYS_SET', '系统设置', '系统配置与维护', 2, 1, 'SYS', 1, 7, 0, 1, 2, '', '', '', 0),
  ('IM', '即时通讯', '企业内部的即时通讯', 1, 1, '', 4, 8, 0, 4, 1, '通讯(&I)', '', '', 0),
  ('IM_MAIN', '即时通讯', '联系人与对话', 2, 1, 'IM', 1, 9, 0, 1, 2, '', '', '', 0);

-- A forms list's ExtProps starts with the new-form wizard's page flags: the
-- welcome page is passed over; without flags the wizard shows no window.
insert into Module (ID, Category, ModuleName, DisplayName, Description, FormTypeID, URL, Active, StartupIndex,
                    ModuleType, ExtProps, BizCategory, "Index", ImageIndex, ToolBarIndex, "Group", VisibleFilter,
                    EnabledFilter, ActionType, ActionName, FrameCanShare, FrameClassName, Version) values
  (1, 'TAX_FORMS', 'M_EIT_ANNUAL', '企业所得税年度申报', '企业所得税年度纳税申报表', 2, '', 1, 1, 1, '0111', 'TAX', 1, 10, 1, 'A', '', '', 1, '', 0, 'TZarnListFrame', 0),
  (2, 'TAX_FORMS', 'M_EIT_QUARTER', '企业所得税季度预缴', '企业所得税月(季)度预缴申报表', 1, 'filing/declare?token=%s&guid=%s', 1, 0, 1, '0111', 'TAX', 2, 11, 0, 'A', '', '', 1, '', 0, 'TZarnListFrame', 0),
  (3, 'TAX_FORMS', 'M_VAT', '增值税申报', '增值税纳税申报表', 0, '', 1, 0, 2, '0111', 'VAT', 3, 12, 0, 'A', '', '', 1, '', 0, 'TZarnListFrame', 0),
  (4, 'TAX_QUERY', 'M_FILING_PORTAL', '网上申报查询', '在线查询申报结果', 0, '<GC:SYSTEM.ZARNSERVICEURLTAX>/', 1, 0, 1, '', '', 1, 13, 0, 'A', '', '', 6, '', 0, '', 0),
  (5, 'FIN_STAT', 'M_BALANCE_SHEET', '资产负债表', '企业会计准则资产负债表', 0, '', 1, 0, 2, '0111', 'CWBB', 1, 14, 2, 'A', '', '', 1, '', 0, 'TZarnListFrame', 0),
  (6, 'FIN_STAT', 'M_INCOME_STATEMENT', '利润表', '企业会计准则利润表', 0, '', 1, 0, 2, '0111', 'CWBB', 2, 15, 0, 'A', '', '', 1, '', 0, 'TZarnListFrame', 0),
  (7, 'FIN_DATA', 'M_LEDGER_IMPORT', '账套数据导入', '从财务软件导入账套数据', 0, '', 1, 0, 2, '', '', 1, 16, 0, 'A', '', '', 1, '', 0, 'TexpDataFrame', 0),
  (8, 'SYS_SET', 'M_ACCOUNTS', '纳税人账户管理', '管理纳税人账户', 0, '', 1, 0, 1, '', '', 1, 17, 3, 'A', '', '', 0, 'actAccountManager', 0, '', 0),
  (9, 'SYS_SET', 'M_LOGOUT', '注销', '注销当前用户', 0, '', 1, 0, 1, '', '', 2, 18, 0, 'B', '', '', 0, 'actLogout', 0, '', 0),
  (10, 'SYS_SET', 'M_EXIT', '退出系统', '退出客户端', 0, '', 1, 0, 1, '', '', 3, 19, 4, 'B', '', '', 0, 'actSystemExit', 0, '', 0),
  (11, 'TOP', 'M_HELP_SITE', '帮助网站', '在浏览器中打开帮助网站', 0, 'https://example.com/', 1, 0, 1, '', '', 1, 20, 0, 'Z', '', '', 7, '', 0, '', 0);

-- The settings pages of 系统设置: the user's options, the messaging proxy, and
-- backup and restore of the data folder.
insert into Module (ID, Category, ModuleName, DisplayName, Description, FormTypeID, URL, Active, StartupIndex,
                    ModuleType, ExtProps, BizCategory, "Index", ImageIndex, ToolBarIndex, "Group", VisibleFilter,
                    EnabledFilter, ActionType, ActionName, FrameCanShare, FrameClassName, Version) values
  (40, 'SYS_SET', 'M_SYS_PREFS', '系统选项', '编辑当前用户的系统选项，或将系统重置为初始状态', 0, '', 1, 0, 1, '', '', 4, 21, 0, 'A', '', '', 1, '', 0, 'TSystemPrefsFrame', 0),
  (41, 'SYS_SET', 'M_SYS_IMPREFS', '即时通讯代理', '即时通讯的网络代理设置', 0, '', 1, 0, 1, '', '', 5, 22, 0, 'A', '', '', 1, '', 0, 'TSystemPrefsIMExtFrame', 0),
  (42, 'SYS_SET', 'M_SYS_BACKUP', '数据备份与恢复', '备份系统数据或从备份中恢复', 0, '', 1, 0, 1, '', '', 6, 23, 0, 'A', '', '', 1, '', 0, 'TSystemBackupFrame', 0);

-- The user's own pages under the system settings: profile and password,
-- the modules shown, the to-do list and the schedule it opens.
insert into Module (ID, Category, ModuleName, DisplayName, Description, FormTypeID, URL, Active, StartupIndex,
                    ModuleType, ExtProps, BizCategory, "Index", ImageIndex, ToolBarIndex, "Group", VisibleFilter,
                    EnabledFilter, ActionType, ActionName, FrameCanShare, FrameClassName, Version) values
  (50, 'SYS_SET', 'M_SYSTEM_USER', '用户资料', '修改用户资料与登录密码', 0, '', 1, 0, 1, '', '', 7, 17, 0, 'A', '', '', 1, '', 0, 'TSystemUserFrame', 0),
  (51, 'SYS_SET', 'M_SYSTEM_MODULE', '系统模块设置', '选择需要显示的功能模块', 0, '', 1, 0, 1, '', '', 8, 17, 0, 'A', '', '', 1, '', 0, 'TSystemModuleFrame', 0),
  (52, 'SYS_SET', 'SCHEDULER_TODO', '待办事项', '逾期、今日、本周与本月的日程', 0, '', 1, 0, 2, '', '', 9, 17, 0, 'A', '', '', 1, '', 0, 'TZarnSchedulerTodoFrame', 0),
  (53, 'SYS_SET', 'SCHEDULER_PLAN', '日程安排', '按日安排日程', 0, '', 1, 0, 2, '', '', 10, 17, 0, 'A', '', '', 1, '', 0, 'TZarnSchedulerFrame', 0);

-- The messaging client's page: its frame starts the client, logs in as the
-- platform user and shows the contact list.
insert into Module (ID, Category, ModuleName, DisplayName, Description, FormTypeID, URL, Active, StartupIndex,
                    ModuleType, ExtProps, BizCategory, "Index", ImageIndex, ToolBarIndex, "Group", VisibleFilter,
                    EnabledFilter, ActionType, ActionName, FrameCanShare, FrameClassName, Version) values
  (60, 'IM_MAIN', 'M_IM', '即时通讯', '与同事即时通讯', 0, '', 1, 0, 1, '', '', 1, 24, 0, 'A', '', '', 1, '', 0, 'TZarnIMFrame', 0);

-- The form types of the templates scripts/make-root installs into template/
-- (TemplateURL is the installed file). A forms-list module shows the types
-- whose Category is its BizCategory and whose SubCategory is its ModuleName.
-- The BizCategory is also the category of the account properties the
-- new-form wizard asks for: the income-tax returns are TAX forms, so the
-- wizard shows the taxpayer's TAX information.
-- FtConfig, one flag per position: filing XML export, encrypted filing
-- files, Excel export, online submission, pre-submission check, web filing
-- window, (unused), data XML on save. The quarterly return is checked by the
-- back end, submitted to it and filed on its web filing page (the module's
-- URL is the page's address pattern); the annual demo only exports to Excel.
insert into FormType (ID, Category, SubCategory, Name, Description, TemplateURL, Version, Build, BizDateType,
                      PzzlDm, FtConfig) values
  (1, 'TAX', 'M_EIT_QUARTER', 'QYSDS_YJ_A', '企业所得税月(季)度预缴纳税申报表（A类）', 'demo-income-tax.zfd',
   '2026.1', '1', '1,2', '10104', '10111100'),
  (2, 'TAX', 'M_EIT_ANNUAL', 'QYSDS_ND_DEMO', '企业所得税年度纳税申报表（示例）', 'demo-form.zfd',
   '2026.1', '1', '3', '10105', '00100000');

-- Filling-guide notes of the demo quarterly return (form type QYSDS_YJ_A),
-- by sheet page index and item cells.
insert into FormReference (FormName, FormSheetName, FormSheetIndex, RowCell, FormItemName, FormItemCells, Category,
                           Title, IsDefault, IsFree, Content) values
  ('QYSDS_YJ_A', '主表', 0, '第1行', '营业收入', 'C8', '填报说明', '营业收入的填报口径', 1, 1,
   '填报纳税人截至本税款所属期末，按照国家统一会计制度规定核算的本年累计营业收入。本行由附表一第3行自动带入。'),
  ('QYSDS_YJ_A', '主表', 0, '第3行', '利润总额', 'C10', '填报说明', '利润总额如何取数', 1, 1,
   '填报纳税人截至本税款所属期末的本年累计利润总额，由附表一第15行自动带入。'),
  ('QYSDS_YJ_A', '主表', 0, '第4-9行', '纳税调整项目', 'C11:C16', '填报说明', '调整项目逐行填报', 1, 1,
   '第4行至第9行按本年累计数填报；其中第6行由附表二合计带入，其他行直接填写。'),
  ('QYSDS_YJ_A', '主表', 0, '第14行', '本年实际已缴纳所得税额', 'C21', '填报说明', '已预缴税额', 1, 1,
   '填报纳税人按照税收规定已在此前月（季）度申报预缴的企业所得税的本年累计金额。'),
  ('QYSDS_YJ_A', '主表', 0, '第14行', '本年实际已缴纳所得税额', 'C21', '常见问题', '跨地区汇总纳税企业怎样填写', 0, 1,
   '跨地区经营汇总纳税企业的分支机构，填报按规定分摊并已就地预缴的所得税额。'),
  ('QYSDS_YJ_A', '附表一', 1, '第1-3行', '营业收入', 'C3:C5', '填报说明', '主营业务收入与其他业务收入', 1, 1,
   '第1行填报主营业务收入，第2行填报其他业务收入，第3行为两行之和。'),
  ('QYSDS_YJ_A', '附表二', 2, '第1-4行', '免税收入、减计收入、加计扣除', 'C3:C9', '填报说明', '优惠事项明细', 1, 1,
   '按照享受的优惠事项逐项填报本年累计金额，合计数自动带入主表第6行。');

-- The tax office of the demo quarterly return's business properties: part
-- of the taxpayer's initial data that a form may carry a value of its own for.
insert into AccountPropDef (Category, SubCategory, Name, Label, DefaultValue, Description, Editable, Visible,
                            CodeTable, FormEditable, EditType, DataType, Required, DataFormat) values
  ('TAX', 'INFO', 'ZGSWJG', '主管税务机关', null, '负责征收管理的税务机关', 1, 1, '', 1, '0', '0', 0, '');
insert into AccountProp (AccountID, Category, SubCategory, Name, Value) values
  ('6F1C2A9E4B7D4E0A9C3B5D8E2F7A1B40', 'TAX', 'INFO', 'ZGSWJG', '国家税务总局北京市海淀区税务局');

-- The accounting systems account matching offers, their first-level standard
-- accounts (with the two sub-accounts the statement export reads) from the
-- published charts, and alternative names that match a standard account.
insert into t_KJZD (KJZDDM, KJZD) values
  ('01', '企业会计制度'),
  ('02', '企业会计准则');
insert into t_BZKM (KJZDDM, KMDM, KMMC, KMLB, JDFX) values
  ('01', '1001', '现金', '资产', '借'),
  ('01', '1002', '银行存款', '资产', '借'),
  ('01', '1009', '其他货币资金', '资产', '借'),
  ('01', '1101', '短期投资', '资产', '借'),
  ('01', '1102', '短期投资跌价准备', '资产', '贷'),
  ('01', '1111', '应收票据', '资产', '借'),
  ('01', '1121', '应收股利', '资产', '借'),
  ('01', '1122', '应收利息', '资产', '借'),
  ('01', '1131', '应收账款', '资产', '借'),
  ('01', '1133', '其他应收款', '资产', '借'),
  ('01', '1141', '坏账准备', '资产', '贷'),
  ('01', '1151', '预付账款', '资产', '借'),
  ('01', '1161', '应收补贴款', '资产', '借'),
  ('01', '1201', '物资采购', '资产', '借'),
  ('01', '1211', '原材料', '资产', '借'),
  ('01', '1221', '包装物', '资产', '借'),
  ('01', '1231', '低值易耗品', '资产', '借'),
  ('01', '1232', '材料成本差异', '资产', '借'),
  ('01', '1241', '自制半成品', '资产', '借'),
  ('01', '1243', '库存商品', '资产', '借'),
  ('01', '1244', '商品进销差价', '资产', '贷'),
  ('01', '1251', '委托加工物资', '资产', '借'),
  ('01', '1261', '委托代销商品', '资产', '借'),
  ('01', '1271', '受托代销商品', '资产', '借'),
  ('01', '1281', '存货跌价准备', '资产', '贷'),
  ('01', '1291', '分期收款发出商品', '资产', '借'),
  ('01', '1301', '待摊费用', '资产', '借'),
  ('01', '1401', '长期股权投资', '资产', '借'),
  ('01', '1402', '长期债权投资', '资产', '借'),
  ('01', '1421', '长期投资减值准备', '资产', '贷'),
  ('01', '1431', '委托贷款', '资产', '借'),
  ('01', '1501', '固定资产', '资产', '借'),
  ('01', '1502', '累计折旧', '资产', '贷'),
  ('01', '1505', '固定资产减值准备', '资产', '贷'),
  ('01', '1601', '工程物资', '资产', '借'),
  ('01', '1603', '在建工程', '资产', '借'),
  ('01', '1605', '在建工程减值准备', '资产', '贷'),
  ('01', '1701', '固定资产清理', '资产', '借'),
  ('01', '1801', '无形资产', '资产', '借'),
  ('01', '1805', '无形资产减值准备', '资产', '贷'),
  ('01', '1815', '未确认融资费用', '资产', '借'),
  ('01', '1901', '长期待摊费用', '资产', '借'),
  ('01', '1911', '待处理财产损溢', '资产', '借'),
  ('01', '2101', '短期借款', '负债', '贷'),
  ('01', '2111', '应付票据', '负债', '贷'),
  ('01', '2121', '应付账款', '负债', '贷'),
  ('01', '2131', '预收账款', '负债', '贷'),
  ('01', '2141', '代销商品款', '负债', '贷'),
  ('01', '2151', '应付工资', '负债', '贷'),
  ('01', '2153', '应付福利费', '负债', '贷'),
  ('01', '2161', '应付股利', '负债', '贷'),
  ('01', '2171', '应交税金', '负债', '贷'),
  ('01', '2176', '其他应交款', '负债', '贷'),
  ('01', '2181', '其他应付款', '负债', '贷'),
  ('01', '2191', '预提费用', '负债', '贷'),
  ('01', '2201', '待转资产价值', '负债', '贷'),
  ('01', '2211', '预计负债', '负债', '贷'),
  ('01', '2301', '长期借款', '负债', '贷'),
  ('01', '2311', '应付债券', '负债', '贷'),
  ('01', '2321', '长期应付款', '负债', '贷'),
  ('01', '2331', '专项应付款', '负债', '贷'),
  ('01', '2341', '递延税款', '负债', '贷'),
  ('01', '3101', '实收资本', '所有者权益', '贷'),
  ('01', '3103', '已归还投资', '所有者权益', '借'),
  ('01', '3111', '资本公积', '所有者权益', '贷'),
  ('01', '3121', '盈余公积', '所有者权益', '贷'),
  ('01', '312103', '法定公益金', '所有者权益', '贷'),
  ('01', '3131', '本年利润', '所有者权益', '贷'),
  ('01', '3141', '利润分配', '所有者权益', '贷'),
  ('01', '314115', '未分配利润', '所有者权益', '贷'),
  ('01', '4101', '生产成本', '成本', '借'),
  ('01', '4105', '制造费用', '成本', '借'),
  ('01', '4107', '劳务成本', '成本', '借'),
  ('01', '5101', '主营业务收入', '损益', '贷'),
  ('01', '5102', '其他业务收入', '损益', '贷'),
  ('01', '5201', '投资收益', '损益', '贷'),
  ('01', '5203', '补贴收入', '损益', '贷'),
  ('01', '5301', '营业外收入', '损益', '贷'),
  ('01', '5401', '主营业务成本', '损益', '借'),
  ('01', '5402', '主营业务税金及附加', '损益', '借'),
  ('01', '5405', '其他业务支出', '损益', '借'),
  ('01', '5501', '营业费用', '损益', '借'),
  ('01', '5502', '管理费用', '损益', '借'),
  ('01', '5503', '财务费用', '损益', '借'),
  ('01', '5601', '营业外支出', '损益', '借'),
  ('01', '5701', '所得税', '损益', '借'),
  ('01', '5801', '以前年度损益调整', '损益', '借'),
  ('02', '1001', '库存现金', '资产', '借'),
  ('02', '1002', '银行存款', '资产', '借'),
  ('02', '1012', '其他货币资金', '资产', '借'),
  ('02', '1101', '交易性金融资产', '资产', '借'),
  ('02', '1121', '应收票据', '资产', '借'),
  ('02', '1122', '应收账款', '资产', '借'),
  ('02', '1123', '预付账款', '资产', '借'),
  ('02', '1131', '应收股利', '资产', '借'),
  ('02', '1132', '应收利息', '资产', '借'),
  ('02', '1221', '其他应收款', '资产', '借'),
  ('02', '1231', '坏账准备', '资产', '贷'),
  ('02', '1401', '材料采购', '资产', '借'),
  ('02', '1402', '在途物资', '资产', '借'),
  ('02', '1403', '原材料', '资产', '借'),
  ('02', '1404', '材料成本差异', '资产', '借'),
  ('02', '1405', '库存商品', '资产', '借'),
  ('02', '1406', '发出商品', '资产', '借'),
  ('02', '1407', '商品进销差价', '资产', '贷'),
  ('02', '1408', '委托加工物资', '资产', '借'),
  ('02', '1411', '周转材料', '资产', '借'),
  ('02', '1471', '存货跌价准备', '资产', '贷'),
  ('02', '1501', '持有至到期投资', '资产', '借'),
  ('02', '1502', '持有至到期投资减值准备', '资产', '贷'),
  ('02', '1503', '可供出售金融资产', '资产', '借'),
  ('02', '1511', '长期股权投资', '资产', '借'),
  ('02', '1512', '长期股权投资减值准备', '资产', '贷'),
  ('02', '1521', '投资性房地产', '资产', '借'),
  ('02', '1531', '长期应收款', '资产', '借'),
  ('02', '1532', '未实现融资收益', '资产', '贷'),
  ('02', '1601', '固定资产', '资产', '借'),
  ('02', '1602', '累计折旧', '资产', '贷'),
  ('02', '1603', '固定资产减值准备', '资产', '贷'),
  ('02', '1604', '在建工程', '资产', '借'),
  ('02', '1605', '工程物资', '资产', '借'),
  ('02', '1606', '固定资产清理', '资产', '借'),
  ('02', '1701', '无形资产', '资产', '借'),
  ('02', '1702', '累计摊销', '资产', '贷'),
  ('02', '1703', '无形资产减值准备', '资产', '贷'),
  ('02', '1711', '商誉', '资产', '借'),
  ('02', '1801', '长期待摊费用', '资产', '借'),
  ('02', '1811', '递延所得税资产', '资产', '借'),
  ('02', '1901', '待处理财产损溢', '资产', '借'),
  ('02', '2001', '短期借款', '负债', '贷'),
  ('02', '2101', '交易性金融负债', '负债', '贷'),
  ('02', '2201', '应付票据', '负债', '贷'),
  ('02', '2202', '应付账款', '负债', '贷'),
  ('02', '2203', '预收账款', '负债', '贷'),
  ('02', '2211', '应付职工薪酬', '负债', '贷'),
  ('02', '2221', '应交税费', '负债', '贷'),
  ('02', '2231', '应付利息', '负债', '贷'),
  ('02', '2232', '应付股利', '负债', '贷'),
  ('02', '2241', '其他应付款', '负债', '贷'),
  ('02', '2401', '递延收益', '负债', '贷'),
  ('02', '2501', '长期借款', '负债', '贷'),
  ('02', '2502', '应付债券', '负债', '贷'),
  ('02', '2701', '长期应付款', '负债', '贷'),
  ('02', '2702', '未确认融资费用', '负债', '借'),
  ('02', '2711', '专项应付款', '负债', '贷'),
  ('02', '2801', '预计负债', '负债', '贷'),
  ('02', '2901', '递延所得税负债', '负债', '贷'),
  ('02', '4001', '实收资本', '所有者权益', '贷'),
  ('02', '4002', '资本公积', '所有者权益', '贷'),
  ('02', '4101', '盈余公积', '所有者权益', '贷'),
  ('02', '4103', '本年利润', '所有者权益', '贷'),
  ('02', '4104', '利润分配', '所有者权益', '贷'),
  ('02', '4201', '库存股', '所有者权益', '借'),
  ('02', '5001', '生产成本', '成本', '借'),
  ('02', '5101', '制造费用', '成本', '借'),
  ('02', '5201', '劳务成本', '成本', '借'),
  ('02', '5301', '研发支出', '成本', '借'),
  ('02', '6001', '主营业务收入', '损益', '贷'),
  ('02', '6051', '其他业务收入', '损益', '贷'),
  ('02', '6101', '公允价值变动损益', '损益', '贷'),
  ('02', '6111', '投资收益', '损益', '贷'),
  ('02', '6301', '营业外收入', '损益', '贷'),
  ('02', '6401', '主营业务成本', '损益', '借'),
  ('02', '6402', '其他业务成本', '损益', '借'),
  ('02', '6403', '营业税金及附加', '损益', '借'),
  ('02', '6601', '销售费用', '损益', '借'),
  ('02', '6602', '管理费用', '损益', '借'),
  ('02', '6603', '财务费用', '损益', '借'),
  ('02', '6701', '资产减值损失', '损益', '借'),
  ('02', '6711', '营业外支出', '损益', '借'),
  ('02', '6801', '所得税费用', '损益', '借'),
  ('02', '6901', '以前年度损益调整', '损益', '借');
insert into t_KMPPB (KJZDDM, KMMC, BZKMDM) values
  ('01', '库存现金', '1001'),
  ('01', '应交税费', '2171'),
  ('01', '应付职工薪酬', '2151'),
  ('02', '现金', '1001'),
  ('02', '应交税金', '2221'),
  ('02', '应付工资', '2211'),
  ('02', '营业费用', '6601');

-- Default sheet rights of the demo quarterly return, copied for a user's
-- right row the first time its sheet rights are opened.
insert into UserFormSheetRight (ID, SheetIndex, SheetName, RightSet, Name) values
  (0, 0, '主表', 1, 'QYSDS_YJ_A'),
  (0, 1, '附表一', 1, 'QYSDS_YJ_A'),
  (0, 2, '附表二', 1, 'QYSDS_YJ_A');
