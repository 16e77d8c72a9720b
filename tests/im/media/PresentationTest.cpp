// A presentation between two clients on the Prosody fixture, in one test
// process: a three-slide deck made here goes over UDP and, when no UDP road
// exists, in band; both sides show it, page changes are mirrored, and the
// failure table's toasts close the consoles.
#include "InstantMailPair.h"
#include "ModalSteps.h"
#include "MediaProsodyFixture.h"
#include "PresentationDeck.h"
#include "UdpFixtures.h"

#include "MediaConstants.h"
#include "PresentationEntry.h"
#include "PresentationTexts.h"
#include "TFrmPPTExt.h"
#include "TModalGuard.h"
#include "TXMLStream.h"
#include "TJabberPPDB.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TMivoWindows.h"
#include "TMivoUDPHeader.h"
#include "TResponders.h"
#include "TSlideConverter.h"
#include "TSlideShowWindow.h"
#include "TXMLTag.h"
#include "TfrmChat.h"
#include "TfrmMivo.h"
#include "TJabberID.h"
#include "TfrmPPT.h"
#include "TransferEntry.h"
#include "TransferTexts.h"
#include "ZarnFileDialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QScopeGuard>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QWindow>
#include <gtest/gtest.h>

namespace {


// Counts the page-sync requests a session receives.
class SyncCounter
{
public:
    explicit SyncCounter(TJabberSession& session) : m_session(session)
    {
        // A page request carries its page; the console's keep-alive probe,
        // every ten seconds in the same namespace, carries only the show's
        // id and is no page request, however long a loaded machine takes.
        m_id = session.RegisterCallback(QStringLiteral("/packet/iq[@type=\"set\"]/query[@xmlns=\"Mivo:iq:ppt\"]"),
                                         [this](const QString&, TXMLTag* tag) {
                                             const TXMLTag* query = tag ? tag->GetFirstTag(QStringLiteral("query")) : nullptr;
                                             count += query && query->GetFirstTag(QStringLiteral("page"));
                                         });
    }
    ~SyncCounter() { m_session.UnRegisterCallback(m_id); }
    int count = 0;

private:
    TJabberSession& m_session;
    int m_id = -1;
};

class Presentation : public MediaProsody
{
protected:
    // Real time: beside busy loops even a fourfold clock once cost the
    // console its deck; the roads meant to fail take a few seconds more.
    Presentation() : MediaProsody(1) {}

    // The deck is made once per machine and kept beside the other test
    // processes' (each test runs in a process of its own): LibreOffice takes
    // seconds to start.
    static void SetUpTestSuite()
    {
        MediaProsody::SetUpTestSuite();
        deckPath = SharedPptDeck();
        ASSERT_FALSE(deckPath.isEmpty());
    }
    static void TearDownTestSuite()
    {
        MediaProsody::TearDownTestSuite();
    }
    static QString Deck() { return deckPath; }

