// In-band transfers between two clients on the Prosody fixture, in one test
// process: files offered and received, share lists and shared files asked
// for and served, and the bad input the receiving side must survive.
#include "LateAnswer.h"
#include "MediaProsodyFixture.h"

#include "IMConstants.h"
#include "MediaConstants.h"
#include "TIBBChunkStream.h"
#include "TIBBShareServer.h"
#include "TMivoUDPController.h"
#include "TMivoUDPHeader.h"
#include "TJITFile.h"
#include "TJITShare.h"
#include "TJabberIBBController.h"
#include "TJabberSession.h"
#include "TPrefController.h"
#include "TShareFolders.h"
#include "TShareListState.h"
#include "TXMLTag.h"
#include "TransferEntry.h"
#include "ZarnMessageBox.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// A session's in-band packets into its controller, each kept as it came.
class Route
{
public:
    // The callback keeps references to this object and to the controller, so a Route must be
    // destroyed before its controller and must stay at one address.
    Route(TJabberSession& session, TJabberIBBController& controller) : m_session(session)
    {
        const QString path = QStringLiteral("/packet/iq/query[@xmlns=\"%1\"]").arg(IMConst::IbbNS);
        // The callback can be run without a tag, and there is nothing to record or dispatch then.
        m_id = session.RegisterCallback(path, [this, &controller](const QString&, TXMLTag* tag) {
            if (!tag)
                return;
            // Copied before the dispatch, because the handlers get a mutable tag and the record
            // must show the packet as it arrived. The copy also outlives the callback.
            packets.push_back(TXMLTag::CreateCopy(*tag));
            controller.Dispatch(*tag);
        });
    }
    // Without this the session would go on calling into a destroyed object.
    ~Route() { m_session.UnRegisterCallback(m_id); }
    Route(const Route&) = delete;
    Route& operator=(const Route&) = delete;

    // The data pieces that came in: (seq, totalseq, has close).
    struct Piece
    {
        int seq;
        int total;
        bool close;
    };
    // Offers, answers and errors carry no data element and are skipped. A missing or non-numeric
    // attribute reads as 0.
    std::vector<Piece> Pieces() const
    {
        std::vector<Piece> out;
        for (const auto& p : packets)
            if (TXMLTag* q = p->GetFirstTag(QStringLiteral("query")); q && q->TagExists(QStringLiteral("data")))
                out.push_back({q->GetAttribute(QStringLiteral("seq")).toInt(), q->GetAttribute(QStringLiteral("totalseq")).toInt(),
                               q->TagExists(QStringLiteral("close"))});
        return out;
    }
    // Compares the full address with its resource and counts packets of any kind, errors included.
    int CountFrom(const QString& from) const
    {
        int n = 0;
        for (const auto& p : packets)
            n += p->GetAttribute(QStringLiteral("from")) == from;
        return n;
    }
    std::vector<std::unique_ptr<TXMLTag>> packets;

private:
    TJabberSession& m_session;
    int m_id = -1;
};

// Collects how a transfer ended, filled by the task's callbacks. A failure is recognised by its
// text, so one reported with an empty reason would leave Over() false and a wait running until its
// limit.
struct Outcome
{
    bool done = false;
    QString failed;
    QString path;
    bool Over() const { return done || !failed.isEmpty(); }
};

// The same seed gives the same bytes on each run. Random data hardly compresses, which keeps
// transfers at a realistic size.
QByteArray RandomBytes(qint64 size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (char& c : data)
        c = char(gen.bounded(256));
    return data;
}

