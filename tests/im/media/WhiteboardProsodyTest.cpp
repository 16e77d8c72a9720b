// Two clients on the Prosody fixture share a whiteboard: every operation
// type from both sides gives the same board bytes over UDP through the
// lossy relay and in-band through the server; refusals, a busy board and
// the five-minute time-out; the boards of a client set up as the program
// sets it up, from its menus and after refused and withdrawn offers.
#include "InstantMailTestSupport.h"
#include "MediaProsodyFixture.h"
#include "ModalSteps.h"
#include "UdpFixtures.h"

#include "CallEntry.h"
#include "ImTestSupport.h"
#include "LateAnswer.h"
#include "UiTestSupport.h"
#include "MediaConstants.h"
#include "SessionEndingMedia.h"
#include "StanzaErrors.h"
#include "TCallState.h"
#include "TJabberIBBController.h"
#include "TJabberID.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TMivoUDPHeader.h"
#include "TMessagingMedia.h"
#include "TModalGuard.h"
#include "TWhiteboardCanvas.h"
#include "TWhiteboardColorBox.h"
#include "TWhiteboardPainter.h"
#include "TfrmChat.h"
#include "TfrmGetContact.h"
#include "TfrmMivoWB.h"
#include "WhiteboardEntry.h"
#include "WhiteboardTestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QColorDialog>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

using Op = TWhiteboardOpRecord;

Op Record(quint16 type, int x1, int y1, int x2, int y2, qint32 pen = 0, int width = 2)
{
    return WhiteboardRecord(type, x1, y1, x2, y2, pen, width);
}

// A picture of the board's size with something in every pixel.
QByteArray BoardSizedBmp()
{
    QImage image(1280, 1024, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x * 7) & 0xFF, (y * 3) & 0xFF, ((x + y) / 5) & 0xFF);
    }
    return BmpBytes(image);
}

bool SameBytes(const QImage& a, const QImage& b)
{
    return a.size() == b.size() && a.format() == b.format() && a.sizeInBytes() == b.sizeInBytes() &&
           std::memcmp(a.constBits(), b.constBits(), size_t(a.sizeInBytes())) == 0;
}

