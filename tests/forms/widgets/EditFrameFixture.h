#pragma once

#include "FormTablesFixture.h"
#include "TAccountDM.h"
#include "TZarnAccountHelper.h"
#include "TZarnEditFrame.h"
#include "TZarnEditFrameContext.h"
#include "TZarnLocalExpQueries.h"
#include "TZarnMiscHelper.h"
#include "TZarnTemplateHelpers.h"
#include "ZarnMessageBox.h"

#include <memory>

// The seeded form tables with the facades an editing frame works with and
// one taxpayer account made current. A test's SetUp calls UseAccount once
// the tables are up (after any configuration rows it needs).
class EditFrameFixture : public FormTablesFixture {
protected:
    void UseAccount(const QString& company = QStringLiteral("示例公司"),
                    const QString& taxpayerId = QStringLiteral("TAXPAYER1"),
                    const QString& loginName = QStringLiteral("login1"), const QString& password = QString())
    {
        accountDM = std::make_unique<TAccountDM>(dm->Database());
        accounts = std::make_unique<TZarnAccountHelper>(*accountDM, *config);
        accountId = accounts->InsertAccount(company, taxpayerId, QStringLiteral("0"), loginName, password);
        globals->CurrentAccountId = accountId;
        sources = std::make_unique<TZarnTemplateHelpers>(*formHelper, *accounts, *config, *globals);
        queries = std::make_unique<TZarnLocalExpQueries>(dm->Database());
        misc = std::make_unique<TZarnMiscHelper>(*dm);
        context.Globals = globals.get();
        context.Config = config.get();
        context.Database = &dm->Database();
        context.Forms = formHelper.get();
        context.Accounts = accounts.get();
        context.Sources = sources.get();
        context.Queries = queries.get();
        ZarnMessageBox::ClearLastShown();
    }
    void TearDown() override
    {
        frame.reset();
        FormTablesFixture::TearDown();
    }

    std::unique_ptr<TAccountDM> accountDM;
    std::unique_ptr<TZarnAccountHelper> accounts;
    std::unique_ptr<TZarnTemplateHelpers> sources;
    std::unique_ptr<TZarnLocalExpQueries> queries;
    std::unique_ptr<TZarnMiscHelper> misc;
    TZarnEditFrameContext context;
    QString accountId;
    std::unique_ptr<TZarnEditFrame> frame;
};
