/*
 * Pins the XML text of a bean in both directions. Beans are filled, written and compared with
 * complete expected documents, and replies of varying shape and encoding are parsed and looked up
 * by name. Writing yields GBK bytes without declaring an encoding, and reading falls back to GBK
 * when none is declared, which is why written beans can be read back. Refused input gives a null
 * bean, whereas a bean that cannot be written throws. Item groups can also be copied into the
 * properties of a QObject.
 */
#include "GbkCodec.h"
#include "TZarnXMLBeanParser.h"

#include <QObject>
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Decodes the GBK output so that it can be compared with ordinary Unicode literals.
QString written(const TZarnCommonXmlBean& bean)
{
    return gbk::Decode(TZarnXMLBeanParser::WriteBean(bean));
}

// The head of an untouched bean. These service fields are written even when empty and in this
// fixed order, while the user element holds only what has been set.
const QString kEmptyHead = QStringLiteral(
    "<head><service><handler/><handleTime/><action/><replyCode/><replyMessage/>"
    "<synchronize>false</synchronize></service><user/></head>");

// The declaration names no encoding although the bytes are GBK, so the reader's default has to
// stay GBK for such text to be understood.
QString rooted(const QString& head, const QString& body)
{
    return QStringLiteral("<?xml version=\"1.0\"?><root identity=\"\" version=\"1.0\">") + head + body +
           QStringLiteral("</root>");
}

} // namespace