class Whiteboard : public MediaProsody
{
protected:
    void SetUp() override
    {
        MediaProsody::SetUp();
        TMessagingWindows::Install(&windows);
    }
    void TearDown() override
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmMivoWB*>(top))
                delete top;
        RunPosted();
        routeA.reset();
        routeB.reset();
        ibbA.reset();
        ibbB.reset();
        a.reset();
        b.reset();
        TMessagingWindows::Install(nullptr);
    }
    void InBandRoutes()
    {
        ibbA = std::make_unique<TJabberIBBController>(*alice->session);
        ibbB = std::make_unique<TJabberIBBController>(*bob->session);
        routeA = std::make_unique<IBBRoute>(*alice->session, *ibbA);
        routeB = std::make_unique<IBBRoute>(*bob->session, *ibbB);
        WhiteboardEntry::TakeWhiteboardPieces(*ibbA, *a);
        WhiteboardEntry::TakeWhiteboardPieces(*ibbB, *b);
    }
    bool Toasted(const QString& text) const { return windows.toasts.contains(QStringLiteral("22 ") + text); }
    // Of what reached Alice's port from Bob, nothing was a disconnect (his
    // side may have asked whether she is still there): a marker sent after
    // everything else arrives last on the one socket pair.
    void ExpectNoDisconnectFromBob(quint16 alicePort, QList<QByteArray>& arrived)
    {
        const QByteArray marker("marker");
        b->Controller().SendTo(QHostAddress::LocalHost, alicePort, marker.constData(), marker.size());
        ASSERT_TRUE(Await([&] { return arrived.contains(marker); }, 60000));
        arrived.removeAll(marker);
        for (const QByteArray& datagram : std::as_const(arrived)) {
            TMivoUDPHeader header;
            ASSERT_TRUE(TMivoUDPHeader::Read(datagram.constData(), datagram.size(), header));
            EXPECT_NE(header.Kind, MediaConst::KindDisconnect);
        }
    }
    // Alice's board and Bob's, connected over UDP to the offer's own
    // candidates; both contexts made here.
    void ConnectedBoards(QPointer<TfrmMivoWB>& boardA, QPointer<TfrmMivoWB>& boardB)
    {
        a = Context(*alice);
        b = Context(*bob);
        ASSERT_TRUE(SeeEachOther());
        b->SetOfferHandler(MediaConst::TypeWhiteboard, [this](const TUDPOffer& offer) {
            WhiteboardEntry::AcceptWhiteboardUDP(*b, offer.Task, offer.From, offer.Id, offer.Hosts);
        });
        boardA = Invite();
        ASSERT_TRUE(boardA);
        ASSERT_TRUE(Await([&] { return WhiteboardEntry::Current(*b) != nullptr; }, 60000));
        boardB = WhiteboardEntry::Current(*b);
        const QString connected = QStringLiteral("正与对方共同使用白板。。。");
        ASSERT_TRUE(Await([&] { return boardA->windowTitle() == connected && boardB->windowTitle() == connected; }, 60000));
    }
    // Alice invites Bob, whose user says yes.
    TfrmMivoWB* Invite()
    {
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        return WhiteboardEntry::OpenWhiteboard(*a, BobJid);
    }

    // Every operation type from both sides, the clear over an open text
    // box among them; each side waits until the other has drawn it all.
    void RunScript(TfrmMivoWB& boardA, TfrmMivoWB& boardB)
    {
        QSignalSpy seenA(&boardA, &TfrmMivoWB::OperationApplied);
        QSignalSpy seenB(&boardB, &TfrmMivoWB::OperationApplied);
        int sentA = 0, sentB = 0;
        const auto settle = [&] {
            // Each side saw its own operations and the other's.
            ASSERT_TRUE(Await([&] { return seenA.size() == sentA + sentB && seenB.size() == sentA + sentB; }, 120000))
                << seenA.size() << '/' << seenB.size() << " of " << sentA + sentB;
        };
        // Operations crossing on the way would be drawn in different orders
        // on the two boards: the script waits for each before the next.
        const auto fromA = [&](Op record, const QByteArray& payload = {}) {
            boardA.Perform(record, payload);
            ++sentA;
            settle();
        };
        const auto fromB = [&](Op record, const QByteArray& payload = {}) {
            boardB.Perform(record, payload);
            ++sentB;
            settle();
        };
        Op hollow = Record(Op::Rectangle, 20, 20, 300, 200, 0x0000FF, 4);
        hollow.BrushStyle = 1;
        Op text = Record(Op::Text, 40, 400, 600, 460, 0x008000, 18);
        text.PenStyle = 1011;
        text.BrushColor = 0xFFFFFF;
        Op rounded = Record(Op::RoundRect, 700, 100, 900, 300, 0xFF0000, 2);
        rounded.BrushColor = 0x00FFFF;
        Op fill = Record(Op::FloodFill, 100, 100, 100, 100);
        fill.BrushColor = 0x80FF00;
        Op picture = Record(Op::Picture, 0, 0, 1280, 1024);

        fromA(Record(Op::Pen, 10, 10, 60, 30, 0, 2));
        fromB(Record(Op::Line, 0, 500, 1279, 700, 0x800080, 8));
        fromA(hollow);
        fromB(Record(Op::Ellipse, 400, 50, 600, 250, 0x404000, 3));
        fromA(rounded);
        fromB(fill);
        settle();
        fromA(Record(Op::Eraser, 0, 600, 1279, 620, 0, 16));
        fromB(text, WhiteboardPaint::TextPayload(QStringLiteral("宋体"), QStringLiteral("第一行 bold italic\r\nstrike-out 1011")));
        settle();
        // Bob's user types into a text box and clears: the box goes unsent.
        boardB.SelectTool(QStringLiteral("正文"));
        QTest::mouseClick(boardB.Canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 800));
        ASSERT_TRUE(boardB.TextBox());
        boardB.TextBox()->setPlainText(QStringLiteral("never sent"));
        boardB.ClearClick();
        ++sentB;
        EXPECT_FALSE(boardB.TextBox());
        settle();
        EXPECT_TRUE(SameBytes(boardA.Board(), WhiteboardPaint::NewBoard()));
        fromA(picture, BoardSizedBmp());
        fromB(Record(Op::Pen, 30, 30, 1000, 900, 0xFFFFFF, 16));
        fromA(text, WhiteboardPaint::TextPayload(QStringLiteral("No Such Font"), QStringLiteral("both boards alike")));
        fromB(Record(Op::Eraser, 1279, 0, 0, 1023, 0, 8));
        settle();
        EXPECT_FALSE(SameBytes(boardA.Board(), WhiteboardPaint::NewBoard()));
        EXPECT_TRUE(SameBytes(boardA.Board(), boardB.Board()));
        QSet<int> types;
        for (const QList<QVariant>& call : seenA)
            types.insert(call.first().toInt());
        EXPECT_EQ(types, (QSet<int>{2, 3, 4, 5, 6, 7, 8, 256, 512, 65535}));
    }

    FakeMessagingWindows windows;
    std::unique_ptr<TMediaContext> a, b;
    std::unique_ptr<TJabberIBBController> ibbA, ibbB;
    std::unique_ptr<IBBRoute> routeA, routeB;
};

