#pragma once

#include "FormFacades.h"
#include "Registry.h"
#include "TSystemDM.h"
#include "TWorkingPaperPackage.h"
#include "TZarnDM.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"
#include "TempRoot.h"

#include <QTemporaryDir>
#include <deque>
#include <memory>

// One seeded installation with the working-paper facades, the demo user (ID
// 1) logged in as "op1" under the name "张三" (as the working-paper server
// fixture knows them), and a package work folder of its own.
struct PackageInstallation {
    explicit PackageInstallation(const QString& login = QStringLiteral("op1"),
                                 const QString& user = QStringLiteral("张三"));
    ~PackageInstallation();

    TPackageServices Services();
    tabledb::Database& Database();
    int Count(const QString& sql, const QVariantMap& values = {});
    QString FormFile(const QString& accountId, const QString& name) const;

    // Seed data: the form type, an account linked to the user with a
    // property, a form of 2009 with its file, a rule with histories and edit
    // log, an account set of 2009 with its year table file, and a standard
    // rule. Returns the account ID.
    qint32 AddFormType();
    QString AddAccount(const QString& name, const QString& taxpayerId);
    qint32 AddForm(const QString& accountId, qint32 type, const QString& url, int year, const QByteArray& content);
    void AddFormRecords(const QString& accountId, qint32 type, int year, const QString& url, const QString& tag);
    void AddAccountSet(const QString& accountId, int year, const QByteArray& tableFile);
    void AddStandardRule(const QString& cell);

    QString loginName;
    QString userName;  // the platform user's name, sent in the server login
    TempRoot root;
    std::unique_ptr<TZarnGlobals> globals;
    std::unique_ptr<registry::Registry> registry;
    std::unique_ptr<TZarnDM> dm;
    std::unique_ptr<TSystemDM> systemDM;
    std::unique_ptr<TZarnSytemConfig> config;
    std::unique_ptr<FormFacades> facades;
    QTemporaryDir work;
    std::unique_ptr<TWorkingPaperPackage> package;
};

// Records messages and answers questions from a queue (Yes when empty).
class RecordingPrompts : public TPackagePrompts {
public:
    void Message(const QString& text, Icon icon) override
    {
        messages << text;
        icons.push_back(icon);
    }
    bool Confirm(const QString& text) override
    {
        questions << text;
        if (answers.empty())
            return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void ShowWait(const QString& text) override
    {
        waitText = text;
        ++waits;
    }
    void HideWait() override { --waits; }

    QStringList messages;
    std::vector<Icon> icons;
    QStringList questions;
    std::deque<bool> answers;
    QString waitText;
    int waits = 0;
};
