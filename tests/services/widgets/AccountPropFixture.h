/*
 * Builds the database that the account property tests run on and gives them ways to look at it
 * without going through a grid. SetUp opens the data module and helpers on the base fixture's
 * database, inserts one account, then adds code tables and property definitions with plain SQL.
 * Tests write through exec or the account helper and read results back with count and prop. All of
 * them address the one account whose id SetUp leaves in accountId.
 */
#pragma once

#include "ShellFixture.h"
#include "TAccountDM.h"
#include "TZarnAccountHelper.h"
#include "TZarnMiscHelper.h"
#include "TableQuery.h"

#include <memory>

// A seeded root with one taxpayer account and, beside the seeded account
// information, a sub-category "EXTRA" whose definitions use every editor.
class AccountPropFixture : public ShellFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the helpers below are built from dm and config.
        ShellFixture::SetUp();
        accountDM = std::make_unique<TAccountDM>(dm->Database());
        accounts = std::make_unique<TZarnAccountHelper>(*accountDM, *config);
        misc = std::make_unique<TZarnMiscHelper>(*dm);
        accountId = accounts->InsertAccount(QStringLiteral("示例公司"), QStringLiteral("TP001"), QStringLiteral("0"),
                                            QStringLiteral("tp001"), QString());
        exec(QStringLiteral(
            "insert into CodeTable (Name, Code, Description) values ('CAT.EXTRA', 'EXTRA', '附加信息'),"
            "('HYLB', '01', '制造业'), ('HYLB', '02', '服务业'), ('NSRLX', '1', '一般纳税人'), ('NSRLX', '2', '小规模')"));
        // SL and BL share edit type 7 and differ in DataFormat, which separates percentages from
        // plain figures. ZCZB is the one row here with FormEditable 0.
        exec(QStringLiteral(
            "insert into AccountPropDef (Category, SubCategory, Name, Label, DefaultValue, Description, Editable, "
            "Visible, CodeTable, FormEditable, EditType, DataType, Required, DataFormat) values "
            "('TAX', 'EXTRA', 'SL', '税率', null, '', 1, 1, '', 1, '7', '0', 0, '0.00%'),"
            "('TAX', 'EXTRA', 'BL', '比例', null, '', 1, 1, '', 1, '7', '0', 0, ',0.00'),"
            "('TAX', 'EXTRA', 'ZCZB', '注册资本', null, '', 1, 1, '', 0, '6', '0', 0, ''),"
            "('TAX', 'EXTRA', 'SFXW', '是否小微', null, '', 1, 1, '', 1, '2', '0', 0, ''),"
            "('TAX', 'EXTRA', 'NSRLX', '纳税人类型', null, '', 1, 1, 'NSRLX', 1, '3', '0', 0, ''),"
            "('TAX', 'EXTRA', 'HY', '行业', null, '', 1, 1, 'HYLB', 1, '0', '0', 0, ''),"
            "('TAX', 'EXTRA', 'KYRQ', '开业日期', null, '', 1, 1, '', 1, '8', '0', 0, '')"));
    }

    void exec(const QString& sql) { tabledb::Query(dm->Database(), sql).exec(); }
    int count(const QString& sql)
    {
        // Meant for queries that yield one row, as select count(*) does even on an empty table.
        tabledb::Query q(dm->Database(), sql);
        q.next();
        return q.value(0).toInt();
    }
    QString prop(const QString& sub, const QString& name)
    {
        return accounts->GetAccountProp(accountId, QStringLiteral("TAX"), sub, name);
    }

    // Members are destroyed in reverse order, so accounts goes before the accountDM it was built
    // from.
    std::unique_ptr<TAccountDM> accountDM;
    std::unique_ptr<TZarnAccountHelper> accounts;
    std::unique_ptr<TZarnMiscHelper> misc;
    QString accountId;
};
