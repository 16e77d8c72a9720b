/*
 * Starts one server and one component for a whole suite and gives each test two new users, logged
 * in over TLS under numbered names so that cards and rosters of earlier tests do not mix in. Both
 * ends of an exchange can be checked: sentByA holds the texts session a sent and received, and the
 * component's log holds what arrived there. Windows opened without naming a session act for the
 * global MainSession, which is a's unless a test switches it. Windows have to go before the
 * sessions they use, and the component before its server.
 */
#pragma once

// Two sessions on Prosody with the directory and gateway components of
// tests/fixtures/xmppcomponent, for the tests of the service forms,
// directories, registration, vCards and the enterprise directory.
#include "ProsodyTestSupport.h"
#include "UiTestSupport.h"

#include "TFrmUserSearch.h"
#include "TJabberIQ.h"
#include "TJabberSession.h"
#include "TPendingIQ.h"
#include "TVCardPages.h"
#include "TXMLTag.h"
#include "TfrmAdd.h"
#include "TfrmDockable.h"
#include "TfrmRiser.h"
#include "TfrmVCard.h"
#include "TfrmXData.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

// The first visible top-level window of that type, or null. Hidden ones are skipped, because a
// closed window can live on until its deferred deletion runs. With two of a type open, Qt's list
// order decides which is returned.
template <typename T>
inline T* FindWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

// Closes just these four kinds and what derives from them; other windows are left to the test that
// opened them.
inline void CloseAll()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<TfrmXData*>(widget) || qobject_cast<TfrmDockable*>(widget) || qobject_cast<TfrmAdd*>(widget)
            || qobject_cast<TFrmUserSearch*>(widget))
            widget->close();
    RunPosted();
}

class FormsProsodyTest : public ::testing::Test
{
protected:
    // Derived suites inherit this and run it again, each with its own server held in the same two
    // static pointers.
    static void SetUpTestSuite()
    {
        prosody = new ProsodyServer();
        component = new XmppComponent(*prosody);
    }
    static void TearDownTestSuite()
    {
        delete component;
        delete prosody;
        component = nullptr;
        prosody = nullptr;
    }
    void SetUp() override
    {
        // Counts on over all tests of the program run: alice1 and bob1, then alice2 and bob2.
        static int round = 0;
        suffix = QString::number(++round);
        for (const char* name : {"alice", "bob"})
            prosody->AddUser({QString::fromLatin1(name) + suffix, QStringLiteral("pw")});
        a = Login("alice");
        b = Login("bob");
        MainSession = a->session.get();
        TMivoWindows::Install();
        // Received texts get a prefix, so a filter on "received <iq" finds no stanza that was
        // sent.
        a->session->RegisterDataCallback([this](const QString& event, int, const QString& text) {
            if (event == IMConst::EvDataSend)
                sentByA << text;
            else
                sentByA << QStringLiteral("received ") + text;
        });
    }
    void TearDown() override
    {
        CloseAll();
        delete TfrmRiser::Current();
        MainSession = nullptr;
        b.reset();
        // The data callback writes to sentByA, which is declared after the sessions and so
        // destroyed before them; they must end here, while it still exists.
        a.reset();
    }
    std::unique_ptr<SessionRig> Login(const char* name)
    {
        auto rig = TlsLogin(*prosody, QString::fromLatin1(name) + suffix, QStringLiteral("pw"), QStringLiteral("Zarn"));
        rig->session->SetPresence(QString(), QString(), 0);
        return rig;
    }
    QString jid(const char* name) const { return QString::fromLatin1(name) + suffix + u'@' + prosody->Domain(); }
    QString service(const char* kind) const { return QString::fromLatin1(kind) + u'.' + prosody->Domain(); }
    int LogLines(const QString& prefix) const
    {
        int n = 0;
        for (const QString& line : component->Log())
            n += line.startsWith(prefix);
        return n;
    }
    QString LastLogLine(const QString& prefix) const
    {
        // Stays empty when no line has the prefix, so a comparison fails with readable text.
        QString last;
        for (const QString& line : component->Log())
            if (line.startsWith(prefix))
                last = line;
        return last;
    }
    void SendMessage(TJabberSession& session, const QString& to, const QString& body)
    {
        auto message = std::make_unique<TXMLTag>(QStringLiteral("message"));
        message->SetAttribute(QStringLiteral("to"), to);
        message->AddBasicTag(QStringLiteral("body"), body);
        session.SendTag(std::move(message));
    }
    // Saves a vCard through the editor of that session.
    void SaveCard(SessionRig& rig, const QString& name, const QString& nick)
    {
        // Switched back to a's session after the save, whichever rig was passed. A failed ASSERT
        // returns before that and ends only this helper, not the calling test.
        MainSession = rig.session.get();
        TfrmVCard* editor = ShowMyVCard();
        ASSERT_TRUE(WaitUntil([&] { return !editor->RequestPending(); })) << sentByA.join(u'\n').toStdString();
        TVCardPages* pages = editor->Pages();
        pages->Edit(QStringLiteral("txtName"))->setText(name);
        pages->Edit(QStringLiteral("txtNick"))->setText(nick);
        pages->Edit(QStringLiteral("txtPriEmail"))->setText(nick + QStringLiteral("@mail.example"));
        pages->Edit(QStringLiteral("txtOrgName"))->setText(QStringLiteral("恒信会计"));
        pages->Edit(QStringLiteral("txtWorkMobile"))->setText(QStringLiteral("13800000000"));
        pages->Edit(QStringLiteral("txtWorkCity"))->setText(QStringLiteral("杭州"));
        pages->cboGender()->setCurrentIndex(1);
        EXPECT_TRUE(editor->Save());
        MainSession = a->session.get();
        // The editor does not wait for the server's answer, and a search on
        // another stream may reach the server first. The server answers one
        // stream in order: once it returns the card asked for after the
        // save, the card is stored and every search finds it.
        QString stored;
        // Declared after the text its callback writes, so the request is gone first.
        TPendingIQ readBack;
        readBack
            .Create(*rig.session, 60, QStringLiteral("get"), rig.session->BareJID(), IMConst::VCardNS,
                    [&](const QString&, TXMLTag* reply) { stored = reply ? reply->XML() : QStringLiteral("no answer"); },
                    QStringLiteral("vCard"))
            ->Send();
        ASSERT_TRUE(WaitUntil([&] { return !stored.isEmpty(); }, 60000));
        EXPECT_TRUE(stored.contains(QStringLiteral("<NICKNAME>") + nick + QStringLiteral("</NICKNAME>"))) << stored.toStdString();
    }

    static inline ProsodyServer* prosody = nullptr;
    static inline XmppComponent* component = nullptr;
    QString suffix;
    std::unique_ptr<SessionRig> a;
    std::unique_ptr<SessionRig> b;
    QStringList sentByA;
};

