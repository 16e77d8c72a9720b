/*
 * Checks how events given to a dispatcher reach their listeners. The first segment of a path picks
 * a signal, which then calls the listeners whose key fits: a part of the path for basic signals,
 * an element filter for packets. A packet that no listener handles goes on to the unhandled
 * signal. Callbacks run inside DispatchSignal, so a listener can add or remove others in the
 * middle of a delivery: a removed one is not called any more, while an added one waits until the
 * outermost delivery has ended.
 */
#include "IMConstants.h"
#include "TBasicSignal.h"
#include "TPacketSignal.h"
#include "TSignalDispatcher.h"
#include "TStringSignal.h"
#include "TXMLTag.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>

// Lets failure messages show the text of a QString. It is found through the argument's namespace,
// so it has to stand in the global one and not in the unnamed namespace below.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The session's signals, less roster and presence, which come with their models.
class Dispatch : public ::testing::Test
{
protected:
    // The dispatcher takes over each signal and returns a plain pointer to it. The casts are sound
    // because the type was created in the same call.
    void SetUp() override
    {
        packet = static_cast<TPacketSignal*>(d.AddSignal(IMConst::PacketEvent, std::make_unique<TPacketSignal>()));
        session = d.AddSignal(IMConst::SessionEvent, std::make_unique<TBasicSignal>());
        data = static_cast<TStringSignal*>(d.AddSignal(IMConst::DataEvent, std::make_unique<TStringSignal>()));
        unhandled = d.AddSignal(IMConst::UnhandledEvent, std::make_unique<TBasicSignal>());
        d.AddSignal(IMConst::WindowsEvent, std::make_unique<TBasicSignal>());
    }

    // Registers a listener that logs "name:event".
    int Log(const QString& path, const QString& name)
    {
        return d.RegisterCallback(path, [this, name](const QString& event, TXMLTag*) { log << name + u':' + event; });
    }

    // Owns the signals that the pointers below refer to. Each test gets a new fixture, so the
    // counts start at zero.
    TSignalDispatcher d;
    TPacketSignal* packet = nullptr;
    TSignal* session = nullptr;
    TStringSignal* data = nullptr;
    TSignal* unhandled = nullptr;
    QStringList log;
};

} // namespace

TEST_F(Dispatch, KeysAreSubstringsOfTheLowerCasedPath)
{
    Log(QStringLiteral("/session"), QStringLiteral("all"));
    Log(QStringLiteral("/session/connected"), QStringLiteral("conn"));
    Log(QStringLiteral("/session/presence"), QStringLiteral("pres"));
    // The path is lower-cased before the comparison but the key is not, so this key never matches,
    // not even for /session/upper.
    Log(QStringLiteral("/session/Upper"), QStringLiteral("upper"));
    d.DispatchSignal(QStringLiteral("/session/connected"), nullptr);
    // "/session/presence" is not a part of this path, because "before_" follows the slash; only
    // the key "/session" fits.
    d.DispatchSignal(QStringLiteral("/session/before_presence"), nullptr);
    // Matching ignores the case, but listeners receive the event exactly as it was sent, with its
    // capitals and the space at the end.
    d.DispatchSignal(QStringLiteral("/Session/Connected/Again "), nullptr);
    d.DispatchSignal(QStringLiteral("/session/upper"), nullptr);
    EXPECT_EQ(log, QStringList({"all:/session/connected", "conn:/session/connected",
                                "all:/session/before_presence",
                                "all:/Session/Connected/Again ", "conn:/Session/Connected/Again ",
                                "all:/session/upper"}));
}

TEST_F(Dispatch, RegistrationRoutesByFirstSegment)
{
    EXPECT_GE(Log(QStringLiteral("/SESSION/x"), QStringLiteral("s")), 0);
    EXPECT_EQ(Log(QStringLiteral("/nosuch/x"), QStringLiteral("n")), -1);
    EXPECT_EQ(Log(QStringLiteral("/data/recv"), QStringLiteral("d")), -1);  // raw text has its own listeners
    EXPECT_GE(Log(QStringLiteral("/windows"), QStringLiteral("w")), 0);
    // Only the two accepted registrations count. The refused ones returned -1, and removing -1 or
    // an unknown id below changes nothing.
    EXPECT_EQ(d.TotalCount(), 2);
    d.UnRegisterCallback(-1);
    d.DeleteListener(123456);
    EXPECT_EQ(d.TotalCount(), 2);
    d.DispatchSignal(QStringLiteral("/session/x"), nullptr);
    d.DispatchSignal(QStringLiteral("/windows/msg"), nullptr);
    // The signal is found without regard to case, but keys match as
    // registered: only lower-case keys ever match.
    EXPECT_EQ(log, QStringList({"w:/windows/msg"}));
}

