// Data forms on real widgets: what each kind of field shows and what the
// submitted form holds, as golden stanzas.
#include "ModelTestSupport.h"
#include "UiTestSupport.h"

#include "TXMLTag.h"
#include "TframeGeneric.h"
#include "TfrmXData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Renders data-form stanzas with TfrmXData and compares the submit it builds, or the widgets it
// makes, with exact expected values. The table-driven test parses one message, may edit its first
// field, calls BuildSubmit and compares the XML as text, or expects a null result with a toast.
// The other tests render through a fixture helper and look at titles, labels, editors, buttons and
// size. Both fixtures hold a MivoRig, so the session and the core's windows exist before a form is
// made, and each test body ends by deleting its forms while that rig is still alive.
QString Message(const QString& formType, const QString& fields, const QString& extra = {})
{
    // The three-argument arg fills all places in one pass, so a "%1" inside the fields is not
    // replaced again. The extra text lands directly behind the from attribute, so it has to bring
    // its own leading space.
    return QStringLiteral("<message from=\"svc.localhost\"%1><x xmlns=\"jabber:x:data\" type=\"%2\">%3</x></message>")
        .arg(extra, formType, fields);
}

// The submit of a message form without thread and title.
QString Submitted(const QString& fields)
{
    // The comparison is on serialized text, and a form without fields is written as a self-closing
    // x element, so it needs a string of its own.
    if (fields.isEmpty())
        return QStringLiteral("<message to=\"svc.localhost\"><body/><x type=\"submit\" xmlns=\"jabber:x:data\"/></message>");
    return QStringLiteral("<message to=\"svc.localhost\"><body/><x type=\"submit\" xmlns=\"jabber:x:data\">%1</x></message>").arg(fields);
}

// One row of the submit table: the fields that go into the form and what has to come out. A null
// edit submits the form just as it was rendered.
struct SubmitCase
{
    // Becomes the test's name suffix, so it must be unique in the table and keep to characters
    // gtest accepts in names.
    const char* name;
    const char* fields;
    // Applied to the first field frame before the submit.
    std::function<void(TframeGeneric&)> edit;
    // An empty string is not a refusal: it expects a submit that is built but carries no field.
    const char* submitted;  // nullptr: refused
};

// Takes one table row per test. gtest builds a new fixture for each row, and the rig's destructor
// deletes the current toast, so a refusal in one row cannot satisfy the toast check of the next.
class XDataSubmitTest : public ::testing::TestWithParam<SubmitCase>
{
protected:
    MivoRig rig;
};

TEST_P(XDataSubmitTest, SubmitsGoldenStanza)
{
    const SubmitCase& c = GetParam();
    auto packet = ParseXml(Message(QStringLiteral("form"), QString::fromUtf8(c.fields)));
    // Stops the test here when the XML does not parse, because the packet is dereferenced below.
    ASSERT_TRUE(packet);
    auto* form = new TfrmXData;
    form->Render(*packet);
    // value(0) yields a null pointer for an empty list, so a row with an edit must have at least
    // one field.
    if (c.edit)
        c.edit(*form->Fields().value(0));
    auto submit = form->BuildSubmit();
    // A refusal has two signs, and both are checked: no stanza comes back, and the user is told
    // why by a toast.
    if (!c.submitted) {
        EXPECT_EQ(submit, nullptr);
        EXPECT_EQ(ToastText(), QStringLiteral("All required fields must be filled out"));
    } else {
        ASSERT_TRUE(submit);
        // An exact text match, so the order of attributes and fields counts as well as their
        // content.
        EXPECT_EQ(submit->XML(), Submitted(QString::fromUtf8(c.submitted)));
    }
    delete form;
}

// Works only for fields whose editor is a QLineEdit; for another widget the cast gives null. The
// rows that call it use text-single, text-private, jid and jid-single fields.
void SetText(TframeGeneric& frame, const QString& text)
{
    qobject_cast<QLineEdit*>(frame.Editor())->setText(text);
}

