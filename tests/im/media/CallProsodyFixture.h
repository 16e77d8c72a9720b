#pragma once

// Two clients on the Prosody fixture, each with a chat window on the other
// and the window's call part, in one test process. The calls reach the
// windows through the media hooks; the devices are a test provider's
// unless a fixture chooses others.
#include "CallTestSupport.h"
#include "MediaProsodyFixture.h"

#include "CallEntry.h"
#include "ImTestSupport.h"
#include "MediaConstants.h"
#include "OOBRequests.h"
#include "TAvDeviceChoice.h"
#include "TChatCall.h"
#include "TJabberIBBController.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TMivoWindows.h"
#include "TPrefController.h"
#include "TResponders.h"
#include "TVideoCall.h"
#include "TVoiceCall.h"
#include "TfrmChat.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class CallsOnProsody : public MediaProsody
{
protected:
    // On a loaded machine a late acknowledgement must not make the sender
    // give up frame after frame (each then a key frame, larger still).
    CallsOnProsody() = default;

    static void SetUpTestSuite()
    {
        MediaProsody::SetUpTestSuite();
        // The calls reach the windows through the media hooks.
        CallEntry::InstallChatHooks([]() -> TMediaContext* { return nullptr; });
    }

    void SetUp() override
    {
        MediaProsody::SetUp();
        ChooseDevices();
        a = Context(*alice);
        b = Context(*bob);
        ibbA = std::make_unique<TJabberIBBController>(*alice->session);
        ibbB = std::make_unique<TJabberIBBController>(*bob->session);
        oobA = ListenForOOB(*alice, *a, *ibbA);
        oobB = ListenForOOB(*bob, *b, *ibbB);
        ASSERT_TRUE(SeeEachOther());
        chatA = new TfrmChat(*alice->session);
        chatA->SetJID(BobJid);
        chatB = new TfrmChat(*bob->session);
        chatB->SetJID(AliceJid);
        TChatCall::For(*chatA, *a);
        TChatCall::For(*chatB, *b);
        CallEntry::TakeCallOffers(*a, [this](const QString&) { return chatA.data(); });
        CallEntry::TakeCallOffers(*b, [this](const QString&) { return chatB.data(); });
    }
    void TearDown() override
    {
        delete chatA.data();
        delete chatB.data();
        delete chatA2.data();
        RunPosted();
        alice->session->SetTickerFactory({});
        oobA.reset();
        oobB.reset();
        ibbA.reset();
        ibbB.reset();
        a.reset();
        b.reset();
        AvDevices::SetProvider(nullptr);
    }

    // The test provider's devices: Alice has all three; Bob has no
    // microphone and no camera unless a test gives him one, so that a
    // call carries one stream, from Alice to Bob.
    virtual void ChooseDevices()
    {
        AvDevices::SetProvider(&devices);
        devices.microphones = {{"alice-mic", QString()}};
        devices.speakers = {"alice-speaker", "bob-speaker"};
        devices.cameras = {"alice-cam", "bob-cam"};
        Choose(*alice, AvDevicePref::WavInDriver, "alice-mic");
        Choose(*alice, AvDevicePref::WavOutDriver, "alice-speaker");
        Choose(*alice, AvDevicePref::CamDriver, "alice-cam");
        Choose(*bob, AvDevicePref::WavInDriver, QByteArray());
        Choose(*bob, AvDevicePref::WavOutDriver, "bob-speaker");
        Choose(*bob, AvDevicePref::CamDriver, QByteArray());
    }
    static void Choose(SessionRig& rig, const QString& key, const QByteArray& id)
    {
        WriteAvDeviceChoice(rig.session->Prefs(), key, {id.isEmpty() ? -1 : 0, id});
    }
    static std::unique_ptr<TFactoryResponder> ListenForOOB(SessionRig& rig, TMediaContext& context, TJabberIBBController& ibb)
    {
        return std::make_unique<TFactoryResponder>(*rig.session, QStringLiteral("/packet/iq[@type=\"set\"]/query[@xmlns=\"jabber:iq:oob\"]"),
                                                   [&context, &ibb](TXMLTag& packet) { OOBRequestCallback(context, ibb, packet); });
    }
    // The chat windows' toasts show in the program's riser.
    static bool Toasted(const QString& text) { return ToastText() == text; }
    static void ClearToast()
    {
        if (TfrmRiser* toast = TfrmRiser::Current())
            toast->hide();
    }
    // Waits, running deferred deletes too (freed tasks go that way).
    static bool Settle(const std::function<bool()>& condition, int ms)
    {
        return Await([&] {
            RunPosted();
            return condition();
        }, ms);
    }
    TChatCall& CallA() { return *TChatCall::Find(*chatA); }
    TChatCall& CallB() { return *TChatCall::Find(*chatB); }
    // A user's click on a call button.
    static void Press(QAction* button) { button->trigger(); }

    // Alice calls Bob (voice), Bob's user says yes, both have it open.
    void StartVoice()
    {
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        Press(chatA->AudioButton());
        ASSERT_TRUE(chatA->AudioButton()->isChecked());
        ASSERT_TRUE(CallA().Voice().Active()) << ToastText().toStdString();
        ASSERT_TRUE(Await([&] { return CallB().Voice().Active(); }, 60000)) << ToastText().toStdString();
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, AliceJid + MediaConst::AskAudio);
        EXPECT_TRUE(chatA->CallPanelShown());
        EXPECT_TRUE(chatB->CallPanelShown());
    }
    void StartVideo()
    {
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        Press(chatA->VideoButton());
        ASSERT_TRUE(CallA().Video().CameraOpen()) << ToastText().toStdString();
        ASSERT_TRUE(Await([&] { return CallB().Video().UsesCodec() && CallB().Video().FramesShown() >= 5; }, 60000))
            << ToastText().toStdString() << " shown " << CallB().Video().FramesShown() << " sent " << CallA().Video().FramesSent()
            << " codec " << CallB().Video().UsesCodec() << " task " << (CallB().Video().Task() ? CallB().Video().Task()->Status().toStdString() : "none");
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, AliceJid + MediaConst::AskVideo);
    }

    CallTestDevices devices;
    QTemporaryDir root;
    std::unique_ptr<TMediaContext> a, b;
    std::unique_ptr<TJabberIBBController> ibbA, ibbB;
    std::unique_ptr<TFactoryResponder> oobA, oobB;
    QPointer<TfrmChat> chatA, chatB, chatA2;
    // Outlives the tasks a test made while it ran Alice's clocks.
    StepClock steps;
};