TEST_F(Whiteboard, BothBoardsMatchOverUdpThroughTheRelay)
{
    a = Context(*alice);
    b = Context(*bob);
    InBandRoutes();
    UdpRelay relay(a->Controller().Port(), 0.0, 0.02, 0.02, 5);
    // Bob reaches Alice only through the relay.
    b->SetOfferHandler(MediaConst::TypeWhiteboard, [&](const TUDPOffer& offer) {
        EXPECT_EQ(offer.Desc, QString());
        WhiteboardEntry::AcceptWhiteboardUDP(*b, offer.Task, offer.From, offer.Id, {relay.Candidate()});
    });
    QPointer<TfrmMivoWB> boardA = Invite();
    ASSERT_TRUE(boardA);
    EXPECT_EQ(boardA->windowTitle(), QStringLiteral("正在等待对方回应……"));
    EXPECT_TRUE(boardA->StatePanelVisible());
    ASSERT_TRUE(Await([&] { return WhiteboardEntry::Current(*b) != nullptr; }, 60000));
    QPointer<TfrmMivoWB> boardB = WhiteboardEntry::Current(*b);
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, AliceJid + QStringLiteral("请求与您进行白板交流，接受吗？"));
    const QString connected = QStringLiteral("正与对方共同使用白板。。。");
    ASSERT_TRUE(Await([&] { return boardA->windowTitle() == connected && boardB->windowTitle() == connected; }, 60000))
        << boardA->windowTitle().toStdString() << " / " << boardB->windowTitle().toStdString();
    EXPECT_FALSE(boardA->StatePanelVisible());
    EXPECT_FALSE(boardA->InBand());
    EXPECT_FALSE(boardB->InBand());
    // Pen and eraser drags run once the task is connected and idle.
    EXPECT_TRUE(Await([&] { return boardA->TaskFree() && boardB->TaskFree(); }, 60000));

    RunScript(*boardA, *boardB);
    // Nothing went in-band.
    EXPECT_TRUE(routeA->pieces.empty());
    EXPECT_TRUE(routeB->pieces.empty());

    // Opening it again only brings it to the front; another contact gets the toast.
    EXPECT_EQ(WhiteboardEntry::OpenWhiteboard(*a, QStringLiteral("bob@localhost")), boardA.data());
    EXPECT_EQ(WhiteboardEntry::OpenWhiteboard(*a, QStringLiteral("carol@localhost/C")), boardA.data());
    EXPECT_TRUE(Toasted(QStringLiteral("已经有一个白板在使用中，同时只能使用一个白板")));

    // Alice leaves: Bob's board ends, saying so.
    boardA->close();
    ASSERT_TRUE(Await([&] { return boardB.isNull(); }, 60000));
    EXPECT_TRUE(Toasted(QStringLiteral("对方已经断开连接……")));
    EXPECT_EQ(WhiteboardEntry::Current(*b), nullptr);
    RunPosted();
    EXPECT_FALSE(boardA);
    EXPECT_EQ(WhiteboardEntry::Current(*a), nullptr);
}

TEST_F(Whiteboard, BothBoardsMatchInBandThroughTheServer)
{
    // Alice has no UDP socket: her side goes in-band, and Bob's follows once
    // her first operation arrives that way.
    QUdpSocket last;
    ASSERT_TRUE(HoldLastUdpPort(last));
    a = Context(*alice, 9, 65535);
    ASSERT_FALSE(a->Controller().Bound());
    b = Context(*bob);
    InBandRoutes();
    WhiteboardEntry::TakeWhiteboardOffers(*b);
    QPointer<TfrmMivoWB> boardA = Invite();
    ASSERT_TRUE(boardA);
    EXPECT_TRUE(boardA->InBand());
    ASSERT_TRUE(Await([&] { return WhiteboardEntry::Current(*b) != nullptr; }, 60000));
    QPointer<TfrmMivoWB> boardB = WhiteboardEntry::Current(*b);
    ASSERT_TRUE(Await([&] { return boardA->windowTitle() == QStringLiteral("白板"); }, 60000));
    EXPECT_EQ(boardB->windowTitle(), QStringLiteral("白板"));
    // Pen and eraser drags stay off in-band.
    EXPECT_FALSE(boardA->TaskFree());

    // 3,073 bytes go as two pieces, 7,000 as three.
    QSignalSpy seenB(boardB.data(), &TfrmMivoWB::OperationApplied);
    struct Case
    {
        int messageBytes;
        QList<int> pieces;
    } const cases[] = {{3073, {3073, 0}}, {7000, {4096, 2904, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messageBytes);
        routeB->pieces.clear();
        // A text payload of the length that makes the message that long.
        const QByteArray payload = WhiteboardPaint::TextPayload(QStringLiteral("Sans"), QString(c.messageBytes - 44 - 7, u'a'));
        ASSERT_EQ(payload.size() + 44, c.messageBytes);
        const qsizetype before = seenB.size();
        boardA->Perform(Record(Op::Text, 0, 0, 100, 20, 0, 9), payload);
        ASSERT_TRUE(Await([&] { return seenB.size() > before; }, 60000));
        QList<int> sizes;
        for (const IBBPiece& piece : routeB->pieces) {
            sizes << int(QByteArray::fromBase64(piece.data64).size());
            EXPECT_EQ(piece.total, c.pieces.size());
            EXPECT_EQ(piece.close, piece.seq == c.pieces.size() - 1);
        }
        EXPECT_EQ(sizes, c.pieces);
    }
    EXPECT_TRUE(boardB->InBand());
    const qsizetype before = seenB.size();
    boardA->ClearClick();
    ASSERT_TRUE(Await([&] { return seenB.size() > before; }, 60000));
    RunScript(*boardA, *boardB);
    EXPECT_FALSE(routeA->pieces.empty());
}

TEST_F(Whiteboard, RefusedBusyAndUnansweredInvitationsCloseTheBoard)
{
    a = Context(*alice);
    b = Context(*bob);
    InBandRoutes();
    WhiteboardEntry::TakeWhiteboardOffers(*b);

    // Bob's user says no: 406.
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    QPointer<TfrmMivoWB> board = WhiteboardEntry::OpenWhiteboard(*a, BobJid);
    ASSERT_TRUE(board);
    ASSERT_TRUE(Await([&] { return board.isNull(); }, 60000));
    EXPECT_TRUE(Toasted(QStringLiteral("对方拒绝与您使用白板！"))) << windows.toasts.join(u'|').toStdString();

    // Bob's board is in use with someone else: 405 "用户无法启用白板".
    QPointer<TfrmMivoWB> busy =
        WhiteboardEntry::AcceptWhiteboardOOB(*b, QStringLiteral("carol@localhost/C"), QStringLiteral("whiteboard:x"), QStringLiteral("c1"));
    ASSERT_TRUE(busy);
    std::unique_ptr<TXMLTag> error;
    const int listener = alice->session->RegisterCallback(QStringLiteral("/packet/iq[@type=\"error\"]"), [&](const QString&, TXMLTag* tag) {
        error = TXMLTag::CreateCopy(*tag);
    });
    board = Invite();
    ASSERT_TRUE(Await([&] { return board.isNull(); }, 60000));
    alice->session->UnRegisterCallback(listener);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetFirstTag(QStringLiteral("error"))->GetAttribute(QStringLiteral("code")), QStringLiteral("405"));
    EXPECT_EQ(error->GetFirstTag(QStringLiteral("error"))->Data(), QStringLiteral("用户无法启用白板"));
    EXPECT_TRUE(Toasted(QStringLiteral("对方无法与您使用白板！")));
    EXPECT_EQ(WhiteboardEntry::Current(*b), busy.data());
    delete busy.data();

    // Nobody answers for five minutes on Alice's clock.
    TMivoBaseUDPTask* held = nullptr;
    b->SetOfferHandler(MediaConst::TypeWhiteboard, [&](const TUDPOffer& offer) { held = offer.Task; });
    board = Invite();
    ASSERT_TRUE(Await([&] { return held != nullptr; }, 60000));
    alice->clock.Advance(299);
    RunPosted();
    ASSERT_TRUE(board);
    EXPECT_FALSE(Toasted(QStringLiteral("对方超过五分钟没有响应请求，请求自动取消！")));
    alice->clock.Advance(1);
    RunPosted();
    EXPECT_TRUE(board.isNull());
    EXPECT_TRUE(Toasted(QStringLiteral("对方超过五分钟没有响应请求，请求自动取消！")));
    delete held;

    // A contact without presence cannot be invited.
    EXPECT_EQ(WhiteboardEntry::OpenWhiteboard(*a, QStringLiteral("nobody@localhost")), nullptr);
    RunPosted();
    EXPECT_TRUE(Toasted(QStringLiteral("只能与联机用户使用白板")));
    EXPECT_EQ(WhiteboardEntry::Current(*a), nullptr);
}