// The rows pin down where kinds of field differ. A list-multi with values q, b, a and options a, b
// submits a, b: the unknown q is dropped. A text-multi of "one", empty, "three" keeps the empty
// middle value, but one with only blank values is left out. A blank text-single is left out too,
// while " a b " goes out with its spaces. The text "a@b@c" is refused in a jid field and accepted
// in a jid-single field.
INSTANTIATE_TEST_SUITE_P(
    Table, XDataSubmitTest,
    ::testing::Values(
        SubmitCase{"ListSingleWithUnknownValue",
                   "<field var=\"c\" type=\"list-single\"><value>z</value><option label=\"A\"><value>a</value></option></field>", nullptr, ""},
        SubmitCase{"ListSingleKnownValue",
                   "<field var=\"c\" type=\"list-single\"><value>b</value><option label=\"A\"><value>a</value></option>"
                   "<option label=\"B\"><value>b</value></option></field>",
                   nullptr, "<field var=\"c\"><value>b</value></field>"},
        SubmitCase{"ListSingleWithoutOptions", "<field var=\"c\" type=\"list-single\"><value>b</value></field>", nullptr, ""},
        SubmitCase{"ListMultiIgnoresUnknownValues",
                   "<field var=\"m\" type=\"list-multi\"><value>q</value><value>b</value><value>a</value>"
                   "<option label=\"A\"><value>a</value></option><option label=\"B\"><value>b</value></option></field>",
                   nullptr, "<field var=\"m\"><value>a</value><value>b</value></field>"},
        SubmitCase{"BooleanOne", "<field var=\"b\" type=\"boolean\"><value>1</value></field>", nullptr,
                   "<field var=\"b\"><value>1</value></field>"},
        // XEP-0004 also writes true as "true".
        SubmitCase{"BooleanTrueWord", "<field var=\"b\" type=\"boolean\"><value>true</value></field>", nullptr,
                   "<field var=\"b\"><value>1</value></field>"},
        SubmitCase{"BooleanFalse", "<field var=\"b\" type=\"boolean\"><value>false</value></field>", nullptr,
                   "<field var=\"b\"><value>0</value></field>"},
        SubmitCase{"BooleanWithoutValue", "<field var=\"b\" type=\"boolean\"/>", nullptr, "<field var=\"b\"><value>0</value></field>"},
        SubmitCase{"HiddenKeepsItsValue", "<field var=\"FORM_TYPE\" type=\"hidden\"><value>urn:x</value></field>", nullptr,
                   "<field var=\"FORM_TYPE\"><value>urn:x</value></field>"},
        SubmitCase{"TextMultiThreeValues",
                   "<field var=\"t\" type=\"text-multi\"><value>one</value><value/><value>three</value></field>", nullptr,
                   "<field var=\"t\"><value>one</value><value></value><value>three</value></field>"},
        SubmitCase{"TextMultiBlank", "<field var=\"t\" type=\"text-multi\"><value>  </value><value> </value></field>", nullptr, ""},
        SubmitCase{"TextSingleBlankLeftOut", "<field var=\"s\" type=\"text-single\"><value>  </value></field>", nullptr, ""},
        SubmitCase{"TextSingleUntrimmed", "<field var=\"s\"/>",
                   [](TframeGeneric& f) { SetText(f, QStringLiteral(" a b ")); }, "<field var=\"s\"><value> a b </value></field>"},
        SubmitCase{"UnknownTypeIsAnEdit", "<field var=\"u\" type=\"no-such-type\"><value>v</value></field>", nullptr,
                   "<field var=\"u\"><value>v</value></field>"},
        SubmitCase{"RequiredEmptyRefused", "<field var=\"r\" type=\"text-single\"><required/></field>", nullptr, nullptr},
        SubmitCase{"RequiredFilled", "<field var=\"r\" type=\"text-private\"><required/></field>",
                   [](TframeGeneric& f) { SetText(f, QStringLiteral("pw")); }, "<field var=\"r\"><value>pw</value></field>"},
        SubmitCase{"OptionalEmptyJidValid", "<field var=\"j\" type=\"jid\"/>", nullptr, ""},
        SubmitCase{"RequiredEmptyJidRefused", "<field var=\"j\" type=\"jid\"><required/></field>", nullptr, nullptr},
        SubmitCase{"BadJidRefused", "<field var=\"j\" type=\"jid\"/>", [](TframeGeneric& f) { SetText(f, QStringLiteral("a@b@c")); },
                   nullptr},
        SubmitCase{"JidSingleNotChecked", "<field var=\"j\" type=\"jid-single\"/>",
                   [](TframeGeneric& f) { SetText(f, QStringLiteral("a@b@c")); }, "<field var=\"j\"><value>a@b@c</value></field>"},
        SubmitCase{"FixedSendsNothing", "<field type=\"fixed\"><value>Read me</value></field>", nullptr, ""},
        SubmitCase{"NoFields", "", nullptr, ""}),
    [](const ::testing::TestParamInfo<SubmitCase>& info) { return std::string(info.param.name); });

