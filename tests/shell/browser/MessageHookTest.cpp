/*
 * Checks how the message hook chooses among its registered entries and how it stands in front of
 * the message bus. An entry belongs to a receiver's handle and to an owner object, and it reports
 * through a flag whether it has handled a message. A close message goes to the entry of its own
 * receiver, while other messages pass along the entries until one handles them. The hook is one
 * object for the whole process, so entries left by one test would be seen by the next.
 */
#include "MessageBus.h"
#include "TMessageEventHandler.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

class MessageHookTest : public ::testing::Test {
protected:
    // Removing a handle that has no entry is harmless, so all three are removed whatever the test
    // registered.
    void TearDown() override
    {
        for (const ipc::ReceiverId id : {1u, 2u, 3u})
            hook.UnregisterHandler(id);
        ipc::MessageBus::Instance().SetHook({});
    }

    // An entry that logs its calls and handles what `handles` says.
    TMessageEventHandler::Callback logging(int tag, std::function<bool(const ipc::BusMessage&)> handles)
    {
        // The flag is only ever set, not cleared, so an entry that declines leaves the caller's
        // value as it was.
        return [this, tag, handles](const ipc::BusMessage& message, bool& handled) {
            calls.push_back(tag);
            if (handles(message))
                handled = true;
        };
    }

    TMessageEventHandler& hook = TMessageEventHandler::Instance();
    QObject frame;
    std::vector<int> calls;
};

const auto never = [](const ipc::BusMessage&) { return false; };
const auto always = [](const ipc::BusMessage&) { return true; };

// A second registration for the same handle is ignored and does not replace the first: entry 10
// runs, not 11. Only after UnregisterHandler can a new entry take the handle.
TEST_F(MessageHookTest, AtMostOneEntryPerHandleUntilUnregistered)
{
    hook.RegisterHandler(1, logging(10, never), &frame);
    hook.RegisterHandler(1, logging(11, never), &frame);
    EXPECT_EQ(hook.Count(), 1);
    bool handled = false;
    hook.DispatchMessage({1, 0x0100, 0, {}}, handled);
    EXPECT_EQ(calls, std::vector<int>{10});

    hook.UnregisterHandler(1);
    EXPECT_FALSE(hook.IsRegistered(1));
    EXPECT_EQ(hook.Count(), 0);
    hook.RegisterHandler(1, logging(12, never), &frame);
    hook.DispatchMessage({1, 0x0100, 0, {}}, handled);
    EXPECT_EQ(calls, (std::vector<int>{10, 12}));
}

// Entry 1 would come first by order but is not asked. A close for handle 3, which has no entry,
// reaches nobody and stays unhandled.
TEST_F(MessageHookTest, CloseGoesOnlyToTheEntryOfItsOwnHandle)
{
    hook.RegisterHandler(1, logging(1, never), &frame);
    hook.RegisterHandler(2, logging(2, always), &frame);
    bool handled = false;
    hook.DispatchMessage({2, ipc::kCloseMessage, 0, {}}, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(calls, std::vector<int>{2});

    calls.clear();
    handled = false;
    hook.DispatchMessage({3, ipc::kCloseMessage, 0, {}}, handled);
    EXPECT_FALSE(handled);
    EXPECT_TRUE(calls.empty());
}

// The receiver 99 has no entry, yet the message is offered to the others. The order is that of
// registration, not of the handles, and entry 3 is not reached because entry 1 handled the
// message.
TEST_F(MessageHookTest, OtherMessagesGoInRegistrationOrderUntilHandled)
{
    hook.RegisterHandler(2, logging(2, never), &frame);
    hook.RegisterHandler(1, logging(1, always), &frame);
    hook.RegisterHandler(3, logging(3, always), &frame);
    bool handled = false;
    hook.DispatchMessage({99, 0x0100, 0, {}}, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(calls, (std::vector<int>{2, 1}));
}

TEST_F(MessageHookTest, NoEntriesLeaveTheMessageUnhandled)
{
    bool handled = false;
    hook.DispatchMessage({1, ipc::kCloseMessage, 0, {}}, handled);
    EXPECT_FALSE(handled);
}

// Removing an entry during the dispatch must not upset the walk: entry 2 still gets its turn.
TEST_F(MessageHookTest, AnEntryMayUnregisterItselfWhileDispatched)
{
    hook.RegisterHandler(1, [this](const ipc::BusMessage&, bool&) {
        calls.push_back(1);
        hook.UnregisterHandler(1);
    }, &frame);
    hook.RegisterHandler(2, logging(2, never), &frame);
    bool handled = false;
    hook.DispatchMessage({0, 0x0100, 0, {}}, handled);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_FALSE(hook.IsRegistered(1));
}

// The entry would handle the message, so an unset flag shows that the callback was not run once
// its owner was destroyed.
TEST_F(MessageHookTest, AnEntryWhoseFrameIsGoneIsSkipped)
{
    auto gone = std::make_unique<QObject>();
    hook.RegisterHandler(1, logging(1, always), gone.get());
    gone.reset();
    bool handled = false;
    hook.DispatchMessage({1, ipc::kCloseMessage, 0, {}}, handled);
    EXPECT_FALSE(handled);
    EXPECT_TRUE(calls.empty());
}

TEST_F(MessageHookTest, InstalledOnTheBusItSeesPostedMessagesFirst)
{
    hook.InstallAsBusHook();
    hook.RegisterHandler(ipc::MessageBus::IdOf(&frame), logging(1, always), &frame);
    int delivered = 0;
    ipc::MessageBus::Instance().Register(&frame, [&](const ipc::BusMessage&) { return qint64(++delivered); });
    ipc::MessageBus::Instance().Post(ipc::MessageBus::IdOf(&frame), ipc::kCloseMessage);
    // Post only queues the message; it is delivered when the event loop runs.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, std::vector<int>{1});
    EXPECT_EQ(delivered, 0);
    // TearDown removes handles 1 to 3 only, so this entry has to go here. With it gone, the same
    // message reaches the receiver.
    hook.UnregisterHandler(ipc::MessageBus::IdOf(&frame));
    ipc::MessageBus::Instance().Post(ipc::MessageBus::IdOf(&frame), ipc::kCloseMessage);
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 1);
}

} // namespace
