// Every road by which an editor writes a form file, taken by a user who may
// not change the form: the file stays byte for byte as it was and the
// refusal names the reason.

#include "CellAddress.h"
#include "EditFrameFixture.h"
#include "FormWriteRefusal.h"
#include "OpenFormRecord.h"
#include "TZarnEditFrame.h"
#include "TZarnFormHelper.h"
#include "ZarnMessageBox.h"

#include <QBuffer>
#include <QFile>
#include <optional>
#include <gtest/gtest.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Bar {
    const char* name;
    WriteBar bar;
    FormWriteRefusal::Reason reason;
    const QString& text;
};

const Bar kBars[] = {
    {"readOnly", WriteBar::ReadOnly, FormWriteRefusal::Reason::ReadOnly,
     TZarnFormHelper::kReadOnlyWriteRefusal},
    {"noRight", WriteBar::NoRight, FormWriteRefusal::Reason::NoRight,
     TZarnFormHelper::kNoRightWriteRefusal},
    {"otherUsersAccount", WriteBar::OtherUsersAccount,
     FormWriteRefusal::Reason::OtherUsersAccount, TZarnFormHelper::kOtherUsersAccountRefusal},
};

// The roads, each run on a form the user may not write; `bytes` is the
// file before the road was taken.
enum class Road { Save, Import, InitialData };

struct RoadCase {
    const char* name;
    Road road;
};

const RoadCase kRoads[] = {{"save", Road::Save}, {"import", Road::Import}, {"initialData", Road::InitialData}};

class FormWriteGateTest : public EditFrameFixture {
protected:
    void SetUp() override
    {
        FormTablesFixture::SetUp();
        UseAccount();
        root.writeFile(QStringLiteral("template/demo-form.xml"), "<form><srje>0!C3</srje></form>");
    }

    QString text(const QString& cell)
    {
        int col = 0, row = 0;
        workbook::parseCellName(cell, &col, &row);
        return frame->Book().displayText(0, col, row);
    }
    // Takes the road; the refusal it met, or none.
    std::optional<FormWriteRefusal> take(Road road)
    {
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        try {
            switch (road) {
            case Road::Save: {
                TZarnEditFrame& f = makeFrame(false);
                f.SetActive(true);
                // As a paste or an older window could leave it: a changed
                // cell in the book, whatever the grid allows.
                f.Book().setCellText(0, 2, 2, QStringLiteral("4444"));
                f.SaveForm();
                break;
            }
            case Road::Import: {
                TZarnEditFrame& f = makeFrame(false);
                f.SetActive(true);
                QByteArray data("<form><srje>4444</srje></form>");
                QBuffer buffer(&data);
                buffer.open(QIODevice::ReadOnly);
                f.ImportFilingXml(&buffer);
                break;
            }
            case Road::InitialData: {
                TZarnEditFrame& f = makeFrame(true);
                f.InitialData = QStringLiteral("<form><srje>4444</srje></form>");
                f.SetActive(true);
                EXPECT_TRUE(f.Loaded());
                // The new form stays, whatever became of its data.
                EXPECT_GT(formHelper->GetFormMD(formId).ID, 0);
                const auto shown = ZarnMessageBox::LastShown();
                if (!shown)
                    return std::nullopt;
                EXPECT_EQ(shown->caption, QStringLiteral("导入初始化数据"));
                EXPECT_EQ(shown->icon, ZarnMessageBox::Icon::Warning);
                const QString prefix = QStringLiteral("初始化数据未能导入报表：");
                if (!shown->text.startsWith(prefix))
                    return std::nullopt;
                return FormWriteRefusal{FormWriteRefusal::Reason::None, shown->text.mid(prefix.size())};
            }
            }
        } catch (const TFormWriteRefused& refused) {
            return refused.Refusal();
        }
        return std::nullopt;
    }
};

TEST_F(FormWriteGateTest, EveryWriteRoadIsRefusedToAUserWhoMayNotChangeTheForm)
{
    for (const RoadCase& road : kRoads) {
        for (const Bar& bar : kBars) {
            SCOPED_TRACE(std::string(road.name) + " / " + bar.name);
            installYearForm(QStringLiteral("demo-form"), QStringLiteral("1"));
            barWrite(bar.bar);
            const QByteArray before = readFile(fileName);
            ASSERT_FALSE(before.isEmpty());
            const std::optional<FormWriteRefusal> refusal = take(road.road);
            ASSERT_TRUE(refusal) << "the road wrote or changed the form";
            if (road.road != Road::InitialData)
                EXPECT_EQ(refusal->Why, bar.reason);
            EXPECT_EQ(refusal->Text, bar.text);
            EXPECT_EQ(readFile(fileName), before);
            if (road.road != Road::Save) {
                EXPECT_EQ(text(QStringLiteral("C3")), QStringLiteral("1,250,000.00"));
                EXPECT_FALSE(frame->Modified());
            }
            frame.reset();
            tabledb::Query(dm->Database(), QStringLiteral("delete from UserAccount")).exec();
            tabledb::Query(dm->Database(), QStringLiteral("delete from UserFormRight")).exec();
        }
    }
}

// The same roads by the user who may: each one writes (the rule lets the
// owner through, and an account no user has taken is nobody's).
TEST_F(FormWriteGateTest, TheUserWhoMayChangeTheFormWritesIt)
{
    globals->CurrentUserId = 1;
    for (const bool linked : {true, false}) {
        for (const RoadCase& road : kRoads) {
            SCOPED_TRACE(std::string(road.name) + (linked ? " / own account" : " / nobody's account"));
            installYearForm(QStringLiteral("demo-form"), QStringLiteral("1"));
            if (linked)
                tabledb::Query(dm->Database(), QStringLiteral("insert into UserAccount(UserID, AccountID) values(1, :a)"))
                    .bind(QStringLiteral("a"), accountId)
                    .exec();
            const QByteArray before = readFile(fileName);
            EXPECT_FALSE(take(road.road));
            if (road.road != Road::Import)  // an import is stored by the next save
                EXPECT_NE(readFile(fileName), before);
            if (road.road != Road::Save)
                EXPECT_EQ(text(QStringLiteral("C3")), QStringLiteral("4,444.00"));
            frame.reset();
            tabledb::Query(dm->Database(), QStringLiteral("delete from UserAccount")).exec();
        }
    }
}

// Another editor holding the form: a second frame's save is refused with
// the holder's reason, and the holder's own save passes.
TEST_F(FormWriteGateTest, AFormAnotherEditorHoldsIsNotWrittenBesideIt)
{
    installYearForm(QStringLiteral("demo-form"), QStringLiteral("1"));
    TZarnEditFrame& holder = makeFrame(false);
    holder.SetActive(true);
    EXPECT_FALSE(formHelper->WriteRefusal(formMD, fileName, &holder));
    const FormWriteRefusal other = formHelper->WriteRefusal(formMD, fileName, nullptr);
    EXPECT_EQ(other.Why, FormWriteRefusal::Reason::Held);
    EXPECT_EQ(other.Text, OpenFormRecord::kWriteRefusal);
    holder.Book().setCellText(0, 2, 2, QStringLiteral("4444"));
    EXPECT_TRUE(holder.SaveForm());
}

} // namespace
