/*
 * Checks how messages reach receivers inside one process. A QObject is registered with a callback
 * and addressed by the id that IdOf gives for it. Send calls the callback at once and returns its
 * answer, while Post waits for the event loop and shows the message to a hook first. The bus is
 * shared by the whole process, so a hook has to be cleared after a test, whereas a registration
 * ends with its object.
 */
#include "MessageBus.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Runs the event loop for what is waiting; until then a posted message has reached neither hook
// nor receiver.
void processPosted()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

class MessageBusTest : public ::testing::Test {
protected:
    // The hooks capture locals of the test body by reference, so none may stay on the shared bus
    // once the body has returned.
    void TearDown() override { bus.SetHook({}); }
    ipc::MessageBus& bus = ipc::MessageBus::Instance();
};

TEST_F(MessageBusTest, SendReachesTheReceiverAtOnceWithItsParameters)
{
    QObject window;
    std::vector<ipc::BusMessage> got;
    bus.Register(&window, [&](const ipc::BusMessage& m) {
        got.push_back(m);
        return qint64(42);
    });
    const ipc::ReceiverId id = ipc::MessageBus::IdOf(&window);
    EXPECT_EQ(bus.Send(id, ipc::kOpenModuleMessage, 0, QStringLiteral("M1")), 42);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].receiver, id);
    EXPECT_EQ(got[0].message, 7312u);
    EXPECT_EQ(got[0].wParam, 0);
    EXPECT_EQ(got[0].lParam.toString(), QStringLiteral("M1"));
}

TEST_F(MessageBusTest, NobodyRegisteredAnswersZero)
{
    QObject stranger;
    // An object has an id even if it was never registered. The answer 0 therefore doesn't show
    // whether a receiver was there.
    EXPECT_EQ(bus.Send(ipc::MessageBus::IdOf(&stranger), 1), 0);
    EXPECT_EQ(bus.Send(0, 1), 0);
}

TEST_F(MessageBusTest, ReceiverGoesWithItsObjectOrWhenUnregistered)
{
    int calls = 0;
    // Kept outside the block so that the id can still be asked about after its object is gone.
    ipc::ReceiverId id = 0;
    {
        QObject window;
        id = ipc::MessageBus::IdOf(&window);
        bus.Register(&window, [&](const ipc::BusMessage&) { return qint64(++calls); });
        EXPECT_TRUE(bus.IsRegistered(id));
    }
    EXPECT_FALSE(bus.IsRegistered(id));

    QObject other;
    bus.Register(&other, [&](const ipc::BusMessage&) { return qint64(++calls); });
    bus.Unregister(&other);
    EXPECT_EQ(bus.Send(ipc::MessageBus::IdOf(&other), 5), 0);
    EXPECT_EQ(calls, 0);
}

TEST_F(MessageBusTest, RegisteringAgainReplacesTheReceiver)
{
    QObject window;
    bus.Register(&window, [](const ipc::BusMessage&) { return qint64(1); });
    bus.Register(&window, [](const ipc::BusMessage&) { return qint64(2); });
    EXPECT_EQ(bus.Send(ipc::MessageBus::IdOf(&window), 9), 2);
}

TEST_F(MessageBusTest, PostedMessagesPassTheHookFirstAndArriveLater)
{
    QObject window;
    std::vector<quint32> delivered;
    std::vector<quint32> hooked;
    bus.Register(&window, [&](const ipc::BusMessage& m) {
        delivered.push_back(m.message);
        return qint64(0);
    });
    // Setting handled stops the delivery: the close message ends here, and 7308 goes on to the
    // receiver.
    bus.SetHook([&](const ipc::BusMessage& m, bool& handled) {
        hooked.push_back(m.message);
        handled = m.message == ipc::kCloseMessage;
    });
    const ipc::ReceiverId id = ipc::MessageBus::IdOf(&window);
    bus.Post(id, ipc::kCloseMessage);
    bus.Post(id, 7308, 0, 513);
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(hooked.empty());
    processPosted();
    EXPECT_EQ(hooked, (std::vector<quint32>{ipc::kCloseMessage, 7308}));
    EXPECT_EQ(delivered, (std::vector<quint32>{7308}));
}

TEST_F(MessageBusTest, SentMessagesBypassTheHook)
{
    QObject window;
    bool hooked = false;
    // This hook would swallow any message it saw, so the answer 7 proves that Send went past it.
    bus.SetHook([&](const ipc::BusMessage&, bool& handled) {
        hooked = true;
        handled = true;
    });
    bus.Register(&window, [](const ipc::BusMessage&) { return qint64(7); });
    EXPECT_EQ(bus.Send(ipc::MessageBus::IdOf(&window), ipc::kOpenModuleMessage), 7);
    EXPECT_FALSE(hooked);
}

TEST_F(MessageBusTest, APostedMessageForAReceiverThatWentIsDropped)
{
    int calls = 0;
    ipc::ReceiverId id = 0;
    {
        auto window = std::make_unique<QObject>();
        id = ipc::MessageBus::IdOf(window.get());
        bus.Register(window.get(), [&](const ipc::BusMessage&) { return qint64(++calls); });
        // Posted while the receiver still exists; the object dies before the queue runs, and its
        // callback must not be called then.
        bus.Post(id, 1);
    }
    processPosted();
    EXPECT_EQ(calls, 0);
}

} // namespace
