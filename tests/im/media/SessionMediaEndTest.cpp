// Alice's user logs out (注销) or quits (退出系统) from her main window
// with a whiteboard, a presentation, a multi-file transfer, a voice call or
// a video call running with Bob: her side ends at once, before her session goes, and
// tells Bob's, which ends with its own text at once rather than finding
// her gone by her silence.
#include "CallProsodyFixture.h"
#include "KeptToasts.h"
#include "CallTexts.h"
#include "IMConstants.h"
#include "PresentationDeck.h"
#include "PresentationEntry.h"
#include "PresentationTexts.h"
#include "SessionEndingMedia.h"
#include "TFrmMutiFileSend.h"
#include "TMessagingMedia.h"
#include "TfrmMivo.h"
#include "TfrmMivoWB.h"
#include "TfrmPPT.h"
#include "WhiteboardEntry.h"
#include "ZarnFileDialog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

enum class Media { Board, Show, MultiFile, Voice, Video };
enum class Leaves { LogsOut, Quits };

struct EndCase
{
    const char* name;
    Media media;
    Leaves how;
};

class SessionMediaEnds : public CallsOnProsody, public ::testing::WithParamInterface<EndCase>
{
protected:
    void SetUp() override
    {
        CallsOnProsody::SetUp();
        savedHooks = TMivoWindows::Install().MediaHooks();
        savedMain = MainSession;
        bob->session->Prefs().SetString(IMConst::PrefXferPath, dir.filePath(QStringLiteral("in")));
    }
    void TearDown() override
    {
        delete mivo.data();
        delete boardB.data();
        delete receiver.data();
        delete presenter.data();
        delete viewer.data();
        syncA.reset();
        syncB.reset();
        RunPosted();
        TMessagingMedia::Install(nullptr);
        TMessagingWindows::Install(nullptr);
        TMivoWindows::Install().SetMediaHooks(savedHooks);
        MainSession = savedMain;
        CallsOnProsody::TearDown();
    }
    QString Source()
    {
        const QString path = dir.filePath(QStringLiteral("big.bin"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(4 << 20, 'z')) != 4 << 20)
            return {};
        return path;
    }

    // Alice's side of the media running with Bob's, and what shows that
    // each is still under way.
    void Start(Media media)
    {
        switch (media) {
        case Media::Board: {
            b->SetOfferHandler(MediaConst::TypeWhiteboard, [this](const TUDPOffer& offer) {
                WhiteboardEntry::AcceptWhiteboardUDP(*b, offer.Task, offer.From, offer.Id, offer.Hosts);
            });
            ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
            boardA = WhiteboardEntry::OpenWhiteboard(*a, BobJid);
            ASSERT_TRUE(boardA);
            ASSERT_TRUE(Await([&] { return WhiteboardEntry::Current(*b) != nullptr; }, 60000));
            boardB = WhiteboardEntry::Current(*b);
            const QString connected = QStringLiteral("正与对方共同使用白板。。。");
            ASSERT_TRUE(Await([&] { return boardA && boardB && boardA->windowTitle() == connected && boardB->windowTitle() == connected; },
                              60000));
            aliceRuns = [this] { return !boardA.isNull(); };
            bobRuns = [this] { return !boardB.isNull(); };
            bobsText = QStringLiteral("对方已经断开连接……");
            break;
        }
        case Media::Show: {
            const QString deck = SharedPptDeck();
            ASSERT_FALSE(deck.isEmpty()) << "no presentation deck (LibreOffice)";
            syncA = PresentationEntry::ListenForPresentationSync(*a);
            syncB = PresentationEntry::ListenForPresentationSync(*b);
            b->SetOfferHandler(MediaConst::TypePowerPoint, [this](const TUDPOffer& offer) {
                viewer = TfrmPPT::AcceptPresentationUDP(*b, *ibbB, offer.Task, offer.From, chatB, offer.Hosts, offer.FileName,
                                                        offer.FileSize);
            });
            ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
            ZarnFileDialog::SetNextName(dir.filePath(QStringLiteral("received.ppt")));
            presenter = TfrmPPT::OpenPresentationConsole(*a, *ibbA, deck, chatA, BobJid);
            ASSERT_TRUE(presenter);
            ASSERT_TRUE(Await([&] { return bool(viewer); }, kDeckOfferMs));
            ASSERT_TRUE(Await([&] { return !presenter || !viewer || (presenter->PowerPointOpened() && viewer->PowerPointOpened()); },
                              300000));
            ASSERT_TRUE(presenter && viewer) << ToastText().toStdString();
            aliceRuns = [this] { return !presenter.isNull(); };
            bobRuns = [this] { return !viewer.isNull(); };
            bobsText = PptText::PeerClosed;
            break;
        }
        case Media::MultiFile: {
            b->SetOfferHandler(MediaConst::TypeMultiFile, [this](const TUDPOffer& offer) {
                receiver = TFrmMutiFileSend::OpenMultiFileReceive(SlowMultiFileRoad(*b), chatB->PnFile(), offer.Task, offer.From, offer.Hosts,
                                                                  offer.FileSizes, offer.FileNames, offer.Desc);
            });
            const QString source = Source();
            ASSERT_FALSE(source.isEmpty());
            sender = TFrmMutiFileSend::OpenMultiFileSend(SlowMultiFileRoad(*a), chatA->PnFile(), BobJid);
            ASSERT_TRUE(sender);
            ASSERT_TRUE(sender->AddFile(source));
            sender->btnBeginClick();
            ASSERT_TRUE(Await([&] { return receiver != nullptr; }, 60000));
            receiver->btnBeginClick();
            ASSERT_TRUE(Await([&] { return sender && receiver && sender->Running() && receiver->Running() && receiver->ReceivedTotal() > 0; },
                              60000));
            aliceRuns = [this] { return !sender.isNull(); };
            // His window stays, idle, as the user left it.
            bobRuns = [this] { return receiver && receiver->Running(); };
            bobsText = QStringLiteral("对方关闭了文件传输窗口!");
            break;
        }
        case Media::Voice:
            StartVoice();
            aliceRuns = [this] { return chatA && (CallA().Voice().Active() || CallA().Voice().Task()); };
            bobRuns = [this] { return CallB().Voice().Active() || CallB().Voice().Task(); };
            bobsText = CallText::VoicePeerClosed;
            break;
        case Media::Video:
            StartVideo();
            aliceRuns = [this] { return chatA && (CallA().Video().CameraOpen() || CallA().Video().Task()); };
            bobRuns = [this] { return CallB().Video().UsesCodec() || CallB().Video().Task(); };
            bobsText = CallText::VideoPeerClosed;
            break;
        }
    }