TEST_F(Whiteboard, ARefusalWhileAliceChoosesAFontClosesTheBoardOnceAnswered)
{
    // Bob refuses while Alice has the board's font dialog open: the refusal
    // comes from the socket while the real dialog runs its own event loop.
    // Her board outlives the dialog and closes, with its text, once the
    // dialog is answered.
    a = Context(*alice);
    b = Context(*bob);
    InBandRoutes();
    QString offerFrom, offerId;
    TMivoBaseUDPTask* held = nullptr;
    b->SetOfferHandler(MediaConst::TypeWhiteboard, [&](const TUDPOffer& offer) {
        offerFrom = offer.From;
        offerId = offer.Id;
        held = offer.Task;
    });
    // Bob's user takes the invitation; his side holds it unanswered.
    QPointer<TfrmMivoWB> board = Invite();
    ASSERT_TRUE(board);
    ASSERT_TRUE(Await([&] { return !offerId.isEmpty(); }, 15000));
    ModalSteps boxes({{[&] { b->RefuseUDPRequest(offerFrom, offerId); },
                       [&] { return board && TModalGuard::Closing(board); }, ModalSteps::Reject()}});
    board->findChild<QToolButton*>(QStringLiteral("sbFont"))->click();
    ASSERT_TRUE(Await([&] { return boxes.Done(); }, 30000)) << boxes.Kinds().join(u',').toStdString();
    EXPECT_EQ(boxes.Kinds(), QStringList{QStringLiteral("QFontDialog")});
    ASSERT_TRUE(Await([&] { return board.isNull(); }, 5000));
    EXPECT_TRUE(Toasted(QStringLiteral("对方拒绝与您使用白板！"))) << windows.toasts.join(u'|').toStdString();
    delete held;
}

// Alice's client as the program sets it up: her context takes the calls'
// offers as well as the boards', so it holds other children (the calls'
// state) before any board, and her chat window on Bob and the main window's
// 工具 menu reach the board through the media hooks. Bob is a client that
// takes boards. Each case opens two boards in a row, one closed before the
// next.
enum class Before { Nothing, Refused, Withdrawn };
enum class Road { ChatMenu, MainMenu, BobOffers };
struct ProgramCase
{
    const char* name;
    // What happened to an offer of Bob's before.
    Before before;
    // How the boards come to be.
    Road road;
};

