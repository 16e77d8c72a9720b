// Offers between two clients on the Prosody fixture tried in long random
// sequences rather than one at a time: every fault seen in these windows
// took two steps (a question refused, then the next offer; a box open, then
// the peer gone). Each step offers a whiteboard, a file, an instant mail
// (over UDP or in band), a multi-file transfer, a file of Bob's shares (Alice asks for it), a
// presentation, or a voice or video call from Alice to Bob,
// Bob's user answers (yes, no, the box or window cancelled, or late, after
// the event), and Alice does something before or after the answer (nothing,
// her client killed, she logs out, cancels, offers again, her media goes
// silent). After every step both clients still run, every window that
// ended by itself said why, nothing is left bound to a peer that left, and
// once the windows are closed no task is left on either side. Bob's window
// for the offer may be docked into his main window as a tab, with the focus
// inside it, or docked and floated again, before Alice's part comes.
//
// ZARN_SEQUENCE_SEED picks the sequence (fixed by default, so a run is
// reproducible), ZARN_SEQUENCE_STEPS how many steps a run takes; a failure
// prints the seed and the steps up to it.
#include "CallTestSupport.h"
#include "FileTransferFixture.h"
#include "PresentationDeck.h"

#include "CallEntry.h"
#include "IMConstants.h"
#include "ImTestSupport.h"
#include "InstantMailFile.h"
#include "TFrmMutiFileSend.h"
#include "OOBRequests.h"
#include "PresentationEntry.h"
#include "TAvDeviceChoice.h"
#include "TChatCall.h"
#include "TIBBShareServer.h"
#include "TJabberIBBController.h"
#include "TInstantForm.h"
#include "TMessagingMedia.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TMivoUDPTransferTask.h"
#include "TResponders.h"
#include "TShareFolders.h"
#include "TVideoCall.h"
#include "TVoiceCall.h"
#include "TfmGetShare.h"
#include "TfrmChat.h"
#include "TfrmMivo.h"
#include "TfrmMivoWB.h"
#include "TfrmPPT.h"
#include "TfrmRiser.h"
#include "TransferShareTask.h"
#include "TransferTexts.h"
#include "UiTestSupport.h"
#include "WhiteboardEntry.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QRandomGenerator>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace {

enum class Kind { Whiteboard, File, Mail, MailInBand, MultiFile, Share, Presentation, Audio, Video };
constexpr quint32 KindCount = 9;
enum class Answer { Yes, No, Cancel, Late };
enum class Event { Nothing, Killed, LoggedOut, Cancels, OffersAgain, Silent };
// Where Bob's window for the offer is when Alice acts.
enum class Place { AsShown, Docked, Floated };

struct Step
{
    Kind kind;
    Answer answer;
    Event event;
    // The event comes while Bob's user is still asked.
    bool whileAsked;
    Place place = Place::AsShown;
};

const char* Name(Kind k)
{
    static constexpr std::array names{"whiteboard", "file", "mail", "in-band mail", "multi-file", "share", "presentation", "audio", "video"};
    return names[size_t(k)];
}
const char* Name(Answer a)
{
    static constexpr std::array names{"yes", "no", "cancel", "late"};
    return names[size_t(a)];
}
const char* Name(Event e)
{
    static constexpr std::array names{"nothing", "killed", "logged-out", "cancels", "offers-again", "silent"};
    return names[size_t(e)];
}
const char* Name(Place p)
{
    static constexpr std::array names{"as-shown", "docked", "floated"};
    return names[size_t(p)];
}
QString Describe(const Step& s)
{
    return QStringLiteral("%1/%2/%3/%4/%5")
        .arg(QLatin1String(Name(s.kind)), QLatin1String(Name(s.answer)), QLatin1String(Name(s.event)),
             s.whileAsked ? QStringLiteral("while-asked") : QStringLiteral("after-answer"), QLatin1String(Name(s.place)));
}

// The widget of a window the user would have typed or clicked in last.
QWidget* FocusTarget(QWidget& window)
{
    for (QWidget* child : window.findChildren<QWidget*>())
        if (child->isVisible() && child->isEnabled() && (child->focusPolicy() & Qt::ClickFocus))
            return child;
    return nullptr;
}

quint32 EnvNumber(const char* name, quint32 fallback)
{
    bool ok = false;
    const quint32 value = qEnvironmentVariable(name).toUInt(&ok);
    return ok ? value : fallback;
}

// Answers Bob's questions from inside their own event loops: the first box
// of a step runs `whenAsked` as it opens and is answered once `ready`
// holds (or after 15 s); any later box of the step (a second offer) is
// refused at once.
class Questions
{
public:
    Questions(std::function<void()> whenAsked, std::function<bool()> ready, std::function<void(QMessageBox*)> answer)
    {
        QObject::connect(&m_watch, &QTimer::timeout,
                         [this, whenAsked = std::move(whenAsked), ready = std::move(ready), answer = std::move(answer)] {
                             auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                             if (box && box != m_first && !m_seen.contains(box)) {
                                 m_seen << box;
                                 if (!m_first && !m_answered) {
                                     m_first = box;
                                     m_since.start();
                                     if (whenAsked)
                                         whenAsked();
                                 } else if (QAbstractButton* no = box->button(QMessageBox::No)) {
                                     no->click();
                                 } else {
                                     box->reject();
                                 }
                             }
                             if (m_first && !m_answered && (ready() || m_since.elapsed() > 15000)) {
                                 m_answered = true;
                                 QMessageBox* first = m_first;
                                 answer(first);
                             }
                         });
        m_watch.start(5);
    }
    bool Asked() const { return !m_seen.isEmpty(); }
    bool Answered() const { return m_answered && !m_first; }

private:
    QTimer m_watch;
    QPointer<QMessageBox> m_first;
    bool m_answered = false;
    QList<QPointer<QMessageBox>> m_seen;
    QElapsedTimer m_since;
};

