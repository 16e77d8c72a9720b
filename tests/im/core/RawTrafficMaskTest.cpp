#include "RawTrafficMask.h"

#include <gtest/gtest.h>

TEST(RawTrafficMask, PasswordTextIsHiddenAndTheRestKept)
{
    struct Case
    {
        const char* sent;
        const char* shown;
    } const cases[] = {
        {"<iq type='set'><query xmlns='jabber:iq:auth'><username>a</username><password>s3cr&lt;t</password></query></iq>",
         "<iq type='set'><query xmlns='jabber:iq:auth'><username>a</username><password>******</password></query></iq>"},
        // in-band registration, attributes on the element, several elements
        {"<query xmlns='jabber:iq:register'><password xml:lang='en'>one</password><password>two</password></query>",
         "<query xmlns='jabber:iq:register'><password xml:lang='en'>******</password><password>******</password></query>"},
        {"<x:password>p</x:password>", "<x:password>******</x:password>"},
        // an empty request for the field and names that merely start alike
        {"<query><password/><digest/></query>", "<query><password/><digest/></query>"},
        {"<passwords>keep</passwords>", "<passwords>keep</passwords>"},
        // a chat about passwords is text, not an element
        {"<message><body>my &lt;password&gt;x&lt;/password&gt;</body></message>",
         "<message><body>my &lt;password&gt;x&lt;/password&gt;</body></message>"},
        {"<password></password>", "<password>******</password>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskPasswords(QString::fromUtf8(c.sent)).toStdString(), c.shown);
}