class WhiteboardInTheProgram : public Whiteboard, public ::testing::WithParamInterface<ProgramCase>
{
protected:
    void SetUp() override
    {
        Whiteboard::SetUp();
        savedHooks = TMivoWindows::Install().MediaHooks();
        savedMain = MainSession;
        MainSession = alice->session.get();
        a = Context(*alice);
        CallEntry::TakeCallOffers(*a);
        WhiteboardEntry::TakeWhiteboardOffers(*a);
        BobClient();
        TMivoWindows::TMediaHooks hooks = savedHooks;
        hooks.OpenWhiteboard = [this](const QString& jid) { WhiteboardEntry::OpenWhiteboard(*a, jid); };
        TMivoWindows::Install().SetMediaHooks(hooks);
        ASSERT_TRUE(SeeEachOther());
    }
    void TearDown() override
    {
        delete chat.data();
        delete mivo.data();
        delete TfrmRiser::Current();
        RunPosted();
        Whiteboard::TearDown();
        TMivoWindows::Install().SetMediaHooks(savedHooks);
        TMessagingWindows::Install(nullptr);
        MainSession = savedMain;
    }
    void BobClient()
    {
        b = Context(*bob);
        WhiteboardEntry::TakeWhiteboardOffers(*b);
    }
    // Bob leaves while Alice's user is asked, and comes back afterwards.
    void BobLeavesAndReturns()
    {
        delete WhiteboardEntry::Current(*b);
        RunPosted();
        b.reset();
        bob = TlsLogin(*prosody, QStringLiteral("bob"), QStringLiteral("builder"), QStringLiteral("B"));
        BobClient();
        ASSERT_TRUE(SeeEachOther());
    }
    // Alice's user asks for the board on her chat window with Bob
    // (联系人 → 使用白板) or in the main window (工具 → 启用白板, typing
    // Bob's ID), or Bob offers one; Bob's or Alice's user says yes.
    void OpenBoard(Road road)
    {
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        if (road == Road::BobOffers) {
            ASSERT_TRUE(WhiteboardEntry::OpenWhiteboard(*b, AliceJid));
        } else if (road == Road::ChatMenu) {
            if (!chat) {
                chat = new TfrmChat(*alice->session);
                chat->SetJID(BobJid);
            }
            QAction* command = chat->Item(QStringLiteral("N12"));
            ASSERT_TRUE(command && command->isEnabled());
            command->trigger();
        } else {
            if (!mivo)
                mivo = new TfrmMivo;
            auto* tools = mivo->findChild<QMenu*>(QStringLiteral("Tools1"));
            ASSERT_TRUE(tools);
            QAction* item = tools->findChild<QAction*>(QStringLiteral("mnuWhiteboard"));
            ASSERT_TRUE(item);
            bool asked = false;
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<TfrmGetContact*>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                asked = true;
                dialog->Pages()->setCurrentIndex(1);
                dialog->lbedtSID()->setText(QStringLiteral("bob@localhost"));
                dialog->OkButton()->click();
            });
            item->trigger();
            ASSERT_TRUE(asked);
        }
        ASSERT_TRUE(Await([&] { return WhiteboardEntry::Current(*a) && WhiteboardEntry::Current(*b); }, 60000))
            << ToastText().toStdString();
    }

    TMivoWindows::TMediaHooks savedHooks;
    TJabberSession* savedMain = nullptr;
    QPointer<TfrmChat> chat;
    QPointer<TfrmMivo> mivo;
};

TEST_P(WhiteboardInTheProgram, BoardsOpenAndWork)
{
    const ProgramCase& c = GetParam();
    // Other children of the context come before any board.
    ASSERT_FALSE(a->children().isEmpty());
    if (c.before == Before::Refused) {
        ZarnMessageBox::SetNextAnswer(QMessageBox::No);
        QPointer<TfrmMivoWB> offered = WhiteboardEntry::OpenWhiteboard(*b, AliceJid);
        ASSERT_TRUE(offered);
        ASSERT_TRUE(Await([&] { return offered.isNull(); }, 60000));
    } else if (c.before == Before::Withdrawn) {
        // Bob's client goes away while the question is open; Alice's user
        // says yes once she saw him go.
        LateAnswer late([&] { bob->session->Disconnect(); },
                        [&] { return !alice->session->PPDB().FindPres(QStringLiteral("bob@localhost"), QString()); }, QMessageBox::Yes);
        ASSERT_TRUE(WhiteboardEntry::OpenWhiteboard(*b, AliceJid));
        ASSERT_TRUE(Await([&] { return late.Answered(); }, 60000));
        RunPosted();
        EXPECT_EQ(WhiteboardEntry::Current(*a), nullptr);
        ASSERT_NO_FATAL_FAILURE(BobLeavesAndReturns());
    }
    EXPECT_EQ(WhiteboardEntry::Current(*a), nullptr);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(OpenBoard(c.road));
        QPointer<TfrmMivoWB> boardA = WhiteboardEntry::Current(*a);
        QPointer<TfrmMivoWB> boardB = WhiteboardEntry::Current(*b);
        EXPECT_EQ(TJabberID(boardA->ContactJid()).Jid(), QStringLiteral("bob@localhost"));
        const QString connected = QStringLiteral("正与对方共同使用白板。。。");
        ASSERT_TRUE(Await([&] { return boardA && boardB && boardA->windowTitle() == connected && boardB->windowTitle() == connected; },
                          60000))
            << (boardA ? boardA->windowTitle().toStdString() : "gone") << " / " << (boardB ? boardB->windowTitle().toStdString() : "gone");
        // Alice draws; Bob sees it.
        QSignalSpy seenB(boardB.data(), &TfrmMivoWB::OperationApplied);
        boardA->Perform(Record(Op::Line, 10, 10, 200, 100, 0x0000FF, 3), {});
        ASSERT_TRUE(Await([&] { return seenB.size() == 1; }, 60000));
        // The context's other children were left alone.
        EXPECT_FALSE(TCallState::Of(*a).AudioActive);
        EXPECT_TRUE(TCallState::Of(*a).AudioOwner.isNull());
        // Alice closes her board, Bob his.
        boardA->close();
        ASSERT_TRUE(Await([&] {
            RunPosted();
            return boardA.isNull();
        }, 15000));
        delete boardB.data();
        RunPosted();
        EXPECT_EQ(WhiteboardEntry::Current(*a), nullptr);
        EXPECT_EQ(WhiteboardEntry::Current(*b), nullptr);
    }
}

