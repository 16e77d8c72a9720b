-- The rows of the income-tax build, run after the base seed on a new data
-- folder: the income-tax form types and their forms list in place of the
-- base's demo types and their modules, the taxpayer's income-tax properties
-- (category "TAX", sub-category "QYSDSND") with their code tables, and the
-- demo account's values.

delete from FormReference where FormName in (select Name from FormType where ID in (1, 2));
delete from FormType where ID in (1, 2);
delete from Module where ID in (1, 2);

-- IDs 1 to 4 are the annual returns (resident or non-resident enterprise,
-- audited "A" or assessed "B" collection); the new-form wizard of the
-- income-tax windows offers them by the taxpayer's NSRLB and ZSFS. Their
-- SubCategory names the property group the wizard shows with the account
-- information. BizDateType "0" lets the user choose month, quarter or year.
insert into FormType (ID, Category, SubCategory, Name, Description, TemplateURL, Version, Build, BizDateType,
                      PzzlDm, FtConfig) values
  (1, 'TAX', 'QYSDSND', 'TAX_QYSDSND_JMA', '居民企业所得税年度纳税申报表（A类）', 'eit-annual.zfd', '2026.1', '1', '3', '10401', '10100000'),
  (2, 'TAX', 'QYSDSND', 'TAX_QYSDSND_JMB', '居民企业所得税年度纳税申报表（B类）', 'eit-annual.zfd', '2026.1', '1', '3', '10402', '10100000'),
  (3, 'TAX', 'QYSDSND', 'TAX_QYSDSND_FJMA', '非居民企业所得税年度纳税申报表（据实申报）', 'eit-annual.zfd', '2026.1', '1', '3', '10403', '10100000'),
  (4, 'TAX', 'QYSDSND', 'TAX_QYSDSND_FJMB', '非居民企业所得税年度纳税申报表（核定征收）', 'eit-annual.zfd', '2026.1', '1', '3', '10404', '10100000'),
  (5, 'TAX', 'QYSDSND', 'TAX_QYSDSYD_JMA', '居民企业所得税月度预缴纳税申报表（A类）', 'eit-prepay.zfd', '2026.1', '1', '1', '10405', '00100000'),
  (6, 'TAX', 'QYSDSND', 'TAX_QYSDSJD_JMA', '居民企业所得税季度预缴纳税申报表（A类）', 'eit-prepay.zfd', '2026.1', '1', '2', '10406', '00100000'),
  (7, 'TAX', 'QYSDSND', 'TAX_QYSDSJD_JMB', '居民企业所得税季度预缴纳税申报表（B类）', 'eit-prepay.zfd', '2026.1', '1', '2', '10407', '00100000'),
  (8, 'TAX', 'QYSDSND', 'TAX_QYSDSJD_FJMA', '非居民企业所得税季度申报表（据实申报）', 'eit-prepay.zfd', '2026.1', '1', '2', '10408', '00100000'),
  (9, 'TAX', 'QYSDSND', 'TAX_KJQYSDSBGB', '扣缴企业所得税报告表', 'eit-small.zfd', '2026.1', '1', '1', '10409', '00100000'),
  (10, 'TAX', 'QYSDSND', 'TAX_GLYWWLBGB', '企业年度关联业务往来报告表', 'eit-small.zfd', '2026.1', '1', '3', '10410', '00100000'),
  (11, 'TAX', 'QYSDSND', 'TAX_HZNSFZJGFPB', '汇总纳税分支机构所得税分配表', 'eit-small.zfd', '2026.1', '1', '2', '10411', '00100000'),
  (12, 'TAX', 'QYSDSND', 'TAX_KJBB', '财务会计报表', 'eit-statements.zfd', '2026.1', '1', '0', '10412', '10100001'),
  (13, 'TAX', 'QYSDSND', 'TAX_TZ', '企业所得税台账', 'eit-small.zfd', '2026.1', '1', '3', '10413', '00100000'),
  (14, 'TAX', 'QYSDSND', 'TAX_SPBAB', '企业所得税优惠事项备案表', 'eit-small.zfd', '2026.1', '1', '3', '10414', '00100000');

-- The forms list of the income-tax returns: it asks the back end for a new
-- form's initial data before the form is created.
insert into Module (ID, Category, ModuleName, DisplayName, Description, FormTypeID, URL, Active, StartupIndex,
                    ModuleType, ExtProps, BizCategory, "Index", ImageIndex, ToolBarIndex, "Group", VisibleFilter,
                    EnabledFilter, ActionType, ActionName, FrameCanShare, FrameClassName, Version) values
  (1, 'TAX_FORMS', 'QYSDSND', '企业所得税申报', '企业所得税年度、预缴申报与相关报告表', 1, '', 1, 1, 1, '0111', 'TAX', 1, 10, 1, 'A', '', '', 1, '', 0, 'TTaxListFrame', 0);