    void SetUp() override
    {
        MediaProsody::SetUp();
        download = root.path() + QStringLiteral("/download");
        MakeWindows();
        // Each sees the other online.
        ASSERT_TRUE(SeeEachOther());
    }
    void MakeWindows()
    {
        pair = std::make_unique<InstantMailPair>(*alice->session, *bob->session, root.path());
        bob->session->Prefs().SetString(QStringLiteral("xfer_path"), download);
        chatA = new TfrmChat(*alice->session);
        chatA->SetJID(BobJid);
        chatB = new TfrmChat(*bob->session);
        chatB->SetJID(AliceJid);
    }
    // After a case whose client went: it logs in again, and what was made
    // around both sessions is made anew.
    void LoginAgain()
    {
        ASSERT_TRUE(LeftForGood());
        if (alice->session->Active() && bob->session->Active())
            return;
        delete chatA.data();
        delete chatB.data();
        RunPosted();
        syncA.reset();
        syncB.reset();
        pair.reset();
        if (!alice->session->Active())
            alice = TlsLogin(*prosody, QStringLiteral("alice"), QStringLiteral("wonder"), QStringLiteral("A"));
        if (!bob->session->Active())
            bob = TlsLogin(*prosody, QStringLiteral("bob"), QStringLiteral("builder"), QStringLiteral("B"));
        MakeWindows();
    }
    // Answers the real save dialog with the path, as the user's 保存.
    static ModalSteps::Answer SaveAs(const QString& path)
    {
        return [path](QWidget* box) {
            if (auto* dialog = qobject_cast<QFileDialog*>(box)) {
                dialog->selectFile(path);
                // QFileDialog's own accept, which checks the name, as 保存 does.
                static_cast<QDialog*>(dialog)->accept();
            }
        };
    }
    // The viewer's console, also while it is still being opened.
    static TfrmPPT* ViewerConsole()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* console = qobject_cast<TfrmPPT*>(top); console && !console->Presenter())
                return console;
        return nullptr;
    }
    void TearDown() override
    {
        TfrmPPT::SetProbeInterval(10000);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmPPT*>(top))
                delete top;
        delete chatA.data();
        delete chatB.data();
        RunPosted();
        syncA.reset();
        syncB.reset();
        pair.reset();
    }
    // Bob's viewer console for Alice's offer, reaching her through `hosts`.
    void AcceptOn(TMediaContext& b, const QStringList& hosts)
    {
        b.SetOfferHandler(MediaConst::TypePowerPoint, [&, hosts](const TUDPOffer& offer) {
            ++accepted;
            viewer = TfrmPPT::AcceptPresentationUDP(b, *pair->ctrlB, offer.Task, offer.From, chatB, hosts.isEmpty() ? offer.Hosts : hosts,
                                                    offer.FileName, offer.FileSize);
        });
    }
    // Bob says yes but opens no console: the offer's task is kept, and the
    // presenter waits, neither refused nor connected.
    void HoldOffersOn(TMediaContext& b)
    {
        b.SetOfferHandler(MediaConst::TypePowerPoint, [this](const TUDPOffer&) { ++accepted; });
    }
    // Alice presents the deck; Bob accepts and saves it; both show it.
    void PresentAndOpen(TMediaContext& a)
    {
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        ZarnFileDialog::SetNextName(download + QStringLiteral("/received.ppt"));
        presenter = TfrmPPT::OpenPresentationConsole(a, *pair->ctrlA, Deck(), chatA, BobJid);
        ASSERT_TRUE(presenter);
        ASSERT_TRUE(Await([&] { return bool(viewer); }, kDeckOfferMs));
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, AliceJid + QStringLiteral("请求与您进行PowerPoint演讲，接受吗？"));
        ASSERT_TRUE(Await([&] { return !presenter || !viewer || (presenter->PowerPointOpened() && viewer->PowerPointOpened()); }, 300000));
        ASSERT_TRUE(presenter && viewer) << ToastText().toStdString();
        EXPECT_EQ(Sha256OfFile(download + QStringLiteral("/received.ppt")), Sha256OfFile(Deck()));
        for (TfrmPPT* console : {presenter.data(), viewer.data()}) {
            ASSERT_TRUE(console->NavigationBar());
            EXPECT_EQ(console->NavigationBar()->SelectedText(), QStringLiteral("第1页/共3页"));
            EXPECT_EQ(console->NavigationBar()->PageList()->count(), 3);
            EXPECT_EQ(console->SlideShow()->SlidesCount(), 3);
            EXPECT_EQ(console->SlideShow()->CurrentShowPosition(), 1);
        }
    }
    // Alice presents to Bob over UDP, each side asking after the other
    // every `probeMs`; both show the deck.
    void RunShow(std::unique_ptr<TMediaContext>& a, std::unique_ptr<TMediaContext>& b, int probeMs)
    {
        TfrmPPT::SetProbeInterval(probeMs);
        a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
        b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
        Listen(*a, *b);
        AcceptOn(*b, {});
        PresentAndOpen(*a);
    }
    void Listen(TMediaContext& a, TMediaContext& b)
    {
        syncA = PresentationEntry::ListenForPresentationSync(a);
        syncB = PresentationEntry::ListenForPresentationSync(b);
    }

    static inline QString deckPath;
    QTemporaryDir root;
    QString download;
    std::unique_ptr<InstantMailPair> pair;
    std::unique_ptr<TFactoryResponder> syncA, syncB;
    QPointer<TfrmChat> chatA, chatB;
    QPointer<TfrmPPT> presenter, viewer;
    int accepted = 0;
};

