// The test helper that answers modal windows must never leave a test hanging.
#include "ModalDriver.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest-spi.h>

TEST(ModalDriver, AnswersAWindowThatOpensInTime)
{
    bool acted = false;
    WhenModal([&](QWidget* modal) {
        acted = true;
        static_cast<QDialog*>(modal)->accept();
    });
    QDialog dialog;
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(acted);
}

// A window that opens after the time-out is refused, not left waiting for an
// answer no one gives, and the test is told.
TEST(ModalDriver, RefusesAWindowThatOpensLate)
{
    bool acted = false;
    int result = -1;
    EXPECT_NONFATAL_FAILURE(
        {
            WhenModal([&](QWidget*) { acted = true; }, 50);
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() <= 50)
                QTest::qWait(10);
            QDialog dialog;
            result = dialog.exec();
        },
        "no modal window opened within 50 ms");
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(acted);
}
