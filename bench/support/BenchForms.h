#pragma once

#include "FormFacades.h"
#include "FormFileRoutines.h"
#include "InstallationTables.h"
#include "TZarnDM.h"
#include "TZarnFormHelper.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"
#include "TableQuery.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "XlsxImporter.h"
#include "ZFDFormFile.h"
#include "ZarnSecrets.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

// Saves a first-quarter 2026 form of the generated template `name` (from
// `templateDir`) for `accountId` under a new form type of its own name
// (category BENCH, sub-category M_BENCH): the form's ID; `formFile` gets the
// form file's path.
inline qint32 InstallBenchForm(FormFacades& facades, const QString& accountId, const QString& name,
                               const QString& templateDir, QString* formFile = nullptr)
{
    tabledb::Query q(facades.dm.Database(),
                     QStringLiteral("insert into FormType(Category, SubCategory, Name, Description, TemplateURL, "
                                    "Version, Build, BizDateType, PzzlDm, FtConfig) values('BENCH', 'M_BENCH', "
                                    ":n, :n, :t, '1.0', '1', '1,2', 'P1', '00000000')"));
    q.bind(QStringLiteral("n"), name).bind(QStringLiteral("t"), name + QStringLiteral(".zfd")).exec();
    TZarnFormMD md;
    md.AccountID = accountId;
    md.FormType = qint32(q.lastInsertId());
    md.Version = QStringLiteral("1.0");
    md.Build = QStringLiteral("1");
    md.URL = name + QStringLiteral("_20260101_20260331_090000.zfd");
    md.BizDateBegin = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    md.BizDateEnd = QDateTime(QDate(2026, 3, 31), QTime(0, 0));
    md.BizDateType = QStringLiteral("1");
    md.CreateDate = md.ModifiedDate = QDateTime::currentDateTime();
    const qint32 formId = facades.forms->InsertForm(md, QStringLiteral("op1"));
    const QString folder = GetAccountDataPath(facades.globals, accountId);
    QDir().mkpath(folder);
    workbook::Workbook source;
    workbook::XlsxImporter::loadFile(templateDir + QLatin1Char('/') + name + QStringLiteral(".xlsx"), source);
    WriteFormFile(folder + md.URL, workbook::WorkbookStream::save(source), ZarnSecrets::Current().FormFileKey);
    if (formFile)
        *formFile = folder + md.URL;
    return formId;
}

// The process's root folder, with the sub-folders a main window and the
// editor read; ZARN_ROOT points there. Call before the application object.
inline QTemporaryDir& BenchRootDir()
{
    static QTemporaryDir dir;
    return dir;
}
inline void PrepareBenchRoot()
{
    qputenv("ZARN_ROOT", BenchRootDir().path().toLocal8Bit());
    for (const char* sub : {"bin", "data", "template", "update", "images/icon16", "etc"})
        QDir(BenchRootDir().path()).mkpath(QLatin1String(sub));
}

// A seeded installation in the root's folder `dataName`, logged in as op1,
// with one current account and one saved form of the generated template
// `form` from `templateDir`.
struct BenchInstallation {
    TZarnGlobals& globals = TZarnGlobals::Instance();
    std::unique_ptr<InstallationTables> tables;
    std::unique_ptr<FormFacades> facades;
    QString accountId;
    QString formFile;
    qint32 formId = 0;

    BenchInstallation(const QString& dataName, const QString& templateDir, const QString& form, const QString& taxpayerId)
    {
        const QString data = QDir(BenchRootDir().path()).filePath(dataName) + QLatin1Char('/');
        QDir().mkpath(data);
        tables = std::make_unique<InstallationTables>(globals, data);
        TZarnSytemConfig& config = *tables->config;
        TZarnSytemConfig::SetInstance(&config);
        config.Load();
        config.Set(ConfigKey::LoginName, QStringLiteral("op1"));
        facades = std::make_unique<FormFacades>(*tables->dm, globals, config);
        accountId = facades->AddCurrentAccount(QStringLiteral("示例公司"), taxpayerId, taxpayerId);
        formId = InstallBenchForm(*facades, accountId, form, templateDir, &formFile);
    }
    ~BenchInstallation() { TZarnSytemConfig::SetInstance(nullptr); }
    BenchInstallation(const BenchInstallation&) = delete;
    BenchInstallation& operator=(const BenchInstallation&) = delete;
};
