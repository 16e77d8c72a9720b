/*
 * Tests the XML document model from parsing to saving, together with XML escaping and the GBK
 * codec. Most tests load a short byte string, then compare the saved bytes, the tree or the exact
 * error text. Nodes are reference counted: a parent keeps its children alive, raw pointers
 * obtained from the tree do not, so they are good only until the tree is cleared or loaded again.
 * Loading normalises some of the source, so a saved document can differ from its input, but
 * loading and saving it once more must change nothing.
 */
#include "EXmlReader.h"
#include "GbkCodec.h"
#include "OutsideTool.h"
#include "TXmlDAttribute.h"
#include "TXmlDCDATASection.h"
#include "TXmlDComment.h"
#include "TXmlDDocument.h"
#include "TXmlDDocumentType.h"
#include "TXmlDElement.h"
#include "TXmlDNamedNodeMap.h"
#include "TXmlDProcessingInstruction.h"
#include "TXmlDText.h"
#include "TZarnException.h"
#include "TempRoot.h"
#include "XmlEscape.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Saving is expected to start with exactly this line, whatever declaration the source had. The
// space before ?> and the line break count, since saved output is compared byte for byte.
const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"GBK\" ?>\r\n";

void loadBytes(TXmlDDocument& doc, const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    doc.LoadFromStream(buffer);
}

