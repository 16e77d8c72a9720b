// Live calls between two clients on the Prosody fixture, in one test
// process, with the devices of a test provider: spoken words from Alice's
// microphone reach Bob's speaker through G.729, generated pictures from
// Alice's camera are decoded at their size in Bob's window, refusals and a
// second call are turned away, and a stop from either side ends both.
#include "CallProsodyFixture.h"

#include "CallTexts.h"
#include "IMConstants.h"
#include "SessionTestSupport.h"
#include "TCallLeg.h"
#include "TAvVideoView.h"
#include "TCallPanel.h"
#include "TCallState.h"
#include "WindowShot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

namespace {

class Calls : public CallsOnProsody
{};

TEST_F(Calls, SpeechReachesTheOtherSideAndAStopEndsBoth)
{
    const QString speech = root.filePath(QStringLiteral("speech.wav"));
    ASSERT_TRUE(SpeakToWave(QStringLiteral("one two three four five six seven eight nine ten"), speech, 1500));
    devices.microphones["alice-mic"] = speech;
    StartVoice();
    MemoryAudioSink* speaker = devices.Speaker("bob-speaker");
    ASSERT_TRUE(speaker);
    // Bob has no microphone: he hears, the call goes on.
    EXPECT_TRUE(Toasted(CallText::AudioInputFailed)) << ToastText().toStdString();
    PcmFormat format;
    QByteArray sent;
    ASSERT_TRUE(FileAudioSource::ReadPcm(ReadWholeFile(speech), VoicePcm(), &format, &sent));
    ASSERT_EQ(format, VoicePcm());
    // Until the speech has been played (less what went before the call was
    // connected).
    ASSERT_TRUE(Await([&] { return speaker->Played().size() >= sent.size() * 3 / 4 && CallA().Voice().Microphone() &&
                                   !CallA().Voice().Microphone()->Active(); },
                      60000))
        << speaker->Played().size() << " of " << sent.size();
    ASSERT_TRUE(Await([&] { return CallB().Voice().PlayQueue().Queued() == 0; }, 60000));
    const double correlation = BestEnvelopeCorrelation(Envelope(sent), Envelope(speaker->Played()), 150);
    RecordProperty("envelope_correlation", std::to_string(correlation));
    EXPECT_GT(correlation, 0.7);

    // Alice lets go: both buttons up, both tasks gone.
    Press(chatA->AudioButton());
    EXPECT_FALSE(chatA->AudioButton()->isChecked());
    EXPECT_FALSE(CallA().Voice().Active());
    EXPECT_FALSE(CallA().Voice().Task());
    ASSERT_TRUE(Await([&] { return !CallB().Voice().Active() && !CallB().Voice().Task(); }, 60000));
    EXPECT_FALSE(chatB->AudioButton()->isChecked());
    EXPECT_FALSE(TCallState::Of(*a).AudioActive);
    EXPECT_FALSE(TCallState::Of(*b).AudioActive);
    ASSERT_TRUE(Settle([&] { return a->Controller().TaskCount() == 0 && b->Controller().TaskCount() == 0; }, 5000));
}

TEST_F(Calls, VideoPicturesDecodeAtTheirSizeAndBobsStopEndsBoth)
{
    StartVideo();
    TCallPanel& panelB = CallB().Panel();
    EXPECT_EQ(CallB().Video().DisplaySize(), QSize(320, 240));
    EXPECT_EQ(panelB.VideoDisp()->Picture().size(), QSize(320, 240));
    EXPECT_GT(CallA().Video().FramesSent(), 0);
    EXPECT_EQ(CallA().Video().CaptureSize(), QSize(320, 240));
    EXPECT_GT(CallA().Panel().VideoCap()->FramesShown(), 0);
    // Bob had no camera: his button is up, yet he sees Alice.
    EXPECT_FALSE(chatB->VideoButton()->isChecked());
    EXPECT_TRUE(chatA->VideoButton()->isChecked());

    // Alice's smaller capture size re-opens her camera; the call goes on.
    emit CallA().Panel().CaptureSizeChanged(QSize(160, 120));
    ASSERT_TRUE(Await([&] { return CallB().Video().DisplaySize() == QSize(160, 120); }, 60000));
    EXPECT_TRUE(CallA().Video().CameraOpen());
    const int shown = CallB().Video().FramesShown();
    ASSERT_TRUE(Await([&] { return CallB().Video().FramesShown() > shown + 3; }, 60000));

    // Bob ends it: his "videostop" ends Alice's call too.
    CallB().Video().StopVideo();
    EXPECT_FALSE(CallB().Video().Task());
    ASSERT_TRUE(Await([&] { return !CallA().Video().CameraOpen() && !CallA().Video().Task(); }, 60000));
    EXPECT_FALSE(chatA->VideoButton()->isChecked());
    EXPECT_FALSE(TCallState::Of(*a).VideoActive);
    EXPECT_FALSE(CallA().Video().UsesCodec());
    EXPECT_FALSE(CallB().Video().UsesCodec());
    // Nothing is left to show: both panels close.
    EXPECT_FALSE(chatB->CallPanelShown());
    EXPECT_FALSE(chatA->CallPanelShown());
}

// The caller ends the video call: the callee's panel, which showed the
// caller's pictures, closes with it, as the caller's own does.
TEST_F(Calls, TheCallersEndClosesTheVideoPanelOnBothSides)
{
    StartVideo();
    ASSERT_TRUE(chatA->CallPanelShown());
    ASSERT_TRUE(chatB->CallPanelShown());
    CallA().Video().StopVideo();
    EXPECT_FALSE(chatA->CallPanelShown());
    ASSERT_TRUE(Await([&] { return !CallB().Video().Task(); }, 60000));
    EXPECT_FALSE(chatB->CallPanelShown());
    EXPECT_FALSE(chatB->VideoButton()->isChecked());
}

TEST_F(Calls, RefusalsAreToasted)
{
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    Press(chatA->VideoButton());
    ASSERT_TRUE(Await([&] { return Toasted(CallText::VideoRefused); }, 60000)) << ToastText().toStdString();
    EXPECT_FALSE(chatA->VideoButton()->isChecked());
    EXPECT_FALSE(CallA().Video().CameraOpen());
    EXPECT_FALSE(CallA().Video().UsesCodec());

    // A refused voice call keeps its devices until the user lets go.
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    Press(chatA->AudioButton());
    ASSERT_TRUE(Await([&] { return Toasted(CallText::VoiceRefused); }, 60000)) << ToastText().toStdString();
    EXPECT_TRUE(chatA->AudioButton()->isChecked());
    EXPECT_TRUE(CallA().Voice().Active());
    Press(chatA->AudioButton());
    EXPECT_FALSE(CallA().Voice().Active());
}

// An offer to a resource of Bob's that is not online comes back as an
// error other than a refusal; an offer nobody answers ends after five
// minutes. Video gives up at once; voice keeps its devices until the user
// lets go, except when the offer went unanswered.
TEST_F(Calls, UnavailableAndUnansweredOffers)
{
    chatA2 = new TfrmChat(*alice->session);
    chatA2->SetJID(QStringLiteral("bob@localhost/Gone"));
    TChatCall& gone = TChatCall::For(*chatA2, *a);
    ClearToast();
    Press(chatA2->VideoButton());
    ASSERT_TRUE(Await([&] { return Toasted(CallText::VideoUnavailable); }, 60000)) << ToastText().toStdString();
    EXPECT_FALSE(chatA2->VideoButton()->isChecked());
    EXPECT_FALSE(gone.Video().CameraOpen());
    EXPECT_FALSE(gone.Video().UsesCodec());
    ClearToast();
    Press(chatA2->AudioButton());
    ASSERT_TRUE(Await([&] { return Toasted(CallText::VoiceUnavailable); }, 60000)) << ToastText().toStdString();
    EXPECT_TRUE(chatA2->AudioButton()->isChecked());
    EXPECT_TRUE(gone.Voice().Active());
    Press(chatA2->AudioButton());
    EXPECT_FALSE(gone.Voice().Active());

    // Bob's user would say no, but Alice's five minutes pass first.
    alice->session->SetTickerFactory(steps.Factory());
    // Errors from the resource that is gone (its "audiostop" too) are not
    // Bob's answers.
    int refusals = 0;
    const int listener = alice->session->RegisterCallback(QStringLiteral("/packet/iq[@type=\"error\"]"), [&](const QString&, TXMLTag* tag) {
        refusals += tag->GetAttribute(QStringLiteral("from")) == BobJid;
    });
    const std::pair<QAction*, QString> offers[] = {{chatA->VideoButton(), MediaConst::AskVideo},
                                                   {chatA->AudioButton(), MediaConst::AskAudio}};
    for (const auto& [button, question] : offers) {
        ClearToast();
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::No);
        Press(button);
        ASSERT_TRUE(button->isChecked()) << ToastText().toStdString();
        steps.Advance(299000);
        EXPECT_TRUE(ToastText().isEmpty()) << ToastText().toStdString();
        steps.Advance(2000);
        EXPECT_TRUE(Toasted(CallText::NoAnswer)) << ToastText().toStdString();
        EXPECT_FALSE(button->isChecked());
        // Bob's late refusal reaches nothing.
        const int before = refusals;
        ASSERT_TRUE(Await([&] { return refusals > before; }, 60000));
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, AliceJid + question);
        EXPECT_TRUE(Toasted(CallText::NoAnswer)) << ToastText().toStdString();
    }
    alice->session->UnRegisterCallback(listener);
    EXPECT_FALSE(CallA().Video().CameraOpen());
    EXPECT_FALSE(CallA().Voice().Active());
    EXPECT_FALSE(CallA().Voice().OfferPending());
}

