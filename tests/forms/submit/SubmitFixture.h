#pragma once

// A seeded installation with one taxpayer account and one saved form, the
// tax service pointed at the back-end fixture, and a stand-in for the
// editing frame that builds real ZFD packages.

#include "../FormTablesFixture.h"
#include "ConsoleWatcher.h"
#include "ServerProcess.h"
#include "TZarnFormSubmitter.h"
#include "TZarnSubmitSource.h"
#include "TZarnWebFilingStep.h"

#include <QStringList>
#include <map>
#include <memory>

class TestSubmitSource : public TZarnSubmitSource {
public:
    QString AccountID;
    qint32 FormID = 0;
    TZarnFormType FormType;
    QString RegionText;
    std::map<QString, QString> Properties;
    QByteArray FormXml;
    int Findings = 0;
    bool Submittable = true;
    int Saves = 0;
    bool ReadOnly = false;
    int PackagesBuilt = 0;

    QString GetAccountID() const override { return AccountID; }
    qint32 GetFormID() const override { return FormID; }
    TZarnFormType GetFormType() const override { return FormType; }
    QString GetRegionText(const QString& regionName) const override;
    QString GetFormProperty(const QString& name) const override;
    bool SetFormProperty(const QString& name, const QString& value) override;
    QByteArray BuildZfdStream(bool withWorkbook, bool forSubmission, int sheetIndex) override;
    int FindingsCount() const override { return Findings; }
    bool CanSubmit() const override { return Submittable; }
    void SetCanSubmit(bool canSubmit) override { Submittable = canSubmit; }
    bool SaveForm() override
    {
        ++Saves;
        return true;
    }
    void SetReadOnly() override { ReadOnly = true; }
    QWidget* OwnerWindow() const override { return nullptr; }
    QByteArray GetFormDataXml() override { return FormXml; }
};

// The web filing window as the user closes it at once.
class ClosingWebFiling : public TZarnWebFilingStep {
public:
    QStringList Codes;
    std::vector<bool> Results;
    void Run(TZarnFormSubmitter& submitter, const QString& pzzlDm) override
    {
        Codes << pzzlDm;
        Results.push_back(submitter.QuerySubmitResult());
    }
};

class SubmitFixture : public FormTablesFixture {
protected:
    static inline const char* kTaxKey = "TaxKey01";

    void SetUp() override;
    void TearDown() override;

    // Points the tax service at `baseUrl` (default: the fixture).
    void useServiceUrl(const QString& baseUrl);
    void setLoginName(const QString& loginName);
    void setFtConfig(const QString& ftConfig);
    std::unique_ptr<TZarnFormSubmitter> makeSubmitter();
    // The captured request bean n as text.
    QString captured(int n) const;
    // The services of the captured beans in order, a letter each: C check,
    // S submission, Q result query.
    QString servicesCalled() const;
    // Names of the props of the item group, in the order sent.
    static QStringList propNames(const QString& bean, const QString& group);
    static QString element(const QString& bean, const QString& path);

    std::unique_ptr<BackendServer> backend;
    QString accountId;
    qint32 typeId = 0;
    TestSubmitSource source;
    ClosingWebFiling webFiling;
    std::unique_ptr<ConsoleWatcher> watcher;
};