// Hands Alice's mail windows UDP tasks of her media context while she has
// one; without it a mail goes in band.
class AliceMedia : public TMessagingMedia
{
public:
    std::unique_ptr<TUDPTransferTask> CreateUDPTask(const QString& guid, QObject* parent) override
    {
        return context ? TMivoUDPTransferTask::Create(*context, guid, parent) : nullptr;
    }
    QStringList UDPHostList() const override { return context ? TMivoUDPTransferTask::HostList(*context) : QStringList(); }
    QPointer<TMediaContext> context;
};

// The objects that hold multi-file windows, as a chat window's file panel does.
const QString PanelName = QStringLiteral("sequence file panel");

QWidget* NewPanel()
{
    auto* panel = new QWidget;
    panel->setObjectName(PanelName);
    return panel;
}

class OfferSequence : public FileTransfer
{
protected:
    static void SetUpTestSuite()
    {
        FileTransfer::SetUpTestSuite();
        // The calls reach the chat windows' call parts as in the program.
        CallEntry::InstallChatHooks([]() -> TMediaContext* { return nullptr; });
        deck = SharedPptDeck();
    }

    void SetUp() override
    {
        FileTransfer::SetUp();
        ASSERT_FALSE(deck.isEmpty()) << "no presentation deck (LibreOffice)";
        TMessagingWindows::Install(&windows);
        TMessagingMedia::Install(&media);
        QDir().mkpath(download);
        // Bob shares one folder with everyone, Alice asks for its files.
        shared = root.path() + QStringLiteral("/shared");
        QDir().mkpath(shared);
        for (int i = 0; i < 3; ++i) {
            QFile file(shared + QStringLiteral("/share%1.bin").arg(i));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(Content(30000, 100 + i));
        }
        ASSERT_TRUE(ShareFolders::SaveSharedFolders(ConfigB(), bob->session->Username(), {shared}));
        bob->session->Prefs().SetBool(IMConst::PrefUnShareNonRoster, false);
        // Calls: Alice speaks and films, Bob only hears and watches, so a
        // call carries one stream.
        AvDevices::SetProvider(&devices);
        devices.microphones = {{"alice-mic", QString()}};
        devices.speakers = {"alice-speaker", "bob-speaker"};
        devices.cameras = {"alice-cam"};
        ChooseDevices(*bob, QByteArray(), "bob-speaker", QByteArray());
        // A box or dialog no step answers (one of Alice's, a save dialog)
        // would hold the run inside its own loop: it is cancelled after 20 s
        // and noted.
        QObject::connect(&strayWatch, &QTimer::timeout, [this] {
            KeepToastLog();
            QWidget* open = QApplication::activeModalWidget();
            if (open != stray) {
                stray = open;
                straySince.start();
            } else if (open && straySince.elapsed() > 20000) {
                auto* box = qobject_cast<QMessageBox*>(open);
                strays << QString::fromLatin1(open->metaObject()->className()) + u' ' + (box ? box->text() : QString());
                if (auto* dialog = qobject_cast<QDialog*>(open))
                    dialog->reject();
                stray = nullptr;
            }
        });
        strayWatch.start(50);
        // Bob's main window, which docked windows become tabs of; bound to
        // no session, as Alice's sessions come and go under the test. Bob
        // keeps his windows docked (his preferences' expanded mode): only
        // then are its tabs shown, so a docked window is seen as a tab.
        TJabberSession* main = MainSession;
        MainSession = nullptr;
        mivo = new TfrmMivo;
        bob->session->Prefs().SetBool(QStringLiteral("expanded"), true);
        MainSession = bob->session.get();
        mivo->restoreRoster();
        MainSession = nullptr;
        mivo->show();
        MainSession = main;
        ASSERT_TRUE(mivo->Tabs()->isVisible() && mivo->Tabs()->tabBar()->isVisible());
        pages = mivo->Tabs()->count();
        presenceWatch = bob->session->RegisterCallback(QStringLiteral("/packet/presence"), [this](const QString&, TXMLTag* tag) {
            presences << tag->GetAttribute(QStringLiteral("from")) + u' ' + tag->GetAttribute(QStringLiteral("type"));
        });
    }
    void TearDown() override
    {
        strayWatch.stop();
        bob->session->UnRegisterCallback(presenceWatch);
        CloseAll();
        DropContexts();
        TJabberSession* main = MainSession;
        MainSession = nullptr;
        delete mivo.data();
        MainSession = main;
        RunPosted();
        FileTransfer::TearDown();
        TMessagingMedia::Install(nullptr);
        TMessagingWindows::Install(nullptr);
        AvDevices::SetProvider(nullptr);
    }
    // A chat window reads its media hooks through the program's messaging
    // windows, which installs them over the test's toast log: the log goes
    // back (a toast meanwhile shows in the riser, which counts as well).
    void KeepToastLog()
    {
        if (&TMessagingWindows::Current() != &windows)
            TMessagingWindows::Install(&windows);
    }
    QString ConfigB() const { return root.path() + QStringLiteral("/cfgB"); }
    static void ChooseDevices(SessionRig& rig, const QByteArray& mic, const QByteArray& speaker, const QByteArray& camera)
    {
        const auto choose = [&rig](const QString& key, const QByteArray& id) {
            WriteAvDeviceChoice(rig.session->Prefs(), key, {id.isEmpty() ? -1 : 0, id});
        };
        choose(AvDevicePref::WavInDriver, mic);
        choose(AvDevicePref::WavOutDriver, speaker);
        choose(AvDevicePref::CamDriver, camera);
    }
    // A chat window on the peer with its call part on the context.
    static TfrmChat* NewChat(SessionRig& rig, TMediaContext& context, const QString& peer)
    {
        auto* chat = new TfrmChat(*rig.session);
        chat->SetJID(peer);
        TChatCall::For(*chat, context);
        return chat;
    }
    // The chat window goes as the user closes it: its calls end first.
    void CloseChat(QPointer<TfrmChat>& chat)
    {
        if (!chat)
            return;
        if (TChatCall* call = TChatCall::Find(*chat))
            call->WindowClosing();
        delete chat.data();
        KeepToastLog();
    }
    // Both sides' media parts go, and what is bound to them.
    void DropContexts()
    {
        CloseChat(chatA);
        CloseChat(chatB);
        syncA.reset();
        syncB.reset();
        oobA.reset();
        oobB.reset();
        a.reset();
        b.reset();
    }
    // The out-of-band requests of a session reach its context, as the
    // program's dispatcher hands them on: a call's stop among them.
    std::unique_ptr<TFactoryResponder> ListenForOOB(SessionRig& rig, TMediaContext& context, bool bobs)
    {
        return std::make_unique<TFactoryResponder>(*rig.session, QStringLiteral("/packet/iq[@type=\"set\"]/query[@xmlns=\"jabber:iq:oob\"]"),
                                                   [this, &context, bobs](TXMLTag& packet) {
                                                       OOBRequestCallback(context, bobs ? *pair->ctrlB : *pair->ctrlA, packet);
                                                   });
    }
    // Alice's media part goes (her client's silence, her logging out) with
    // the windows bound to it: the offer's, her share browsers, consoles
    // and chat window.
    void DropAlicesMedia(QPointer<QWidget>& offered)
    {
        if (offered != chatA)
            delete offered.data();
        QList<QPointer<QWidget>> hers;
        for (QWidget* top : QApplication::allWidgets())
            if (auto* console = qobject_cast<TfrmPPT*>(top); (console && console->Presenter()) || qobject_cast<TfmGetShare*>(top))
                hers << top;
        for (const QPointer<QWidget>& window : std::as_const(hers))
            delete window.data();
        CloseChat(chatA);
        RunPosted();
        syncA.reset();
        oobA.reset();
        a.reset();
    }