// Compares entire documents, so a change in element order, in the treatment of empty elements or
// in escaping fails here.
TEST(BeanWriter, GoldenTexts)
{
    struct Case {
        const char* name;
        // Receives a new bean and fills in only what the case is about; everything else in the
        // expected text comes from the defaults.
        std::function<void(TZarnCommonXmlBean&)> build;
        QString head;
        QString body;
    };
    const Case cases[] = {
        {"new bean", [](TZarnCommonXmlBean&) {}, kEmptyHead, QStringLiteral("<body/>")},
        {"item group",
         [](TZarnCommonXmlBean& b) {
             // Both calls name the same group, so they fill one item element, with the properties
             // in the order they were added.
             b.Request.AddItemProperty(QStringLiteral("ZarnUser"), QStringLiteral("userName"), QStringLiteral("a"));
             b.Request.AddItemProperty(QStringLiteral("ZarnUser"), QStringLiteral("enabled"), QStringLiteral("true"));
         },
         kEmptyHead,
         QStringLiteral("<body><request><items><item name=\"ZarnUser\"><prop name=\"userName\">a</prop>"
                        "<prop name=\"enabled\">true</prop></item></items></request></body>")},
        {"parameters in byte order",
         [](TZarnCommonXmlBean& b) {
             // Parameters come out sorted by byte value and not in the order they were set: A
             // (0x41) precedes r (0x72) although it was added second.
             b.Request.SetParam(QStringLiteral("rootRegionId"), QStringLiteral("1"));
             b.Request.SetParam(QStringLiteral("A"), QStringLiteral("2"));
         },
         kEmptyHead, QStringLiteral("<body><request><A>2</A><rootRegionId>1</rootRegionId></request></body>")},
        {"raw xml replaces groups and parameters",
         [](TZarnCommonXmlBean& b) {
             // Raw XML takes precedence: the parameter and the group set below are dropped without
             // an error.
             b.Request.RawXml = QStringLiteral("<x>1</x>");
             b.Request.SetParam(QStringLiteral("p"), QStringLiteral("v"));
             b.Request.AddItemProperty(QStringLiteral("g"), QStringLiteral("n"), QStringLiteral("v"));
         },
         kEmptyHead, QStringLiteral("<body><request><x>1</x></request></body>")},
        {"response parameters only",
         [](TZarnCommonXmlBean& b) { b.Response.SetParam(QStringLiteral("declareNO"), QStringLiteral("42")); },
         kEmptyHead, QStringLiteral("<body><response><declareNO>42</declareNO></response></body>")},
        {"header fields and extras",
         [](TZarnCommonXmlBean& b) {
             b.Service.Handler = QStringLiteral("zarn.securityService");
             b.Service.Action = QStringLiteral("loginCheck");
             b.Service.Synchronize = true;
             // An extra value named like a standard field replaces that field's text in its usual
             // position. A blank name is ignored, and an unknown one is appended after the
             // standard fields.
             b.Service.AddValue(QStringLiteral("handler"), QStringLiteral("replaced"));
             b.Service.AddValue(QStringLiteral("  "), QStringLiteral("dropped"));
             b.Service.AddValue(QStringLiteral("extra"), QStringLiteral("x"));
             b.Service.AddAttribute(QStringLiteral("sign"), QStringLiteral("s"));
             b.User.LoginName = QStringLiteral("demo");
             // User fields are written in the writer's own order, so userId comes first although
             // it is set last, and fields left empty are omitted.
             b.User.Password = QStringLiteral("P");
             b.User.UserId = QStringLiteral("7");
         },
         QStringLiteral("<head><service sign=\"s\"><handler>replaced</handler><handleTime/>"
                        "<action>loginCheck</action><replyCode/><replyMessage/>"
                        "<synchronize>true</synchronize><extra>x</extra></service>"
                        "<user><userId>7</userId><loginName>demo</loginName><password>P</password></user></head>"),
         QStringLiteral("<body/>")},
        {"property value and type attributes, escaping",
         [](TZarnCommonXmlBean& b) {
             // Value and DataType become attributes, while Text becomes the element's content.
             // Quotes are escaped in the attribute and angle brackets in the text.
             TItemProperty p;
             p.Name = QStringLiteral("n");
             p.Value = QStringLiteral("v&\"");
             p.DataType = QStringLiteral("string");
             p.Text = QStringLiteral("<t>");
             b.Request.GroupNamed(QStringLiteral("g")).Properties.push_back(p);
         },
         kEmptyHead,
         QStringLiteral("<body><request><items><item name=\"g\"><prop name=\"n\" value=\"v&amp;&quot;\" "
                        "dataType=\"string\">&lt;t&gt;</prop></item></items></request></body>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZarnCommonXmlBean bean;
        c.build(bean);
        EXPECT_EQ(written(bean), rooted(c.head, c.body));
    }
}

// The note contains characters that GBK has no code for; they must survive the round trip and not
// turn into question marks.
TEST(BeanWriter, TextIsGbkAndKeepsWhatGbkCannotHold)
{
    TZarnCommonXmlBean bean;
    bean.User.LoginName = QStringLiteral("张三");
    bean.Request.SetParam(QStringLiteral("note"), QStringLiteral("€ and 😀"));
    const QByteArray bytes = TZarnXMLBeanParser::WriteBean(bean);
    // A round trip alone would also pass if both sides used the same wrong encoding, so the bytes
    // themselves are checked.
    EXPECT_TRUE(bytes.contains(QByteArray("\xd5\xc5\xc8\xfd")));  // 张三 in GBK
    const auto back = TZarnXMLBeanParser::ParseBean(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->User.LoginName, QStringLiteral("张三"));
    EXPECT_EQ(back->Request.GetParam(QStringLiteral("note")), QStringLiteral("€ and 😀"));
}

// Raw XML is inserted as markup and not escaped, so an unclosed tag would spoil the whole
// document. The writer has to throw and not send it.
TEST(BeanWriter, MalformedRawXmlIsAnError)
{
    TZarnCommonXmlBean bean;
    bean.Request.RawXml = QStringLiteral("<x>");
    EXPECT_ANY_THROW(TZarnXMLBeanParser::WriteBean(bean));
}

// Covers the variations a reply may have: another root name, white space between elements,
// attributes on service, unknown fields and items without a name.
TEST(BeanReader, ReadsRepliesTolerantly)
{
    const QByteArray reply = gbk::Encode(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<answer>\n <head>\n  <service code=\"1\"><handler>h</handler>"
        "<replyCode>0</replyCode><replyMessage>ignored</replyMessage><lastGetTime>t</lastGetTime></service>\n"
        "  <user><loginName>李四</loginName></user>\n </head>\n <body><response><declareNO>99</declareNO>"
        "<items><item><prop name=\"a\" value=\"v\">text</prop></item><item name=\"\"/><item name=\"g\">"
        "<prop name=\"b\">x</prop></item></items></response></body></answer>"));
    const auto bean = TZarnXMLBeanParser::ParseBean(reply);
    ASSERT_TRUE(bean);
    EXPECT_EQ(bean->Service.Handler, QStringLiteral("h"));
    EXPECT_EQ(bean->Service.ReplyCode, QStringLiteral("0"));
    EXPECT_EQ(bean->Service.ReplyMessage, QString());  // only "replyMsg" fills it
    // A field with no member of its own is kept as an extra value, and its name is matched without
    // regard to case.
    EXPECT_EQ(bean->Service.GetValue(QStringLiteral("REPLYMESSAGE")), QStringLiteral("ignored"));
    EXPECT_EQ(bean->Service.GetAttribute(QStringLiteral("code")), QStringLiteral("1"));
    EXPECT_EQ(bean->Service.LastGetTime, QStringLiteral("t"));
    EXPECT_EQ(bean->User.LoginName, QStringLiteral("李四"));
    EXPECT_EQ(bean->Response.GetParam(QStringLiteral("declareNO")), QStringLiteral("99"));
    ASSERT_EQ(bean->Response.Items.size(), 3u);
    // An item whose name is absent or empty is named after its position, so the first two become 0
    // and 1 while the third keeps g.
    EXPECT_EQ(bean->Response.Items[0].Name, QStringLiteral("0"));
    EXPECT_EQ(bean->Response.Items[1].Name, QStringLiteral("1"));
    EXPECT_EQ(bean->Response.Items[2].Name, QStringLiteral("g"));
    ASSERT_NE(bean->GetResponseItem(QStringLiteral("0"), QStringLiteral("A")), nullptr);
    // The value attribute wins over the element's text: property a has both and gives v, whereas b
    // has only text and gives x.
    EXPECT_EQ(bean->GetResponseItem(QStringLiteral("0"), QStringLiteral("A"))->GetValue(), QStringLiteral("v"));
    EXPECT_EQ(bean->GetResponseItem(QStringLiteral("0"), QStringLiteral("A"))->Text, QStringLiteral("text"));
    EXPECT_EQ(bean->GetResponseItemAt(2, QStringLiteral("b"))->GetValue(), QStringLiteral("x"));
    EXPECT_EQ(bean->GetResponseItem(QStringLiteral("nope"), QStringLiteral("b")), nullptr);
    // Looking up by an unknown name gives null, but a position past the end throws; with three
    // items the last valid position is 2.
    EXPECT_THROW(bean->GetResponseItemAt(3, QStringLiteral("b")), std::out_of_range);
}

// A reply is read in the encoding it declares (GBK without a declaration);
// bytes that are not valid in it, or an encoding the client cannot read,
// refuse the reply instead of giving garbled names.
TEST(BeanReader, ReadsTheEncodingTheReplyDeclares)
{
    // Has no declaration, so each case can put its own in front. The Chinese name makes a wrong
    // decoding visible, which plain ASCII would hide.
    const QString bean = QStringLiteral(
        "<root><head><service><replyCode>0</replyCode></service><user/></head><body><response><items>"
        "<item name=\"ZarnUser\"><prop name=\"name\">王会计</prop></item></items></response></body></root>");
    // Produces Unicode text only; the case chooses the bytes separately, so the declared and the
    // actual encoding can be made to disagree.
    const auto declared = [&](const char* encoding) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(QLatin1String(encoding)) + bean;
    };
    const QByteArray bom("\xEF\xBB\xBF");
    // The refused cases break the rules in different ways. FF cannot start a GBK character. Of the
    // bytes E2 82 AC, GBK takes the first two as a pair, and AC is then followed by the 3C of the
    // next tag, which is too low for a second byte. ISO-8859-1 and Big5 are refused for their
    // names alone.
    struct Case {
        const char* name;
        QByteArray text;
        bool read;
    } cases[] = {
        {"UTF-8", declared("UTF-8").toUtf8(), true},
        {"utf-8 in lower case", declared("utf-8").toUtf8(), true},
        {"GBK", gbk::Encode(declared("GBK")), true},
        {"GB2312", gbk::Encode(declared("GB2312")), true},
        {"GB18030", gbk::Encode(declared("GB18030")), true},
        {"windows-936", gbk::Encode(declared("windows-936")), true},
        {"MS936", gbk::Encode(declared("MS936")), true},
        {"CP936", gbk::Encode(declared("CP936")), true},
        {"no declaration: GBK", gbk::Encode(QStringLiteral("<?xml version=\"1.0\"?>") + bean), true},
        {"no declaration at all: GBK", gbk::Encode(bean), true},
        {"byte order mark: UTF-8", bom + bean.toUtf8(), true},
        {"UTF-8 declared, GBK bytes", gbk::Encode(declared("UTF-8")), false},
        {"GBK declared, a byte GBK has not", gbk::Encode(declared("GBK")).replace("name=", "\xFFname="), false},
        {"no declaration, a byte GBK has not", gbk::Encode(bean).replace("<user/>", "<user>\xFF</user>"), false},
        {"no declaration, UTF-8 bytes that are not GBK", bean.toUtf8().replace("<user/>", "<user>\xE2\x82\xAC</user>"),
         false},
        {"ISO-8859-1", declared("ISO-8859-1").toUtf8(), false},
        {"Big5", declared("Big5").toUtf8(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = TZarnXMLBeanParser::ParseBean(c.text);
        // DecodeText and ParseBean must agree on each case: what cannot be decoded gives no bean
        // either.
        EXPECT_EQ(TZarnXMLBeanParser::DecodeText(c.text).has_value(), c.read);
        if (!c.read) {
            EXPECT_EQ(reply, nullptr);
            continue;
        }
        ASSERT_TRUE(reply);
        const TItemProperty* name = reply->GetResponseItem(QStringLiteral("ZarnUser"), QStringLiteral("name"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->GetValue(), QStringLiteral("王会计"));
    }
}

TEST(BeanReader, RejectsWhatIsNotABean)
{
    // Empty text, plain text, a root without a head, unclosed elements and two roots.
    const char* cases[] = {"", "not xml", "<root><body/></root>", "<root><head>", "<a/><b/>"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TZarnXMLBeanParser::ParseBean(QByteArray(text)), nullptr);
    }
    // A head is all that is required: the root may have any name, and the body may be absent.
    EXPECT_NE(TZarnXMLBeanParser::ParseBean("<x><head/></x>"), nullptr);
}

TEST(BeanReader, WrittenBeansReadBack)
{
    TZarnCommonXmlBean bean;
    bean.Service.Handler = QStringLiteral("Zarn.FormData");
    bean.Request.AddItemProperty(QStringLiteral("FormData"), QStringLiteral("guid"), QStringLiteral("ABC"));
    bean.Request.SetParam(QStringLiteral("k"), QStringLiteral("v"));
    const auto back = TZarnXMLBeanParser::ParseBean(TZarnXMLBeanParser::WriteBean(bean));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Service.Handler, QStringLiteral("Zarn.FormData"));
    // Both lookups use a different case from the one written, so names are matched without regard
    // to case at the group level and at the property level.
    EXPECT_EQ(back->Request.FindGroup(QStringLiteral("formdata"))->Find(QStringLiteral("GUID"))->Text,
              QStringLiteral("ABC"));
    EXPECT_EQ(back->Request.GetParam(QStringLiteral("k")), QStringLiteral("v"));
}

namespace {
// The properties are bound to plain members so that they can be set by name through Qt's
// meta-object system. A Q_OBJECT class defined in a .cpp needs the moc output included after it,
// as the last line does.
class UserObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString userName MEMBER userName)
    Q_PROPERTY(bool enabled MEMBER enabled)
    Q_PROPERTY(int userId MEMBER userId)
public:
    QString userName;
    bool enabled = false;
    // A start value other than zero, so a failed conversion that overwrote it with 0 would be
    // noticed.
    int userId = 5;
};
} // namespace

// Property names are matched after trimming and without regard to case, and unknown ones are
// skipped. The result tells only whether the group was found: it is true here although userId
// could not be converted and one property has no counterpart.
TEST(BeanReader, ReadItemObjectFillsMatchingProperties)
{
    TRequest part;
    part.AddItemProperty(QStringLiteral("ZarnUser"), QStringLiteral(" USERNAME "), QStringLiteral("a"));
    part.AddItemProperty(QStringLiteral("ZarnUser"), QStringLiteral("enabled"), QStringLiteral("TRUE"));
    part.AddItemProperty(QStringLiteral("ZarnUser"), QStringLiteral("userId"), QStringLiteral("x12"));
    part.AddItemProperty(QStringLiteral("ZarnUser"), QStringLiteral("unknown"), QStringLiteral("1"));
    UserObject user;
    EXPECT_TRUE(part.ReadItemObject(QStringLiteral("zarnuser"), user));
    EXPECT_EQ(user.userName, QStringLiteral("a"));
    EXPECT_TRUE(user.enabled);
    EXPECT_EQ(user.userId, 5);  // not a number: left as it was
    EXPECT_FALSE(part.ReadItemObject(QStringLiteral("missing"), user));
}

#include "TZarnXMLBeanParserTest.moc"