// A floating chat window with the call panel shown keeps room for both
// picture panels: it cannot be made lower than that, and grows when a
// larger picture size makes the panel higher.
TEST_F(Calls, TheWindowKeepsRoomForBothPicturePanels)
{
    chatA->resize(600, 200);
    chatA->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chatA));
    CallA().ShowPanel();
    TCallPanel& panel = CallA().Panel();
    const auto roomy = [&] {
        QApplication::processEvents();
        return panel.isVisible() && panel.height() >= panel.RequiredHeight();
    };
    ASSERT_TRUE(Await(roomy, 60000)) << panel.height() << " of " << panel.RequiredHeight();
    const int low = chatA->height();
    chatA->resize(600, 100);
    ASSERT_TRUE(Await(roomy, 60000)) << panel.height() << " of " << panel.RequiredHeight();
    EXPECT_EQ(chatA->height(), low);

    const int required = panel.RequiredHeight();
    panel.findChild<QAbstractButton*>(QStringLiteral("btnCapBig"))->click();
    ASSERT_GT(panel.RequiredHeight(), required);
    ASSERT_TRUE(Await(roomy, 60000)) << panel.height() << " of " << panel.RequiredHeight();
    EXPECT_EQ(chatA->height(), low + panel.RequiredHeight() - required);

    // Without the panel the window may be lower again.
    chatA->mnuViewRightClick();
    chatA->resize(600, 150);
    ASSERT_TRUE(Await([&] { QApplication::processEvents(); return chatA->height() < low; }, 60000)) << chatA->height();
}