TEST_F(Presentation, GoesOverUdpAndPagesFollowOnBothSides)
{
    auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
    auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
    Listen(*a, *b);
    AcceptOn(*b, {});
    PresentAndOpen(*a);
    ASSERT_TRUE(presenter && viewer);
    EXPECT_FALSE(presenter->InBand());
    EXPECT_FALSE(viewer->InBand());
    EXPECT_EQ(presenter->windowTitle(), QStringLiteral("演讲控制台"));
    EXPECT_TRUE(presenter->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(presenter->windowFlags() & Qt::WindowStaysOnTopHint);
    // The bar sits at the bottom of the chat panel.
    EXPECT_EQ(presenter->NavigationBar()->parentWidget(), chatA->pnlchat());
    EXPECT_EQ(presenter->NavigationBar()->height(), TFrmPPTExt::BarHeight);

    const QByteArray shots = qgetenv("ZARN_SHOT_DIR");
    if (!shots.isEmpty()) {
        RunPosted();
        presenter->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/console.png"));
        chatA->resize(760, 520);
        chatA->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/chat-bar.png"));
        viewer->SlideShow()->resize(800, 600);
        RunPosted();
        viewer->SlideShow()->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/slides.png"));
    }

    SyncCounter atAlice(*alice->session), atBob(*bob->session);
    // "下一页" on the presenter's bar moves the viewer.
    presenter->NavigationBar()->Button(QStringLiteral("btnNext"))->click();
    EXPECT_EQ(presenter->NavigationBar()->Status()->text(), QStringLiteral("正在同步..."));
    EXPECT_FALSE(presenter->NavigationBar()->Button(QStringLiteral("btnNext"))->isEnabled());
    EXPECT_FALSE(presenter->Button(QStringLiteral("btnLast"))->isEnabled());
    ASSERT_TRUE(Await([&] { return presenter->NavigationBar()->Status()->text() == QStringLiteral("已同步"); }, 60000));
    EXPECT_EQ(viewer->SlideShow()->CurrentShowPosition(), 2);
    EXPECT_EQ(viewer->NavigationBar()->SelectedText(), QStringLiteral("第2页/共3页"));
    EXPECT_TRUE(presenter->NavigationBar()->Button(QStringLiteral("btnNext"))->isEnabled());
    // ... and on the viewer's console moves the presenter.
    viewer->Button(QStringLiteral("btnNext"))->click();
    ASSERT_TRUE(Await([&] { return viewer->NavigationBar()->Status()->text() == QStringLiteral("已同步"); }, 60000));
    EXPECT_EQ(presenter->SlideShow()->CurrentShowPosition(), 3);
    EXPECT_EQ(presenter->NavigationBar()->SelectedText(), QStringLiteral("第3页/共3页"));
    EXPECT_EQ(atBob.count, 1);
    EXPECT_EQ(atAlice.count, 1);
    // On the last page "下一页" sends nothing: the next request Bob sees is "首页".
    presenter->NavigationBar()->Button(QStringLiteral("btnNext"))->click();
    viewer->NavigationBar()->Button(QStringLiteral("btnNext"))->click();
    EXPECT_EQ(presenter->NavigationBar()->Status()->text(), QStringLiteral("已同步"));
    presenter->Button(QStringLiteral("btnFirst"))->click();
    ASSERT_TRUE(Await([&] { return viewer->SlideShow()->CurrentShowPosition() == 1; }, 60000));
    EXPECT_EQ(atBob.count, 2);
    EXPECT_EQ(atAlice.count, 1);
    // "转到" with the third entry.
    viewer->NavigationBar()->PageList()->setCurrentIndex(2);
    viewer->NavigationBar()->Button(QStringLiteral("btnGoto"))->click();
    ASSERT_TRUE(Await([&] { return presenter->SlideShow()->CurrentShowPosition() == 3; }, 60000));
    // "窗口显示" halves the show and hides the console; "全屏" fills the screen again.
    const QSize full = presenter->SlideShow()->size();
    presenter->Button(QStringLiteral("btnWindow"))->click();
    EXPECT_EQ(presenter->SlideShow()->size(), full / 2);
    EXPECT_FALSE(presenter->isVisible());
    EXPECT_TRUE(presenter->NavigationBar()->Button(QStringLiteral("btnFull"))->isEnabled());
    presenter->NavigationBar()->Button(QStringLiteral("btnFull"))->click();
    EXPECT_EQ(presenter->SlideShow()->size(), full);
    EXPECT_TRUE(presenter->isVisible());
    EXPECT_FALSE(presenter->NavigationBar()->Button(QStringLiteral("btnFull"))->isEnabled());

    // "结束" closes both, and the shows with them.
    QPointer<TSlideShowWindow> showA = presenter->SlideShow(), showB = viewer->SlideShow();
    QPointer<TFrmPPTExt> barB = viewer->NavigationBar();
    viewer->NavigationBar()->Button(QStringLiteral("btnEnd"))->click();
    ASSERT_TRUE(Await([&] { return !presenter && !viewer; }, 60000));
    EXPECT_EQ(ToastText(), QStringLiteral("对方已经关闭PowerPoint演讲。"));
    RunPosted();
    EXPECT_FALSE(showA);
    EXPECT_FALSE(showB);
    EXPECT_FALSE(barB);
    EXPECT_FALSE(chatA->PresentationConsole);
}

// The viewer's console docked as a tab of Bob's main window is found by
// the session as before: it answers the presenter's keep-alives, follows
// "下一页" and ends with "结束".
TEST_F(Presentation, ADockedViewerConsoleFollowsPagesAnswersKeepAlivesAndEnds)
{
    std::unique_ptr<TMediaContext> a, b;
    ASSERT_NO_FATAL_FAILURE(RunShow(a, b, 1000));
    TJabberSession* savedMain = MainSession;
    MainSession = bob->session.get();
    bob->session->Prefs().SetBool(QStringLiteral("expanded"), true);
    QPointer<TfrmMivo> mivo = new TfrmMivo;
    const auto mainBack = qScopeGuard([&] {
        delete mivo.data();
        RunPosted();
        MainSession = savedMain;
    });
    mivo->restoreRoster();
    mivo->show();
    viewer->DockForm();
    ASSERT_TRUE(viewer->Docked());
    EXPECT_FALSE(viewer->isWindow());

    // The presenter's keep-alives get their answers from the docked console.
    int answers = 0;
    const int listener = alice->session->RegisterCallback(QStringLiteral("/packet/iq[@type=\"result\"]"), [&](const QString&, TXMLTag* tag) {
        answers += TJabberID(tag->GetAttribute(QStringLiteral("from"))).Jid() == u"bob@localhost";
    });
    const auto listenerBack = qScopeGuard([&] { alice->session->UnRegisterCallback(listener); });
    ASSERT_TRUE(Await([&] { return answers >= 2 || !presenter; }, 60000));
    ASSERT_TRUE(presenter && viewer) << ToastText().toStdString();

    presenter->NavigationBar()->Button(QStringLiteral("btnNext"))->click();
    ASSERT_TRUE(Await([&] { return !presenter || presenter->NavigationBar()->Status()->text() == QStringLiteral("已同步"); }, 60000));
    ASSERT_TRUE(presenter && viewer) << ToastText().toStdString();
    EXPECT_EQ(viewer->SlideShow()->CurrentShowPosition(), 2);
    EXPECT_EQ(viewer->NavigationBar()->SelectedText(), QStringLiteral("第2页/共3页"));

    // "结束" on the presenter's console ends the docked viewer and its show.
    QPointer<TSlideShowWindow> showB = viewer->SlideShow();
    presenter->Button(QStringLiteral("btnEnd"))->click();
    ASSERT_TRUE(Await([&] {
        RunPosted();
        return !viewer && !showB;
    }, 15000));
    EXPECT_EQ(ToastText(), PptText::PeerClosed);
    EXPECT_EQ(mivo->Tabs()->count(), 1);
}

TEST_F(Presentation, GoesInBandWhenNoUdpRoadExists)
{
    // Alice is reachable only through a relay that drops everything, and Bob
    // has no socket: neither direction connects and the file goes in band.
    QUdpSocket taken;
    ASSERT_TRUE(HoldLastUdpPort(taken));
    auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
    auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"), 65535);
    ASSERT_FALSE(b->Controller().Bound());
    InstallIBBFileOffers(*pair->ctrlB, *b);
    Listen(*a, *b);
    UdpRelay relay(a->Controller().Port(), 1.0, 0, 0, 5);
    AcceptOn(*b, {relay.Candidate()});
    PresentAndOpen(*a);
    ASSERT_TRUE(presenter && viewer);
    EXPECT_TRUE(presenter->InBand());
    EXPECT_TRUE(viewer->InBand());
    presenter->Button(QStringLiteral("btnEnd"))->click();
    ASSERT_TRUE(Await([&] { return !presenter && !viewer; }, 60000));
}

TEST_F(Presentation, AnUnknownPresentationGetsNoAnswerAndTheSenderGivesUpAfterFifteenSeconds)
{
    StepClock steps;
    alice->session->SetTickerFactory(steps.Factory());
    auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
    auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
    Listen(*a, *b);
    HoldOffersOn(*b);
    SyncCounter atBob(*bob->session);
    // Bob has no console with that id.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    presenter = TfrmPPT::OpenPresentationConsole(*a, *pair->ctrlA, Deck(), chatA, BobJid);
    ASSERT_TRUE(Await([&] { return accepted == 1; }, kDeckOfferMs));
    presenter->SendSync(QStringLiteral("2"));
    ASSERT_TRUE(Await([&] { return atBob.count == 1; }));
    steps.Advance(14000);
    RunPosted();
    EXPECT_TRUE(presenter);
    steps.Advance(2000);
    ASSERT_TRUE(Await([&] { return !presenter; }));
    EXPECT_EQ(ToastText(), QStringLiteral("对方没有响应，PowerPoint演讲将关闭"));
}

TEST_F(Presentation, RequestsFollowTheFailureTable)
{
    auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
    auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
    Listen(*a, *b);
    HoldOffersOn(*b);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    presenter = TfrmPPT::OpenPresentationConsole(*a, *pair->ctrlA, Deck(), chatA, BobJid);
    ASSERT_TRUE(Await([&] { return accepted == 1; }, kDeckOfferMs));
    // Requests to Alice's console: from a stranger nothing happens; from Bob
    // a page the show does not have ends it; a bare pptid is answered.
    const auto request = [&](const QString& from, const QString& child, const QString& text) {
        TXMLTag packet(QStringLiteral("iq"));
        packet.SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
        packet.SetAttribute(QStringLiteral("from"), from);
        packet.SetAttribute(QStringLiteral("id"), QStringLiteral("r1"));
        TXMLTag* query = packet.AddTag(QStringLiteral("query"));
        query->SetAttribute(QStringLiteral("xmlns"), QStringLiteral("Mivo:iq:ppt"));
        query->AddBasicTag(QStringLiteral("pptid"), GuidText(presenter->Guid()));
        if (!child.isEmpty())
            query->AddBasicTag(child, text);
        TfrmPPT::PresentationSyncCallback(*a, packet);
        RunPosted();
    };
    request(QStringLiteral("mallory@localhost/M"), QStringLiteral("close"), QString());
    EXPECT_TRUE(presenter);
    request(BobJid, QString(), QString());
    EXPECT_TRUE(presenter);
    // The show is not open: no page can be shown.
    request(BobJid, QStringLiteral("page"), QStringLiteral("7"));
    EXPECT_FALSE(presenter);
    EXPECT_EQ(ToastText(), QStringLiteral("同步过程出现错误，PowerPoint演讲被终止。"));

    // "结束" while the contact is offline: told, closed, nothing sent.
    presenter = TfrmPPT::OpenPresentationConsole(*a, *pair->ctrlA, Deck(), chatA, QStringLiteral("carol@localhost/C"));
    presenter->EndClick();
    RunPosted();
    EXPECT_FALSE(presenter);
    EXPECT_EQ(ToastText(), QStringLiteral("对方已经脱机，演讲结束。"));
}

// A deck that does not convert is refused on the presenter's side before
// anything is offered, with the file's name and a Chinese reason; nothing
// reaches the contact and nothing blames the network.
enum class BadDeck { Empty, CutShort, NoSignature, CompoundSignature, ZipSignature };
struct BadDeckCase
{
    const char* name;
    BadDeck deck;
    // The reason shown, or nullptr for any true one.
    const QString* reason;
};

const QString kEmptyReason = QStringLiteral("演示文稿文件为空或不存在");

class BadDecks : public Presentation, public testing::WithParamInterface<BadDeckCase>
{
};

TEST_P(BadDecks, AreRefusedBeforeTheyAreOfferedWithTheirNameAndReason)
{
    const BadDeckCase& c = GetParam();
    auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
    auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
    Listen(*a, *b);
    AcceptOn(*b, {});
    const QString name = QStringLiteral("坏的 %1.ppt").arg(QLatin1String(c.name));
    const QString path = root.filePath(name);
    QByteArray bytes;
    if (c.deck == BadDeck::CutShort) {
        QFile deck(Deck());
        ASSERT_TRUE(deck.open(QIODevice::ReadOnly));
        bytes = deck.read(3000);
    } else if (c.deck != BadDeck::Empty) {
        // A valid signature, if any, then noise of a deck's size.
        bytes = c.deck == BadDeck::CompoundSignature ? QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)
              : c.deck == BadDeck::ZipSignature     ? QByteArray("PK\x03\x04", 4)
                                                    : QByteArray();
        QRandomGenerator noise(int(c.deck));
        while (bytes.size() < 64 * 1024)
            bytes += char(noise.bounded(256));
    }
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    presenter = TfrmPPT::OpenPresentationConsole(*a, *pair->ctrlA, path, chatA, BobJid);
    ASSERT_TRUE(presenter);
    // The conversion is LibreOffice's start and its try at the file.
    ASSERT_TRUE(Await([&] { return !presenter; }, 280000));
    const QString toast = ToastText();
    if (c.reason) {
        EXPECT_EQ(toast, PptText::DeckRefused(name, *c.reason));
    } else {
        // How far LibreOffice gets with a deck cut short is its own affair:
        // whatever the reason, it names the file, is Chinese and is true.
        EXPECT_TRUE(toast.startsWith(PptText::DeckRefused(name, QString()))) << toast.toStdString();
        EXPECT_FALSE(toast.contains(QStringLiteral("网络")) || toast.contains(QStringLiteral("Error"))) << toast.toStdString();
    }
    RunPosted();
    EXPECT_EQ(accepted, 0);
    EXPECT_FALSE(ViewerConsole());
    EXPECT_EQ(a->Controller().TaskCount(), 0);
    EXPECT_EQ(b->Controller().TaskCount(), 0);
}