    // Both logged in, with media contexts, each seeing the other.
    void EnsureUp()
    {
        if (aliceLeft || !alice->session->Active()) {
            aliceLeft = false;
            CloseAll();
            DropContexts();
            pair.reset();
            // The server ends her old session before she comes again, so
            // its going does not cross her new presence on the way to Bob.
            ASSERT_TRUE(Await([&] { return BobSawAliceGo(); }, 60000));
            alice = TlsLogin(*prosody, QStringLiteral("alice"), QStringLiteral("wonder"), QStringLiteral("A"));
            pair = std::make_unique<InstantMailPair>(*alice->session, *bob->session, root.path());
            // The old pair took both down with it.
            TMessagingWindows::Install(&windows);
            TMessagingMedia::Install(&media);
        }
        if (!a) {
            a = Context(*alice);
            syncA = PresentationEntry::ListenForPresentationSync(*a);
            oobA = ListenForOOB(*alice, *a, false);
        }
        media.context = a.get();
        if (!b) {
            b = ContextIn(*bob, ConfigB());
            syncB = PresentationEntry::ListenForPresentationSync(*b);
            oobB = ListenForOOB(*bob, *b, true);
            WhiteboardEntry::TakeWhiteboardOffers(*b);
            b->SetOfferHandler(MediaConst::TypeFile, [this](const TUDPOffer& offer) {
                if (TfrmTransfer* form = TfrmTransfer::HandleUDPFileOffer(*b, *pair->ctrlB, offer))
                    received << form;
            });
            TMivoUDPTransferTask::TakeInstantMailOffers(*b, [this]() -> TJabberIBBController& { return *pair->ctrlB; });
            b->SetOfferHandler(MediaConst::TypeMultiFile, [this](const TUDPOffer& offer) {
                received << TFrmMutiFileSend::OpenMultiFileReceive(TMutiFileRoad::FromContext(*b), NewPanel(), offer.Task, offer.From,
                                                                   offer.Hosts, offer.FileSizes, offer.FileNames, offer.Desc);
            });
            // Bob's shares, over UDP and in band, as the program serves them.
            b->SetOfferHandler(MediaConst::TypeShareFile, [this](const TUDPOffer& offer) { ServeShareFileUDP(*b, offer); });
            TIBBShareServer::Install(*b, *pair->ctrlB);
            // Bob's user saves each presentation under a new name.
            b->SetOfferHandler(MediaConst::TypePowerPoint, [this](const TUDPOffer& offer) {
                ZarnFileDialog::SetNextName(download + QStringLiteral("/show%1.ppt").arg(++files));
                TfrmPPT::AcceptPresentationUDP(*b, *pair->ctrlB, offer.Task, offer.From, chatB, offer.Hosts, offer.FileName, offer.FileSize);
            });
            CallEntry::TakeCallOffers(*b, [this](const QString&) { return chatB.data(); });
            // As in the program: a contact going offline ends its in-band
            // tasks and wakes the questions about its offers.
            QObject::connect(b.get(), &TMediaContext::PeerWentOffline, b.get(), [this](const QString& jid) { pair->ctrlB->PeerGone(jid); });
        }
        if (!chatA) {
            ChooseDevices(*alice, "alice-mic", "alice-speaker", "alice-cam");
            chatA = NewChat(*alice, *a, BobJid);
        }
        if (!chatB)
            chatB = NewChat(*bob, *b, AliceJid);
        KeepToastLog();
        ASSERT_TRUE(SeeEachOther());
    }
    // Every board, transfer, mail, share browser, presentation console and
    // chat window of both sides goes.
    void CloseAll()
    {
        QList<QPointer<QWidget>> windows;
        // Docked windows are tabs of Bob's main window, not top-level windows.
        for (QWidget* top : QApplication::allWidgets())
            if (qobject_cast<TfrmMivoWB*>(top) || qobject_cast<TfrmTransfer*>(top) || qobject_cast<TInstantForm*>(top)
                || qobject_cast<TfmGetShare*>(top) || qobject_cast<TfrmPPT*>(top) || (top->isWindow() && top->objectName() == PanelName))
                windows << top;
        for (const QPointer<QWidget>& window : std::as_const(windows))
            delete window.data();
        // The chat windows go too, their calls with them; the next step
        // opens them again.
        CloseChat(chatA);
        CloseChat(chatB);
        RunPosted();
        received.clear();
    }

