// The submission pipeline's data-service path with the filing layer's
// submission, against the back-end fixture.
#include "FormSubmitConstants.h"
#include "QtPrinters.h"
#include "SubmitFixture.h"
#include "TDataServiceSubmission.h"
#include "TOSCUConsoleForm.h"
#include "TOSCUGetPasswordDialog.h"
#include "TOSException.h"
#include "TZarnGlobals.h"
#include "TableQuery.h"

namespace {

// Runs each test with the data-service submission registered and pointed at the fixture's server.
// The account ID and the factory are process-wide, so TearDown has to put them back for the tests
// that follow.
class DataServiceSubmitTest : public SubmitFixture {
protected:
    void SetUp() override
    {
        SubmitFixture::SetUp();
        // Makes the Create calls below return a TDataServiceSubmission.
        RegisterDataServiceSubmission();
        useDataService(backend->BaseUrl());
        TZarnGlobals::Instance().CurrentAccountId = accountId;
        source.Properties[QStringLiteral("SidPath")] = QStringLiteral("/tax/vat/2009");
    }
    void TearDown() override
    {
        TZarnGlobals::Instance().CurrentAccountId = QStringLiteral("-1");
        TZarnDataServiceSubmission::SetFactory({});
        SubmitFixture::TearDown();
    }
    void useDataService(const QString& url)
    {
        // The address is stored as a setting and takes effect with the reload, so a test can call
        // this again to move to another server.
        setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLDATA"), url, QString());
        config->Load();
    }
    int responses()
    {
        tabledb::Query q(dm->Database(), QStringLiteral("select count(*) from FormResponse where FormID=:f"));
        q.bind(QStringLiteral("f"), source.FormID);
        // A count query yields one row even when nothing matches, so there is no empty result to
        // handle.
        q.next();
        return q.value(0).toInt();
    }
};

TEST_F(DataServiceSubmitTest, AnAnsweredSubmissionMarksTheFormSubmitted)
{
    const auto made = TZarnDataServiceSubmission::Create(source.FormID);
    auto* data = dynamic_cast<TDataServiceSubmission*>(made.get());
    // Thread() and Data() are reached through the concrete type, so a wrong factory must stop the
    // test here.
    ASSERT_NE(data, nullptr);
    auto submitter = makeSubmitter();
    EXPECT_TRUE(submitter->SubmitViaDataService(*data));
    EXPECT_EQ(responses(), 1);
    EXPECT_GT(submitter->ResponseID, 0);
    ASSERT_TRUE(data->Thread()->Response.has_value());
    const FormDataResponse& response = *data->Thread()->Response;
    EXPECT_EQ(response.GetPropValue(QStringLiteral("SidPath")), QStringLiteral("/tax/vat/2009"));
    EXPECT_EQ(response.GetPropValue(QStringLiteral("nsbm")), QStringLiteral("demo"));
    EXPECT_TRUE(data->Data().props.size() >= 3);
    // Success locks the form both in memory and in its stored property.
    EXPECT_FALSE(source.Submittable);
    EXPECT_EQ(source.GetFormProperty(QStringLiteral("FORM.CANSUBMIT")), "0");
}

TEST_F(DataServiceSubmitTest, AnUnansweredSubmissionFailsAndSaysWhy)
{
    // Nothing listens on this port, so the call gets no answer.
    useDataService(QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort()));
    const auto data = TZarnDataServiceSubmission::Create(source.FormID);
    auto submitter = makeSubmitter();
    EXPECT_FALSE(submitter->SubmitViaDataService(*data));
    // The failed attempt still leaves its response row, while the form stays submittable for
    // another try.
    EXPECT_EQ(responses(), 1);
    EXPECT_TRUE(source.Submittable);
    ASSERT_FALSE(watcher->Texts.isEmpty());
    EXPECT_TRUE(watcher->Texts.last().contains(QStringLiteral("发生未知错误，确认网络连接是否正常，请稍后再试；")));
    EXPECT_EQ(watcher->ClosedStates, std::vector<int>{scsFailed});
}

} // namespace