const BadDeckCase kBadDecks[] = {
    {"Empty", BadDeck::Empty, &kEmptyReason},
    {"CutShort", BadDeck::CutShort, nullptr},
    {"NoSignature", BadDeck::NoSignature, &TSlideConverter::NotADeckText},
    {"CompoundSignature", BadDeck::CompoundSignature, &TSlideConverter::DamagedText},
    {"ZipSignature", BadDeck::ZipSignature, &TSlideConverter::DamagedText},
};
INSTANTIATE_TEST_SUITE_P(Decks, BadDecks, testing::ValuesIn(kBadDecks),
                         [](const testing::TestParamInfo<BadDeckCase>& info) { return std::string(info.param.name); });

TEST_F(Presentation, ACancelledSaveDialogClosesTheViewer)
{
    auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
    auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
    Listen(*a, *b);
    AcceptOn(*b, {});
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    ZarnFileDialog::SetNextNames({});
    presenter = TfrmPPT::OpenPresentationConsole(*a, *pair->ctrlA, Deck(), chatA, BobJid);
    ASSERT_TRUE(Await([&] { return accepted == 1 && !viewer; }, kDeckOfferMs));
    // The presenter hears of it at once, not when its task gives up: the
    // viewer never connected, so no task of either side would ever stall.
    ASSERT_TRUE(Await([&] { return !presenter; }, 60000));
    EXPECT_EQ(ToastText(), QStringLiteral("对方已经关闭PowerPoint演讲。"));
    RunPosted();
    EXPECT_EQ(a->Controller().TaskCount(), 0);
    EXPECT_EQ(b->Controller().TaskCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(download + QStringLiteral("/") + QFileInfo(Deck()).fileName()));
}