    TMivoWindows::TMediaHooks savedHooks;
    TJabberSession* savedMain = nullptr;
    QTemporaryDir dir;
    KeptToasts kept;
    SessionEndingMedia media;
    QPointer<TfrmMivo> mivo;
    QPointer<TfrmMivoWB> boardA, boardB;
    QPointer<TFrmMutiFileSend> sender, receiver;
    QPointer<TfrmPPT> presenter, viewer;
    std::unique_ptr<TFactoryResponder> syncA, syncB;
    std::function<bool()> aliceRuns, bobRuns;
    QString bobsText;
};

TEST_P(SessionMediaEnds, AlicesSideEndsAtOnceAndBobsEndsWithItsText)
{
    const EndCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(c.media));
    ASSERT_TRUE(aliceRuns() && bobRuns());
    // Bob's client is a program of its own: Alice's main window does not
    // reach his windows, which stay where his program put them.
    QWidget bobsDesk;
    for (QWidget* his : {static_cast<QWidget*>(chatB.data()), static_cast<QWidget*>(boardB.data()), static_cast<QWidget*>(viewer.data())})
        if (his && his->isWindow())
            his->setParent(&bobsDesk, his->windowFlags() | Qt::Window);
    // Her main window, on her session.
    MainSession = alice->session.get();
    media.context = a.get();
    TMessagingMedia::Install(&media);
    mivo = new TfrmMivo;
    // Bob's window toasts as her close reaches it, and her presence going
    // may toast again at once: what shows is taken before it is replaced.
    QObject::connect(b.get(), &TMediaContext::TransferClosed, b.get(), [this](const QUuid&, const QString&) { kept.Keep(); });
    ClearToast();
    kept.Keep();
    QElapsedTimer since;
    since.start();
    if (c.how == Leaves::LogsOut) {
        mivo->ActLogoutExecute();
    } else {
        // Quitting takes the main window down before the session goes.
        delete mivo.data();
        Leave(*alice, Leaving::LoggedOut);
    }
    // Her main window put the program's toasts back in place on its way.
    kept.Keep();
    EXPECT_EQ(media.ended, 1);
    RunPosted();
    kept.Keep();
    EXPECT_FALSE(aliceRuns());
    const bool ended = Settle([&] {
        kept.Keep();
        return !bobRuns() && kept.Seen(bobsText);
    }, 30000);
    kept.Keep();
    EXPECT_TRUE(ended) << kept.All().toStdString();
    // Told, not found gone by the transport's silence.
    EXPECT_LT(since.elapsed(), 10000);
    EXPECT_TRUE(kept.Seen(bobsText)) << kept.All().toStdString();
    if (c.media == Media::MultiFile && receiver) {
        // The file that did not come is marked so; his window holds its
        // task until he closes it.
        const QTreeWidgetItem* row = receiver->LvFinish()->topLevelItem(0);
        ASSERT_TRUE(row);
        EXPECT_EQ(TFrmMutiFileSend::RowImage(row), TFrmMutiFileSend::ImgFailed);
        delete receiver.data();
    }
    EXPECT_TRUE(Settle([&] { return b->Controller().TaskCount() == 0; }, 30000)) << b->Controller().TaskCount();
    leaving.push_back(alice->session.get());
    ASSERT_TRUE(LeftForGood());
}

const EndCase kEndCases[] = {
    {"BoardLogout", Media::Board, Leaves::LogsOut},         {"BoardQuit", Media::Board, Leaves::Quits},
    {"ShowLogout", Media::Show, Leaves::LogsOut},           {"ShowQuit", Media::Show, Leaves::Quits},
    {"MultiFileLogout", Media::MultiFile, Leaves::LogsOut}, {"MultiFileQuit", Media::MultiFile, Leaves::Quits},
    {"VoiceLogout", Media::Voice, Leaves::LogsOut},         {"VoiceQuit", Media::Voice, Leaves::Quits},
    {"VideoLogout", Media::Video, Leaves::LogsOut},         {"VideoQuit", Media::Video, Leaves::Quits},
};
INSTANTIATE_TEST_SUITE_P(Media, SessionMediaEnds, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

} // namespace