    // The offers Bob's user is asked about in a box: how Alice makes one,
    // makes it again and withdraws it, whether it still waits for Bob's
    // answer, Bob's window for it once he said yes (none for a share, which
    // he serves without one), and whether the offer is still under way by
    // itself (a file travelling), to be given a moment before the windows
    // close.
    struct AskedKind
    {
        QWidget* (*offer)(OfferSequence&);
        void (*again)(OfferSequence&, QPointer<QWidget>& offered);
        void (*withdraw)(OfferSequence&, QWidget* offered);
        bool (*waiting)(OfferSequence&, QWidget* offered);
        QWidget* (*bobs)(OfferSequence&);
        bool (*running)(OfferSequence&, QWidget* offered, QWidget* bobs);
    };
    static const AskedKind* Asked(Kind kind)
    {
        // One board, show or call at a time: she ends the first and offers again.
        static constexpr auto oneAtATime = [](OfferSequence& t, QPointer<QWidget>& offered, Kind kind) {
            if (offered && offered != t.chatA)
                delete offered.data();
            else if (offered)
                Asked(kind)->withdraw(t, offered);
            RunPosted();
            offered = Asked(kind)->offer(t);
        };
        static constexpr auto notRunning = [](OfferSequence&, QWidget*, QWidget*) { return false; };
        static const AskedKind whiteboard{
            [](OfferSequence& t) -> QWidget* { return WhiteboardEntry::OpenWhiteboard(*t.a, BobJid); },
            [](OfferSequence& t, QPointer<QWidget>& offered) { oneAtATime(t, offered, Kind::Whiteboard); },
            [](OfferSequence&, QWidget* offered) { offered->close(); },
            [](OfferSequence&, QWidget* offered) { return offered != nullptr; },
            [](OfferSequence& t) -> QWidget* { return WhiteboardEntry::Current(*t.b); },
            notRunning};
        // Alice's share browser asks for one of Bob's files, and again in
        // the same window; closing the window withdraws her requests.
        static const AskedKind share{
            [](OfferSequence& t) -> QWidget* {
                auto* window = new TfmGetShare(*t.a, [&t]() -> TJabberIBBController& { return *t.pair->ctrlA; }, BobJid);
                const QString local = t.root.path() + QStringLiteral("/fetched");
                QDir().mkpath(local);
                window->SetLocalFolder(local);
                t.Fetch(*window);
                return window;
            },
            [](OfferSequence& t, QPointer<QWidget>& offered) {
                if (auto* window = qobject_cast<TfmGetShare*>(offered.data()))
                    t.Fetch(*window);
            },
            [](OfferSequence&, QWidget* offered) { offered->close(); },
            [](OfferSequence&, QWidget* offered) { return offered && static_cast<TfmGetShare*>(offered)->UDPTaskCount() > 0; },
            [](OfferSequence&) -> QWidget* { return nullptr; },
            [](OfferSequence&, QWidget* offered, QWidget*) {
                return offered && static_cast<TfmGetShare*>(offered)->UDPTaskCount() > 0;
            }};
        static const AskedKind presentation{
            [](OfferSequence& t) -> QWidget* { return TfrmPPT::OpenPresentationConsole(*t.a, *t.pair->ctrlA, deck, t.chatA, BobJid); },
            [](OfferSequence& t, QPointer<QWidget>& offered) { oneAtATime(t, offered, Kind::Presentation); },
            [](OfferSequence&, QWidget* offered) { static_cast<TfrmPPT*>(offered)->EndClick(); },
            [](OfferSequence&, QWidget* offered) { return offered != nullptr; },
            [](OfferSequence&) -> QWidget* { return ViewerConsole(); },
            // Until the viewer has the file: the slide show after it takes
            // LibreOffice's seconds and adds nothing between the two.
            [](OfferSequence&, QWidget*, QWidget* bobs) { return bobs && !static_cast<TfrmPPT*>(bobs)->FileDone(); }};
        static const AskedKind audio{
            [](OfferSequence& t) { return t.Call(false, true); },
            [](OfferSequence& t, QPointer<QWidget>& offered) { oneAtATime(t, offered, Kind::Audio); },
            [](OfferSequence& t, QWidget*) { t.Call(false, false); },
            [](OfferSequence& t, QWidget* offered) { return offered && TChatCall::Find(*t.chatA)->Voice().Task(); },
            [](OfferSequence& t) -> QWidget* { return t.chatB; },
            notRunning};
        static const AskedKind video{
            [](OfferSequence& t) { return t.Call(true, true); },
            [](OfferSequence& t, QPointer<QWidget>& offered) { oneAtATime(t, offered, Kind::Video); },
            [](OfferSequence& t, QWidget*) { t.Call(true, false); },
            [](OfferSequence& t, QWidget* offered) { return offered && TChatCall::Find(*t.chatA)->Video().Task(); },
            [](OfferSequence& t) -> QWidget* { return t.chatB; },
            notRunning};
        switch (kind) {
        case Kind::Whiteboard:
            return &whiteboard;
        case Kind::Share:
            return &share;
        case Kind::Presentation:
            return &presentation;
        case Kind::Audio:
            return &audio;
        case Kind::Video:
            return &video;
        case Kind::File:
        case Kind::Mail:
        case Kind::MailInBand:
        case Kind::MultiFile:
            break;
        }
        return nullptr;
    }
    // Alice's user asks for the next of Bob's shared files.
    void Fetch(TfmGetShare& window)
    {
        ++files;
        window.DownloadFile(shared + QStringLiteral("/share%1.bin").arg(files % 3), QString(), 30000);
    }
    // Alice's user presses (or releases) her chat window's call button, as
    // the window's media hook hands the click on.
    QWidget* Call(bool video, bool down)
    {
        if (!chatA)
            return nullptr;
        TChatCall& call = *TChatCall::Find(*chatA);
        (video ? chatA->VideoButton() : chatA->AudioButton())->setChecked(down);
        if (video)
            call.Video().VideoButtonClick(down);
        else
            call.Voice().AudioButtonClick(down);
        KeepToastLog();
        return chatA;
    }
    // Bob's presentation console, also while it is still being opened.
    static TfrmPPT* ViewerConsole()
    {
        for (QWidget* top : QApplication::allWidgets())
            if (auto* console = qobject_cast<TfrmPPT*>(top); console && !console->Presenter())
                return console;
        return nullptr;
    }
    // A window of Bob's still waits for or takes from Alice: a board not
    // made inert, a presentation still arriving, a call part with a call.
    static bool Live(const QWidget* window)
    {
        if (auto* board = qobject_cast<const TfrmMivoWB*>(window))
            return !board->Inert();
        if (auto* console = qobject_cast<const TfrmPPT*>(window))
            return !console->FileDone();
        if (auto* chat = qobject_cast<const TfrmChat*>(window)) {
            const TChatCall* call = TChatCall::Find(*chat);
            return call && (call->Voice().Active() || call->Voice().Task() || call->Video().Task() || call->Video().UsesCodec());
        }
        const WindowKind* role = RoleOf(window);
        return role && role->live(window);
    }