-- The taxpayer edits his number in 企业帐号信息; a new account is an
-- ordinary user's.
update AccountPropDef set Editable = 1 where Category = 'TAX' and SubCategory = 'INFO' and Name = 'NSRSBH';
update AccountPropDef set DefaultValue = '1' where Category = 'TAX' and SubCategory = 'INFO' and Name = 'USER_TYPE';

-- The income-tax properties. Edit types: 0 text (a choice when a code table
-- is named), 3 radio group, 6 amount, 7 percentage ("0.00%").
insert into CodeTable (Name, Code, Description) values
  ('CAT.QYSDSND', 'QYSDSND', '征收管理信息'),
  ('QYSDS.NSRLB', '1', '居民企业'),
  ('QYSDS.NSRLB', '2', '非居民企业'),
  ('QYSDS.ZSFS', '1', '查账征收'),
  ('QYSDS.ZSFS', '2', '核定征收'),
  ('QYSDS.HDFS', '1', '核定应纳所得税额（按年）'),
  ('QYSDS.HDFS', '2', '核定应纳所得税额（按季）'),
  ('QYSDS.HDFS', '3', '核定应税所得率（能核算收入总额）'),
  ('QYSDS.HDFS', '4', '核定应税所得率（能核算成本费用总额）'),
  ('QYSDS.QYLX', '0', '一般企业'),
  ('QYSDS.QYLX', '1', '小型企业'),
  ('QYSDS.QYLX', '2', '金融企业'),
  ('QYSDS.QYLX', '3', '事业单位、社会团体、民办非企业单位'),
  ('QYSDS.SYKJZD', '1', '企业会计制度'),
  ('QYSDS.SYKJZD', '2', '企业会计准则'),
  ('QYSDS.SYKJZD', '3', '小企业会计制度'),
  ('QYSDS.SYKJZD', '4', '小企业会计准则'),
  ('QYSDS.SYKJZD', '5', '金融企业会计制度'),
  ('QYSDS.SYKJZD', '6', '金融企业会计准则'),
  ('QYSDS.BYKCJSFF', '1', '按收入比例计算'),
  ('QYSDS.BYKCJSFF', '2', '按支出比例计算'),
  ('QYSDS.QYSDSBS', '0', '非汇总纳税企业'),
  ('QYSDS.QYSDSBS', '1', '跨地区汇总纳税总机构'),
  ('QYSDS.QYSDSBS', '2', '跨地区汇总纳税分支机构'),
  ('QYSDS.QYSDSBS', '3', '省内汇总纳税总机构'),
  ('QYSDS.QYSDSBS', '4', '省内汇总纳税分支机构'),
  ('QYSDS.SF', '0', '否'),
  ('QYSDS.SF', '1', '是'),
  ('QYSDS.SBLB', '0', '非汇总申报'),
  ('QYSDS.SBLB', '1', '本级申报'),
  ('QYSDS.SBLB', '2', '全辖申报'),
  ('QYSDS.SBLB', '3', '就地申报');

