/*
 * Builds the form facades on top of the shell fixture's data module, globals and configuration,
 * and offers two helpers that put rows into the form tables. A form type is written with direct
 * SQL, while a form goes through the form facade, so tests that add forms exercise its insert path
 * too. Tests call addFormType first and hand the ID it returns to addForm as the form's type.
 */
#include "FormTablesFixture.h"

#include "SystemConfigKey.h"
#include "TableQuery.h"

void FormTablesFixture::SetUp()
{
    // Runs first, because the facades are built from dm, globals and config, which are
    // dereferenced on the next line.
    ShellFixture::SetUp();
    facades = std::make_unique<FormFacades>(*dm, *globals, *config);
    // These raw pointers are borrowed from facades and must not be used once it is reset.
    formsDM = facades->formsDM.get();
    dgDM = facades->dgDM.get();
    workingPapers = facades->workingPapers.get();
    formHelper = facades->forms.get();
    accountDM = facades->accountDM.get();
    accounts = facades->accounts.get();
    sources = facades->sources.get();
    queries = facades->queries.get();
    misc = facades->misc.get();
    responses = std::make_unique<TZarnFormResponseHelper>(*formsDM);
    // A second name for formsDM: both point at one object.
    forms = formsDM;
    config->Set(ConfigKey::LoginName, QStringLiteral("op1"));
    globals->CurrentAccountId = kAccount;
    globals->CurrentTaxpayerId = QStringLiteral("TAXPAYER1");
}

qint32 FormTablesFixture::addFormType(const QString& category, const QString& subCategory, const QString& name)
{
    tabledb::Query q(dm->Database(),
                     QStringLiteral("insert into FormType(Category, SubCategory, Name, Description, TemplateURL, "
                                    "Version, Build, BizDateType, PzzlDm, FtConfig) values(:c, :s, :n, :d, :t, '1.0', "
                                    "'1', 'Y', 'P1', '10010001')"));
    q.bind(QStringLiteral("c"), category)
        .bind(QStringLiteral("s"), subCategory)
        .bind(QStringLiteral("n"), name)
        .bind(QStringLiteral("d"), QStringLiteral("描述") + name)
        .bind(QStringLiteral("t"), name + QStringLiteral(".xlsx"))
        .exec();
    return qint32(q.lastInsertId());
}

qint32 FormTablesFixture::addForm(const QString& accountId, qint32 type, const QDateTime& begin, const QDateTime& end,
                                  const QString& whoWrite)
{
    TZarnFormMD form;
    form.AccountID = accountId;
    form.FormType = type;
    form.Version = QStringLiteral("1.0");
    form.Build = QStringLiteral("1");
    form.CreateUser = 1;
    form.CreateDate = QDateTime(QDate(2009, 3, 1), QTime(9, 0));
    form.ModifiedDate = form.CreateDate;
    // Counts up before use, so the first form of each test gets f1.zfd and the second f2.zfd.
    form.URL = QStringLiteral("f%1.zfd").arg(++formsAdded);
    form.BizDateBegin = begin;
    form.BizDateEnd = end;
    form.BizDateType = QStringLiteral("Y");
    return formHelper->InsertForm(form, whoWrite);
}