    // The offers that open a window on Bob's side rather than ask him in a
    // box: how Alice makes one, which of Bob's windows belong to it, how his
    // user answers there, and whether the window still waits for or takes
    // from Alice.
    struct WindowKind
    {
        QWidget* (OfferSequence::*offer)();
        bool (*mine)(const QWidget*);
        // The task a window of Bob's shares with Alice's offer; none for a
        // mail, whose window opens only once it arrived.
        QUuid (*guid)(const QWidget*);
        void (*answer)(QWidget*, Answer);
        bool (*live)(const QWidget*);
    };
    static const WindowKind* Role(Kind kind)
    {
        static const WindowKind file{
            &OfferSequence::OfferFile,
            [](const QWidget* w) { return qobject_cast<const TfrmTransfer*>(w) != nullptr; },
            [](const QWidget* w) { return static_cast<const TfrmTransfer*>(w)->TaskGuid(); },
            [](QWidget* w, Answer answer) {
                auto* form = static_cast<TfrmTransfer*>(w);
                if (answer == Answer::No)
                    form->CancelClick();
                else if (answer == Answer::Cancel)
                    form->close();
                else
                    form->OKClick();
            },
            [](const QWidget* w) {
                const QString status = static_cast<const TfrmTransfer*>(w)->StatusText();
                return status == TransferText::StReceiving || status == TransferText::StWaiting;
            }};
        static const WindowKind mail{
            &OfferSequence::OfferMail,
            [](const QWidget* w) { return qobject_cast<const TInstantForm*>(w) != nullptr; },
            [](const QWidget* w) { return QUuid::fromString(static_cast<const TInstantForm*>(w)->TransferGuid()); },
            [](QWidget* w, Answer answer) {
                // The read window comes hidden with the offer and shows
                // once the mail arrived; a no closes it before.
                if (answer == Answer::No || answer == Answer::Cancel)
                    w->close();
            },
            // Hidden itself, not merely unseen: a shown mail docked into
            // Bob's main window behind another tab is not visible yet has
            // arrived.
            [](const QWidget* w) { return w->isHidden(); }};
        // Alice's client gives her mail window no UDP task: it goes in band.
        static const WindowKind mailInBand{&OfferSequence::OfferMailInBand, mail.mine, mail.guid, mail.answer, mail.live};
        static const WindowKind multiFile{
            &OfferSequence::OfferMultiFile,
            [](const QWidget* w) { return qobject_cast<const TFrmMutiFileSend*>(w) != nullptr; },
            [](const QWidget* w) { return static_cast<const TFrmMutiFileSend*>(w)->Guid(); },
            [](QWidget* w, Answer answer) {
                auto* window = static_cast<TFrmMutiFileSend*>(w);
                if (answer == Answer::No) {
                    Leave(window);
                } else if (answer == Answer::Cancel) {
                    window->close();
                } else {
                    window->btnBeginClick();
                }
            },
            [](const QWidget* w) { return static_cast<const TFrmMutiFileSend*>(w)->Running(); }};
        switch (kind) {
        case Kind::File:
            return &file;
        case Kind::Mail:
            return &mail;
        case Kind::MailInBand:
            return &mailInBand;
        case Kind::MultiFile:
            return &multiFile;
        case Kind::Whiteboard:
        case Kind::Share:
        case Kind::Presentation:
        case Kind::Audio:
        case Kind::Video:
            break;
        }
        return nullptr;
    }
    // The user leaves a multi-file window by its button, saying yes when
    // asked whether to stop a transfer under way (an answer set but not
    // taken would answer the next question of the run).
    static void Leave(TFrmMutiFileSend* window)
    {
        if (window->Started())
            ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        window->BtnCloseClick();
    }
    static const WindowKind* RoleOf(const QWidget* window)
    {
        for (Kind kind : {Kind::File, Kind::Mail, Kind::MultiFile})
            if (Role(kind)->mine(window))
                return Role(kind);
        return nullptr;
    }