class XDataFormTest : public ::testing::Test
{
protected:
    // Returns a form the caller must delete. The parse check is an EXPECT because gtest's ASSERT
    // macros return without a value and so cannot be used in a function that returns one.
    TfrmXData* Render(const QString& xml)
    {
        auto packet = ParseXml(xml);
        EXPECT_TRUE(packet);
        auto* form = new TfrmXData;
        form->Render(*packet);
        return form;
    }
    MivoRig rig;
};

TEST_F(XDataFormTest, LabelsCaptionsAndEditors)
{
    TfrmXData* form = Render(Message(
        QStringLiteral("form"),
        QStringLiteral("<title>Sign up</title><instructions>Fill in</instructions>"
                       "<field var=\"name\" label=\"Name\"><required/></field>"
                       "<field var=\"city\" desc=\"Where\"/>"
                       "<field var=\"pw\" type=\"text-private\"/>"
                       "<field var=\"who\" type=\"jid-single\"/>"
                       "<field var=\"opts\" type=\"list-multi\"><option label=\"A\"><value>a</value></option></field>"
                       "<field var=\"FORM_TYPE\" type=\"hidden\"><value>x</value></field>")));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Sign up"));
    EXPECT_EQ(form->lblIns()->text(), QStringLiteral("Fill in"));
    const QList<TframeGeneric*> fields = form->Fields();
    // Guards the indexes used below. The hidden field counts too, which makes six.
    ASSERT_EQ(fields.size(), 6);
    EXPECT_EQ(fields[0]->objectName(), QStringLiteral("xDataFrame0"));
    // The required mark is put before the label and a colon after it: "Name" becomes "* Name:".
    EXPECT_EQ(fields[0]->lblLabel()->text(), QStringLiteral("* Name:"));
    // A required field without a desc still gets a tooltip, made of the required marker alone.
    EXPECT_EQ(fields[0]->toolTip(), QStringLiteral("(必要)"));
    // Without a label the caption falls back to the field's var.
    EXPECT_EQ(fields[1]->lblLabel()->text(), QStringLiteral("city:"));
    EXPECT_EQ(fields[1]->toolTip(), QStringLiteral("Where"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(fields[2]->Editor())->echoMode(), QLineEdit::Password);
    ASSERT_NE(fields[3]->PickButton(), nullptr);
    EXPECT_NE(qobject_cast<QListWidget*>(fields[4]->Editor()), nullptr);
    // A hidden field keeps its frame in the list but takes no room in the layout.
    EXPECT_EQ(fields[5]->height(), 0);
    // The editors start at one column.
    EXPECT_EQ(fields[0]->Editor()->x(), fields[1]->Editor()->x());
    // isVisibleTo tells whether the button would show along with its form, so the answer does not
    // depend on the window being on screen.
    EXPECT_TRUE(form->btnOK()->isVisibleTo(form));
    // A refused submit colours the required label red and keeps the window.
    form->Submit();
    EXPECT_EQ(fields[0]->lblLabel()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_FALSE(form->Answered());
    delete form;
}

// The type attribute of the x element decides the mode: result, cancel and submit are each
// rendered differently from a form to fill in.
TEST_F(XDataFormTest, ResultShowsOnlyCloseAndCancelledShowsTheSender)
{
    TfrmXData* result = Render(Message(QStringLiteral("result"), QStringLiteral("<field var=\"a\"><value>1</value></field>")));
    // With no title element in the form, the window title is made from the sender's address.
    EXPECT_EQ(result->windowTitle(), QStringLiteral("Form from svc.localhost"));
    EXPECT_FALSE(result->btnOK()->isVisibleTo(result));
    EXPECT_EQ(result->btnCancel()->text(), QStringLiteral("Close"));
    delete result;
    TfrmXData* cancelled = Render(Message(QStringLiteral("cancel"), QString()));
    EXPECT_EQ(cancelled->windowTitle(), QStringLiteral("Cancelled"));
    EXPECT_EQ(cancelled->lblIns()->text(), QStringLiteral("svc.localhost cancelled your form."));
    delete cancelled;
    // A form shown for information disables its editors and shows hidden fields.
    TfrmXData* shown = Render(Message(QStringLiteral("submit"), QStringLiteral("<field var=\"h\" type=\"hidden\"><value>v</value></field>")));
    // In this mode the hidden field has a real editor, whose text is checked below; the size check
    // guards the index.
    ASSERT_EQ(shown->Fields().size(), 1);
    EXPECT_FALSE(shown->Fields()[0]->Editor()->isEnabled());
    EXPECT_EQ(qobject_cast<QLineEdit*>(shown->Fields()[0]->Editor())->text(), QStringLiteral("v"));
    delete shown;
}

TEST_F(XDataFormTest, RepliesKeepThreadAndQueryNamespace)
{
    TfrmXData* threaded = Render(QStringLiteral("<message from=\"a@b/c\"><thread>th1</thread><x xmlns=\"jabber:x:data\" type=\"form\">"
                                                "<title>T</title></x></message>"));
    // The sender becomes the recipient, the thread is copied in ahead of the body, and the form's
    // title is repeated inside the submitted x element.
    EXPECT_EQ(threaded->BuildSubmit()->XML(), QStringLiteral("<message to=\"a@b/c\"><thread>th1</thread><body/>"
                                                              "<x type=\"submit\" xmlns=\"jabber:x:data\"><title>T</title></x></message>"));
    delete threaded;
    TfrmXData* iq = Render(QStringLiteral("<iq from=\"room@conference.localhost\" type=\"result\" id=\"1\"><query "
                                          "xmlns=\"http://jabber.org/protocol/muc#owner\"><x xmlns=\"jabber:x:data\" type=\"form\"/></query></iq>"));
    // A form that came inside an iq is answered with an iq of type set, and the query element
    // keeps the namespace it arrived with.
    const QString xml = iq->BuildSubmit()->XML();
    // Only the text before and after the id value is compared, so the test does not depend on
    // which id the reply carries. The XML is printed on failure.
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<iq id=\""))) << xml.toStdString();
    EXPECT_TRUE(xml.endsWith(QStringLiteral("\" to=\"room@conference.localhost\" type=\"set\"><query xmlns=\"http://jabber.org/protocol/muc#owner\">"
                                            "<x type=\"submit\" xmlns=\"jabber:x:data\"/></query></iq>")))
        << xml.toStdString();
    delete iq;
}

TEST_F(XDataFormTest, TallFormsStopAtThreeQuartersOfTheScreen)
{
    QString fields;
    // 400 multi-line fields, f0 to f399, make the content far taller than the window may become.
    for (int i = 0; i < 400; ++i)
        fields += QStringLiteral("<field var=\"f%1\" type=\"text-multi\"/>").arg(i);
    TfrmXData* form = Render(Message(QStringLiteral("form"), fields));
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    // The limit is cut to whole pixels: a screen 1050 high gives 787.5, so at most 787.
    EXPECT_LE(form->height(), int(0.75 * screenHeight));
    // The content still asks for more height than the viewport has, which shows that the fields
    // overflow into the scroll area and the height limit was really put to the test.
    EXPECT_GT(form->box()->widget()->sizeHint().height(), form->box()->viewport()->height());
    delete form;
}

} // namespace
