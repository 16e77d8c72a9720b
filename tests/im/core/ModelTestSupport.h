#pragma once

// A session with a stream to a quiet loopback server, for the models: the
// test feeds received packets by hand and reads what the session sent.
#include "SessionTestSupport.h"
#include "StreamTestSupport.h"
#include "TXMLTagParser.h"

#include <gtest/gtest.h>

inline std::unique_ptr<TXMLTag> ParseXml(const QString& xml)
{
    TXMLTagParser parser;
    parser.ParseString(xml, QString());
    return parser.PopTag();
}

// Records "/roster" and "/presence" events by name.
class ModelEvents
{
public:
    explicit ModelEvents(TJabberSession& session)
    {
        for (const QString& path : {IMConst::RosterEvent, IMConst::PresenceEvent})
            session.RegisterCallback(path, [this](const QString& event, TXMLTag*) { names << event; });
    }
    bool Wait(const QString& event, int ms = 10000)
    {
        return WaitUntil([&] { return names.contains(event); }, ms);
    }
    QStringList names;
};

class ModelRig
{
public:
    ModelRig() : server([](QTcpSocket&) {}), rig(QStringLiteral("alice"), QStringLiteral("pw"), server.Port())
    {
        session().RegisterDataCallback([this](const QString& event, int, const QString& text) {
            if (event == IMConst::EvDataSend && text.startsWith(u'<') && !text.startsWith(u"<stream"))
                sent << text;
        });
        EXPECT_TRUE(session().Connect());
    }
    TJabberSession& session() { return *rig.session; }

    // Dispatches the packet as if the server had sent it.
    void Receive(const QString& xml)
    {
        auto tag = ParseXml(xml);
        ASSERT_TRUE(tag) << xml.toStdString();
        session().FireEvent(IMConst::PacketEvent, tag.get());
    }
    // The sent stanzas containing the text.
    QStringList Sent(const QString& text) const { return sent.filter(text); }

    ScriptedServer server;
    SessionRig rig;
    QStringList sent;
};