// Bob accepted and his 另存为 dialog is open when Alice's client goes or she
// ends the show; he then clicks 保存. His console and page bar go with the
// text, nothing is written, and his task is gone, so no handshake or
// candidates follow the presenter. Each case is a test process of its own:
// every one logs in again and offers the deck.
enum class SaveDialogEnd { Killed, LoggedOut, EndClicked, TransferClosed, ConsoleClosed, WindowManagerClosed };

struct SaveDialogEndCase
{
    const char* name;
    SaveDialogEnd end;
    const QString* text;
};

void PrintTo(const SaveDialogEndCase& c, std::ostream* os)
{
    *os << c.name;
}

const SaveDialogEndCase kSaveDialogEnds[] = {
    {"PresenterKilled", SaveDialogEnd::Killed, &PptText::PeerOffline},
    {"PresenterLoggedOut", SaveDialogEnd::LoggedOut, &PptText::PeerOffline},
    {"PresenterPressedEnd", SaveDialogEnd::EndClicked, &PptText::PeerClosed},
    {"PresenterClosedTheTransfer", SaveDialogEnd::TransferClosed, &PptText::PeerClosed},
    // Any other way the console closes ends the show as 结束 does.
    {"PresentersConsoleClosed", SaveDialogEnd::ConsoleClosed, &PptText::PeerClosed},
    {"PresentersConsoleClosedByTheWindowManager", SaveDialogEnd::WindowManagerClosed, &PptText::PeerClosed},
};