TEST_F(Calls, ASecondCallIsTurnedAwayAndTheFirstGoesOn)
{
    StartVoice();
    StartVideo();
    chatA2 = new TfrmChat(*alice->session);
    chatA2->SetJID(QStringLiteral("bob@localhost/Other"));
    TChatCall& second = TChatCall::For(*chatA2, *a);
    ClearToast();
    Press(chatA2->VideoButton());
    EXPECT_TRUE(Toasted(CallText::OneCallOnly));
    EXPECT_FALSE(chatA2->VideoButton()->isChecked());
    EXPECT_FALSE(second.Video().CameraOpen());
    ClearToast();
    Press(chatA2->AudioButton());
    EXPECT_TRUE(Toasted(CallText::OneCallOnly));
    EXPECT_FALSE(chatA2->AudioButton()->isChecked());
    EXPECT_FALSE(second.Voice().Active());

    // Asking again in the window that holds the calls is fine.
    ClearToast();
    CallEntry::StartVideoChat(*a, BobJid);
    CallEntry::StartAudioChat(*a, BobJid);
    EXPECT_TRUE(ToastText().isEmpty()) << ToastText().toStdString();
    EXPECT_TRUE(chatA->VideoButton()->isChecked());
    EXPECT_TRUE(chatA->AudioButton()->isChecked());

    // Closing the second window touches nothing of the first's calls.
    delete chatA2.data();
    EXPECT_TRUE(CallA().Voice().Active());
    EXPECT_TRUE(CallA().Video().CameraOpen());
    EXPECT_TRUE(CallA().Video().UsesCodec());
    const int shown = CallB().Video().FramesShown();
    ASSERT_TRUE(Await([&] { return CallB().Video().FramesShown() > shown + 3; }, 60000));

    // Closing Alice's window ends her calls and tells Bob.
    delete chatA.data();
    ASSERT_TRUE(Await([&] { return !CallB().Voice().Task() && !CallB().Video().Task(); }, 60000));
    EXPECT_FALSE(chatB->AudioButton()->isChecked());
    EXPECT_FALSE(chatB->VideoButton()->isChecked());
}

