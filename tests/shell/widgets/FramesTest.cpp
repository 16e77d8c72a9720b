/*
 * Tests the frames that fill the main window, first alone and then as a list over a database
 * query. Activation is the link between the two: a frame's change to active calls Activated, which
 * in the list frame reloads the grid's model and applies the tab setting to the title. The list
 * tests use the database and configuration of ShellFixture, and a changed setting takes effect
 * only after config->Load and a new activation.
 */
#include "ShellFixture.h"
#include "TZarnCustomFrame.h"
#include "TZarnCustomListFrame.h"
#include "TZarnQueryModel.h"
#include "TableDatabase.h"
#include "ZarnClassRegistry.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QTableView>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Counts activations, and also serves as a type that dynamic_cast can tell from the plain frame in
// the registry test.
class CountingFrame : public TZarnCustomFrame {
public:
    using TZarnCustomFrame::TZarnCustomFrame;
    int activations = 0;
    void Activated() override { ++activations; }
};
} // namespace

// The second SetActive(true) changes nothing and must not count; going inactive and active again
// makes the total 2.
TEST(Frames, ActivatedRunsOncePerChangeToActive)
{
    CountingFrame frame;
    frame.SetActive(true);
    frame.SetActive(true);
    EXPECT_EQ(frame.activations, 1);
    frame.SetActive(false);
    frame.SetActive(true);
    EXPECT_EQ(frame.activations, 2);
}

TEST(Frames, DefaultCloseAnswerFreesTheFrame)
{
    TZarnCustomFrame frame;
    // Starts as the opposite answer, so fcaFree can only have come from QueryClose.
    FrameCloseAction action = fcaKeep;
    frame.QueryClose(nullptr, action, true);
    EXPECT_EQ(action, fcaFree);
}

TEST(Frames, MainWindowDefaultsToTheApplicationsMainWindow)
{
    TZarnCustomFrame frame;
    EXPECT_EQ(frame.GetMainWindow(), ApplicationMainWindow());
    QWidget host;
    frame.SetMainWindow(&host);
    EXPECT_EQ(frame.GetMainWindow(), &host);
}

TEST(Frames, CreatedByClassNameWithVariantsAndFallbacks)
{
    ZarnClassRegistry& registry = ZarnClassRegistry::Instance();
    registry.Register(QStringLiteral("TFramesTestFrame"), [](QWidget* owner) { return new TZarnCustomFrame(owner); });
    QWidget owner;
    // A variant name that is not registered gives null, not the default class; only an empty
    // variant name selects the default. CreateFormByName differs here, as it falls back for
    // unknown names too.
    EXPECT_EQ(CreateFrameByClassName(QStringLiteral("TFramesTestFrame"), &owner, QStringLiteral("TNoSuchFrame")), nullptr);
    QWidget* byDefault = CreateFrameByClassName(QStringLiteral("TFramesTestFrame"), &owner, QString());
    ASSERT_NE(byDefault, nullptr);
    EXPECT_EQ(byDefault->parent(), &owner);
    EXPECT_EQ(dynamic_cast<CountingFrame*>(byDefault), nullptr);

    // A variant registered under the base's name replaces it.
    registry.Register(QStringLiteral("TFramesTestFrame"), [](QWidget* o) { return new CountingFrame(o); });
    EXPECT_NE(dynamic_cast<CountingFrame*>(CreateFrameByClassName(QStringLiteral("TFramesTestFrame"), &owner, QString())),
              nullptr);
}

// The signal carries the frame itself, so a host with several frames can tell which one asked.
TEST(Frames, CloseRequestReachesTheHost)
{
    TZarnCustomFrame frame;
    TZarnCustomFrame* asked = nullptr;
    QObject::connect(&frame, &TZarnCustomFrame::closeRequested, [&](TZarnCustomFrame* f) { asked = f; });
    frame.RequestClose();
    EXPECT_EQ(asked, &frame);
}

using ListFrameTest = ShellFixture;