const ProgramCase kProgramCases[] = {
    {"FirstFromTheChatWindow", Before::Nothing, Road::ChatMenu},
    {"FirstFromTheMainWindow", Before::Nothing, Road::MainMenu},
    {"OfferedAfterARefusal", Before::Refused, Road::BobOffers},
    {"InvitedAfterARefusal", Before::Refused, Road::ChatMenu},
    {"OfferedAfterAWithdrawnQuestion", Before::Withdrawn, Road::BobOffers},
    {"InvitedAfterAWithdrawnQuestion", Before::Withdrawn, Road::MainMenu},
};
INSTANTIATE_TEST_SUITE_P(Roads, WhiteboardInTheProgram, ::testing::ValuesIn(kProgramCases),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

// The program's 注销: Alice's main window logs her out with a board open.
// Her board ends before her session goes, and Bob's hears of it at once.
class WhiteboardLogout : public WhiteboardInTheProgram
{
protected:
    void TearDown() override
    {
        TMessagingMedia::Install(nullptr);
        WhiteboardInTheProgram::TearDown();
    }
    SessionEndingMedia media;
};

TEST_F(WhiteboardLogout, LogoutEndsTheBoardAndTellsTheContact)
{
    ASSERT_NO_FATAL_FAILURE(OpenBoard(Road::ChatMenu));
    QPointer<TfrmMivoWB> boardA = WhiteboardEntry::Current(*a);
    QPointer<TfrmMivoWB> boardB = WhiteboardEntry::Current(*b);
    const QString connected = QStringLiteral("正与对方共同使用白板。。。");
    ASSERT_TRUE(Await([&] { return boardA && boardB && boardA->windowTitle() == connected && boardB->windowTitle() == connected; }, 60000));
    media.context = a.get();
    TMessagingMedia::Install(&media);
    mivo = new TfrmMivo;
    QElapsedTimer since;
    since.start();
    mivo->ActLogoutExecute();
    EXPECT_EQ(media.ended, 1);
    RunPosted();
    EXPECT_TRUE(boardA.isNull());
    ASSERT_TRUE(Await([&] { return boardB.isNull(); }, 60000));
    EXPECT_LT(since.elapsed(), 10000);
    // The main window's toasts show in the riser.
    const QString gone = QStringLiteral("对方已经断开连接……");
    EXPECT_TRUE(Toasted(gone) || ToastText() == gone) << windows.toasts.join(u'|').toStdString() << " / " << ToastText().toStdString();
    leaving.push_back(alice->session.get());
    ASSERT_TRUE(LeftForGood());
}

// Alice leaves a connected board: her client is killed (no datagram of
// hers, only her presence goes), she quits (her board closes, then her
// session) or she logs out (her session goes with the board still open).
// Bob's board ends with its text and its task, so nothing more is sent to
// her; once she is back, her next invitation opens a new board for Bob.
enum class AliceLeaves { Killed, Quits, LogsOut };
struct LeaveCase
{
    const char* name;
    AliceLeaves how;
};

class WhiteboardPeerLeaves : public Whiteboard, public ::testing::WithParamInterface<LeaveCase>
{
};

TEST_P(WhiteboardPeerLeaves, TheBoardEndsWithItsTextAndANewInvitationOpensANewBoard)
{
    const LeaveCase& c = GetParam();
    QPointer<TfrmMivoWB> boardA, boardB;
    ASSERT_NO_FATAL_FAILURE(ConnectedBoards(boardA, boardB));
    ASSERT_EQ(b->Controller().TaskCount(), 1);
    if (c.how == AliceLeaves::Killed) {
        Leave(*alice, Leaving::Killed);
    } else if (c.how == AliceLeaves::Quits) {
        boardA->close();
        RunPosted();
        Leave(*alice, Leaving::LoggedOut);
    } else {
        Leave(*alice, Leaving::LoggedOut);
    }
    ASSERT_TRUE(Await([&] { return boardB.isNull(); }, 60000)) << (boardB ? boardB->windowTitle().toStdString() : "");
    EXPECT_TRUE(Toasted(QStringLiteral("对方已经断开连接……"))) << windows.toasts.join(u'|').toStdString();
    EXPECT_EQ(WhiteboardEntry::Current(*b), nullptr);
    EXPECT_EQ(b->Controller().TaskCount(), 0);

    // She comes back and invites again: Bob's yes opens a new board that
    // answers her.
    delete boardA.data();
    RunPosted();
    a.reset();
    ASSERT_TRUE(LeftForGood());
    alice = TlsLogin(*prosody, QStringLiteral("alice"), QStringLiteral("wonder"), QStringLiteral("A"));
    a = Context(*alice);
    ASSERT_TRUE(SeeEachOther());
    QPointer<TfrmMivoWB> again = Invite();
    ASSERT_TRUE(again);
    ASSERT_TRUE(Await([&] { return WhiteboardEntry::Current(*b) != nullptr; }, 60000));
    const QString connected = QStringLiteral("正与对方共同使用白板。。。");
    EXPECT_TRUE(Await([&] { return again && again->windowTitle() == connected && WhiteboardEntry::Current(*b)->windowTitle() == connected; },
                      60000))
        << (again ? again->windowTitle().toStdString() : "gone");
}

const LeaveCase kLeaveCases[] = {
    {"Killed", AliceLeaves::Killed},
    {"Quits", AliceLeaves::Quits},
    {"LogsOut", AliceLeaves::LogsOut},
};
INSTANTIATE_TEST_SUITE_P(Ways, WhiteboardPeerLeaves, ::testing::ValuesIn(kLeaveCases),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

// Alice takes her invitation back while Bob's user is asked: his yes says
// she cancelled and opens nothing, and no answer goes to her. Candidates
// for a board her side no longer has are refused at once.
TEST_F(Whiteboard, AWithdrawnInvitationSaysSoOnYesAndItsTaskIsRefused)
{
    a = Context(*alice);
    b = Context(*bob);
    ASSERT_TRUE(SeeEachOther());
    WhiteboardEntry::TakeWhiteboardOffers(*b);
    const std::shared_ptr<int> errorsToAlice = CountErrorsToAlice();
    QPointer<TfrmMivoWB> offered;
    bool closeHeard = false;
    QObject::connect(b.get(), &TMediaContext::TransferClosed, b.get(), [&](const QUuid&, const QString&) { closeHeard = true; });
    LateAnswer late([&] { offered->close(); }, [&] { return closeHeard; }, QMessageBox::Yes);
    offered = WhiteboardEntry::OpenWhiteboard(*a, BobJid);
    ASSERT_TRUE(offered);
    const QString guid = GuidText(offered->Task()->Guid());
    ASSERT_TRUE(Await([&] { return late.Answered(); }, 60000));
    RunPosted();
    EXPECT_TRUE(Await([&] { return Toasted(QStringLiteral("对方已经取消")); }, 5000)) << windows.toasts.join(u'|').toStdString();
    EXPECT_EQ(WhiteboardEntry::Current(*b), nullptr);
    EXPECT_EQ(b->Controller().TaskCount(), 0);
    EXPECT_EQ(*errorsToAlice, 0);

    // A board message for the task that is gone here: refused.
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    const QString id = bob->session->GenerateID();
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
    iq->SetAttribute(QStringLiteral("to"), AliceJid);
    iq->SetAttribute(QStringLiteral("id"), id);
    TXMLTag* query = iq->AddTag(QStringLiteral("query"));
    query->SetAttribute(QStringLiteral("xmlns"), QStringLiteral("Mivo:iq:udp"));
    query->AddBasicTag(QStringLiteral("taskid"), guid);
    query->AddBasicTag(QStringLiteral("host"), QStringLiteral("127.0.0.1:9"));
    bob->session->SendTag(std::move(iq));
    const std::unique_ptr<TXMLTag> reply = ErrorReply(*bob, id);
    ASSERT_TRUE(reply);
    EXPECT_EQ(StanzaErrorCode(*reply), 404);
}

TEST_F(Whiteboard, LoggingOutEndsTheBoardAtOnceAndTellsTheContact)
{
    // Alice logs out (注销) or quits with a board open: her board ends
    // before her session goes and tells Bob's, which ends with its text at
    // once instead of finding her silent half a minute later.
    QPointer<TfrmMivoWB> boardA, boardB;
    ASSERT_NO_FATAL_FAILURE(ConnectedBoards(boardA, boardB));
    QElapsedTimer since;
    since.start();
    EndSessionMediaWindows(*a);
    RunPosted();
    EXPECT_TRUE(boardA.isNull());
    EXPECT_EQ(WhiteboardEntry::Current(*a), nullptr);
    Leave(*alice, Leaving::LoggedOut);
    ASSERT_TRUE(Await([&] { return boardB.isNull(); }, 60000));
    EXPECT_LT(since.elapsed(), 10000);
    EXPECT_TRUE(Toasted(QStringLiteral("对方已经断开连接……"))) << windows.toasts.join(u'|').toStdString();
    EXPECT_FALSE(Toasted(QStringLiteral("连接中断,白板终止")));
    EXPECT_EQ(b->Controller().TaskCount(), 0);
    ASSERT_TRUE(LeftForGood());
}

TEST_F(Whiteboard, AContactWhoseMediaFallsSilentEndsTheBoardWithItsText)
{
    // Alice's board and socket go without a word while her session stays:
    // no disconnect datagram, no presence. Bob's idle board asks her side,
    // hears nothing, and ends with its text, telling her nothing more.
    QPointer<TfrmMivoWB> boardA, boardB;
    ASSERT_NO_FATAL_FAILURE(ConnectedBoards(boardA, boardB));
    const quint16 alicePort = a->Controller().Port();
    delete boardA.data();
    a.reset();
    // What still reaches Alice's port from now on.
    QUdpSocket port;
    ASSERT_TRUE(port.bind(QHostAddress::LocalHost, alicePort));
    QList<QByteArray> arrived;
    QObject::connect(&port, &QUdpSocket::readyRead, [&] {
        while (port.hasPendingDatagrams())
            arrived << port.receiveDatagram().data();
    });
    ASSERT_TRUE(Await([&] { return boardB.isNull(); }, 60000));
    EXPECT_TRUE(Toasted(QStringLiteral("连接中断,白板终止"))) << windows.toasts.join(u'|').toStdString();
    EXPECT_EQ(WhiteboardEntry::Current(*b), nullptr);
    EXPECT_EQ(b->Controller().TaskCount(), 0);
    ExpectNoDisconnectFromBob(alicePort, arrived);
}

// Bob's user has a box of his board's own open, a cell's colour or the
// font, when Alice's side falls silent: his board, floating or docked in his
// main window, outlives the box, says why it went only once the box is
// answered, and tells her nothing more.
struct BoxCase
{
    const char* name;
    bool font;
    bool accept;
    bool docked;
};

class WhiteboardBoxOpen : public Whiteboard, public ::testing::WithParamInterface<BoxCase>
{
protected:
    void TearDown() override
    {
        delete mivo.data();
        RunPosted();
        Whiteboard::TearDown();
        MainSession = savedMain;
    }

    TJabberSession* savedMain = MainSession;
    QPointer<TfrmMivo> mivo;
};

TEST_P(WhiteboardBoxOpen, AContactFallingSilentEndsTheBoardOnceTheBoxIsAnswered)
{
    const BoxCase& c = GetParam();
    if (c.docked) {
        MainSession = bob->session.get();
        mivo = new TfrmMivo;
    }
    QPointer<TfrmMivoWB> boardA, boardB;
    ASSERT_NO_FATAL_FAILURE(ConnectedBoards(boardA, boardB));
    if (c.docked) {
        boardB->DockForm();
        ASSERT_TRUE(boardB->Docked());
        ASSERT_FALSE(boardB->isWindow());
    }
    const quint16 alicePort = a->Controller().Port();
    const QString lost = QStringLiteral("连接中断,白板终止");
    // What still reaches Alice's port once her media part went.
    QUdpSocket port;
    QList<QByteArray> arrived;
    QObject::connect(&port, &QUdpSocket::readyRead, [&] {
        while (port.hasPendingDatagrams())
            arrived << port.receiveDatagram().data();
    });
    bool toastedWhileOpen = false;
    ModalSteps boxes({{[&] {
                           // Her board and socket go without a word while her session stays.
                           delete boardA.data();
                           a.reset();
                           ASSERT_TRUE(port.bind(QHostAddress::LocalHost, alicePort));
                       },
                       [&] { return boardB && TModalGuard::Closing(boardB); },
                       [&](QWidget* box) {
                           toastedWhileOpen = Toasted(lost);
                           if (auto* colour = qobject_cast<QColorDialog*>(box))
                               colour->setCurrentColor(QColor(1, 2, 3));
                           auto* dialog = qobject_cast<QDialog*>(box);
                           if (c.accept)
                               dialog->accept();
                           else
                               dialog->reject();
                       }}});
    if (c.font)
        boardB->findChild<QToolButton*>(QStringLiteral("sbFont"))->click();
    else
        QTest::mouseDClick(boardB->findChild<TWhiteboardColorBox*>(), Qt::LeftButton, Qt::NoModifier,
                           TWhiteboardColorBox::CellRect(5).center());
    ASSERT_TRUE(Await([&] { return boxes.Done(); }, 30000)) << boxes.Kinds().join(u',').toStdString();
    EXPECT_EQ(boxes.Kinds(), QStringList{QString::fromLatin1(c.font ? "QFontDialog" : "QColorDialog")});
    EXPECT_FALSE(toastedWhileOpen);
    ASSERT_TRUE(Await([&] { return boardB.isNull(); }, 5000));
    EXPECT_TRUE(Toasted(lost)) << windows.toasts.join(u'|').toStdString();
    EXPECT_EQ(WhiteboardEntry::Current(*b), nullptr);
    EXPECT_EQ(b->Controller().TaskCount(), 0);
    ExpectNoDisconnectFromBob(alicePort, arrived);
}

const BoxCase kBoxCases[] = {
    {"ColourChosen", false, true, false},
    {"ColourCancelledDocked", false, false, true},
    {"FontChosenDocked", true, true, true},
    {"FontCancelled", true, false, false},
};
INSTANTIATE_TEST_SUITE_P(Boxes, WhiteboardBoxOpen, ::testing::ValuesIn(kBoxCases),
                         [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

} // namespace