// Creates missing folders first. ASSERT_TRUE leaves just this helper, so the caller runs on after
// a failed open. The data is flushed when the file object goes out of scope.
void WriteAll(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QString NewSid()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// Alice and Bob each get an in-band controller fed by a Route. Tests start tasks on Alice's side,
// Bob answers through TakeOffer or the share server, and both sides run while the test waits in
// Await.
class IBBTransfer : public MediaProsody
{
protected:
    void SetUp() override
    {
        // The base class provides the two sessions that everything below is built on, so it has to
        // run first.
        MediaProsody::SetUp();
        ctrlA = std::make_unique<TJabberIBBController>(*alice->session);
        ctrlB = std::make_unique<TJabberIBBController>(*bob->session);
        routeA = std::make_unique<Route>(*alice->session, *ctrlA);
        routeB = std::make_unique<Route>(*bob->session, *ctrlB);
        // An empty name yields the scratch folder itself, so this creates the folder.
        QDir().mkpath(Scratch(QString()));
        // Bob takes file offers into his inbox, unless a test holds them back.
        ctrlB->SetOfferHandler(IBBTaskType::SendFile, [this](TXMLTag& packet) { TakeOffer(packet); });
    }
    void TearDown() override
    {
        // The routes go before the controllers, since their callbacks dispatch into them by
        // reference.
        routeA.reset();
        routeB.reset();
        ctrlA.reset();
        ctrlB.reset();
        contextB.reset();
    }
    QString Inbox() const { return dir.path() + QStringLiteral("/inbox"); }
    QString Scratch(const QString& name) const { return dir.path() + QStringLiteral("/scratch/") + name; }

    // Plays Bob's part for a file offer: it creates the receiving task under the offer's stream
    // id, puts the target in the inbox and accepts, unless acknowledge is off. The results land in
    // received and offered.
    void TakeOffer(TXMLTag& packet)
    {
        const QString from = packet.GetAttribute(QStringLiteral("from"));
        TXMLTag* query = packet.GetFirstTag(QStringLiteral("query"));
        const QString sid = query->GetAttribute(QStringLiteral("sid"));
        const QString name = query->GetFirstTag(QStringLiteral("taskinfo"))->GetBasicText(QStringLiteral("filename"));
        auto task = std::make_unique<TJITRcvFile>(*ctrlB, sid, from, name);
        // Recorded before the name is judged, so a test can also see an offer whose name came down
        // to nothing.
        offered << task->SafeName();
        if (task->SafeName().isEmpty())
            return;
        QDir().mkpath(Inbox());
        QString error;
        // The path is built from the cut name and not from the one in the packet, which may hold
        // separators or "..".
        EXPECT_TRUE(task->SetTarget(Inbox() + u'/' + task->SafeName(), expectedSize, &error)) << error.toStdString();
        task->OnDone = [this](const QString& path) {
            received.done = true;
            received.path = path;
        };
        task->OnFailed = [this](const QString& reason) { received.failed = reason; };
        // Taken before the move because the controller owns the task from then on. The pointer is
        // good only while the controller keeps the task.
        TJITRcvFile* raw = task.get();
        ctrlB->AddTask(sid, std::move(task));
        // Kept so that a test holding the offer back can acknowledge it later under the same
        // packet id.
        offerId = packet.GetAttribute(QStringLiteral("id"));
        if (acknowledge)
            raw->Acknowledge(offerId);
    }
    // Alice offers the file at `path` to Bob.
    TJITSendFile* Offer(const QString& path, Outcome& sent)
    {
        const QString sid = NewSid();
        auto task = std::make_unique<TJITSendFile>(*ctrlA, sid, BobJid, path);
        // The callbacks write to the caller's Outcome by reference, so it must live as long as the
        // task does.
        task->OnDone = [&sent] { sent.done = true; };
        task->OnFailed = [&sent](const QString& reason) { sent.failed = reason; };
        TJITSendFile* raw = task.get();
        // The task is registered before the request goes out, so that Bob's answer finds it under
        // its stream id.
        ctrlA->AddTask(sid, std::move(task));
        raw->Request(alice->session->GenerateID());
        return raw;
    }
    // Bob's media context, sharing `shared` with everyone in or out of his roster.
    TMediaContext& ServeShares(const QStringList& shared)
    {
        TMediaContext::Options options;
        options.Port = 0;
        // Tickers and time come from the fixture's clock instead of the system's.
        options.Tickers = clock.Factory();
        options.Clock = clock.Now();
        options.ProbePort = 9;
        options.ConfigFolder = dir.path() + QStringLiteral("/config/");
        QDir().mkpath(options.ConfigFolder);
        // The shared folders are written to the config folder before the context that uses it is
        // built.
        EXPECT_TRUE(ShareFolders::SaveSharedFolders(options.ConfigFolder, QStringLiteral("bob"), shared));
        contextB = std::make_unique<TMediaContext>(*bob->session, std::move(options));
        // Switches off the rule against contacts outside the roster and empties the list of
        // unshared ones, so that a refusal in a test comes from what the test itself sets up.
        bob->session->Prefs().SetBool(IMConst::PrefUnShareNonRoster, false);
        bob->session->Prefs().SetStringList(IMConst::PrefUnShares, {});
        TIBBShareServer::Install(*contextB, *ctrlB);
        // As in the program: a contact going offline ends its in-band tasks
        // and wakes the questions about its requests.
        QObject::connect(contextB.get(), &TMediaContext::PeerWentOffline, contextB.get(),
                         [this](const QString& jid) { ctrlB->PeerGone(jid); });
        return *contextB;
    }
    // Alice asks Bob for one shared file by its remote path and stores it at the target. As in
    // Offer, the task is registered before the request, and the Outcome must outlive it.
    TJITGetShareFile* Fetch(const QString& remote, const QString& target, Outcome& got)
    {
        const QString sid = NewSid();
        auto task = std::make_unique<TJITGetShareFile>(*ctrlA, sid, BobJid, remote);
        QString error;
        // The size is passed as -1 because the requester does not know it in advance.
        EXPECT_TRUE(task->SetTarget(target, -1, &error)) << error.toStdString();
        task->OnDone = [&got](const QString& path) {
            got.done = true;
            got.path = path;
        };
        task->OnFailed = [&got](const QString& reason) { got.failed = reason; };
        TJITGetShareFile* raw = task.get();
        ctrlA->AddTask(sid, std::move(task));
        raw->Request();
        return raw;
    }

    QTemporaryDir dir;
    std::unique_ptr<TJabberIBBController> ctrlA, ctrlB;
    std::unique_ptr<Route> routeA, routeB;
    std::unique_ptr<TMediaContext> contextB;
    Outcome received;
    QStringList offered;
    QString offerId;
    // Files from 0 to 40960 bytes are received with this -1, so it ties the task to no particular
    // size.
    qint64 expectedSize = -1;
    // When false, TakeOffer leaves the offer open: the task exists, but the sender has not been
    // told to start.
    bool acknowledge = true;
};

} // namespace

