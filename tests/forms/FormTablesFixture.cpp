#include "FormTablesFixture.h"

#include "SystemConfigKey.h"
#include "TableQuery.h"

void FormTablesFixture::SetUp()
{
    ShellFixture::SetUp();
    formsDM = std::make_unique<TFormDataDM>(dm->Database(), *globals);
    dgDM = std::make_unique<TZarndgDM>(dm->Database());
    workingPapers = std::make_unique<TDgZarnHelper>(*dgDM);
    formHelper = std::make_unique<TZarnFormHelper>(*formsDM, *workingPapers, *globals, *config);
    responses = std::make_unique<TZarnFormResponseHelper>(*formsDM);
    forms = formsDM.get();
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
    form.URL = QStringLiteral("f%1.zfd").arg(++formsAdded);
    form.BizDateBegin = begin;
    form.BizDateEnd = end;
    form.BizDateType = QStringLiteral("Y");
    return formHelper->InsertForm(form, whoWrite);
}
