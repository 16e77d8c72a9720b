/*
 * Pushes pieces of an XML stream into a TParseThread and checks that the stanzas coming out depend
 * on the content, not on where the pieces were cut. The parser signals a bare code, and the Framer
 * then pops the tag or log line that belongs to it and notes it in order. Results are compared
 * right after the last Push(), without running an event loop. The later tests cover logging and
 * the size cap.
 */
#include "IMConstants.h"
#include "QtPrinters.h"
#include "TParseThread.h"
#include "TXMLTag.h"
#include "XMLConstants.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The root element is left open, as in a live stream, so the parser must deliver its start tag
// without waiting for the end.
const QByteArray kHeader = "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                           "xmlns:stream='http://etherx.jabber.org/streams' from='localhost' id='s1'>";

// Feeds the chunks and records what the stream would see: "xml <element>"
// per stanza and the names of other codes, in order.
struct Framer
{
    Framer() : thread(XMLConst::StreamRootName)
    {
        QObject::connect(&thread, &TParseThread::StreamCode, [this](int code) {
            // Empties the queue on each signal, so the record is complete even if several tags are
            // waiting. A log line is popped singly, one for each signal.
            if (code == IMConst::CodeTagReady)
                while (std::unique_ptr<TXMLTag> tag = thread.PopTag())
                    events << QStringLiteral("xml ") + tag->XML();
            else if (code == IMConst::CodeLogLine)
                log << thread.PopLogLine();
            else
                events << QString::number(code);
        });
    }
    Framer& Feed(const QList<QByteArray>& chunks)
    {
        for (const QByteArray& c : chunks)
            thread.Push(c);
        return *this;
    }

    TParseThread thread;
    QStringList events;
    QStringList log;
};

struct Case
{
    const char* name;
    QList<QByteArray> chunks;
    QStringList expected;
};

// Attributes come out sorted by name, not in the order sent: "from" is now ahead of "xmlns". The
// tag is closed at once because the stanzas inside it are delivered separately.
const QString kHeaderTag = QStringLiteral(
    "xml <stream:stream from=\"localhost\" id=\"s1\" xmlns=\"jabber:client\" xmlns:stream=\"http://etherx.jabber.org/streams\"/>");

// Code 8027 marks the end of the stream, whether by its closing tag or by an error, and comes
// once: after the mismatched "<a><b></a>" the later presence yields nothing. The split character
// is E4 BD A0, cut after its second byte, so the parser has to keep the unfinished bytes until the
// next chunk.
const Case kCases[] = {
    {"stanza_in_three_chunks",
     {kHeader, "<message><bo", "dy>hi</bo", "dy></message>"},
     {kHeaderTag, "xml <message><body>hi</body></message>"}},
    {"two_stanzas_in_one_chunk",
     {kHeader + "<presence/><iq type='get' id='1'/>"},
     {kHeaderTag, "xml <presence/>", "xml <iq id=\"1\" type=\"get\"/>"}},
    {"header_and_first_stanza_together",
     {kHeader + "<stream:features><auth xmlns='http://jabber.org/features/iq-auth'/></stream:features>"},
     {kHeaderTag, "xml <stream:features><auth xmlns=\"http://jabber.org/features/iq-auth\"/></stream:features>"}},
    {"keep_alive_adds_nothing", {kHeader, "    ", "\n"}, {kHeaderTag}},
    {"closing_tag_reports_8027", {kHeader, "</stream:stream>"}, {kHeaderTag, "8027"}},
    {"stanza_then_close_in_one_chunk",
     {kHeader, "<presence type='unavailable'/></stream:stream>"},
     {kHeaderTag, "xml <presence type=\"unavailable\"/>", "8027"}},
    {"nested_element_named_like_the_stanza",
     {kHeader, "<message><message>inner</message>", "<body>x</body></message>"},
     {kHeaderTag, "xml <message><message>inner</message><body>x</body></message>"}},
    {"empty_presence_delivered_at_its_end",
     {kHeader, "<presence from='a@b/c' type='probe'/", ">"},
     {kHeaderTag, "xml <presence from=\"a@b/c\" type=\"probe\"/>"}},
    {"utf8_character_split_between_chunks",
     {kHeader, QByteArray("<message><body>\xE4\xBD"), QByteArray("\xA0</body></message>")},
     {kHeaderTag, QStringLiteral("xml <message><body>你</body></message>")}},
    {"garbage_ends_the_stream", {kHeader, "hello there"}, {kHeaderTag, "8027"}},
    {"not_xml_at_all", {"HTTP/1.1 400 Bad Request\r\n\r\n"}, {"8027"}},
    {"nothing_after_the_error", {kHeader, "<a><b></a>", "<presence/>"}, {kHeaderTag, "8027"}},
};

