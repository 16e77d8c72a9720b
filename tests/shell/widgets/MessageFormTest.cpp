// The pop-up at the panel edge on an injected screen, and the message feed.
#include "TMessageForm.h"
#include "TMessageThread.h"
#include "TZarnGlobals.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Replaces the real screen and mouse with two members, so a test moves the panel or the cursor by
// assigning to them. The providers read the members at each call, so a change made while the form
// is open counts too.
class MessageFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TMessageForm::SetScreenProvider([this] { return screen; });
        TMessageForm::SetCursorProvider([this] { return cursor; });
    }
    void TearDown() override
    {
        // The current form outlives a test that does not close it, and the next message would
        // reuse it.
        if (TMessageForm* form = TMessageForm::Current())
            delete form;
        // The providers hold a pointer to this fixture and must be gone before it is destroyed.
        TMessageForm::SetScreenProvider({});
        TMessageForm::SetCursorProvider({});
        TMessageForm::SetModuleOpener({});
    }
    // Steps the slide until it rests; the number of steps.
    int slide(TMessageForm& form)
    {
        // With the timer stopped only the calls below move the form, so the step count does not
        // depend on the machine's speed.
        form.Timer1()->stop();
        int steps = 0;
        // Timer2 starts when the form has reached its place, which ends the loop; the limit of
        // 1000 keeps a form that never rests from hanging the test.
        while (!form.Timer2()->isActive() && steps < 1000) {
            form.Timer1Timer();
            ++steps;
        }
        return steps;
    }

    // The available area is 768 - 738 = 30 pixels shorter than the screen, which stands for a
    // panel at the bottom.
    TMessageForm::ScreenInfo screen{QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 738)};
    QPoint cursor{0, 0};
};

} // namespace

// The side is the screen edge where the available area falls short, and the bottom when it falls
// short nowhere. A bottom panel of 30 pixels moves the resting place from y 648 up to 618, while
// the start stays at the screen edge, 768. That slide is 150 pixels, or 75 ticks.
TEST_F(MessageFormTest, ItStartsBesideThePanelAndSlidesOutTwoPixelsATick)
{
    struct Case {
        const char* name;
        QRect available;
        TMessageForm::Direction side;
        QPoint start;
        QPoint rest;
    } cases[] = {
        {"bottom panel", QRect(0, 0, 1024, 738), TMessageForm::FromBottom, QPoint(822, 768), QPoint(822, 618)},
        {"no panel", QRect(0, 0, 1024, 768), TMessageForm::FromBottom, QPoint(822, 768), QPoint(822, 648)},
        {"top panel", QRect(0, 30, 1024, 738), TMessageForm::FromTop, QPoint(822, -122), QPoint(822, 32)},
        {"left panel", QRect(60, 0, 964, 768), TMessageForm::FromLeft, QPoint(-202, 646), QPoint(62, 646)},
        {"right panel", QRect(0, 0, 964, 768), TMessageForm::FromRight, QPoint(1226, 646), QPoint(762, 646)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be set before the message is shown, as the start point is worked out from it.
        screen.available = c.available;
        ShowPopupMessage(nullptr, QStringLiteral("有新的待办事项"), -1);
        TMessageForm* form = TMessageForm::Current();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->SlideDirection(), c.side);
        EXPECT_EQ(form->pos(), c.start);
        EXPECT_TRUE(form->Timer1()->isActive());
        EXPECT_EQ(form->Timer1()->interval(), 10);
        const QPoint before = form->pos();
        form->Timer1Timer();
        // The form moves along one axis, so this sum of both distances is 2 whatever the
        // direction.
        EXPECT_EQ((form->pos() - before).manhattanLength(), 2);
        slide(*form);
        EXPECT_EQ(form->pos(), c.rest);
        EXPECT_FALSE(form->Timer1()->isActive());
        EXPECT_TRUE(form->Timer2()->isActive());
        // Otherwise the next case would reuse this window and not start from a new one.
        delete form;
    }
}

TEST_F(MessageFormTest, ItStaysUnderTheMouseAndClosesWhenTheMouseLeaves)
{
    ShowPopupMessage(nullptr, QStringLiteral("消息"), 0);
    // Turns null when the form is deleted, which is how the end of this test sees that it has
    // closed.
    QPointer<TMessageForm> form = TMessageForm::Current();
    slide(*form);
    // Timer2 looks at the cursor on each tick: inside the form it stays open, at (0, 0) it closes.
    cursor = form->geometry().center();
    form->Timer2Timer();
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    // A second message reuses the window and starts the slide again.
    ShowPopupMessage(nullptr, QStringLiteral("第二条消息"), -1);
    EXPECT_EQ(TMessageForm::Current(), form.data());
    EXPECT_EQ(form->lblMessage()->text(), QStringLiteral("第二条消息"));
    EXPECT_EQ(form->lblMessage()->x(), 5);
    EXPECT_EQ(form->pos(), QPoint(822, 768));
    slide(*form);
    cursor = QPoint(0, 0);
    form->Timer2Timer();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.isNull(); }, 2000));
}

// The form closes in both rounds, but only the second, with a user logged in, may reach the
// opener; hence exactly one entry in the list.
TEST_F(MessageFormTest, AModuleLinkOpensOnlyForALoggedInUser)
{
    QStringList opened;
    TMessageForm::SetModuleOpener([&](const QString& code) { opened << code; });
    for (const bool loggedIn : {false, true}) {
        TZarnGlobals::Instance().LoggedIn = loggedIn;
        ShowPopupMessageWithLink(nullptr, QStringLiteral("待办"), QStringLiteral("SCHEDULE"), QStringLiteral("MODULE"), -1);
        QPointer<TMessageForm> form = TMessageForm::Current();
        form->Activate();
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.isNull(); }, 2000));
    }
    TZarnGlobals::Instance().LoggedIn = false;
    EXPECT_EQ(opened, QStringList{QStringLiteral("SCHEDULE")});
}

// Both delays are zero so that the two messages arrive at once. The first carries a link and the
// second has empty link fields, yet each must give one signal.
TEST(MessageThreadTest, ItShowsEachMessageOfItsSourceAndStopsAtOnce)
{
    TZarnGlobals::Instance().LoggedIn = true;
    TMessageThread thread;
    thread.InitialDelayMs = 0;
    thread.BetweenMessagesMs = 0;
    thread.SetSource([] {
        return std::vector<MessageEntity>{{QStringLiteral("一"), QStringLiteral("URL"), QStringLiteral("http://127.0.0.1/")},
                                          {QStringLiteral("二"), QString(), QString()}};
    });
    QSignalSpy shown(&thread, &TMessageThread::ShowCurrentMessage);
    thread.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 2; }, 5000));
    EXPECT_EQ(shown.at(0).at(0).toString(), QStringLiteral("一"));
    EXPECT_EQ(shown.at(0).at(2).toString(), QStringLiteral("URL"));
    QElapsedTimer timer;
    timer.start();
    // The feed may be waiting between two fetches; Stop has to wake it, and the thread must end in
    // under two seconds.
    thread.Stop();
    EXPECT_TRUE(thread.wait(5000));
    EXPECT_LT(timer.elapsed(), 2000);
    TZarnGlobals::Instance().LoggedIn = false;

    TMessageThread quiet;  // the client's own source is empty
    QSignalSpy none(&quiet, &TMessageThread::ShowCurrentMessage);
    // Called directly without starting the thread, so the fetch has finished when the signals are
    // counted.
    quiet.FetchMessages();
    EXPECT_EQ(none.count(), 0);
}