class SaveDialogOpen : public Presentation, public testing::WithParamInterface<SaveDialogEndCase> {};

TEST_P(SaveDialogOpen, APresenterGoneOrEndingEndsTheViewer)
{
    const SaveDialogEndCase& c = GetParam();
    LoginAgain();
    ASSERT_TRUE(SeeEachOther());
    auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
    auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
    Listen(*a, *b);
    AcceptOn(*b, {});
    viewer = nullptr;
    const QString target = download + QStringLiteral("/kept.ppt");
    const auto end = [&] {
        switch (c.end) {
        case SaveDialogEnd::Killed:
            Leave(*alice, Leaving::Killed);
            break;
        case SaveDialogEnd::LoggedOut:
            a.reset();
            Leave(*alice, Leaving::LoggedOut);
            break;
        case SaveDialogEnd::EndClicked:
            presenter->EndClick();
            break;
        case SaveDialogEnd::TransferClosed:
            a->SendClose(*a->Controller().FindTask(presenter->Guid()));
            break;
        case SaveDialogEnd::ConsoleClosed:
            presenter->close();
            break;
        case SaveDialogEnd::WindowManagerClosed: {
            // Delivered to the native window, the road a title bar's X takes.
            QCloseEvent event;
            EXPECT_TRUE(presenter->windowHandle());
            if (presenter->windowHandle())
                QCoreApplication::sendEvent(presenter->windowHandle(), &event);
            break;
        }
        }
    };
    QPointer<TfrmPPT> opening;
    const ModalSteps::Answer save = SaveAs(target);
    ModalSteps boxes({{[&] {
                           opening = ViewerConsole();
                           end();
                       },
                       [&] { return opening && TModalGuard::Closing(opening); }, save}});
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    presenter = TfrmPPT::OpenPresentationConsole(*a, *pair->ctrlA, Deck(), chatA, BobJid);
    ASSERT_TRUE(Await([&] { return boxes.Done(); }, kDeckOfferMs));
    EXPECT_EQ(boxes.Kinds(), QStringList{QStringLiteral("QFileDialog")});
    ASSERT_TRUE(Await([&] { return !opening && b->Controller().TaskCount() == 0; }, 30000));
    EXPECT_FALSE(viewer);
    EXPECT_EQ(ToastText(), *c.text);
    RunPosted();
    EXPECT_FALSE(chatB->PresentationConsole);
    EXPECT_FALSE(chatB->findChild<TFrmPPTExt*>());
    EXPECT_FALSE(QFileInfo::exists(target));
    delete presenter.data();
    RunPosted();
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveDialogOpen, testing::ValuesIn(kSaveDialogEnds),
                         [](const testing::TestParamInfo<SaveDialogEndCase>& info) {
                             return std::string(info.param.name);
                         });

// The contact refusing the deck, or leaving after accepting it, ends the
// presenter's console and page bar with the text. A case per process, as
// each converts and offers the deck.
enum class ContactEnd { Refuses, Killed, LoggedOut };

struct ContactEndCase
{
    const char* name;
    ContactEnd contact;
    const QString* text;
};

void PrintTo(const ContactEndCase& c, std::ostream* os)
{
    *os << c.name;
}

const ContactEndCase kContactEnds[] = {
    {"ContactRefuses", ContactEnd::Refuses, &PptText::PeerRefused},
    {"ContactKilled", ContactEnd::Killed, &PptText::PeerOffline},
    {"ContactLoggedOut", ContactEnd::LoggedOut, &PptText::PeerOffline},
};

class OfferedDeck : public Presentation, public testing::WithParamInterface<ContactEndCase> {};

