#pragma once

// A root seeded as the income-tax build with every facade the working-paper
// windows use, and helpers that give the demo account forms, files, rules,
// edit logs and ledger rows to delete.
#include "EitFixture.h"
#include "FormFileRoutines.h"
#include "TTaxEitContext.h"
#include "TZarnDM_Exp.h"
#include "TZarnLocalExpQueries.h"
#include "TZarnTemplateHelpers.h"

#include <QDir>
#include <QFile>

class TaxEitFixture : public EitFixture {
protected:
    void SetUp() override
    {
        EitFixture::SetUp();
        exchange = std::make_unique<TZarnDM_Exp>(dm->Database(), *globals, ZarnSecrets::Load(*registry));
        sources = std::make_unique<TZarnTemplateHelpers>(*forms, *accounts, *config);
        queries = std::make_unique<TZarnLocalExpQueries>(dm->Database());
        globals->CurrentTaxpayerId = accounts->GetTaxPayerID(kDemo);
    }

    TTaxEitContext context()
    {
        TTaxEitContext c;
        c.Globals = globals.get();
        c.Config = config.get();
        c.Accounts = accounts.get();
        c.Misc = misc.get();
        c.Forms = forms.get();
        c.WorkingPapers = workingPapers.get();
        c.Exchange = exchange.get();
        c.Edit.Globals = globals.get();
        c.Edit.Config = config.get();
        c.Edit.Database = &dm->Database();
        c.Edit.Forms = forms.get();
        c.Edit.Accounts = accounts.get();
        c.Edit.Sources = sources.get();
        c.Edit.Queries = queries.get();
        c.Edit.Misc = misc.get();
        c.Edit.FormData = formDM.get();
        return c;
    }

    QString accountFolder(const QString& account = kDemo) const { return globals->DataFolder() + account + '/'; }
    void writeFile(const QString& path, const QByteArray& bytes = "x")
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A form of the type in the account, with its file in the account folder.
    qint32 addForm(qint32 typeId, const QDate& begin, const QDate& end, const QString& account = kDemo)
    {
        TZarnFormMD form;
        form.AccountID = account;
        form.FormType = typeId;
        form.CreateDate = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
        form.ModifiedDate = form.CreateDate;
        form.BizDateBegin = QDateTime(begin, QTime(0, 0));
        form.BizDateEnd = QDateTime(end, QTime(0, 0));
        form.URL = QStringLiteral("form_%1_%2.zfd").arg(typeId).arg(begin.toString(QStringLiteral("yyyyMMdd")));
        writeFile(accountFolder(account) + form.URL);
        return forms->InsertForm(form, QString());
    }

    // A rule with one history row of the form type and year, and an edit log line of the file.
    void addRuleAndLog(qint32 typeId, int year, const QString& formUrl, const QString& account = kDemo)
    {
        const QString rule = QStringLiteral("R%1_%2_%3").arg(typeId).arg(year).arg(account.left(4));
        exec(QStringLiteral("insert into t_KMBalanceList_Rule (RuleID, FormType, FiscalYear, AccountID) values "
                            "('%1', %2, %3, '%4')")
                 .arg(rule)
                 .arg(typeId)
                 .arg(year)
                 .arg(account));
        exec(QStringLiteral("insert into t_KMBalanceList_Rule_History (RuleID, XH) values ('%1', 1)").arg(rule));
        exec(QStringLiteral("insert into t_CellValueEdit_Log (FormUrl, AccountID, CellXY) values ('%1', '%2', 'A1')")
                 .arg(formUrl, account));
    }

    // The logged-in operator's right row on the form's type and period (0
    // read-only, -1 not to be seen, 1 editable), for every taxpayer when
    // `taxId` is empty.
    void grantFormRight(qint32 form, int rightSet, const QString& taxId = QString())
    {
        exec(QStringLiteral("insert into UserFormRight (UserID, Name, TaxID, BizDateBegin, BizDateEnd, RightSet) "
                            "select '%1', b.Name, '%2', a.BizDateBegin, a.BizDateEnd, %3 from Form a, FormType b "
                            "where a.FormType = b.ID and a.ID = %4")
                 .arg(config->Text(ConfigKey::LoginName), taxId)
                 .arg(rightSet)
                 .arg(form));
    }

    int countWhere(const char* table, const QString& where)
    {
        return count(QStringLiteral("select count(*) from %1 where %2").arg(QLatin1String(table), where));
    }

    std::unique_ptr<TZarnDM_Exp> exchange;
    std::unique_ptr<TZarnTemplateHelpers> sources;
    std::unique_ptr<TZarnLocalExpQueries> queries;
};
