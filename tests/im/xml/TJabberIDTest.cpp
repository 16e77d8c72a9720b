/*
 * Checks how TJabberID splits an address into user, domain and resource, and which addresses
 * IsValidJID accepts. The split does no checking: "a@b@c" is taken apart without complaint, while
 * IsValidJID turns it down. Both tests are tables, so a new rule needs just a new row.
 */
#include "TJabberID.h"

#include <gtest/gtest.h>

TEST(TJabberID, SplitTable)
{
    struct Case
    {
        const char* text;
        const char* user;
        const char* domain;
        const char* resource;
        const char* jid;
    };
    // The first slash ends the address part, and an "@" counts only before it: "host/res@x" has no
    // user, and its resource is "res@x". The first "@" splits user from domain, so "a@b@c" gives
    // "a" and "b@c".
    const Case cases[] = {
        {"user@host/res", "user", "host", "res", "user@host"},
        {"user@host/a/b", "user", "host", "a/b", "user@host"},
        {"host", "", "host", "", "host"},
        {"host/res@x", "", "host", "res@x", "host"},
        {"a@b@c", "a", "b@c", "", "a@b@c"},
        {"", "", "", "", ""},
        {"用户@服务器/资源", "用户", "服务器", "资源", "用户@服务器"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TJabberID id(QString::fromUtf8(c.text));
        EXPECT_EQ(id.Raw(), QString::fromUtf8(c.text));
        EXPECT_EQ(id.User(), QString::fromUtf8(c.user));
        EXPECT_EQ(id.Domain(), QString::fromUtf8(c.domain));
        EXPECT_EQ(id.Resource(), QString::fromUtf8(c.resource));
        EXPECT_EQ(id.Jid(), QString::fromUtf8(c.jid));
        EXPECT_EQ(id.Full(), QString::fromUtf8(c.text));
    }
}

TEST(TJabberID, ParseReplacesEverything)
{
    TJabberID id(QStringLiteral("a@b/c"));
    // Parsing again must clear the parts the new text lacks; otherwise "a" and "c" would live on
    // beside the domain "d".
    id.ParseJID(QStringLiteral("d"));
    EXPECT_EQ(id.User(), QString());
    EXPECT_EQ(id.Domain(), QStringLiteral("d"));
    EXPECT_EQ(id.Resource(), QString());
    EXPECT_EQ(id.Full(), QStringLiteral("d"));
}

TEST(IsValidJID, Table)
{
    // These two lengths sit on either side of the limit of 256 characters, which holds for each
    // part by itself.
    const QString n256(256, u'n');
    const QString n257(257, u'n');
    struct Case
    {
        QString text;
        bool valid;
    };
    // Each part has its own rules. Non-ASCII letters and "!" pass in the node but not in the
    // domain, and the resource takes blanks, "@" and "/" but no tab. Empty parts are accepted, so
    // the empty string and "@/" are valid.
    const Case cases[] = {
        {QStringLiteral("user@host/res"), true},
        {QString(), true},
        {QStringLiteral("@/"), true},
        {QStringLiteral("us er@host"), false},
        {QStringLiteral("user@ho!st"), false},
        {QStringLiteral("user@host/with blanks"), true},
        {QStringLiteral("user@host/a@b/c"), true},
        {QStringLiteral("a@b@c"), false},
        {QStringLiteral("ho!st"), true},  // without "@" the node rules apply
        {QStringLiteral("用户@host"), true},
        {QStringLiteral("用户@服务器"), false},
        {QStringLiteral("a:b@host"), false},
        {QStringLiteral("a&b@host"), false},
        {QStringLiteral("a*b@host"), false},
        {QStringLiteral("a\x7f" "b@host"), false},
        {QStringLiteral("user@host/a\tb"), false},
        {QStringLiteral("😀@host"), false},  // surrogates are outside every set
        {QStringLiteral("!#$%()+,-.;=[]^_`{}~@a-b.c_d"), true},
        {n256 + QStringLiteral("@host"), true},
        {n257 + QStringLiteral("@host"), false},
        {QStringLiteral("u@") + n257, false},
        {QStringLiteral("u@h/") + n256, true},
        {QStringLiteral("u@h/") + n257, false},
    };
    for (const Case& c : cases) {
        // The trace is cut to 40 characters, so the rows with very long parts stay readable.
        SCOPED_TRACE(c.text.left(40).toStdString());
        EXPECT_EQ(IsValidJID(c.text), c.valid);
    }
}