TEST_F(Dispatch, PacketsByFilterAndUnhandled)
{
    auto message = std::make_unique<TXMLTag>(QStringLiteral("message"));
    message->SetAttribute(QStringLiteral("from"), QStringLiteral("Bob@Host/home"));
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    TXMLTag* seen = nullptr;
    // The attribute is compared without regard to case and the star takes any ending, so bob@host*
    // fits Bob@Host/home. Packet listeners get the event name "xml", not the path.
    d.RegisterCallback(QStringLiteral("/packet/message[@from=\"bob@host*\"]"), [&](const QString& event, TXMLTag* tag) {
        log << QStringLiteral("bob:") + event;
        seen = tag;
    });
    Log(QStringLiteral("/packet/presence"), QStringLiteral("pres"));
    Log(QStringLiteral("/unhandled"), QStringLiteral("unhandled"));
    d.DispatchSignal(QStringLiteral("/packet"), message.get());
    // No filter fits an iq, so this packet goes to the unhandled listener.
    d.DispatchSignal(QStringLiteral("/packet"), iq.get());
    EXPECT_EQ(log, QStringList({"bob:xml", "unhandled:/unhandled"}));
    // The listener is handed the sender's own tag, not a copy.
    EXPECT_EQ(seen, message.get());
}

TEST_F(Dispatch, ListenerExceptionsStayInside)
{
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    d.RegisterCallback(QStringLiteral("/packet/iq"), [&](const QString&, TXMLTag*) { throw std::runtime_error("x"); });
    // Something that is not a std::exception must be caught as well, or the third listener would
    // not be reached.
    d.RegisterCallback(QStringLiteral("/packet/iq"), [&](const QString&, TXMLTag*) { throw 42; });
    Log(QStringLiteral("/packet/iq"), QStringLiteral("third"));
    Log(QStringLiteral("/unhandled"), QStringLiteral("unhandled"));
    d.DispatchSignal(QStringLiteral("/packet"), iq.get());
    // The third listener handled the packet, so it does not count as unhandled.
    EXPECT_EQ(log, QStringList({"third:xml"}));
    log.clear();

    // An empty callback can be registered and removed again, as long as no packet reaches it.
    d.UnRegisterCallback(d.RegisterCallback(QStringLiteral("/packet/none"), {}));
    // A second dispatcher, because in the first one the third listener would still handle the
    // packet. Here the only listener throws, which counts as not handled, and the packet goes on
    // to the unhandled signal.
    TSignalDispatcher only;
    only.AddSignal(IMConst::PacketEvent, std::make_unique<TPacketSignal>());
    only.AddSignal(IMConst::UnhandledEvent, std::make_unique<TBasicSignal>());
    only.RegisterCallback(QStringLiteral("/packet/iq"), [&](const QString&, TXMLTag*) { throw std::runtime_error("x"); });
    only.RegisterCallback(QStringLiteral("/unhandled"), [&](const QString& e, TXMLTag*) { log << e; });
    only.DispatchSignal(QStringLiteral("/packet"), iq.get());
    EXPECT_EQ(log, QStringList({"/unhandled"}));
}

TEST_F(Dispatch, RawTextListeners)
{
    QStringList raw;
    // Registered on the signal itself, since RegisterCallback refuses paths under /data.
    data->RegisterListener([&](const QString& event, int value, const QString& text) {
        raw << event + u'|' + QString::number(value) + u'|' + text;
    });
    data->Invoke(QStringLiteral("/data/recv"), 0, QStringLiteral("<a/>"));
    // A plain dispatch carries no text and does not reach these listeners; only Invoke does.
    d.DispatchSignal(QStringLiteral("/data/send"), nullptr);
    EXPECT_EQ(raw, QStringList({"/data/recv|0|<a/>"}));
}

// ---- changes during a delivery ---------------------------------------------

