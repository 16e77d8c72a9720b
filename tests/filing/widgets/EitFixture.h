#pragma once

// A root seeded as a first start of the income-tax build seeds it, with the
// account, form and code-table facades and the demo account current.
#include "BuildVariant.h"
#include "ShellFixture.h"
#include "TAccountDM.h"
#include "TDgZarnHelper.h"
#include "TFormDataDM.h"
#include "TZarnAccountHelper.h"
#include "TZarnFormHelper.h"
#include "TZarnMiscHelper.h"
#include "TZarndgDM.h"
#include "TableQuery.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class EitFixture : public ShellFixture {
protected:
    static inline const QString kDemo = QStringLiteral("6F1C2A9E4B7D4E0A9C3B5D8E2F7A1B40");

    void SetUp() override
    {
        globals = std::make_unique<TZarnGlobals>(root.path());
        registry = std::make_unique<registry::Registry>(globals->EtcFolder());
        dm = std::make_unique<TZarnDM>(globals->DataFolder(), ZarnSecrets::Load(*registry),
                                       QString::fromLatin1(kEitVariant));
        systemDM = std::make_unique<TSystemDM>(dm->Database());
        config = std::make_unique<TZarnSytemConfig>(*systemDM, *globals, *registry);
        config->Load();
        accountDM = std::make_unique<TAccountDM>(dm->Database());
        accounts = std::make_unique<TZarnAccountHelper>(*accountDM, *config);
        misc = std::make_unique<TZarnMiscHelper>(*dm);
        formDM = std::make_unique<TFormDataDM>(dm->Database(), *globals);
        dgDM = std::make_unique<TZarndgDM>(dm->Database());
        workingPapers = std::make_unique<TDgZarnHelper>(*dgDM);
        forms = std::make_unique<TZarnFormHelper>(*formDM, *workingPapers, *globals, *config);
        globals->CurrentAccountId = kDemo;
        globals->CurrentUserId = 1;
        ZarnMessageBox::ClearLastShown();
    }

    // The generated templates `names` made into form files in a new
    // temporary folder (the caller keeps it for the suite); needs
    // TEMPLATE_DIR and TOOL_PATH.
    static QTemporaryDir* InstallTemplates(const QStringList& names)
    {
        auto* folder = new QTemporaryDir;
        QStringList arguments{folder->path()};
        for (const QString& name : names)
            arguments << QStringLiteral(TEMPLATE_DIR "/%1.xlsx").arg(name);
        QProcess p;
        p.start(QStringLiteral(TOOL_PATH), arguments);
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return folder;
    }
    // Copies the form files of `folder` into the root's template folder.
    void useTemplates(const QTemporaryDir& folder)
    {
        QDir().mkpath(globals->TemplateFolder());
        for (const QString& file : QDir(folder.path()).entryList({QStringLiteral("*.zfd")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(folder.path() + QLatin1Char('/') + file, globals->TemplateFolder() + file));
    }

    void exec(const QString& sql) { tabledb::Query(dm->Database(), sql).exec(); }
    int count(const QString& sql)
    {
        tabledb::Query q(dm->Database(), sql);
        q.next();
        return q.value(0).toInt();
    }
    QString prop(const QString& account, const QString& sub, const QString& name)
    {
        return accounts->GetAccountProp(account, QStringLiteral("TAX"), sub, name);
    }
    void setProp(const QString& name, const QString& value)
    {
        accounts->SetAccountProp(kDemo, QStringLiteral("TAX"), QStringLiteral("QYSDSND"), name, value);
    }

    std::unique_ptr<TAccountDM> accountDM;
    std::unique_ptr<TZarnAccountHelper> accounts;
    std::unique_ptr<TZarnMiscHelper> misc;
    std::unique_ptr<TFormDataDM> formDM;
    std::unique_ptr<TZarndgDM> dgDM;
    std::unique_ptr<TDgZarnHelper> workingPapers;
    std::unique_ptr<TZarnFormHelper> forms;
};

// The income-tax fixture with the generated templates made into form files
// once for the suite and copied into each test's template folder.
class EitTemplateFixture : public EitFixture {
protected:
    static void SetUpTestSuite()
    {
        templates() = InstallTemplates({QStringLiteral("eit-annual"), QStringLiteral("eit-prepay"),
                                        QStringLiteral("eit-small"), QStringLiteral("eit-statements")});
    }
    static void TearDownTestSuite()
    {
        delete templates();
        templates() = nullptr;
    }
    void SetUp() override
    {
        EitFixture::SetUp();
        useTemplates(*templates());
    }

private:
    static QTemporaryDir*& templates()
    {
        static QTemporaryDir* folder = nullptr;
        return folder;
    }
};