    // Alice's offer of the kind: her window, nullptr when none came about.
    QWidget* Offer(Kind kind)
    {
        if (const AskedKind* asked = Asked(kind))
            return asked->offer(*this);
        return (this->*Role(kind)->offer)();
    }
    QString NextSource()
    {
        ++files;
        return Write(QStringLiteral("seq%1.bin").arg(files), Content(20000, files));
    }
    QWidget* OfferFile()
    {
        TfrmTransfer* sender = TfrmTransfer::StartSendFile(*a, *pair->ctrlA, BobJid, NextSource());
        if (sender) {
            sender->OKClick();
            offeredFiles << sender->TaskGuid();
        }
        return sender;
    }
    QWidget* OfferMail()
    {
        ++files;
        InstantMailFile mail;
        mail.From = QStringLiteral("alice@localhost");
        mail.To = BobJid;
        mail.SetNote(QStringLiteral("你好"), QString());
        // Random text deflates to about half: some dozen datagrams.
        QByteArray text(20000, Qt::Uninitialized);
        QRandomGenerator gen(files);
        for (char& c : text)
            c = "0123456789abcdef"[gen.bounded(16)];
        mail.Subject = QString::fromLatin1(text);
        const QString path = Write(QStringLiteral("seq%1.inm").arg(files), mail.ToXML());
        auto* form = new TInstantForm(*alice->session, *pair->ctrlA);
        form->SetPeerJid(BobJid);
        form->SendFile(path);
        offeredFiles << QUuid::fromString(form->TransferGuid());
        return form;
    }
    QWidget* OfferMailInBand()
    {
        media.context = nullptr;
        QWidget* form = OfferMail();
        media.context = a.get();
        return form;
    }
    QWidget* OfferMultiFile()
    {
        QWidget* panel = NewPanel();
        TFrmMutiFileSend* sender = a ? TFrmMutiFileSend::OpenMultiFileSend(TMutiFileRoad::FromContext(*a), panel, BobJid) : nullptr;
        if (!sender) {
            delete panel;
            return nullptr;
        }
        sender->AddFile(NextSource());
        sender->btnBeginClick();
        offeredFiles << sender->Guid();
        return sender;
    }
    // An offer of an earlier step, still on its way through the server when
    // that step ended, opens its window only now: it is not this step's to
    // answer or to count, and goes.
    void DropStaleReceives()
    {
        bool dropped = false;
        for (TInstantForm* form : ReadWindows())
            if (!received.contains(form))
                received << form;
        for (const QPointer<QWidget>& window : std::as_const(received))
            if (const WindowKind* role = window ? RoleOf(window) : nullptr) {
                const QUuid guid = role->guid(window);
                if (!guid.isNull() && !offeredFiles.contains(guid)) {
                    delete window.data();
                    dropped = true;
                }
            }
        received.removeAll(QPointer<QWidget>());
        // Its task goes once the deletes it posted have run.
        if (dropped)
            RunPosted();
    }
    // Alice withdraws her offer as her user would.
    static void Withdraw(QWidget* window)
    {
        if (auto* sender = qobject_cast<TfrmTransfer*>(window)) {
            sender->CancelClick();
        } else if (auto* many = qobject_cast<TFrmMutiFileSend*>(window)) {
            Leave(many);
        } else if (window) {
            window->close();
        }
    }

    // Alice's part of the step; true when she is gone for Bob afterwards.
    bool DoEvent(const Step& s, QPointer<QWidget>& offered)
    {
        switch (s.event) {
        case Event::Nothing:
            return false;
        case Event::Killed:
            alice->session->Stream()->Disconnect();
            aliceLeft = true;
            return true;
        case Event::LoggedOut:
            DropAlicesMedia(offered);
            alice->session->Disconnect();
            aliceLeft = true;
            return true;
        case Event::Cancels:
            if (const AskedKind* asked = Asked(s.kind)) {
                if (offered)
                    asked->withdraw(*this, offered);
            } else {
                Withdraw(offered);
            }
            return false;
        case Event::OffersAgain:
            if (const AskedKind* asked = Asked(s.kind))
                asked->again(*this, offered);
            else
                offered = Offer(s.kind);
            return false;
        case Event::Silent:
            // Her client's media part goes; her session stays. Her windows
            // go with it: a call's task in media mode asks nothing of a quiet
            // peer, and the stop her chat window sends as it closes is how
            // Bob's side of a call hears of it.
            DropAlicesMedia(offered);
            return true;
        }
        return false;
    }
    // Bob's user docks his window for the offer into his main window and
    // works in it, and may float it again, as it is when Alice acts.
    void PlaceBobsWindows(const Step& s, const std::vector<QPointer<QWidget>>& bobs)
    {
        if (s.place == Place::AsShown)
            return;
        for (const QPointer<QWidget>& window : bobs) {
            // Only what the user sees can be docked: a mail's read window
            // waits hidden until its mail arrived.
            auto* form = qobject_cast<TfrmDockable*>(window.data());
            if (!form || !form->isVisible())
                continue;
            QPointer<TfrmDockable> guard(form);
            if (!form->Docked())
                form->DockForm();
            if (!guard)
                continue;
            mivo->Tabs()->setCurrentWidget(form->TabSheet());
            mivo->activateWindow();
            // The user sees it as the main window's current tab.
            EXPECT_TRUE(form->isVisible() && !form->isWindow()) << "a docked window is not shown as a tab: " << Show(form).toStdString();
            ++docked;
            if (QWidget* target = FocusTarget(*form))
                target->setFocus();
            RunPosted();
            if (guard && s.place == Place::Floated && guard->Docked()) {
                mivo->FloatActiveTab();
                RunPosted();
                ++floated;
                if (guard) {
                    EXPECT_TRUE(guard->isWindow() && guard->isVisible() && !guard->Docked())
                        << "a floated window does not float: " << Show(guard).toStdString();
                }
            }
        }
    }
    // Bob has heard that Alice is gone from his roster.
    bool BobSawAliceGo() const { return !bob->session->PPDB().FindPres(QStringLiteral("alice@localhost"), QString()); }