TEST_F(Calls, AStopFromAStrangerDoesNothing)
{
    StartVoice();
    EXPECT_FALSE(CallEntry::StopAudioChat(*b, QStringLiteral("alice@localhost/Elsewhere")));
    EXPECT_FALSE(CallEntry::StopVideoChat(*b, AliceJid));
    EXPECT_TRUE(CallB().Voice().Active());
    EXPECT_TRUE(CallEntry::StopAudioChat(*b, AliceJid));
    EXPECT_FALSE(CallB().Voice().Active());
    EXPECT_FALSE(CallB().Voice().Task());
}

// How Alice's side of a running call goes: her client killed (her stream
// just ends), her user logging out (her last presence, her window still
// open), her program quitting (her window closes, then her session), or
// her user letting go of the button.
enum class AliceEnd { Killed, LoggedOut, Quits, LetsGo };

struct CallEndCase
{
    const char* name;
    bool video;
    AliceEnd end;
    // What Bob reads.
    QString text;
};

class CallEnds : public CallsOnProsody, public ::testing::WithParamInterface<CallEndCase>
{};

TEST_P(CallEnds, BobsSideEndsWithItsTextAndSendsNothingMore)
{
    const CallEndCase& c = GetParam();
    if (c.video)
        StartVideo();
    else
        StartVoice();
    TCallLeg& legB = c.video ? static_cast<TCallLeg&>(CallB().Video()) : CallB().Voice();
    ASSERT_TRUE(legB.Task());
    // Both clients toast into this process, and a chat window puts the
    // program's toast window back in place as it updates its commands: the
    // texts are taken from both while Bob's side ends.
    ToastLog log;
    QStringList toasts;
    const auto keepToasts = [&] {
        TMessagingWindows::Install(&log);
        if (const QString shown = ToastText(); !shown.isEmpty() && !toasts.contains(shown))
            toasts << shown;
    };
    ClearToast();
    keepToasts();
    // Whatever Bob's client sends in band from now on: a stop would go to
    // a side that is gone or has ended the call itself.
    QStringList stops;
    ScopedCallback sent(*bob->session, [&](const QString& event, int, const QString& text) {
        if (event == IMConst::EvDataSend && (text.contains(CallText::AudioStopUrl) || text.contains(CallText::VideoStopUrl)))
            stops << text;
    });
    switch (c.end) {
    case AliceEnd::Killed:
        alice->session->Stream()->Disconnect();
        break;
    case AliceEnd::LoggedOut:
        alice->session->Disconnect();
        break;
    case AliceEnd::Quits:
        delete chatA.data();
        alice->session->Disconnect();
        break;
    case AliceEnd::LetsGo:
        Press(c.video ? chatA->VideoButton() : chatA->AudioButton());
        break;
    }
    // Bob's task goes at once, not after the transport's stall.
    const bool ended = Settle([&] {
        keepToasts();
        return !legB.Task() && b->Controller().TaskCount() == 0;
    }, 30000);
    keepToasts();
    TMessagingWindows::Install(nullptr);
    toasts += log.toasts;
    ASSERT_TRUE(ended) << toasts.join(u',').toStdString();
    EXPECT_TRUE(toasts.contains(c.text)) << toasts.join(u',').toStdString();
    // Alice's window, closed after her session ended, had nothing to carry
    // a stop either.
    EXPECT_FALSE(toasts.contains(IMConst::ErrNoStream));
    EXPECT_FALSE(CallB().Voice().Active());
    EXPECT_FALSE(CallB().Video().UsesCodec());
    EXPECT_FALSE(chatB->AudioButton()->isChecked());
    EXPECT_FALSE(chatB->VideoButton()->isChecked());
    EXPECT_TRUE(stops.isEmpty()) << stops.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    AliceGoes, CallEnds,
    ::testing::Values(CallEndCase{"VoiceKilled", false, AliceEnd::Killed, CallText::VoicePeerGone},
                      CallEndCase{"VoiceLoggedOut", false, AliceEnd::LoggedOut, CallText::VoicePeerGone},
                      CallEndCase{"VoiceQuits", false, AliceEnd::Quits, CallText::VoicePeerClosed},
                      CallEndCase{"VoiceLetGo", false, AliceEnd::LetsGo, CallText::VoicePeerClosed},
                      CallEndCase{"VideoKilled", true, AliceEnd::Killed, CallText::VideoPeerGone},
                      CallEndCase{"VideoLoggedOut", true, AliceEnd::LoggedOut, CallText::VideoPeerGone},
                      CallEndCase{"VideoQuits", true, AliceEnd::Quits, CallText::VideoPeerClosed},
                      CallEndCase{"VideoLetGo", true, AliceEnd::LetsGo, CallText::VideoPeerClosed}),
    [](const ::testing::TestParamInfo<CallEndCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Both chat windows during a video call, for a look (ZARN_SHOT_DIR set):
// Alice's shows her camera, Bob's shows her picture as it arrives.
TEST_F(Calls, BothWindowsDuringAVideoCall)
{
    StartVideo();
    EXPECT_GT(CallA().Panel().VideoCap()->FramesShown(), 0);
    EXPECT_GT(CallB().Panel().VideoDisp()->FramesShown(), 0);
    for (TfrmChat* chat : {chatA.data(), chatB.data()})
        chat->resize(760, 560);
    ShootWindow(*chatA, QStringLiteral("call-alice.png"));
    ShootWindow(*chatB, QStringLiteral("call-bob.png"));
}

} // namespace

namespace {

// "videoto:" opens Bob's camera and codec and answers with the kept id;
// "audioto:" only keeps the id.
TEST_F(Calls, InvitationsByURL)
{
    Choose(*bob, AvDevicePref::CamDriver, "bob-cam");
    int answered = 0;
    const int listener = alice->session->RegisterCallback(QStringLiteral("/packet/iq[@type=\"result\"]"), [&](const QString&, TXMLTag* tag) {
        answered += tag->GetAttribute(QStringLiteral("id")) == u"url-1";
    });
    const auto invite = [&](const QString& url, const QString& id) {
        auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
        iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
        iq->SetAttribute(QStringLiteral("to"), BobJid);
        iq->SetAttribute(QStringLiteral("id"), id);
        TXMLTag* query = iq->AddTag(QStringLiteral("query"));
        query->SetAttribute(QStringLiteral("xmlns"), QStringLiteral("jabber:iq:oob"));
        query->AddBasicTag(QStringLiteral("url"), url);
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        alice->session->SendTag(std::move(iq));
    };
    invite(QStringLiteral("videoto:127.0.0.1"), QStringLiteral("url-1"));
    ASSERT_TRUE(Await([&] { return answered == 1; }, 60000)) << ToastText().toStdString();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, AliceJid + MediaConst::AskVideo);
    EXPECT_EQ(CallB().RequestId, QStringLiteral("url-1"));
    EXPECT_TRUE(CallB().Video().CameraOpen());
    EXPECT_TRUE(chatB->VideoButton()->isChecked());
    EXPECT_TRUE(CallB().Video().UsesCodec());

    invite(QStringLiteral("audioto:127.0.0.1"), QStringLiteral("url-2"));
    ASSERT_TRUE(Await([&] { return CallB().RequestId == u"url-2"; }, 60000));
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, AliceJid + MediaConst::AskAudio);
    EXPECT_FALSE(CallB().Voice().Active());
    EXPECT_FALSE(chatB->AudioButton()->isChecked());

    CallB().Video().StopVideo();
    EXPECT_FALSE(CallB().Video().UsesCodec());
    alice->session->UnRegisterCallback(listener);
}

} // namespace