TEST_F(Dispatch, ListenerRemovingItselfIsNotCalledAgain)
{
    int calls = 0;
    int id = -1;
    // The id is known only after registration, so the callback captures the variable by reference
    // and reads it when called.
    id = d.RegisterCallback(QStringLiteral("/session"), [&](const QString&, TXMLTag*) {
        ++calls;
        d.UnRegisterCallback(id);
    });
    d.DispatchSignal(QStringLiteral("/session/a"), nullptr);
    d.DispatchSignal(QStringLiteral("/session/b"), nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(d.TotalCount(), 0);
}

TEST_F(Dispatch, ListenerRemovedByAnEarlierOneIsNotCalled)
{
    // The later listener's object may be gone once it is unregistered.
    int later = -1;
    d.RegisterCallback(QStringLiteral("/session"), [&](const QString&, TXMLTag*) {
        log << QStringLiteral("first");
        d.UnRegisterCallback(later);
    });
    // Registered second and so called second, by which time the first listener has removed it from
    // the delivery under way.
    later = Log(QStringLiteral("/session"), QStringLiteral("later"));
    d.DispatchSignal(QStringLiteral("/session/x"), nullptr);
    EXPECT_EQ(log, QStringList({"first"}));
    EXPECT_EQ(d.TotalCount(), 1);
}

TEST_F(Dispatch, PacketListenerRemovedByAnEarlierOneIsNotCalled)
{
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    int later = -1;
    d.RegisterCallback(QStringLiteral("/packet/iq"), [&](const QString&, TXMLTag*) {
        log << QStringLiteral("first");
        d.UnRegisterCallback(later);
    });
    later = Log(QStringLiteral("/packet/iq"), QStringLiteral("later"));
    d.DispatchSignal(QStringLiteral("/packet"), iq.get());
    // Sent twice to show that the removal holds both within the delivery and after it.
    d.DispatchSignal(QStringLiteral("/packet"), iq.get());
    EXPECT_EQ(log, QStringList({"first", "first"}));
}

TEST_F(Dispatch, ListenerAddedDuringDeliveryWaitsForTheNextEvent)
{
    bool added = false;
    d.RegisterCallback(QStringLiteral("/session"), [&](const QString& event, TXMLTag*) {
        log << QStringLiteral("first:") + event;
        if (!added) {
            added = true;
            // The id is valid at once, but the listener is not counted until the delivery ends,
            // when the total goes from 1 to 2.
            const int id = Log(QStringLiteral("/session"), QStringLiteral("new"));
            EXPECT_GE(id, 0);
            EXPECT_EQ(d.TotalCount(), 1);
        }
    });
    d.DispatchSignal(QStringLiteral("/session/1"), nullptr);
    EXPECT_EQ(d.TotalCount(), 2);
    d.DispatchSignal(QStringLiteral("/session/2"), nullptr);
    EXPECT_EQ(log, QStringList({"first:/session/1", "first:/session/2", "new:/session/2"}));
}

TEST_F(Dispatch, ListenerAddedAndRemovedWithinADeliveryIsGone)
{
    bool done = false;
    d.RegisterCallback(QStringLiteral("/session"), [&](const QString&, TXMLTag*) {
        if (done)
            return;
        // Set before anything else, so the second event does not add another listener.
        done = true;
        // Both changes fall within one delivery and cancel out: the listener is never called and
        // never counted.
        d.UnRegisterCallback(Log(QStringLiteral("/session"), QStringLiteral("ghost")));
    });
    d.DispatchSignal(QStringLiteral("/session/1"), nullptr);
    d.DispatchSignal(QStringLiteral("/session/2"), nullptr);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(d.TotalCount(), 1);
}

TEST_F(Dispatch, NestedDeliveryAppliesChangesWhenTheOutermostEnds)
{
    bool nested = false;
    d.RegisterCallback(QStringLiteral("/session/outer"), [&](const QString&, TXMLTag*) {
        nested = true;
        // The inner delivery ends while the outer one is still running, so its changes are kept
        // back.
        d.DispatchSignal(QStringLiteral("/session/inner"), nullptr);
        EXPECT_EQ(d.TotalCount(), 3);  // the listener added in the inner delivery still waits
    });
    d.RegisterCallback(QStringLiteral("/session/inner"), [&](const QString&, TXMLTag*) {
        Log(QStringLiteral("/session"), QStringLiteral("late"));
    });
    Log(QStringLiteral("/session/outer"), QStringLiteral("tail"));
    d.DispatchSignal(QStringLiteral("/session/outer"), nullptr);
    EXPECT_TRUE(nested);
    // The key of "late" fits the outer event too, but it was added too late to be called for it.
    // The total then goes from 3 to 4.
    EXPECT_EQ(log, QStringList({"tail:/session/outer"}));
    EXPECT_EQ(d.TotalCount(), 4);
}

TEST_F(Dispatch, SignalLevelAddAndDelReportWhetherTheyActedNow)
{
    TSignalListener* inside = nullptr;
    bool addedNow = true;
    bool removedNow = true;
    TSignalListener* first = session->RegisterListener(QStringLiteral("/session"), [&](const QString&, TXMLTag*) {
        if (inside)
            return;
        auto listener = std::make_unique<TSignalListener>([](const QString&, TXMLTag*) {});
        // The plain pointer is kept because ownership moves to the signal on the next line. It
        // also serves as the guard against a second run.
        inside = listener.get();
        addedNow = session->AddListener(QStringLiteral("/session"), std::move(listener));
        removedNow = session->DelListener(inside);
    });
    session->Invoke(QStringLiteral("/session/x"), nullptr);
    // False means put off, not refused: during a delivery the addition only waits, and the removal
    // then drops the waiting listener, leaving a count of 1.
    EXPECT_FALSE(addedNow);
    EXPECT_FALSE(removedNow);
    EXPECT_EQ(session->Count(), 1);
    EXPECT_TRUE(session->DelListener(first));
    // Outside a delivery the first removal acts at once and reports true; a second one finds
    // nothing and reports false.
    EXPECT_FALSE(session->DelListener(first));
    EXPECT_EQ(session->Count(), 0);
}

TEST(SignalListener, IdsGrowByOne)
{
    // A listener may be built without a callback. Both draw their ids from one shared counter, so
    // nothing may create another listener between these two lines.
    TSignalListener a(nullptr);
    TSignalListener b(nullptr);
    EXPECT_EQ(b.Id(), a.Id() + 1);
}