TEST_F(ListFrameTest, ActivationReloadsTheRowsAndFollowsTheTabSetting)
{
    // The frame reads its settings through this shared pointer, which the test sets back to null
    // at the end because config belongs to the fixture.
    TZarnSytemConfig::SetInstance(config.get());
    TZarnQueryModel model(dm->Database(), QStringLiteral("select Code, Description from CodeTable where Name like :n order by Code"),
                          {{QStringLiteral("Code"), QStringLiteral("代码")}, {QStringLiteral("Description"), QStringLiteral("名称")}});
    model.SetParameters({{QStringLiteral("n"), QStringLiteral("SYSCAT.%")}});
    // Fatal mode aborts the run as soon as the model breaks the item model rules, for instance
    // with wrong row signals during a reload.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    TZarnCustomListFrame frame;
    frame.gridMain()->setModel(&model);
    // Neither the parameters nor the grid run the query; the rows come with the first activation.
    EXPECT_EQ(model.rowCount(), 0);

    // "1" turns module tabs on, and the frame then hides its own title. Load must follow, as
    // setRow changes only the stored value.
    setRow(0, QStringLiteral("UI.MULTIPLEMODULETAB"), QStringLiteral("1"), QString());
    config->Load();
    frame.show();
    frame.SetActive(true);
    const int categories = model.rowCount();
    EXPECT_EQ(categories, 8);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("名称"));
    EXPECT_FALSE(frame.pnlTitle()->isVisible());

    dm->Database().executeScript(QStringLiteral("insert into CodeTable values ('SYSCAT.NEW', 'NEW', '新')"));
    setRow(0, QStringLiteral("UI.MULTIPLEMODULETAB"), QStringLiteral("0"), QString());
    config->Load();
    // The frame is still active, so SetActive(true) alone would be ignored and the new row would
    // not appear. Going through false makes it a change: 8 rows become 9.
    frame.SetActive(false);
    frame.SetActive(true);
    EXPECT_EQ(model.rowCount(), categories + 1);
    EXPECT_TRUE(frame.pnlTitle()->isVisible());
    TZarnSytemConfig::SetInstance(nullptr);
}

// Date columns show "yyyy-MM-dd" (with " HH:mm:ss" for date-time columns)
// whatever shape the stored value has; anything else passes as stored.
TEST_F(ListFrameTest, DateColumnsShowTheirDates)
{
    using Shown = TZarnQueryModel::Shown;
    // The stored text is pasted into the select as an SQL expression, so strings bring their own
    // quotes and null stays a real null. '2025-12-31T00:00:00' shown as Date gives 2025-12-31;
    // text that is no date comes back unchanged.
    struct Case {
        const char* stored;  // SQL expression
        Shown shown;
        QVariant expected;
    } cases[] = {
        {"'2025-01-01 00:00:00'", Shown::Date, QStringLiteral("2025-01-01")},
        {"'2025-12-31T00:00:00'", Shown::Date, QStringLiteral("2025-12-31")},
        {"'2025-12-31'", Shown::Date, QStringLiteral("2025-12-31")},
        {"'2026-03-01 10:00:00'", Shown::DateTime, QStringLiteral("2026-03-01 10:00:00")},
        {"'2026-03-01 10:00:00'", Shown::AsStored, QStringLiteral("2026-03-01 10:00:00")},
        {"'not a date'", Shown::Date, QStringLiteral("not a date")},
        {"null", Shown::Date, QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " as " + std::to_string(int(c.shown)));
        TZarnQueryModel model(dm->Database(), QStringLiteral("select %1 as D").arg(QLatin1String(c.stored)),
                              {{QStringLiteral("D"), QStringLiteral("日期"), c.shown}});
        model.Reload();
        ASSERT_EQ(model.rowCount(), 1);
        const QVariant shown = model.data(model.index(0, 0));
        // Compared apart from the text, because a null value and an empty string both turn into an
        // empty string.
        EXPECT_EQ(shown.isNull(), c.expected.isNull());
        EXPECT_EQ(shown.toString(), c.expected.toString());
    }
    // A date the database hands over typed.
    TZarnQueryModel typed(dm->Database(), QStringLiteral("select :d as D"),
                          {{QStringLiteral("D"), QStringLiteral("日期"), Shown::Date}});
    // Bound as a QDateTime at midnight, the value must still show without its time in a Date
    // column.
    typed.SetParameters({{QStringLiteral("d"), QDateTime(QDate(2024, 2, 29), QTime(0, 0))}});
    typed.Reload();
    ASSERT_EQ(typed.rowCount(), 1);
    EXPECT_EQ(typed.data(typed.index(0, 0)).toString(), QStringLiteral("2024-02-29"));
}
