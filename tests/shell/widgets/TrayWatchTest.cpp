// The tray watch: one TrayCreated each time the tray comes, none while it
// stays or stays away.
#include "TrayWatch.h"

#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// `signalsAfter` is the running total since the watch was made, not the signals of this step.
struct TrayStep
{
    bool available;
    int signalsAfter;
};

TEST(TrayWatchTest, SignalsEachComing)
{
    bool available = false;
    // The probe reads the variable by reference, so changing it changes the next answer.
    TrayWatch watch(nullptr, [&] { return available; });
    EXPECT_FALSE(watch.Available());
    EXPECT_TRUE(watch.Timer()->isActive());
    EXPECT_EQ(watch.Timer()->interval(), TrayWatch::IntervalMs);
    QSignalSpy spy(&watch, &TrayWatch::TrayCreated);
    // Only the second and sixth steps go from away to present, so the total rises there, to 1 and
    // then 2.
    const TrayStep steps[] = {{false, 0}, {true, 1}, {true, 1}, {false, 1}, {false, 1}, {true, 2}};
    for (const TrayStep& step : steps) {
        available = step.available;
        watch.Check();
        EXPECT_EQ(watch.Available(), step.available);
        EXPECT_EQ(spy.count(), step.signalsAfter);
    }
}

TEST(TrayWatchTest, AvailableAtStartIsNoComing)
{
    // The tray is present from the start, so the first check finds no change.
    TrayWatch watch(nullptr, [] { return true; });
    QSignalSpy spy(&watch, &TrayWatch::TrayCreated);
    watch.Check();
    EXPECT_EQ(spy.count(), 0);
}

TEST(TrayWatchTest, TheTimerProbes)
{
    bool available = false;
    TrayWatch watch(nullptr, [&] { return available; });
    // A short interval keeps the test quick. The tray comes only after construction, since
    // otherwise there would be no change to signal.
    watch.Timer()->setInterval(1);
    QSignalSpy spy(&watch, &TrayWatch::TrayCreated);
    available = true;
    EXPECT_TRUE(spy.wait(5000));
}

} // namespace