    void RunStep(const Step& s)
    {
        presences << QStringLiteral("step");
        offeredFiles.clear();
        ASSERT_NO_FATAL_FAILURE(EnsureUp());
        const qsizetype toastsBefore = windows.toasts.size();
        // Some windows (a mail's) show their toast themselves rather than
        // through the messaging windows: a toast of this step is a new one.
        delete TfrmRiser::Current();
        QPointer<QWidget> offered;
        bool gone = false, eventDone = false;
        QElapsedTimer sinceEvent;
        const bool whileAsked = s.whileAsked || s.answer == Answer::Late;
        const auto event = [&] {
            gone = DoEvent(s, offered);
            eventDone = true;
            sinceEvent.start();
        };
        // Bob's user answers once the event was heard (or at once when it
        // comes after the answer).
        const auto heard = [&] {
            if (!whileAsked)
                return true;
            if (!eventDone)
                return false;
            if (s.event == Event::Killed || s.event == Event::LoggedOut)
                return BobSawAliceGo() || sinceEvent.elapsed() > 5000;
            return sinceEvent.elapsed() > 300;
        };
        std::vector<QPointer<QWidget>> bobs;
        const AskedKind* asked = Asked(s.kind);
        if (asked) {
            Questions questions(whileAsked ? std::function<void()>(event) : nullptr, heard, [&](QMessageBox* box) {
                if (s.answer == Answer::No)
                    box->button(QMessageBox::No)->click();
                else if (s.answer == Answer::Cancel)
                    box->reject();
                else
                    box->button(QMessageBox::Yes)->click();
            });
            offered = Offer(s.kind);
            ASSERT_TRUE(offered) << ToastList().toStdString();
            // A deck is converted before it is offered.
            const int offerMs = s.kind == Kind::Presentation ? kDeckOfferMs : 60000;
            ASSERT_TRUE(Await([&] { return questions.Answered() || (!questions.Asked() && !asked->waiting(*this, offered)); }, offerMs))
                << "Bob's question never came or was never answered; " << State(offered).toStdString();
            RunPosted();
            if (QWidget* window = asked->bobs(*this))
                bobs.push_back(window);
            PlaceBobsWindows(s, bobs);
            if (!eventDone)
                event();
            if (QWidget* window = asked->bobs(*this); window && std::find(bobs.begin(), bobs.end(), window) == bobs.end())
                bobs.push_back(window);
        } else {
            const WindowKind& role = *Role(s.kind);
            const auto bobsWindow = [&]() -> QWidget* {
                DropStaleReceives();
                for (const QPointer<QWidget>& window : std::as_const(received))
                    if (window && role.mine(window))
                        return window;
                return nullptr;
            };
            offered = Offer(s.kind);
            ASSERT_TRUE(offered) << ToastList().toStdString();
            ASSERT_TRUE(Await([&] { return bobsWindow() || !offered; }, 60000)) << "Bob's window never came";
            if (whileAsked) {
                event();
                Await(heard, 10000);
            }
            if (QWidget* window = bobsWindow())
                role.answer(window, s.answer);
            RunPosted();
            if (QWidget* window = bobsWindow())
                PlaceBobsWindows(s, {QPointer<QWidget>(window)});
            if (!eventDone)
                event();
            DropStaleReceives();
            for (const QPointer<QWidget>& window : std::as_const(received))
                if (window && role.mine(window))
                    bobs.push_back(window);
        }
        // Bob's ending of Alice's going: within a bounded wait nothing of his
        // is bound to her, and his windows have ended. A silent side is
        // noticed only once Bob's questions to it went unanswered.
        if (gone) {
            EXPECT_TRUE(Await([&] {
                DropStaleReceives();
                return b->Controller().TaskCount() == 0 && pair->ctrlB->Count() == 0;
            }, 60000))
                << "Bob still has " << b->Controller().TaskCount() << " UDP and " << pair->ctrlB->Count()
                << " in-band task(s) for a peer that left" << Tasks(GuidsOf(bobs)).toStdString();
            RunPosted();
            // A window ends from a queued call once its task reported.
            Await([&] {
                for (const QPointer<QWidget>& window : bobs)
                    if (window && Live(window))
                        return false;
                return true;
            }, 10000);
            for (const QPointer<QWidget>& window : bobs) {
                if (window) {
                    EXPECT_FALSE(Live(window)) << "Bob's window still at work: " << Show(window).toStdString();
                }
            }
        } else {
            // Let the offer run its course a little (a transfer, a board
            // coming up) before the windows close.
            Await([&] {
                if (asked && asked->running(*this, offered, bobs.empty() ? nullptr : bobs.front().data()))
                    return false;
                for (const QPointer<QWidget>& window : std::as_const(received))
                    if (const WindowKind* role = window ? RoleOf(window) : nullptr; role && role->live(window))
                        return false;
                return true;
            }, 10000);
        }
        // A window that closed by itself said why: Bob's after his yes,
        // Alice's when she did nothing herself.
        bool closedByItself = s.event == Event::Nothing && offered.isNull();
        if (s.answer == Answer::Yes || s.answer == Answer::Late)
            for (const QPointer<QWidget>& window : bobs)
                closedByItself |= window.isNull();
        if (closedByItself) {
            EXPECT_TRUE(windows.toasts.size() > toastsBefore || TfrmRiser::Current()) << "a window ended without a word; toasts: " << ToastList().toStdString();
        }
        // Every window closed, no task is left on either side.
        QList<QUuid> guids;
        for (QWidget* top : QApplication::allWidgets())
            if (auto* form = qobject_cast<TfrmTransfer*>(top))
                guids << form->TaskGuid();
        if (const WindowKind* role = offered ? RoleOf(offered) : nullptr)
            guids << role->guid(offered);
        for (const QPointer<QWidget>& window : std::as_const(received))
            if (const WindowKind* role = window ? RoleOf(window) : nullptr)
                guids << role->guid(window);
        CloseAll();
        // The main window comes back to the front with no widget of a
        // closed window left in its memory.
        mivo->activateWindow();
        RunPosted();
        EXPECT_EQ(mivo->Tabs()->count(), pages);
        EXPECT_TRUE(Await([&] {
            // An offer still on its way opens its window only now.
            CloseAll();
            return b->Controller().TaskCount() == 0 && (!a || a->Controller().TaskCount() == 0);
        }, 30000)) << "tasks left after every window closed: Alice "
                   << (a ? a->Controller().TaskCount() : -1) << ", Bob " << b->Controller().TaskCount() << Tasks(guids).toStdString();
        EXPECT_TRUE(bob->session->Active());
    }
    QString ToastList() const { return windows.toasts.join(u'|'); }
    static QList<QUuid> GuidsOf(const std::vector<QPointer<QWidget>>& windows)
    {
        QList<QUuid> guids;
        for (const QPointer<QWidget>& window : windows)
            if (const WindowKind* role = window ? RoleOf(window) : nullptr)
                guids << role->guid(window);
            else if (auto* console = qobject_cast<TfrmPPT*>(window.data()))
                guids << console->Guid();
            else if (const TChatCall* call = qobject_cast<TfrmChat*>(window.data()) ? TChatCall::Find(*static_cast<TfrmChat*>(window.data())) : nullptr)
                for (const TMivoBaseUDPTask* task : {call->Voice().Task(), call->Video().Task()})
                    if (task)
                        guids << task->Guid();
        return guids;
    }
    // A window of Bob's as a failure names it: its kind and what it shows.
    static QString Show(const QWidget* window)
    {
        if (auto* form = qobject_cast<const TfrmTransfer*>(window))
            return form->StatusText();
        return QString::fromLatin1(window->metaObject()->className()) + u' ' + window->windowTitle();
    }
    QString Tasks(const QList<QUuid>& guids) const
    {
        QString text;
        for (const QUuid& guid : guids)
            for (TMediaContext* context : {a.get(), b.get()})
                if (TMivoBaseUDPTask* task = context ? context->Controller().FindTask(guid) : nullptr)
                    text += QStringLiteral(" [%1 %2 status %3 pending %4 resends %5 released %6]")
                                .arg(context == a.get() ? QStringLiteral("Alice") : QStringLiteral("Bob"))
                                .arg(guid.toString(), task->Status())
                                .arg(task->Pending())
                                .arg(task->ResendCount())
                                .arg(task->Released());
        return text;
    }
    // What both sides hold, for a failure's message.
    QString State(const QWidget* offered) const
    {
        return QStringLiteral("Alice's window: %1; tasks: Alice %2, Bob %3; Bob sees Alice: %4; toasts: %5")
            .arg(offered ? offered->windowTitle() : QStringLiteral("none"))
            .arg(a ? a->Controller().TaskCount() : -1)
            .arg(b->Controller().TaskCount())
            .arg(BobSawAliceGo() ? QStringLiteral("no") : QStringLiteral("yes"), ToastList() + QStringLiteral(" presences: ") + presences.join(u','));
    }