TEST_F(IBBTransfer, FilesArriveWithEqualDigests)
{
    // Sizes around the piece length of 3072: 4097 needs 2 pieces, 10000 / 3072 = 3.3 needs 4 and
    // 40960 / 3072 = 13.3 needs 14. The empty file announces a total of 0.
    struct Case {
        qint64 size;
        int total;
    } cases[] = {{0, 0}, {1, 1}, {4097, 2}, {10000, 4}, {40960, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QString name = QStringLiteral("f%1.bin").arg(c.size);
        WriteAll(Scratch(name), RandomBytes(c.size, quint32(c.size) + 7));
        received = {};
        // Without this, Pieces() would also return the pieces of the earlier sizes.
        routeB->packets.clear();
        Outcome sent;
        Offer(Scratch(name), sent);
        // Both ends are awaited, since the sender and the receiver finish at different moments.
        ASSERT_TRUE(Await([&] { return sent.Over() && received.Over(); }, 60000));
        EXPECT_TRUE(sent.done) << sent.failed.toStdString();
        ASSERT_TRUE(received.done) << received.failed.toStdString();
        EXPECT_EQ(received.path, Inbox() + u'/' + name);
        EXPECT_EQ(Sha256OfFile(received.path), Sha256OfFile(Scratch(name)));
        // ⌈size / 3072⌉ pieces (one empty piece for an empty file), in
        // order, `close` on the last only.
        const auto pieces = routeB->Pieces();
        // The empty file is the one case where the announced total and the number of pieces
        // differ: 0 announced, 1 sent.
        ASSERT_EQ(int(pieces.size()), std::max(c.total, 1));
        for (int i = 0; i < int(pieces.size()); ++i) {
            EXPECT_EQ(pieces[i].seq, i);
            EXPECT_EQ(pieces[i].total, c.total);
            EXPECT_EQ(pieces[i].close, i + 1 == int(pieces.size()));
        }
        // Awaited and not checked at once, because a task may still be in its controller when it
        // reports that it is done.
        EXPECT_TRUE(Await([&] { return ctrlA->Count() == 0 && ctrlB->Count() == 0; }));
    }
}

TEST_F(IBBTransfer, PiecesFromAnotherJidAreIgnored)
{
    // The same user on another resource, so the bare address matches Alice's and only the full
    // address tells the two apart.
    auto intruder = TlsLogin(*prosody, QStringLiteral("alice"), QStringLiteral("wonder"), QStringLiteral("X"));
    const QByteArray data = RandomBytes(5000, 3);
    WriteAll(Scratch(QStringLiteral("real.bin")), data);
    // Keeps the real sender waiting until the forged packets have been through Bob's controller.
    acknowledge = false;
    Outcome sent;
    TJITSendFile* task = Offer(Scratch(QStringLiteral("real.bin")), sent);
    const QString sid = task->Sid();
    ASSERT_TRUE(Await([&] { return ctrlB->FindTask(sid) != nullptr; }));

    // Another resource of the same user sends a complete, well-formed file
    // and then an error under the sid: Bob's task hears neither.
    QBuffer forged;
    const QByteArray forgedBytes("forged");
    forged.setData(forgedBytes);
    forged.open(QIODevice::ReadOnly);
    TIBBChunkEncoder encoder(forged, forgedBytes.size());
    const QString intruderJid = QStringLiteral("alice@localhost/X");
    TJabberIBBController ctrlX(*intruder->session);
    // Borrows the stream id of Alice's transfer and is used only to build and send a packet. It is
    // not added to a controller.
    TJabberIBBTask fake(ctrlX, sid, BobJid);
    // Piece 0 of 1 with close would complete the file at once if Bob's task accepted it.
    fake.SendPiece(0, 1, encoder.NextPiece(), true);
    ctrlX.SendError(BobJid, QStringLiteral("e1"), sid, QString(), QStringLiteral("gone"));
    // The two packets are the piece and the error. Route records and dispatches in the same
    // callback, so once both are counted Bob's controller has handled them.
    ASSERT_TRUE(Await([&] { return routeB->CountFrom(intruderJid) == 2; }));
    ASSERT_NE(ctrlB->FindTask(sid), nullptr);
    EXPECT_FALSE(received.Over());

    // The cast holds because TakeOffer stored a TJITRcvFile under this stream id.
    static_cast<TJITRcvFile*>(ctrlB->FindTask(sid))->Acknowledge(offerId);
    ASSERT_TRUE(Await([&] { return sent.Over() && received.Over(); }, 60000));
    ASSERT_TRUE(received.done) << received.failed.toStdString();
    EXPECT_EQ(Sha256OfFile(received.path), Sha256OfFile(Scratch(QStringLiteral("real.bin"))));
}

TEST_F(IBBTransfer, BadPiecesFailCleanlyAndLeaveNoFile)
{
    // Valid pieces of a 10,000-byte file to build the bad streams from.
    const QByteArray plain = RandomBytes(10000, 5);
    QBuffer source;
    source.setData(plain);
    source.open(QIODevice::ReadOnly);
    TIBBChunkEncoder encoder(source, plain.size());
    QList<QByteArray> good;
    // Kept as Base64 text, the form in which the pieces travel, so the cases can mix them with
    // text that is no Base64 at all.
    while (!encoder.AtEnd())
        good << encoder.NextPiece().toBase64();
    // 10000 / 3072 rounds up to 4, and the cases below index these four pieces.
    ASSERT_EQ(good.size(), 4);

    // The fields are sent exactly as given, with no check on whether they fit together.
    struct Piece {
        int seq;
        int total;
        QByteArray data64;
        bool close;
    };
    // Some cases break the numbering: piece 1 of a total of 1 is past the end, as the last valid
    // seq is 0. In "stream never ends" the count and the close agree, but the fourth piece of the
    // compressed stream is missing.
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
    } cases[] = {
        {"not base64", {{0, 4, "@@@@not base64!", false}}},
        {"zlib garbage", {{0, 4, QByteArray("definitely not deflate").toBase64(), false}}},
        {"out of order", {{1, 4, good[1], false}}},
        {"repeated piece", {{0, 4, good[0], false}, {0, 4, good[0], false}}},
        {"skipped piece", {{0, 4, good[0], false}, {2, 4, good[2], false}}},
        {"total changes", {{0, 4, good[0], false}, {1, 5, good[1], false}}},
        {"past the total", {{0, 1, good[0], false}, {1, 1, good[1], false}}},
        {"closed early", {{0, 4, good[0], false}, {1, 4, good[1], true}}},
        {"too many bytes for the count", {{0, 2, good[0], false}, {1, 2, good[1], true}}},
        {"stream never ends", {{0, 3, good[0], false}, {1, 3, good[1], false}, {2, 3, good[2], true}}},
    };
    acknowledge = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        received = {};
        // Leftovers of an earlier case would spoil the check for an empty inbox. TakeOffer creates
        // the folder again.
        QDir(Inbox()).removeRecursively();
        // An offer from Alice opens Bob's task; Alice's session then sends
        // the pieces by hand under that sid.
        const QString sid = NewSid();
        // A local object that is not added to ctrlA. It serves to send the offer and build
        // packets, and the test does not create never.bin, since only its name is needed.
        TJITSendFile offer(*ctrlA, sid, BobJid, Scratch(QStringLiteral("never.bin")));
        offer.Request(alice->session->GenerateID());
        ASSERT_TRUE(Await([&] { return ctrlB->FindTask(sid) != nullptr; }));
        for (const Piece& p : c.pieces) {
            TXMLTag* query = nullptr;
            // The query belongs to the packet, so the pointer may be used only until the packet is
            // moved into SendTag.
            auto iq = offer.NewPacket(QStringLiteral("set"), QString(), &query);
            query->SetAttribute(QStringLiteral("seq"), QString::number(p.seq));
            query->SetAttribute(QStringLiteral("totalseq"), QString::number(p.total));
            query->AddBasicTag(QStringLiteral("data"), QString::fromLatin1(p.data64));
            if (p.close)
                query->AddTag(QStringLiteral("close"));
            // The pieces go out without waiting for answers, so some can reach Bob after his task
            // has already failed.
            alice->session->SendTag(std::move(iq));
        }
        ASSERT_TRUE(Await([&] { return received.Over(); }));
        EXPECT_FALSE(received.done);
        // The receiving task is gone (pieces that trail the failure may be
        // absorbed by a plain task, as any stream nobody asked for).
        EXPECT_TRUE(Await([&] { return !dynamic_cast<TJITRcvFile*>(ctrlB->FindTask(sid)); }));
        // Neither the target nor a temporary file is left.
        EXPECT_TRUE(QDir(Inbox()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
}

TEST_F(IBBTransfer, OfferedNamesAreCutToBaseNames)
{
    // An empty stored name means that the offer is refused. Both ".." and "a/." end in a part that
    // names a folder and not a file.
    struct Case {
        const char* offered;
        const char* stored;
    } cases[] = {{"../x", "x"}, {"..\\y", "y"}, {"/etc/passwd", "passwd"}, {"..", ""}, {"a/.", ""}};
    // "a\x01b" cannot travel in XML at all; the core test feeds it directly.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        // The wait below ends on the first entry, so an old one would end it too early.
        offered.clear();
        received = {};
        const QString sid = NewSid();
        TJITSendFile offer(*ctrlA, sid, BobJid, Scratch(QStringLiteral("never.bin")));
        // The bare name of a local path can never hold these: the offer is built by hand.
        TXMLTag* query = nullptr;
        auto iq = offer.NewPacket(QStringLiteral("set"), QString(), &query);
        TXMLTag* info = query->AddTag(QStringLiteral("taskinfo"));
        // The task type is what leads the packet to the handler that the fixture registered for
        // file offers.
        info->SetAttribute(QStringLiteral("tasktype"), IBBTaskType::SendFile);
        info->AddBasicTag(QStringLiteral("filename"), QString::fromLatin1(c.offered));
        alice->session->SendTag(std::move(iq));
        ASSERT_TRUE(Await([&] { return !offered.isEmpty(); }));
        EXPECT_EQ(offered.first(), QString::fromLatin1(c.stored));
        // Refused names leave no task behind. For the others the target's folder must be the inbox
        // itself, not a folder above or below it.
        if (TJabberIBBTask* task = ctrlB->FindTask(sid)) {
            auto* rcv = static_cast<TJITRcvFile*>(task);
            EXPECT_EQ(QFileInfo(rcv->Target()).absolutePath(), QFileInfo(Inbox()).absoluteFilePath());
            // Nobody will send pieces for this offer, so the task is ended by hand.
            rcv->Close();
        }
    }
    // The inbox lies directly under this folder, so "../x" taken literally would have created the
    // file here.
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/x")));
}

TEST_F(IBBTransfer, ShareListAndSharedFileComeInBand)
{
    const QString shared = dir.path() + QStringLiteral("/shared/");
    WriteAll(shared + QStringLiteral("report.bin"), RandomBytes(40960, 9));
    TMediaContext& context = ServeShares({shared});
    QByteArray listXml = "<Mivo_ShareList>";
    // Names of random text, so the compressed list takes several pieces.
    const QByteArray noise = RandomBytes(20000, 11).toHex();
    // 400 names of 50 characters use 20000 of the 40000 hex digits, so no name runs past the end
    // of the noise.
    for (int i = 0; i < 400; ++i)
        listXml += "<FILE name=\"" + shared.toUtf8() + noise.mid(i * 50, 50) + ".txt\" size=\"12\"/>";
    listXml += "</Mivo_ShareList>";
    WriteAll(dir.path() + QStringLiteral("/config/bob_sharelist.xml"), listXml);
    // The share list is set to the prepared file, so the content Bob sends is known byte for byte.
    context.Shares().SetShareListPath(dir.path() + QStringLiteral("/config/bob_sharelist.xml"));

    // The list: several pieces of one Base64 text, each answered.
    QByteArray list;
    QString failed;
    auto task = std::make_unique<TJITGetShareList>(*ctrlA, NewSid(), BobJid);
    task->OnList = [&](const QByteArray& xml) { list = xml; };
    task->OnFailed = [&](const QString& reason) { failed = reason; };
    // The stream id is read through this pointer because the order in which arguments are
    // evaluated is not fixed, and the unique_ptr may already be empty when Sid() is called.
    TJITGetShareList* raw = task.get();
    ctrlA->AddTask(raw->Sid(), std::move(task));
    raw->Request();
    // A failure ends the wait as well, and the comparison then prints its reason instead of
    // running into the time limit.
    ASSERT_TRUE(Await([&] { return !list.isEmpty() || !failed.isEmpty(); }, 60000));
    EXPECT_EQ(list, listXml) << failed.toStdString();
    EXPECT_GT(routeA->Pieces().size(), 1u);

    // While the list is being rebuilt the request waits, and gets the new list.
    context.Shares().Busy = true;
    list.clear();
    // Once Bob has received more packets than this, the second request has reached him while the
    // list is still marked busy.
    const int requests = int(routeB->packets.size());
    auto again = std::make_unique<TJITGetShareList>(*ctrlA, NewSid(), BobJid);
    again->OnList = [&](const QByteArray& xml) { list = xml; };
    TJITGetShareList* second = again.get();
    ctrlA->AddTask(second->Sid(), std::move(again));
    second->Request();
    ASSERT_TRUE(Await([&] { return int(routeB->packets.size()) > requests; }));
    // The new list is in place before Busy is cleared. The other way round, Bob could answer with
    // the old one.
    WriteAll(dir.path() + QStringLiteral("/config/bob_sharelist.xml"), "<Mivo_ShareList>rebuilt</Mivo_ShareList>");
    context.Shares().Busy = false;
    ASSERT_TRUE(Await([&] { return !list.isEmpty(); }, 60000));
    EXPECT_EQ(list, QByteArray("<Mivo_ShareList>rebuilt</Mivo_ShareList>"));

    // A file inside the share, after the user's Yes; the request names it
    // with "\" as peers do.
    ZarnMessageBox::ClearLastShown();
    // The answer is set before the request goes out, because the question comes up while the test
    // waits.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    QString remote = shared + QStringLiteral("report.bin");
    remote.replace(u'/', u'\\');
    Outcome got;
    Fetch(remote, Scratch(QStringLiteral("got.bin")), got);
    ASSERT_TRUE(Await([&] { return got.Over(); }, 60000));
    ASSERT_TRUE(got.done) << got.failed.toStdString();
    EXPECT_EQ(Sha256OfFile(got.path), Sha256OfFile(shared + QStringLiteral("report.bin")));
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    // The question shows the path as the requester wrote it, backslashes included, and not the
    // local form it was matched to.
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, AliceJid + MediaConst::AskShareFileHead + remote + MediaConst::AskShareFileTail);
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, MediaConst::ShareFileCaption);
}

