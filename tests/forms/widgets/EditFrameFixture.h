#pragma once

#include "FormFileRoutines.h"
#include "FormTablesFixture.h"
#include "TZarnEditFrame.h"
#include "TZarnEditFrameContext.h"
#include "TableQuery.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "XlsxImporter.h"
#include "ZFDFormFile.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QDir>
#include <functional>
#include <memory>

// What keeps a user from changing a form: a right row of its type and
// period reading 0 (read only) or -1 (no right at all), or its account being
// another user's.
enum class WriteBar { ReadOnly, NoRight, OtherUsersAccount };

// The seeded form tables with the facades an editing frame works with and
// one taxpayer account made current. A test's SetUp calls UseAccount once
// the tables are up (after any configuration rows it needs).
class EditFrameFixture : public FormTablesFixture {
protected:
    void UseAccount(const QString& company = QStringLiteral("示例公司"),
                    const QString& taxpayerId = QStringLiteral("TAXPAYER1"),
                    const QString& loginName = QStringLiteral("login1"), const QString& password = QString())
    {
        accountId = facades->AddCurrentAccount(company, taxpayerId, loginName, password);
        context = facades->EditContext();
        ZarnMessageBox::ClearLastShown();
    }
    void TearDown() override
    {
        frame.reset();
        FormTablesFixture::TearDown();
    }

    // Writes `book` as the account's form file named `url`; its path.
    QString writeFormFile(const workbook::Workbook& book, const QString& url)
    {
        const QString folder = GetAccountDataPath(*globals, accountId);
        QDir().mkpath(folder);
        WriteFormFile(folder + url, workbook::WorkbookStream::save(book), ZarnSecrets::Current().FormFileKey);
        return folder + url;
    }

    // A form of 2024 of the account saved on the generated template
    // `templateName`, whose workbook `adjust` changes first; the new form
    // type's FtConfig is `ftConfig` unless that is empty. Sets typeId,
    // formId, formType, formMD and fileName.
    void installYearForm(const QString& templateName, const QString& ftConfig = QString(),
                         const std::function<void(workbook::Workbook&)>& adjust = {},
                         const QString& whoWrite = QStringLiteral("op1"),
                         const QDateTime& created = QDateTime::currentDateTime())
    {
        workbook::Workbook source;
        workbook::XlsxImporter::loadFile(QStringLiteral(TEMPLATE_DIR "/") + templateName + QStringLiteral(".xlsx"),
                                         source);
        if (adjust)
            adjust(source);
        typeId = addFormType(QStringLiteral("TAX"), QStringLiteral("QYSDS"), templateName);
        if (!ftConfig.isEmpty())
            tabledb::Query(dm->Database(), QStringLiteral("update FormType set FtConfig=:f where ID=:i"))
                .bind(QStringLiteral("f"), ftConfig)
                .bind(QStringLiteral("i"), typeId)
                .exec();
        formType = formHelper->GetFormType(typeId);
        TZarnFormMD form;
        form.AccountID = accountId;
        form.FormType = typeId;
        form.URL = templateName + QStringLiteral("_20240101_20241231_090000.zfd");
        form.BizDateBegin = date(2024, 1, 1);
        form.BizDateEnd = date(2024, 12, 31);
        form.CreateDate = form.ModifiedDate = created;
        formId = formHelper->InsertForm(form, whoWrite);
        formMD = formHelper->GetFormMD(formId);
        fileName = writeFormFile(source, formMD.URL);
    }

    // A frame of type `Frame` over the installed form (formId, fileName),
    // saving to its file, held in `frame`; not yet active.
    template <typename Frame = TZarnEditFrame>
    Frame& makeFrame(bool isNew = false)
    {
        auto made = std::make_unique<Frame>(nullptr, context);
        Frame& f = *made;
        f.FormID = formId;
        f.FormMD = &formMD;
        f.FormType = &formType;
        f.FileName = fileName;
        f.SavePath = fileName;
        f.IsNewForm = isNew;
        f.AccountID = accountId;
        frame = std::move(made);
        return f;
    }

    // Keeps the logged-in user (user 1, "op1") from changing the form
    // `formId` (WriteBar).
    void barWrite(WriteBar bar)
    {
        globals->CurrentUserId = 1;
        if (bar == WriteBar::OtherUsersAccount) {
            tabledb::Query(dm->Database(), QStringLiteral("insert into UserAccount(UserID, AccountID) values(2, :a)"))
                .bind(QStringLiteral("a"), accountId)
                .exec();
            return;
        }
        tabledb::Query(dm->Database(),
                       QStringLiteral("insert into UserFormRight (UserID, Name, TaxID, BizDateBegin, BizDateEnd, "
                                      "RightSet) select 'op1', b.Name, '', a.BizDateBegin, a.BizDateEnd, :r "
                                      "from Form a, FormType b where a.FormType = b.ID and a.ID = :f"))
            .bind(QStringLiteral("r"), bar == WriteBar::ReadOnly ? 0 : -1)
            .bind(QStringLiteral("f"), formId)
            .exec();
    }

    TZarnEditFrameContext context;
    QString accountId;
    qint32 typeId = 0;
    qint32 formId = 0;
    TZarnFormType formType;
    TZarnFormMD formMD;
    QString fileName;
    std::unique_ptr<TZarnEditFrame> frame;
};