    static inline QString deck;
    FakeMessagingWindows windows;
    CallTestDevices devices;
    std::unique_ptr<TMediaContext> a, b;
    // Page changes of the presentations reach both consoles.
    std::unique_ptr<TFactoryResponder> syncA, syncB, oobA, oobB;
    QPointer<TfrmChat> chatA, chatB;
    // Bob's shared folder.
    QString shared;
    AliceMedia media;
    // Bob's windows for offers: receives, read mails, multi-file windows.
    QList<QPointer<QWidget>> received;
    // The task GUIDs of the files Alice offered in this step.
    QList<QUuid> offeredFiles;
    QStringList presences;
    int presenceWatch = 0;
    QTimer strayWatch;
    QPointer<QWidget> stray;
    QElapsedTimer straySince;
    QStringList strays;
    QPointer<TfrmMivo> mivo;
    int pages = 0;
    // How often a window of Bob's was docked and floated again, for the run's summary.
    int docked = 0, floated = 0;
    // Alice's session was ended by the step: she logs in again for the next.
    bool aliceLeft = false;
    quint32 files = 0;
};

TEST_F(OfferSequence, RandomStepsLeaveNothingBehind)
{
    const quint32 seed = EnvNumber("ZARN_SEQUENCE_SEED", 20261216);
    const quint32 count = EnvNumber("ZARN_SEQUENCE_STEPS", 80);
    std::printf("offer sequence: seed %u, %u steps\n", seed, count);
    std::fflush(stdout);
    QRandomGenerator random(seed);
    QStringList done;
    for (quint32 i = 0; i < count; ++i) {
        // Every answer and event can meet every kind: Bob's user may answer
        // any question late, and Alice may leave, withdraw, offer again or
        // fall silent while any offer is asked about or under way.
        const Step s{Kind(random.bounded(KindCount)), Answer(random.bounded(4)), Event(random.bounded(6)), random.bounded(2) == 1,
                     Place(random.bounded(3))};
        done << QStringLiteral("%1 %2").arg(i).arg(Describe(s));
        // Also as it starts: a crash prints no list.
        std::printf("step %s\n", qPrintable(done.last()));
        std::fflush(stdout);
        RunStep(s);
        if (HasFailure()) {
            ADD_FAILURE() << "seed " << seed << ", steps:\n" << done.join(u'\n').toStdString() << "\nunanswered boxes: " << strays.join(u'|').toStdString();
            return;
        }
    }
    std::printf("offer sequence: %d window(s) docked, %d floated again\n", docked, floated);
}

} // namespace
