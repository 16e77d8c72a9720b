#pragma once

// Alice leads and Bob follows, both logged in to the Prosody fixture in one
// test process: Bob is the main session with the real request route, Alice's
// requests reach her windows through a route of the test. Pages come from
// the test's own server on 127.0.0.1.
#include "MediaProsodyFixture.h"
#include "TestPages.h"
#include "UiTestSupport.h"

#include "CoBrowseRequest.h"
#include "IMConstants.h"
#include "TCoBrowseFrom.h"
#include "TCoBrowseOverlay.h"
#include "TCoBrowsePage.h"
#include "TJabberSession.h"
#include "TMivoWindows.h"
#include "TPrefController.h"
#include "TResponders.h"
#include "TJabberIQ.h"
#include "TXMLTag.h"
#include "TfrmChat.h"
#include "TfrmRiser.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWebEngineView>

// Each co-browsing request a session received, as it came.
class RequestLog
{
public:
    RequestLog(TJabberSession& session) : m_session(session)
    {
        m_id = session.RegisterCallback(QStringLiteral("/packet/iq[@type=\"set\"]/query[@xmlns=\"%1\"]").arg(IMConst::IqBrowseWebNS),
                                        [this](const QString&, TXMLTag* tag) {
                                            if (tag)
                                                packets.push_back(TXMLTag::CreateCopy(*tag));
                                        });
    }
    ~RequestLog() { m_session.UnRegisterCallback(m_id); }
    // The command elements in order, as "name value".
    QStringList Commands() const
    {
        QStringList out;
        for (const auto& packet : packets)
            for (TXMLTag* child : packet->GetFirstTag(QStringLiteral("query"))->ChildTags())
                if (child->GetName() != CoBrowse::WebId)
                    out << (child->Data().isEmpty() ? child->GetName() : child->GetName() + u' ' + child->Data());
        return out;
    }
    std::vector<std::unique_ptr<TXMLTag>> packets;

private:
    TJabberSession& m_session;
    int m_id = -1;
};

class CoBrowseTest : public MediaProsody
{
protected:
    void SetUp() override
    {
        MediaProsody::SetUp();
        MainSession = bob->session.get();
        TMivoWindows::Install();
        RegisterCoBrowseWindows();
        bob->session->Prefs().SetBool(IMConst::PrefBlockNonRoster, false);
        bob->session->Prefs().SetStringList(IMConst::PrefBlockers, {});
        responders = std::make_unique<TResponders>(*bob->session);
        aliceRoute = alice->session->RegisterCallback(
            QStringLiteral("/packet/iq[@type=\"set\"]/query[@xmlns=\"%1\"]").arg(IMConst::IqBrowseWebNS),
            [this](const QString&, TXMLTag* tag) {
                if (tag)
                    TCoBrowseFrom::CoBrowseCallback(*alice->session, *tag);
            });
        atBob = std::make_unique<RequestLog>(*bob->session);
        atAlice = std::make_unique<RequestLog>(*alice->session);
        chat = new TfrmChat(*alice->session);
        chat->SetJID(BobJid);
    }
    void TearDown() override
    {
        // A window takes its own top-level pop-ups with it.
        QList<QPointer<TCoBrowseFrom>> windows;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<TCoBrowseFrom*>(top))
                windows << window;
        for (const QPointer<TCoBrowseFrom>& window : windows)
            delete window.data();
        delete chat.data();
        CloseAllChats();
        delete TfrmRiser::Current();
        RunPosted();
        atBob.reset();
        atAlice.reset();
        alice->session->UnRegisterCallback(aliceRoute);
        responders.reset();
        MainSession = nullptr;
        TMivoWindows::Install().SetMediaHooks({});
    }

    // Alice leads Bob: both windows open, Bob's found by the session id.
    bool Open()
    {
        leader = TCoBrowseFrom::OpenCoBrowse(chat, BobJid);
        if (!leader)
            return false;
        WaitUntil([&] { return TCoBrowseFrom::Find(leader->WebId(), *bob->session) != nullptr; }, 15000);
        viewer = TCoBrowseFrom::Find(leader->WebId(), *bob->session);
        return viewer && WaitUntil([&] { return leader->PendingCount() == 0; }, 15000);
    }
    // The leader goes to the page, and both sides have it loaded and measured.
    bool Visit(const char* path, bool tall)
    {
        leader->AddressBox()->setEditText(pages.Url(path));
        leader->GoClick();
        return Loaded(leader, path, tall) && Loaded(viewer, path, tall);
    }
    bool Loaded(TCoBrowseFrom* window, const char* path, bool tall)
    {
        return WaitUntil(
            [&] {
                return window && window->Page()->url() == QUrl(pages.Url(path)) && !window->Loading()
                    && (window->VBar()->maximum() > 0) == tall;
            },
            30000);
    }
    static void Mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    // A stroke through the points with the left button held.
    void Stroke(std::initializer_list<QPoint> points)
    {
        QWidget* layer = leader->StrokeLayer();
        auto it = points.begin();
        Mouse(layer, QEvent::MouseButtonPress, *it, Qt::LeftButton, Qt::LeftButton);
        QPoint last = *it;
        for (++it; it != points.end(); ++it)
            Mouse(layer, QEvent::MouseMove, last = *it, Qt::NoButton, Qt::LeftButton);
        Mouse(layer, QEvent::MouseButtonRelease, last, Qt::LeftButton, Qt::NoButton);
    }
    // Bob answers a version query from the session; he has then handled
    // whatever the session sent him before (a stream keeps its order).
    static bool VersionAnswered(TJabberSession& session)
    {
        bool answered = false;
        bool over = false;
        auto* probe = new TJabberIQ(
            session, 15,
            [&](const QString& event, TXMLTag*) {
                answered = event == IMConst::IQReplyEvent;
                over = true;
            },
            session.GenerateID());
        probe->SetType(QStringLiteral("get"));
        probe->SetDestination(BobJid);
        probe->SetNamespace(QStringLiteral("jabber:iq:version"));
        probe->Send();
        if (!WaitUntil([&] { return over; }, 15000))
            delete probe;
        return answered;
    }
    // Waits until Bob has answered every request of the leader.
    bool Answered() { return WaitUntil([&] { return !leader || leader->PendingCount() == 0; }, 15000); }

    TestPages pages;
    std::unique_ptr<TResponders> responders;
    int aliceRoute = -1;
    std::unique_ptr<RequestLog> atBob, atAlice;
    QPointer<TfrmChat> chat;
    QPointer<TCoBrowseFrom> leader, viewer;
};