TEST_P(OfferedDeck, TheContactRefusingLeavingOrQuittingEndsThePresenter)
{
    const ContactEndCase& c = GetParam();
    LoginAgain();
    ASSERT_TRUE(SeeEachOther());
    auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
    auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
    Listen(*a, *b);
    HoldOffersOn(*b);
    const int offers = accepted;
    ZarnMessageBox::SetNextAnswer(c.contact == ContactEnd::Refuses ? QMessageBox::No : QMessageBox::Yes);
    presenter = TfrmPPT::OpenPresentationConsole(*a, *pair->ctrlA, Deck(), chatA, BobJid);
    ASSERT_TRUE(presenter);
    QPointer<TFrmPPTExt> bar = presenter->NavigationBar();
    ASSERT_TRUE(bar);
    if (c.contact != ContactEnd::Refuses) {
        ASSERT_TRUE(Await([&] { return accepted > offers; }, kDeckOfferMs));
        if (c.contact == ContactEnd::Killed) {
            Leave(*bob, Leaving::Killed);
        } else {
            b.reset();
            Leave(*bob, Leaving::LoggedOut);
        }
    }
    // A refusal comes once the deck converted and was offered.
    ASSERT_TRUE(Await([&] { return !presenter && a->Controller().TaskCount() == 0; }, kDeckOfferMs));
    EXPECT_EQ(ToastText(), *c.text);
    RunPosted();
    EXPECT_FALSE(bar);
    EXPECT_FALSE(chatA->PresentationConsole);
}

INSTANTIATE_TEST_SUITE_P(Cases, OfferedDeck, testing::ValuesIn(kContactEnds),
                         [](const testing::TestParamInfo<ContactEndCase>& info) {
                             return std::string(info.param.name);
                         });

// The show runs on both sides, the file long through: no task is left that
// could notice. The side whose contact leaves (killed, quitting, logging out)
// ends its console and its show with its text at once, not at the next
// button; one whose contact's side falls silent (its media part gone, its
// session still there) ends once its question goes unanswered. Each case is
// a test process of its own: every one converts the deck on both sides.
enum class ShowLeaver { Viewer, Presenter };
enum class ShowLeaving { Killed, Quits, LogsOut, Silent };

struct ShowEndCase
{
    const char* name;
    ShowLeaver leaves;
    ShowLeaving how;
};

void PrintTo(const ShowEndCase& c, std::ostream* os)
{
    *os << c.name;
}

const ShowEndCase kShowEnds[] = {
    {"ViewerKilled", ShowLeaver::Viewer, ShowLeaving::Killed},
    {"PresenterQuits", ShowLeaver::Presenter, ShowLeaving::Quits},
    {"PresenterLogsOut", ShowLeaver::Presenter, ShowLeaving::LogsOut},
    {"PresenterSilent", ShowLeaver::Presenter, ShowLeaving::Silent},
};

class RunningShow : public Presentation, public testing::WithParamInterface<ShowEndCase> {};

TEST_P(RunningShow, EndsOnBothSidesWhenEitherContactLeaves)
{
    const ShowEndCase& c = GetParam();
    std::unique_ptr<TMediaContext> a, b;
    ASSERT_NO_FATAL_FAILURE(RunShow(a, b, 2000));
    SessionRig& leaving = c.leaves == ShowLeaver::Viewer ? *bob : *alice;
    QPointer<TfrmPPT>& stays = c.leaves == ShowLeaver::Viewer ? presenter : viewer;
    QPointer<TfrmPPT>& goes = c.leaves == ShowLeaver::Viewer ? viewer : presenter;
    QPointer<TSlideShowWindow> show = stays->SlideShow();
    StepClock steps;
    if (c.how == ShowLeaving::Silent) {
        // Bob's question to her goes unanswered on his session's clock.
        bob->session->SetTickerFactory(steps.Factory());
        delete goes.data();
        syncA.reset();
        a.reset();
    } else if (c.how == ShowLeaving::Killed) {
        Leave(leaving, Leaving::Killed);
    } else {
        // Quitting ends the leaving side's media windows first (it tells
        // the other side); logging out leaves that to the presence.
        if (c.how == ShowLeaving::Quits)
            goes->EndWithSession();
        Leave(leaving, Leaving::LoggedOut);
    }
    ASSERT_TRUE(Await([&] {
        if (c.how == ShowLeaving::Silent)
            steps.Advance(500);
        return !stays;
    }, 60000));
    EXPECT_FALSE(show);
    const QString text = ToastText();
    if (c.how == ShowLeaving::Silent) {
        // Unanswered, or refused by a client that no longer takes shows.
        EXPECT_TRUE(text == PptText::NoAnswer || text == PptText::PeerError) << text.toStdString();
    } else {
        EXPECT_TRUE(text == PptText::PeerOffline || text == PptText::PeerClosed) << text.toStdString();
    }
    delete goes.data();
    RunPosted();
    syncA.reset();
    syncB.reset();
}

INSTANTIATE_TEST_SUITE_P(Cases, RunningShow, testing::ValuesIn(kShowEnds),
                         [](const testing::TestParamInfo<ShowEndCase>& info) { return std::string(info.param.name); });