insert into AccountPropDef (Category, SubCategory, Name, Label, DefaultValue, Description, Editable, Visible,
                            CodeTable, FormEditable, EditType, DataType, Required, DataFormat) values
  ('TAX', 'QYSDSND', 'NSRLB', '纳税人类别', '1', '居民企业或非居民企业', 1, 1, 'QYSDS.NSRLB', 0, '0', '0', 1, ''),
  ('TAX', 'QYSDSND', 'ZSFS', '征收方式', '1', '查账征收或核定征收', 1, 1, 'QYSDS.ZSFS', 0, '0', '0', 1, ''),
  ('TAX', 'QYSDSND', 'YJFS', '预缴方式', '1', '查账征收企业的预缴方式', 1, 1, 'QYSDS.YJFS', 0, '0', '0', 0, ''),
  ('TAX', 'QYSDSND', 'HDFS', '核定方式', null, '核定征收企业的核定方式', 1, 1, 'QYSDS.HDFS', 0, '0', '0', 0, ''),
  ('TAX', 'QYSDSND', 'HDSE', '核定税额', null, '核定的应纳所得税额', 1, 1, '', 0, '6', '0', 0, ''),
  ('TAX', 'QYSDSND', 'YSSDL', '应税所得率', null, '核定的应税所得率', 1, 1, '', 0, '7', '0', 0, '0.00%'),
  ('TAX', 'QYSDSND', 'QYLX', '企业类型', '0', '决定可选的会计制度', 1, 1, 'QYSDS.QYLX', 0, '0', '0', 1, ''),
  ('TAX', 'QYSDSND', 'BYKCJSFF', '不予扣除计算方法', null, '事业单位、社会团体的不予扣除支出计算方法', 1, 1, 'QYSDS.BYKCJSFF', 0, '0', '0', 0, ''),
  ('TAX', 'QYSDSND', 'SYKJZD', '适用会计制度', '1', '企业执行的会计制度', 1, 1, 'QYSDS.SYKJZD', 0, '0', '0', 1, ''),
  ('TAX', 'QYSDSND', 'QYSDSBS', '汇总纳税标识', '0', '是否汇总纳税企业及其机构类别', 1, 1, 'QYSDS.QYSDSBS', 0, '0', '0', 1, ''),
  ('TAX', 'QYSDSND', 'KDQSSZYQY', '跨地区经营', '0', '是否跨地区经营汇总纳税', 1, 1, 'QYSDS.SF', 0, '0', '0', 0, ''),
  ('TAX', 'QYSDSND', 'HJBZ', '总机构汇缴', '0', '是否由总机构统一汇算清缴', 1, 1, 'QYSDS.SF', 0, '0', '0', 0, ''),
  ('TAX', 'QYSDSND', 'NDJDYJBL', '季度预缴比例', null, '分支机构的季度预缴比例', 1, 1, '', 0, '7', '0', 0, '0.00%'),
  ('TAX', 'QYSDSND', 'SBLB', '申报类别', '0', '汇总申报的类别', 1, 1, 'QYSDS.SBLB', 0, '0', '0', 0, '');

-- The demo account: a resident enterprise under audit collection, general
-- enterprise with the enterprise accounting standards, not consolidated.
insert into AccountProp (AccountID, Category, SubCategory, Name, Value) values
  ('6F1C2A9E4B7D4E0A9C3B5D8E2F7A1B40', 'TAX', 'QYSDSND', 'NSRLB', '1'),
  ('6F1C2A9E4B7D4E0A9C3B5D8E2F7A1B40', 'TAX', 'QYSDSND', 'ZSFS', '1'),
  ('6F1C2A9E4B7D4E0A9C3B5D8E2F7A1B40', 'TAX', 'QYSDSND', 'YJFS', '1'),
  ('6F1C2A9E4B7D4E0A9C3B5D8E2F7A1B40', 'TAX', 'QYSDSND', 'QYLX', '0'),
  ('6F1C2A9E4B7D4E0A9C3B5D8E2F7A1B40', 'TAX', 'QYSDSND', 'SYKJZD', '2'),
  ('6F1C2A9E4B7D4E0A9C3B5D8E2F7A1B40', 'TAX', 'QYSDSND', 'QYSDSBS', '0'),
  ('6F1C2A9E4B7D4E0A9C3B5D8E2F7A1B40', 'TAX', 'QYSDSND', 'KDQSSZYQY', '0'),
  ('6F1C2A9E4B7D4E0A9C3B5D8E2F7A1B40', 'TAX', 'QYSDSND', 'SBLB', '0');

-- The working-paper windows: the main window of the build, the attestation
-- window embedded as the start page, and the smaller working-paper window,
-- which opens as a window of its own (open kind 8). The forms list follows
-- the attestation page.
update SystemConfig set Value = 'TDivuvoMainForm' where UserID = 0 and Category = 'UI' and Name = 'MAINFORMCLASSNAME';
update Module set StartupIndex = 2 where ID = 1;
insert into Module (ID, Category, ModuleName, DisplayName, Description, FormTypeID, URL, Active, StartupIndex,
                    ModuleType, ExtProps, BizCategory, "Index", ImageIndex, ToolBarIndex, "Group", VisibleFilter,
                    EnabledFilter, ActionType, ActionName, FrameCanShare, FrameClassName, Version) values
  (70, 'TAX_FORMS', 'M_EIT_ATTEST', '鉴证底稿', '企业所得税汇算清缴鉴证底稿：企业、报表与帐套', 0, '', 1, 1, 1, '', 'TAX', 0, 10, 1, 'A', '', '', 1, '', 0, 'TDivuvoEitMainFrame', 0),
  (71, 'TAX_FORMS', 'M_EIT_WORKPAPER', '所得税底稿', '企业所得税汇算清缴底稿窗口', 0, '', 1, 0, 1, '', 'TAX', 2, 10, 0, 'A', '', '', 8, '', 0, 'TTaxEitForm', 0);
