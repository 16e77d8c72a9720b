/*
 * Checks the password hashes of TStandardAuth and the number that StanzaErrorCode reads from a
 * stanza, without a server. The hash tests pass literals to static functions and compare the hex
 * text that comes back. The error test sends its XML through ParseTag first, so it also depends on
 * the tag parser. Tables hold the edge cases, and SCOPED_TRACE labels the row at work.
 */
#include "TStandardAuth.h"
#include "StanzaErrors.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"

#include <gtest/gtest.h>

namespace {

// The caller owns the tag; the parser that built it is gone by then.
std::unique_ptr<TXMLTag> ParseTag(const QString& xml)
{
    TXMLTagParser parser;
    parser.ParseString(xml, QString());
    return parser.PopTag();
}

// Vectors computed with Python's hashlib from the XEP-0078 definitions.
TEST(StandardAuthHashes, Digest)
{
    // The stream id and password are joined first, then trimmed.
    EXPECT_EQ(TStandardAuth::DigestHash(QStringLiteral(" abc"), QStringLiteral("secret ")),
              QStringLiteral("de0a408ef519cd62e7379039634152874895c50c"));
}

TEST(StandardAuthHashes, ZeroKnowledge)
{
    // The rows with 0 and -2 share one hash: a negative sequence counts as 0, and spaces around
    // the token are dropped.
    struct Case
    {
        const char* token;
        int sequence;
        const char* hash;
    } const cases[] = {
        {"tok42", 0, "11e67b9e120ffe5e40a9a6fb0804272b6a9912c3"},
        {"  tok42 ", 0, "11e67b9e120ffe5e40a9a6fb0804272b6a9912c3"},
        {"tok42", 3, "e8cd80bb3d10404805c7ef652f17cd0228430a7c"},
        {"tok42", -2, "11e67b9e120ffe5e40a9a6fb0804272b6a9912c3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        EXPECT_EQ(TStandardAuth::ZeroKnowledgeHash(QStringLiteral("secret"), QString::fromUtf8(c.token), c.sequence),
                  QString::fromUtf8(c.hash));
    }
    // The password's UTF-8 bytes are hashed.
    EXPECT_EQ(TStandardAuth::ZeroKnowledgeHash(QStringLiteral("pässwort"), QStringLiteral("T"), 0),
              QStringLiteral("aa3ab3ba6e9a94231dcdcc1ce7198c3b7b37f780"));
}

TEST(StanzaErrorCodes, LegacyCodeOrCondition)
{
    // A code attribute is read with its spaces trimmed, so ' 404 ' gives 404. Without one the
    // condition's element name decides, not-authorized giving 401. An unknown condition, a foreign
    // namespace or a stanza without an error gives 0.
    struct Case
    {
        const char* xml;
        int code;
    } const cases[] = {
        {"<iq type='error'><error code='401' type='auth'/></iq>", 401},
        {"<iq type='error'><error code=' 404 '/></iq>", 404},
        {"<iq type='error'><error type='auth'><not-authorized xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>", 401},
        {"<iq type='error'><error type='cancel'><conflict xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>", 409},
        {"<iq type='error'><error type='wait'><remote-server-timeout xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>", 504},
        {"<iq type='error'><error><registration-required xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/><text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>x</text></error></iq>", 407},
        {"<iq type='error'><error><not-authorized/></error></iq>", 0},  // not the stanza-error namespace
        {"<iq type='error'><error><made-up xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>", 0},
        {"<iq type='result'/>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        const std::unique_ptr<TXMLTag> tag = ParseTag(QString::fromUtf8(c.xml));
        // Stops the test before a null tag is dereferenced below.
        ASSERT_TRUE(tag);
        EXPECT_EQ(StanzaErrorCode(*tag), c.code);
    }
}

} // namespace