TEST_F(Presentation, APresenterFallingSilentWhileTheFileTravelsEndsTheViewer)
{
    // The road between the two goes quiet in the middle of the file while
    // both sessions stay: no presence tells Bob. His viewer asks the quiet
    // presenter whether it is still there and, left unanswered, ends the
    // receive with its text and lets go of the task bound to her.
    auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
    auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
    Listen(*a, *b);
    // A narrow road: on loopback the whole deck would otherwise arrive before
    // the relay could be stopped in the middle of it.
    UdpRelay relay(a->Controller().Port(), 0, 0, 0, 7, 20);
    AcceptOn(*b, {relay.Candidate()});
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    ZarnFileDialog::SetNextName(download + QStringLiteral("/quiet.ppt"));
    presenter = TfrmPPT::OpenPresentationConsole(*a, *pair->ctrlA, Deck(), chatA, BobJid);
    ASSERT_TRUE(Await([&] {
        const TMivoBaseUDPTask* task = viewer ? b->Controller().FindTask(viewer->Guid()) : nullptr;
        return task && task->Status() == MediaConst::StReceived;
    }, kDeckOfferMs)) << ToastText().toStdString();
    ASSERT_FALSE(viewer->FileDone());
    relay.StopAndReport();
    ASSERT_TRUE(Await([&] { return !viewer && b->Controller().TaskCount() == 0; }, 90000));
    EXPECT_EQ(ToastText(), TransferText::ReceiveFailed);
    EXPECT_FALSE(QFileInfo::exists(download + QStringLiteral("/quiet.ppt")));
}

TEST_F(Presentation, AnExistingNameIsAskedAboutOnce)
{
    auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
    auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
    Listen(*a, *b);
    AcceptOn(*b, {});
    ASSERT_TRUE(QDir().mkpath(download));
    const QString existing = download + QStringLiteral("/taken.ppt");
    QFile old(existing);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    // The real dialog, given the existing name, then the question, 是; a
    // second question would be answered 是 too, and counted.
    const ModalSteps::Answer save = SaveAs(existing);
    const auto ready = [] { return true; };
    const ModalSteps::Answer yes = ModalSteps::Click(QMessageBox::Yes);
    ModalSteps boxes({{nullptr, ready, save}, {nullptr, ready, yes}, {nullptr, ready, yes}});
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    presenter = TfrmPPT::OpenPresentationConsole(*a, *pair->ctrlA, Deck(), chatA, BobJid);
    ASSERT_TRUE(Await([&] { return bool(viewer); }, kDeckOfferMs));
    ASSERT_TRUE(Await([&] { return !presenter || !viewer || viewer->FileDone(); }, 300000));
    EXPECT_EQ(boxes.Kinds(), (QStringList{QStringLiteral("QFileDialog"), QStringLiteral("QMessageBox")}));
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, TransferText::Overwrite);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->FilePath(), existing);
}

} // namespace

namespace {

TEST_F(Presentation, TheChatWindowOffersOnlyToOnlineContactsAndHandsOffersToItsConsole)
{
    auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
    const TMivoWindows::TMediaHooks saved = TMivoWindows::Install().MediaHooks();
    TMivoWindows::TMediaHooks hooks = saved;
    QStringList opened;
    int accepted = 0;
    hooks.OpenPresentation = [&](QWidget* chat, const QString& file, const QString& jid) {
        opened << (chat == chatA.data() ? QStringLiteral("chatA") : QStringLiteral("other")) << file << jid;
    };
    hooks.AcceptPresentation = [&](QWidget* chat, QObject* task, const QString& jid, const QStringList&, const QString& name, qint64 size) {
        EXPECT_EQ(chat, chatA.data());
        EXPECT_EQ(jid, BobJid);
        EXPECT_EQ(name, QStringLiteral("deck.ppt"));
        EXPECT_EQ(size, 42);
        delete task;
        ++accepted;
    };
    TMivoWindows::Install().SetMediaHooks(hooks);
    auto* online = new TfrmChat(*alice->session);
    online->SetJID(QStringLiteral("bob@localhost"));
    auto* offline = new TfrmChat(*alice->session);
    offline->SetJID(QStringLiteral("carol@localhost"));
    EXPECT_TRUE(online->Item(QStringLiteral("Powerpoint1"))->isEnabled());
    EXPECT_EQ(online->Item(QStringLiteral("Powerpoint1"))->text(), QStringLiteral("Powerpoint演讲(&S)"));
    // A contact without presence is refused before any dialog.
    ZarnFileDialog::ClearLastShown();
    offline->Powerpoint1Click();
    EXPECT_EQ(ToastText(), QStringLiteral("只能与联机用户进行Powerpoint演讲"));
    EXPECT_FALSE(ZarnFileDialog::LastShown().has_value());
    // A bare JID goes to the contact's present resource, with the chosen file.
    ZarnFileDialog::SetNextName(Deck());
    online->Powerpoint1Click();
    ASSERT_TRUE(ZarnFileDialog::LastShown().has_value());
    EXPECT_EQ(ZarnFileDialog::LastShown()->filter, QStringLiteral("PowerPoint文件 (*.ppt)"));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("other"), Deck(), BobJid}));
    // A cancelled dialog presents nothing.
    ZarnFileDialog::SetNextNames({});
    online->Powerpoint1Click();
    EXPECT_EQ(opened.size(), 3);
    // An accepted offer reaches the console through the window.
    chatA->AcceptPresentationTask(new TMivoBaseUDPTask(a->Controller(), QUuid::createUuid()), BobJid, {}, QStringLiteral("deck.ppt"), 42);
    EXPECT_EQ(accepted, 1);
    TMivoWindows::Install().SetMediaHooks(saved);
    delete online;
    delete offline;
    RunPosted();
}

} // namespace
