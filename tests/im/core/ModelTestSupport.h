#pragma once

// A session with a stream to a quiet loopback server, for the models: the
// test feeds received packets by hand and reads what the session sent.
#include "SessionTestSupport.h"
#include "StreamTestSupport.h"
#include "TXMLTagParser.h"

#include <gtest/gtest.h>
#include <memory>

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
    // The list outlives this object: a test may free it before the session,
    // which still takes packets while it logs out.
    explicit ModelEvents(TJabberSession& session) : m_names(std::make_shared<QStringList>()), names(*m_names)
    {
        for (const QString& path : {IMConst::RosterEvent, IMConst::PresenceEvent})
            session.RegisterCallback(path, [list = m_names](const QString& event, TXMLTag*) { *list << event; });
    }
    bool Wait(const QString& event, int ms = 10000)
    {
        return WaitUntil([&] { return names.contains(event); }, ms);
    }

private:
    std::shared_ptr<QStringList> m_names;

public:
    QStringList& names;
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