TEST_F(IBBTransfer, ShareRequestsOutsideTheSharesOrFromUnsharedContactsAreRefused)
{
    // The share holds ok.txt, and secret.txt lies in the folder above it. Climbing out of the
    // share therefore leads to a file that exists, so the refusal is not due to a missing one.
    const QString shared = dir.path() + QStringLiteral("/shared/");
    WriteAll(shared + QStringLiteral("ok.txt"), "fine");
    WriteAll(dir.path() + QStringLiteral("/secret.txt"), "secret");
    ServeShares({shared});

    // Four cases would be answered with Yes if Bob were asked, so their refusal has to come from
    // the path check. Only the last one reaches the question, and it gets a different text.
    struct Case {
        const char* name;
        QString remote;
        QMessageBox::StandardButton answer;
        bool asks;
        QString text;
    } cases[] = {
        {"outside", dir.path() + QStringLiteral("/secret.txt"), QMessageBox::Yes, false, MediaConst::DeniedShareText},
        {"climbs out", shared + QStringLiteral("../secret.txt"), QMessageBox::Yes, false, MediaConst::DeniedShareText},
        {"climbs out with backslashes", QString(shared + QStringLiteral("..\\secret.txt")).replace(u'/', u'\\'), QMessageBox::Yes, false,
         MediaConst::DeniedShareText},
        {"missing", shared + QStringLiteral("nothing.txt"), QMessageBox::Yes, false, MediaConst::DeniedShareText},
        {"user says no", shared + QStringLiteral("ok.txt"), QMessageBox::No, true, MediaConst::RefusedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the previous question, so that LastShown() is set only if this request led to
        // one.
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(c.answer);
        Outcome got;
        Fetch(c.remote, Scratch(QStringLiteral("x.txt")), got);
        ASSERT_TRUE(Await([&] { return got.Over(); }));
        EXPECT_FALSE(got.done);
        EXPECT_EQ(got.failed, c.text);
        EXPECT_EQ(bool(ZarnMessageBox::LastShown()), c.asks);
        EXPECT_FALSE(QFile::exists(Scratch(QStringLiteral("x.txt"))));
        // A refused request leaves no task on Bob's side.
        EXPECT_EQ(ctrlB->Count(), 0);
    }
    // Replaces the No set for the last case, so that it does not carry over into the part below.
    ZarnMessageBox::SetNextAnswer(QMessageBox::NoButton);

    // A contact in the unshare list gets neither the list nor a file, and no question.
    bob->session->Prefs().SetStringList(IMConst::PrefUnShares, {QStringLiteral("alice@localhost")});
    ZarnMessageBox::ClearLastShown();
    QString listFailed;
    auto list = std::make_unique<TJITGetShareList>(*ctrlA, NewSid(), BobJid);
    list->OnFailed = [&](const QString& reason) { listFailed = reason; };
    TJITGetShareList* raw = list.get();
    ctrlA->AddTask(raw->Sid(), std::move(list));
    raw->Request();
    Outcome got;
    Fetch(shared + QStringLiteral("ok.txt"), Scratch(QStringLiteral("y.txt")), got);
    // The list and the file are requested side by side, so both refusals are awaited before either
    // is checked.
    ASSERT_TRUE(Await([&] { return got.Over() && !listFailed.isEmpty(); }));
    EXPECT_EQ(listFailed, MediaConst::DeniedShareText);
    EXPECT_EQ(got.failed, MediaConst::DeniedShareText);
    EXPECT_FALSE(ZarnMessageBox::LastShown());
    EXPECT_FALSE(QFile::exists(Scratch(QStringLiteral("y.txt"))));
}

TEST_F(IBBTransfer, ARequesterGoingOfflineWhileBobIsAskedGetsNothing)
{
    const QString shared = dir.path() + QStringLiteral("/shared/");
    WriteAll(shared + QStringLiteral("ok.txt"), "fine");
    TMediaContext& context = ServeShares({shared});
    // Bob takes shared-file requests over UDP too, as the program does.
    context.ListenForRequests();
    // Registers Bob's handling of transfer offers and passes the in-band controller as a callable.
    InstallTransferOffers(context, [this]() -> TJabberIBBController& { return *ctrlB; });
    const QString remote = shared + QStringLiteral("ok.txt");

    // The same story runs over both transports, since a request takes a different way to Bob's
    // question on each.
    struct Case
    {
        const char* name;
        bool inBand;
    } const cases[] = {{"in band", true}, {"over UDP", false}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round's requester is a client of its own, which quits.
        const QString resource = QStringLiteral("Q%1").arg(++round);
        const QString requester = QStringLiteral("alice@localhost/") + resource;
        auto rig = TlsLogin(*prosody, QStringLiteral("alice"), QStringLiteral("wonder"), resource);
        TJabberIBBController ctrlQ(*rig->session);
        // Its presence first, so that Bob hears when it goes.
        auto presence = std::make_unique<TXMLTag>(QStringLiteral("presence"));
        // Presence sent directly to Bob's full address. An XMPP server tells such a receiver when
        // the sender's session ends, even without a roster subscription.
        presence->SetAttribute(QStringLiteral("to"), BobJid);
        rig->session->SendTag(std::move(presence));
        // Bob must know the requester as online first; otherwise there would be no change to
        // report when it leaves.
        ASSERT_TRUE(Await([&] { return bob->session->PPDB().FindPres(QStringLiteral("alice@localhost"), resource) != nullptr; }));

        QStringList toRequester;
        // Records what Bob's session sends whenever the text names this requester. The list must
        // still be empty at the end.
        const int tap = bob->session->RegisterDataCallback([&](const QString& event, int, const QString& text) {
            if (event == IMConst::EvDataSend && text.contains(requester))
                toRequester << text;
        });
        // Created before the answer object, whose condition reads it.
        QSignalSpy heard(&context, &TMediaContext::PeerWentOffline);
        // The requester quits while Bob is asked; Bob says Yes once he has
        // heard it is gone.
        LateAnswer answer([&] { rig->session->Disconnect(); }, [&] { return !heard.isEmpty(); }, QMessageBox::Yes);
        ZarnMessageBox::ClearLastShown();
        if (c.inBand) {
            auto task = std::make_unique<TJITGetShareFile>(ctrlQ, NewSid(), BobJid, remote);
            // Run without an error string, so a failure here shows just the line.
            ASSERT_TRUE(task->SetTarget(Scratch(QStringLiteral("q.txt")), -1));
            TJITGetShareFile* raw = task.get();
            ctrlQ.AddTask(raw->Sid(), std::move(task));
            raw->Request();
        } else {
            // The request the share browser sends over UDP.
            auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
            iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
            iq->SetAttribute(QStringLiteral("to"), BobJid);
            iq->SetAttribute(QStringLiteral("id"), rig->session->GenerateID());
            TXMLTag* query = iq->AddTag(QStringLiteral("query"));
            // This namespace takes the request to the UDP side, while the in-band branch uses the
            // in-band one.
            query->SetAttribute(QStringLiteral("xmlns"), IMConst::IqUdpNS);
            query->AddBasicTag(QStringLiteral("taskid"), GuidText(QUuid::createUuid()));
            query->AddBasicTag(QStringLiteral("type"), MediaConst::TypeShareFile);
            query->AddBasicTag(QStringLiteral("sync"), QStringLiteral("true"));
            query->AddTag(QStringLiteral("desc"))->SetAttribute(QStringLiteral("filename"), remote);
            query->AddBasicTag(QStringLiteral("host"), QStringLiteral("127.0.0.1:9"));
            rig->session->SendTag(std::move(iq));
        }
        ASSERT_TRUE(Await([&] { return answer.Answered(); }, 60000));
        answer.Stop();
        // Whatever the late Yes set in motion runs now. Without this, a packet sent a moment later
        // would escape the checks below.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(heard.first().first().toString(), requester);
        // Proves that the request got as far as the question. The silence is then due to the
        // requester having gone, not to an earlier refusal.
        ASSERT_TRUE(ZarnMessageBox::LastShown());
        EXPECT_EQ(ZarnMessageBox::LastShown()->caption, MediaConst::ShareFileCaption);
        // Bob served nothing and answered nothing, and keeps no task for it.
        EXPECT_TRUE(toRequester.isEmpty()) << toRequester.join(u'\n').toStdString();
        // Both controllers are checked in either round, so a task started on the wrong transport
        // would be noticed too.
        EXPECT_EQ(ctrlB->Count(), 0);
        EXPECT_EQ(context.Controller().TaskCount(), 0);
        // The callback refers to variables of this round and must be gone before they are.
        bob->session->UnRegisterCallback(tap);
        // The requester's session is fully closed before its client is destroyed at the end of the
        // round.
        ASSERT_TRUE(Await([&] { return !rig->session->Active(); }, 60000));
    }
}

TEST_F(IBBTransfer, SilentPeerTimesOut)
{
    // Bob's client takes no share requests: Alice's requests hear nothing.
    ctrlA->SetIdleLimit(std::chrono::milliseconds(300));
    QString failed;
    // The flags show that a timeout runs OnTimeout, gives OnFailed a reason and ends with the
    // destruction of the task.
    bool timedOut = false;
    bool destroyed = false;
    auto task = std::make_unique<TJITGetShareList>(*ctrlA, NewSid(), BobJid);
    task->OnFailed = [&](const QString& reason) { failed = reason; };
    task->OnTimeout = [&] { timedOut = true; };
    task->OnDestroy = [&] { destroyed = true; };
    TJITGetShareList* raw = task.get();
    ctrlA->AddTask(raw->Sid(), std::move(task));
    raw->Request();
    // Waits for the destruction, the last of the callbacks to matter here. From then on the raw
    // pointer may not be used.
    ASSERT_TRUE(Await([&] { return destroyed; }, 60000));
    EXPECT_TRUE(timedOut);
    EXPECT_FALSE(failed.isEmpty());
    // The timed-out task has been removed from the controller, not just marked as failed.
    EXPECT_EQ(ctrlA->Count(), 0);

    // A sender whose peer accepted and then fell silent mid-stream also ends;
    // Bob's side, which stops hearing anything, ends too.
    ctrlB->SetIdleLimit(std::chrono::milliseconds(300));
    acknowledge = true;
    const QString sid = NewSid();
    // An offer that is accepted but whose pieces never come.
    TJITSendFile offer(*ctrlA, sid, BobJid, Scratch(QStringLiteral("never.bin")));
    // The offer is not registered with ctrlA and the test sends no pieces for it, so Bob accepts
    // and then hears nothing more.
    offer.Request(alice->session->GenerateID());
    // Here the receiving side gives up: its idle limit of 300 ms ends the task and fills in the
    // reason.
    ASSERT_TRUE(Await([&] { return received.Over(); }, 60000));
    EXPECT_EQ(received.failed.isEmpty(), false);
    EXPECT_EQ(ctrlB->Count(), 0);
}