class Framing : public ::testing::TestWithParam<Case> {};

TEST_P(Framing, Delivers)
{
    Framer framer;
    framer.Feed(GetParam().chunks);
    EXPECT_EQ(framer.events, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Stream, Framing, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Framing, SameStanzasWhateverTheChunkSize)
{
    QByteArray stream = kHeader;
    for (int i = 0; i < 50; ++i)
        stream += "<message id='" + QByteArray::number(i) + "'><body>第" + QByteArray::number(i) + "条</body></message>  ";
    // The uncut stream is the reference for all chunk sizes. Sizes 1 and 2 cut through every
    // three-byte character.
    Framer whole;
    whole.Feed({stream});
    for (int chunk : {1, 2, 3, 7, 69, 1000}) {
        SCOPED_TRACE(chunk);
        Framer pieces;
        for (qsizetype at = 0; at < stream.size(); at += chunk)
            pieces.thread.Push(QByteArrayView(stream).sliced(at, std::min<qsizetype>(chunk, stream.size() - at)));
        EXPECT_EQ(pieces.events, whole.events);
    }
    // The header and 50 messages. Without this count, the comparisons above would also pass if
    // nothing at all were delivered.
    EXPECT_EQ(whole.events.size(), 51);
}

TEST(Framing, LogLinesOnlyWhileLogging)
{
    Framer framer;
    framer.Feed({kHeader});
    EXPECT_TRUE(framer.log.isEmpty());
    framer.thread.SetLogging(true);
    // The character's first two bytes give no line of their own; it is logged whole once the third
    // arrives.
    framer.Feed({"<presence/>", "\xE4\xBD", "\xA0"});
    EXPECT_EQ(framer.log, (QStringList{"<presence/>", "你"}));
}

TEST(Framing, StanzaAboveTheCapIsSkippedAndTheStreamGoesOn)
{
    Framer framer;
    framer.Feed({kHeader, "<message from='a@b/r' id='big'><body>"});
    // 17 pieces of 65,536 bytes make 1,114,112 bytes, enough to pass the cap. Push() still has to
    // return true for each, since skipping a stanza is no stream error.
    const QByteArray filler(64 * 1024, 'x');
    for (int i = 0; i < 17; ++i)
        EXPECT_TRUE(framer.thread.Push(filler));
    framer.Feed({"</body></message>", "<presence/>"});
    // The reported size covers the whole stanza as received, tags included: 54 bytes of markup
    // plus the filler, 1,114,166 in all. The replacement keeps the start tag with its attributes,
    // so sender and id are still known, but drops the body.
    const qsizetype bytes = qsizetype(QByteArray("<message from='a@b/r' id='big'><body></body></message>").size()) + 17 * filler.size();
    EXPECT_EQ(framer.events, (QStringList{kHeaderTag,
                                          QStringLiteral("xml <#oversized bytes=\"%1\"><message from=\"a@b/r\" id=\"big\"/></#oversized>").arg(bytes),
                                          "xml <presence/>"}));
    EXPECT_TRUE(framer.thread.ErrorText().isEmpty());
}

TEST(Framing, StartTagAboveTheCapEndsTheStream)
{
    Framer framer;
    // The attribute's quote is never closed, so the start tag stays incomplete. Here the stream
    // ends instead of skipping the stanza.
    framer.Feed({kHeader, "<message a='"});
    const QByteArray filler(64 * 1024, 'x');
    // Stops as soon as the second event, the end code, has arrived; 17 pieces is the upper bound.
    for (int i = 0; i < 17 && framer.events.size() < 2; ++i)
        framer.thread.Push(filler);
    EXPECT_EQ(framer.events, (QStringList{kHeaderTag, "8027"}));
    EXPECT_TRUE(framer.thread.ErrorText().contains(QStringLiteral("policy-violation")));
}

} // namespace