// Turns a thrown model error into its text, so a table can compare messages. The marker returned
// when nothing is thrown makes a missing error fail as a mismatch; an exception not derived from
// TZarnException passes through.
QString modelError(const std::function<void()>& f)
{
    try {
        f();
    } catch (const TZarnException& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// The text of the error a load raises.
QString loadError(const QByteArray& bytes)
{
    TXmlDDocument doc;
    return modelError([&] { loadBytes(doc, bytes); });
}

} // namespace

TEST(XmlReader, MalformedInputGivesTheExactErrorText)
{
    // Where the input stops decides the text: "<a x=" lacks a value, while "<a x='1" gets past the
    // value and fails expecting an attribute. CDATA at top level and a DOCTYPE inside an element
    // fail with texts that lack the prefix the other cases share. The 600 open elements must hit
    // the depth limit, because input that merely ends inside open elements loads without error.
    struct Case {
        QByteArray xml;
        const char* error;
    } cases[] = {
        {"abc", "Ошибка в XML-документе: текст вне элемента"},
        {"  \r\n x<a/>", "Ошибка в XML-документе: текст вне элемента"},
        {"<", "Ошибка в XML-документе: неожидаемое завершение текста"},
        {"<a><!-- x -", "Ошибка в XML-документе: ожидается \"-->\""},
        {"<a><![CDATA[x", "Ошибка в XML-документе: ожидается \"]]\""},
        {"<a><![CDATA[x]] y>", "Ошибка в XML-документе: ожидается \"]]>\""},
        {"<!DOCTYPE>", "Ошибка в XML-документе: не задано имя в типе документа"},
        {"<!DOCTYPE a [<!ENTITY x 'y'>", "Ошибка в XML-документе: ожидается \">\" для типа документа"},
        {"<!ELEMENT a>", "Ошибка в XML-документе: неизвестная специальная инструкция"},
        {"<? x?><a/>", "Ошибка в XML-документе: не задано имя в обрабатывающей инструкции"},
        {"<?xml version=\"1.0\"", "Ошибка в XML-документе: ожидается \"?>\""},
        {"<a></ a>", "Ошибка в XML-документе: не задано имя закрывающего тэга элемента"},
        {"<a></a", "Ошибка в XML-документе: ожидается \">\" для закрывающего тэга элемента"},
        {"<a></a x>", "Ошибка в XML-документе: ожидается \">\" для закрывающего тэга элемента"},
        {"<a></b>", "Ошибка в XML-документе: несоответствие имени закрывающего тэга имени открывающему"},
        {"</a>", "Ошибка в XML-документе: несоответствие имени закрывающего тэга имени открывающему"},
        {"<a", "Ошибка в XML-документе: ожидается \">\" для открывающего тэга элемента"},
        {"<>", "Ошибка в XML-документе: не задано имя открывающего тэга элемента"},
        {"<a x='1' /x>", "Ошибка в XML-документе: ожидается \"/>\""},
        {"<a x>", "Ошибка в XML-документе: ожидается \"=\" для атрибута элемента"},
        {"<a x y='1'>", "Ошибка в XML-документе: ожидается \"=\" для атрибута элемента"},
        {"<a =1>", "Ошибка в XML-документе: не задано имя атрибута элемента"},
        {"<a x=", "Ошибка в XML-документе: не задано значение атрибута элемента"},
        {"<a x='1", "Ошибка в XML-документе: ожидается атрибут элемента"},
        {"<a x=1", "Ошибка в XML-документе: ожидается атрибут элемента"},
        {"<a/><![CDATA[x]]>", "XML: неправильная конструкция в XML-документе"},
        {"<a><!DOCTYPE b></a>", "XML: узел \"element\" не может содержать подузел \"documenttype\""},
        {QByteArray("<a>").repeated(600), "Ошибка в XML-документе: слишком глубокая вложенность элементов"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml.left(60).toStdString());
        EXPECT_EQ(loadError(c.xml), QString::fromUtf8(c.error));
    }
}

TEST(XmlReader, ParseErrorsAreOfTheReadersClass)
{
    TXmlDDocument doc;
    // The helper above catches the base class, so the derived class needs its own check.
    EXPECT_THROW(loadBytes(doc, "<a></b>"), EXmlReader);
}

TEST(XmlDocument, LoadAndSaveByteForByte)
{
    // The sources show what loading changes. Blank text is dropped when it holds a line break and
    // kept otherwise. Text is unescaped once: &amp;lt; is held as &lt; and escaped back to
    // &amp;lt;. A DOCTYPE keeps its name but loses its internal subset, so &e; is not expanded: it
    // stays as text and its & is escaped on saving. Bytes that form no GBK character come back
    // unchanged.
    struct Case {
        const char* name;
        QByteArray source;
        QByteArray saved;  // after the declaration line
    } cases[] = {
        {"blank text and attribute quoting", "<a> <b x='1' y=2/></a>", "<a> <b x=\"1\" y=\"2\"/></a>"},
        {"indentation dropped", "<a>\r\n  <b/>\r\n</a>\r\n", "<a><b/></a>"},
        {"one level of unescaping", "<a>&amp;lt;</a>", "<a>&amp;lt;</a>"},
        {"exact 1.0 declaration replaced", "<?xml version=\"1.0\"?><a/>", "<a/>"},
        {"declared encoding replaced", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a/>", "<a/>"},
        {"comment cdata pi", "<!-- c --><a><![CDATA[<x>&]]><?pi d?></a>", "<!-- c --><a><![CDATA[<x>&]]><?pi d?></a>"},
        {"cut off inside open elements", "<a><b>text", "<a><b>text</b></a>"},
        {"several top-level elements", "<a/><b></b>", "<a/><b/>"},
        {"repeated attribute keeps the last", "<a x=\"1\" x=\"2\"/>", "<a x=\"2\"/>"},
        {"quotes escaped in attributes", "<a x='say \"hi\"' y=\"it&apos;s\"/>",
         "<a x=\"say &quot;hi&quot;\" y=\"it&apos;s\"/>"},
        {"doctype keeps its name only", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>",
         "<!DOCTYPE a []><a>&amp;e;</a>"},
        {"blank text without line break kept", "<a>  </a>", "<a>  </a>"},
        {"gbk text and attribute", "<a t=\"\xd6\xd0\">\xce\xc4\xd7\xd6</a>", "<a t=\"\xd6\xd0\">\xce\xc4\xd7\xd6</a>"},
        {"bytes that are not gbk survive", "<a t=\"\xff\x81\">\x80\x81 \xfe\xff\xa1</a>",
         "<a t=\"\xff\x81\">\x80\x81 \xfe\xff\xa1</a>"},
        {"utf-8 bytes survive", "<a>\xe4\xb8\xad\xe6\x96\x87</a>", "<a>\xe4\xb8\xad\xe6\x96\x87</a>"},
        {"prefixed names", "<x:a xmlns:x=\"u\"><x:b/></x:a>", "<x:a xmlns:x=\"u\"><x:b/></x:a>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXmlDDocument doc;
        loadBytes(doc, c.source);
        EXPECT_EQ(doc.SaveToBytes(), kDeclaration + c.saved);
        // Only a document cut off is not whole.
        EXPECT_EQ(doc.Whole(), std::string(c.name) != "cut off inside open elements");
        // Saved output loads back to the same bytes.
        TXmlDDocument again;
        // The first load may change quotes or drop indentation; a second must find nothing left to
        // change.
        loadBytes(again, doc.SaveToBytes());
        EXPECT_EQ(again.SaveToBytes(), doc.SaveToBytes());
        // Holds for the cut-off source too, since saving wrote the end tags it lacked.
        EXPECT_TRUE(again.Whole());
    }
    // Without any element a document is not whole either.
    TXmlDDocument empty;
    loadBytes(empty, "<!-- nothing -->");
    EXPECT_FALSE(empty.Whole());
}

TEST(XmlDocument, TreeOfTheEdgeCases)
{
    TXmlDDocument doc;
    loadBytes(doc, "<a> <b x='1' y=2/></a>");
    TXmlDElement* a = doc.GetDocumentElement();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->ChildCount(), 2);
    EXPECT_EQ(a->GetFirstChild()->NodeType(), TXmlDNodeType::Text);
    EXPECT_EQ(a->GetFirstChild()->GetNodeValue(), QStringLiteral(" "));
    auto* b = static_cast<TXmlDElement*>(a->FindChild(QStringLiteral("b")));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetAttributeNode(QStringLiteral("x"))->GetNodeValue(), QStringLiteral("1"));
    EXPECT_EQ(b->GetAttributeNode(QStringLiteral("y"))->GetNodeValue(), QStringLiteral("2"));
    EXPECT_EQ(b->GetAttributeNode(QStringLiteral("x"))->ParentNode(), b);
    EXPECT_EQ(b->PreviousSibling(), a->GetFirstChild());
    EXPECT_EQ(b->ParentNode(), a);

    // From here a and b are no longer valid: loading clears the tree that owned them. Entities are
    // decoded in text but not in CDATA, so the document's text is &lt; from the first child
    // followed by &amp; from the second.
    loadBytes(doc, "<a>&amp;lt;<![CDATA[&amp;]]></a>");
    EXPECT_EQ(doc.GetDocumentElement()->GetFirstChild()->GetText(), QStringLiteral("&lt;"));
    EXPECT_EQ(doc.GetText(), QStringLiteral("&lt;&amp;"));

    // The bytes are GBK: d6 d0 is 中, ce c4 is 文, d7 d6 is 字. An element's text includes that of
    // nested elements.
    loadBytes(doc, "<a t='\xd6\xd0'>\xce\xc4<b>\xd7\xd6</b></a>");
    EXPECT_EQ(doc.GetDocumentElement()->GetText(), QStringLiteral("文字"));
    EXPECT_EQ(doc.GetDocumentElement()->GetAttributeNode(QStringLiteral("t"))->GetNodeValue(), QStringLiteral("中"));

    loadBytes(doc, "<?xml version=\"1.0\" encoding=\"GBK\"?><x:a/>");
    // The declaration is a processing instruction in the tree and counts as a child, although
    // saving puts the fixed line in its place.
    ASSERT_EQ(doc.ChildCount(), 2);
    EXPECT_EQ(doc.GetFirstChild()->NodeName(), QStringLiteral("xml"));
    EXPECT_EQ(doc.GetFirstChild()->GetNodeValue(), QStringLiteral("version=\"1.0\" encoding=\"GBK\""));
    EXPECT_EQ(doc.GetDocumentElement()->Prefix(), QStringLiteral("x"));
    EXPECT_EQ(doc.GetDocumentElement()->LocalName(), QStringLiteral("a"));
}

TEST(XmlDocument, LoadingClearsWhatTheDocumentHeld)
{
    TXmlDDocument doc;
    doc.LoadXML(QStringLiteral("<old><x/></old>"));
    doc.LoadXML(QStringLiteral("<new/>"));
    EXPECT_EQ(doc.ChildCount(), 1);
    EXPECT_EQ(doc.GetDocumentElement()->NodeName(), QStringLiteral("new"));
    // An error keeps what was built before it.
    EXPECT_THROW(doc.LoadXML(QStringLiteral("<a><b/><c></a>")), EXmlReader);
    // The parser fails at </a>, while c is still open; a already holds b and c by then, which
    // makes 2 children.
    ASSERT_NE(doc.GetDocumentElement(), nullptr);
    EXPECT_EQ(doc.GetDocumentElement()->ChildCount(), 2);
    // A missing file fails before anything is cleared.
    EXPECT_THROW(doc.LoadFromFile(QStringLiteral("/nonexistent/a.xml")), TZarnException);
    EXPECT_EQ(doc.GetDocumentElement()->NodeName(), QStringLiteral("a"));
}

TEST(XmlDocument, BuiltInCodeSavesWithTheDeclaration)
{
    TXmlDDocument doc;
    auto* root = static_cast<TXmlDElement*>(doc.AppendChild(new TXmlDElement(QStringLiteral("root"))));
    root->SetAttribute(QStringLiteral("name"), QStringLiteral("a<b&\"c'"));
    auto* item = static_cast<TXmlDElement*>(root->AppendChild(new TXmlDElement(QStringLiteral("item"))));
    item->SetText(QStringLiteral("纳税人 & 😀"));
    root->AppendChild(new TXmlDComment(QStringLiteral(" note ")));
    EXPECT_EQ(doc.SaveToBytes(),
              kDeclaration + "<root name=\"a&lt;b&amp;&quot;c&apos;\"><item>\xc4\xc9\xcb\xb0\xc8\xcb &amp; "
                             "&#x1F600;</item><!-- note --></root>");

    // GBK has no form for the emoji: other readers get it as a character
    // reference, which this model itself keeps as text.
    item->SetText(QStringLiteral("纳税人 & <ok>"));
    TempRoot temp;
    const QString file = temp.path() + QStringLiteral("data/out.xml");
    doc.SaveToFile(file);
    TXmlDDocument read;
    read.LoadFromFile(file);
    EXPECT_EQ(read.SaveToBytes(), doc.SaveToBytes());
    // expat agrees that the output is well-formed (its bytes read as Latin-1,
    // since expat has no GBK of its own).
    RunOutsideTool(QStringLiteral("xmlwf"), {QStringLiteral("-e"), QStringLiteral("ISO-8859-1"), file});
    // xmlwf prints a line when a file is not well-formed and nothing when it is, so empty output
    // is the pass.
    const QByteArray report =
        RunOutsideTool(QStringLiteral("xmlwf"), {QStringLiteral("-e"), QStringLiteral("ISO-8859-1"), file});
    EXPECT_TRUE(report.isEmpty()) << report.toStdString();
}

TEST(XmlNodes, NestingRulesAndMessages)
{
    TXmlDDocument doc;
    auto* a = static_cast<TXmlDElement*>(doc.AppendChild(new TXmlDElement(QStringLiteral("a"))));
    const TRef<TXmlDAttribute> attribute = MakeRef<TXmlDAttribute>(QStringLiteral("x"), QStringLiteral("1"));
    EXPECT_EQ(modelError([&] { a->AppendChild(attribute.get()); }),
              QStringLiteral("XML: узел \"element\" не может содержать подузел \"attribute\""));
    const TRef<TXmlDText> text = MakeRef<TXmlDText>(QStringLiteral("t"));
    EXPECT_EQ(modelError([&] { text->AppendChild(new TXmlDElement(QStringLiteral("b"))); }),
              QStringLiteral("XML: узел \"text\" не может содержать подузлы"));
    EXPECT_EQ(modelError([&] { doc.AppendChild(new TXmlDText(QStringLiteral("t"))); }),
              QStringLiteral("XML: узел \"document\" не может содержать подузел \"text\""));
    EXPECT_EQ(modelError([&] { doc.SetNodeValue(QStringLiteral("v")); }),
              QStringLiteral("XML: Нельзя изменять значение узла \"document\""));
    EXPECT_EQ(modelError([&] { doc.SetText(QStringLiteral("v")); }),
              QStringLiteral("XML: Нельзя изменять текст узла \"document\""));
    EXPECT_EQ(modelError([&] { a->SetNodeValue(QStringLiteral("v")); }),
              QStringLiteral("XML: Нельзя изменять значение узла \"element\""));
    // The attribute is in a's map; a second linked list refuses it.
    a->Attributes().Insert(attribute.get(), -1);
    // Inserting into a list does not move a node, as AppendChild() does: the node must be free,
    // and this one still belongs to a's attributes.
    EXPECT_EQ(modelError([&] { MakeRef<TXmlDElement>(QStringLiteral("c"))->Attributes().Insert(attribute.get(), -1); }),
              QStringLiteral("XML: Нельзя добавлять узел в два списка"));
    EXPECT_EQ(modelError([&] { a->AppendChild(a); }), QStringLiteral("XML: узел не может содержать сам себя"));
    // A node whose parent does not list it among its children.
    const TRef<TXmlDDocumentType> type = MakeRef<TXmlDDocumentType>(QStringLiteral("t"));
    // The attribute's parent is a, but a keeps it with its attributes and not its children. The
    // move fails when it looks for the node in the child list it is to leave.
    EXPECT_EQ(modelError([&] { type->AppendChild(attribute.get()); }), QStringLiteral("XML: Не найден подузел для удаления"));
    // a has no children, as the earlier attempts were refused, so 5 lies past the end.
    EXPECT_EQ(modelError([&] { a->InsertChild(new TXmlDText(QStringLiteral("t")), 5); }),
              QStringLiteral("List index out of bounds (5)"));
}

TEST(XmlNodes, AppendingMovesANodeAndKeepsTheLinks)
{
    TXmlDDocument doc;
    doc.LoadXML(QStringLiteral("<r><a><x/><y/><z/></a><b/></r>"));
    TXmlDNode* r = doc.GetDocumentElement();
    TXmlDNode* a = r->FindChild(QStringLiteral("a"));
    TXmlDNode* b = r->FindChild(QStringLiteral("b"));
    TXmlDNode* y = a->FindChild(QStringLiteral("y"));
    // y has a parent already, so appending takes it out of a first. x and z must then be linked to
    // each other, leaving a with 2 of its 3 children.
    b->AppendChild(y);
    EXPECT_EQ(y->ParentNode(), b);
    EXPECT_EQ(a->ChildCount(), 2);
    EXPECT_EQ(a->GetFirstChild()->NextSibling(), a->GetLastChild());
    EXPECT_EQ(a->GetLastChild()->PreviousSibling(), a->GetFirstChild());
    EXPECT_EQ(doc.GetXml(), QStringLiteral("<r><a><x/><z/></a><b><y/></b></r>"));

    EXPECT_EQ(r->InsertChild(new TXmlDProcessingInstruction(QStringLiteral("p"), QStringLiteral("d")), 0), 0);
    EXPECT_EQ(r->GetFirstChild()->NextSibling(), a);
    EXPECT_EQ(a->PreviousSibling(), r->GetFirstChild());
    r->ChildNodes().Delete(0);
    EXPECT_EQ(a->PreviousSibling(), nullptr);
    EXPECT_EQ(r->ChildNodes().IndexOf(b), 1);
    // Starts at a value that neither a position nor the usual -1 for not found would give, so an
    // index left unset is noticed.
    qsizetype index = -2;
    EXPECT_EQ(r->ChildNodes().FindByName(QStringLiteral("b"), &index), b);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(r->ChildNodes().GetNamedItem(QStringLiteral("none")), nullptr);

    // A node held elsewhere outlives its parent and loses its links.
    TRef<TXmlDNode> kept(y);
    // Clearing drops the document's reference to r and with it the subtree. y survives through
    // `kept` alone, hence the count of 1 and the missing parent; r, a and b must not be used after
    // this.
    doc.ClearChildren();
    EXPECT_EQ(kept->ParentNode(), nullptr);
    EXPECT_EQ(kept->RefCount(), 1);
    EXPECT_EQ(kept->GetXml(), QStringLiteral("<y/>"));
}

TEST(XmlNodes, ValuesTextsAndClones)
{
    TXmlDElement e(QStringLiteral("p:e"));
    e.SetAttribute(QStringLiteral("k"), QStringLiteral("1"));
    e.SetAttribute(QStringLiteral("k"), QStringLiteral("2"));
    EXPECT_EQ(e.AttributeCount(), 1);
    e.AppendChild(new TXmlDText(QStringLiteral("a")));
    e.AppendChild(new TXmlDCDATASection(QStringLiteral("b")));
    e.AppendChild(new TXmlDComment(QStringLiteral("c")));
    EXPECT_EQ(e.GetText(), QStringLiteral("ab"));
    EXPECT_EQ(e.GetNodeValue(), QString());
    const TRef<TXmlDNode> clone = e.CloneNode();
    // Without an argument the clone has the tag name but neither attributes nor children.
    EXPECT_EQ(clone->GetXml(), QStringLiteral("<p:e/>"));
    e.SetText(QStringLiteral("x<y"));
    // SetText() replaced the three earlier children with the new text and left the attributes
    // alone.
    EXPECT_EQ(e.GetXml(), QStringLiteral("<p:e k=\"2\">x&lt;y</p:e>"));
    e.SetTagName(QStringLiteral("q:f"));
    EXPECT_EQ(e.Prefix(), QStringLiteral("q"));
    EXPECT_EQ(e.LocalName(), QStringLiteral("f"));
    e.ClearAttributes();
    e.ClearChildren();
    EXPECT_EQ(e.GetXml(), QStringLiteral("<q:f/>"));

    // An empty document gives an empty string: GetXml() writes no declaration, while SaveToBytes()
    // does. CDATA content is written as it is, whereas text and attribute values are escaped.
    struct Case {
        TRef<TXmlDNode> node;
        const char* name;
        const char* typeName;
        const char* xml;
    } cases[] = {
        {MakeRef<TXmlDComment>(QStringLiteral("c")), "#comment", "comment", "<!--c-->"},
        {MakeRef<TXmlDText>(QStringLiteral("<")), "#text", "text", "&lt;"},
        {MakeRef<TXmlDCDATASection>(QStringLiteral("<")), "#cdata-section", "cdatasection", "<![CDATA[<]]>"},
        {MakeRef<TXmlDProcessingInstruction>(QStringLiteral("t"), QStringLiteral("d")), "t", "processinginstruction",
         "<?t d?>"},
        {MakeRef<TXmlDAttribute>(QStringLiteral("n"), QStringLiteral("'")), "n", "attribute", "n=\"&apos;\""},
        {MakeRef<TXmlDDocumentType>(QStringLiteral("html")), "html", "documenttype", "<!DOCTYPE html []>"},
        {MakeRef<TXmlDDocument>(), "#document", "document", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.node->NodeName(), QString::fromLatin1(c.name));
        EXPECT_EQ(c.node->GetNodeTypeName(), QString::fromLatin1(c.typeName));
        EXPECT_EQ(c.node->GetXml(), QString::fromLatin1(c.xml));
        // These nodes have neither attributes nor children, so a clone must give the same XML.
        const TRef<TXmlDNode> copy = c.node->CloneNode();
        EXPECT_EQ(copy->GetXml(), c.node->GetXml());
        EXPECT_EQ(copy->NodeType(), c.node->NodeType());
    }
}

TEST(XmlEscaping, FiveEntitiesOnly)
{
    EXPECT_EQ(XmlEscape(QStringLiteral("&<>\"'x")), QStringLiteral("&amp;&lt;&gt;&quot;&apos;x"));
    // Decoding is a single pass: &amp;lt; gives &lt; and not <. Anything that is not one of the
    // five names, such as &nbsp; or a lone &, stays as written; in a&&lt; the first & is kept and
    // the second starts the entity.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"&amp;lt;", "&lt;"}, {"&lt;&gt;&quot;&apos;&amp;", "<>\"'&"}, {"&#65;&nbsp;&", "&#65;&nbsp;&"},
                 {"a&&lt;", "a&<"},  {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(XmlUnescape(QString::fromLatin1(c.in)), QString::fromLatin1(c.out));
    }
}

// Readers of outside files ask for character references too; the entities
// and references are decoded in one pass, never twice.
TEST(XmlEscaping, CharacterReferencesWhenAsked)
{
    // A reference that names no valid character is kept whole: zero, the surrogate D800, 110000 as
    // it lies beyond the last code point 10FFFF, digits missing or not fitting the base, or no
    // closing semicolon. 4E2D in hex is 20013 in decimal, so both forms give 中.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"&#65;&#x42;&#X43;", "AB&#X43;"},  // the "x" is lower case only
        {"&#x4E2D;&#20013;", "中中"},
        {"&#x2A6A5;", "𪚥"},                 // beyond the first plane
        {"&amp;#65;", "&#65;"},              // an escaped "&" starts no reference
        {"&#0;&#xD800;&#x110000;&#1a;&#;&#x;&#65", "&#0;&#xD800;&#x110000;&#1a;&#;&#x;&#65"},
        {"&#000000065;", "&#000000065;"},    // too many digits
        {"&lt;&#60;", "<<"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(XmlUnescape(QString::fromUtf8(c.in), true), QString::fromUtf8(c.out));
    }
    // A document loaded as it is keeps them as written.
    QByteArray bytes("<?xml version=\"1.0\" encoding=\"GBK\" ?>\r\n<a b=\"&#65;\">&#x4E2D;</a>");
    // Two buffers over the same bytes, so each load begins at the start. They point to `bytes`
    // without copying it, so it must outlive them.
    QBuffer kept(&bytes);
    kept.open(QIODevice::ReadOnly);
    TXmlDDocument document;
    document.LoadFromStream(kept);
    EXPECT_EQ(document.GetDocumentElement()->GetText(), QStringLiteral("&#x4E2D;"));
    QBuffer decoded(&bytes);
    decoded.open(QIODevice::ReadOnly);
    document.LoadFromStream(decoded, TXmlDDocument::CharacterReferences::Decoded);
    EXPECT_EQ(document.GetDocumentElement()->GetText(), QStringLiteral("中"));
    EXPECT_EQ(document.GetDocumentElement()->GetAttributeNode(QStringLiteral("b"))->GetNodeValue(), QStringLiteral("A"));
}

TEST(GbkCodec, EveryByteSequenceSurvivesDecodeAndEncode)
{
    QByteArray all;
    // Trail bytes go 0, 3, up to 255, which is 86 for each of the 256 lead bytes, or 44032 bytes
    // in all. They are decoded as one run, so pairs also form across the loop's own: after a lead
    // below 0x80, which stands alone, a high trail byte can join the next lead.
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; trail += 3) {
            all.append(char(lead));
            all.append(char(trail));
        }
    }
    EXPECT_EQ(gbk::Encode(gbk::Decode(all)), all);
    EXPECT_EQ(gbk::Decode(QByteArray("\xc4\xc9\xcb\xb0\xc8\xcb")), QStringLiteral("纳税人"));
    EXPECT_TRUE(gbk::CanEncode(QStringLiteral("纳税人abc")));
    EXPECT_FALSE(gbk::CanEncode(QStringLiteral("😀")));
    // Encode() on its own loses what GBK lacks: the emoji, two UTF-16 units, becomes one question
    // mark. Saving a document writes a character reference instead, so code that encodes text
    // directly needs CanEncode() first if the loss matters.
    EXPECT_EQ(gbk::Encode(QStringLiteral("a😀")), QByteArray("a?"));
}
