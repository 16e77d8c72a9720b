// Service forms, vCards, adding contacts and registration against Prosody
// and the directory and gateway components of tests/fixtures/xmppcomponent.
#include "FormsProsodyFixture.h"
#include "ProsodyTestSupport.h"
#include "UiTestSupport.h"
#include "WindowShot.h"

#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "StanzaErrors.h"
#include "TJabberIQ.h"
#include "TPendingIQ.h"
#include "TRegController.h"
#include "TResponders.h"
#include "TVCardPages.h"
#include "TXMLTag.h"
#include "TXMLVCard.h"
#include "TframeGeneric.h"
#include "TFrmUserSearch.h"
#include "TJUDResultView.h"
#include "TfrmAdd.h"
#include "TfrmBrowse.h"
#include "EnterpriseChoices.h"
#include "TfrmCfgTransports.h"
#include "TfrmEntInfo.h"
#include "TfrmFindEnt.h"
#include "TfrmJUD.h"
#include "TframeTopLabel.h"
#include "TfrmField.h"
#include "TfrmProfile.h"
#include "TfrmRegister.h"
#include "TfrmVCard.h"
#include "TfrmXData.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <algorithm>
#include <functional>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <gtest/gtest.h>

namespace {

// Two forms come from the component, one answered and one closed. The count of " x " lines in its
// log is expected at 1 after the submission and at 2 after the close.
TEST_F(FormsProsodyTest, FormFromTheComponentIsAnsweredOnce)
{
    TResponders responders(*a->session);
    SendMessage(*a->session, service("user"), QStringLiteral("form"));
    ASSERT_TRUE(WaitUntil([] { return FindWindow<TfrmXData>() != nullptr; }));
    TfrmXData* form = FindWindow<TfrmXData>();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Survey"));
    const QList<TframeGeneric*> fields = form->Fields();
    ASSERT_EQ(fields.size(), 3);
    // Required and empty: refused, nothing sent.
    form->btnOK()->click();
    EXPECT_EQ(ToastText(), QStringLiteral("All required fields must be filled out"));
    // Only the first field is filled in. The other two go out with the values the form arrived
    // with, which is why the submission below is expected to hold 1 for agree and g for color.
    qobject_cast<QLineEdit*>(fields[0]->Editor())->setText(QStringLiteral("Ann"));
    ShootWindow(*form, QStringLiteral("xdata-form.png"));
    form->btnOK()->click();
    ASSERT_TRUE(WaitUntil([&] { return LogLines(service("user") + QStringLiteral(" x ")) == 1; }));
    EXPECT_EQ(LastLogLine(service("user") + QStringLiteral(" x ")), service("user") + QStringLiteral(" x submit 3"));
    // The form as received does not carry type="submit", so the filter leaves only what was sent.
    // With no match value(0) is an empty string, and the checks below fail instead of reading past
    // the list.
    const QString submitted = sentByA.filter(QStringLiteral("type=\"submit\"")).value(0);
    // The test never names a thread: t1 came with the component's message and has to return with
    // the answer.
    EXPECT_TRUE(submitted.contains(QStringLiteral("<thread>t1</thread>"))) << submitted.toStdString();
    EXPECT_TRUE(submitted.contains(QStringLiteral("<field var=\"agree\"><value>1</value></field>"))) << submitted.toStdString();
    EXPECT_TRUE(submitted.contains(QStringLiteral("<field var=\"color\"><value>g</value></field>"))) << submitted.toStdString();
    // The window goes through posted events after the click, so they have to run before the search
    // for it.
    RunPosted();
    EXPECT_EQ(FindWindow<TfrmXData>(), nullptr);

    // A form closed without an answer is cancelled, once.
    SendMessage(*a->session, service("user"), QStringLiteral("form"));
    ASSERT_TRUE(WaitUntil([] { return FindWindow<TfrmXData>() != nullptr; }));
    FindWindow<TfrmXData>()->close();
    ASSERT_TRUE(WaitUntil([&] { return LogLines(service("user") + QStringLiteral(" x ")) == 2; }));
    EXPECT_EQ(LastLogLine(service("user") + QStringLiteral(" x ")), service("user") + QStringLiteral(" x cancel 0"));
}

// Follows one save to three places: the entry in the component's log, the profile as bob sees it,
// and alice's own editor opened again.
TEST_F(FormsProsodyTest, SavedCardShowsInTheProfileAndFilesTheDirectoryEntry)
{
    SaveCard(*a, QStringLiteral("王安"), QStringLiteral("anwang"));
    // The directory entry goes to the own enterprise directory.
    ASSERT_TRUE(WaitUntil([&] { return LogLines(service("user") + QStringLiteral(" entry mivo=") + jid("alice")) == 1; }))
        << component->Log().join(u'\n').toStdString();
    EXPECT_EQ(LastLogLine(service("user") + QStringLiteral(" entry")),
              QStringLiteral("%1 entry mivo=%2 nick=anwang name=王安 company=恒信会计 email=%2 domain=%3")
                  .arg(service("user"), jid("alice"), prosody->Domain()));

    // From here on the windows act for bob, so the card has to come from the server and not from
    // anything alice's session holds.
    MainSession = b->session.get();
    // The address is passed with a resource, while the profile is expected to show it without one.
    TfrmProfile* profile = ShowProfile(jid("alice") + QStringLiteral("/Zarn"));
    ASSERT_TRUE(WaitUntil([&] { return profile->CardArrived(); }));
    EXPECT_EQ(profile->windowTitle(), QStringLiteral("联系人资料"));
    EXPECT_EQ(profile->Pages()->txtJID()->text(), jid("alice"));
    EXPECT_EQ(profile->Pages()->Edit(QStringLiteral("txtName"))->text(), QStringLiteral("王安"));
    EXPECT_EQ(profile->Pages()->Edit(QStringLiteral("txtNick"))->text(), QStringLiteral("anwang"));
    EXPECT_EQ(profile->Pages()->Edit(QStringLiteral("txtWorkMobile"))->text(), QStringLiteral("13800000000"));
    EXPECT_EQ(profile->Pages()->Edit(QStringLiteral("txtWorkCity"))->text(), QStringLiteral("杭州"));
    // SaveCard chose index 1 in the editor; this is the text of that entry after the trip through
    // the stored card.
    EXPECT_EQ(profile->Pages()->cboGender()->currentText(), QStringLiteral("女"));
    EXPECT_TRUE(profile->Pages()->Edit(QStringLiteral("txtName"))->isReadOnly());
    ShootWindow(*profile, QStringLiteral("profile.png"));
    profile->Pages()->setCurrentIndex(3);
    ShootWindow(*profile, QStringLiteral("profile-groups.png"));

    // The editor reads the stored card back.
    MainSession = a->session.get();
    TfrmVCard* editor = ShowMyVCard();
    // Waits for the card itself. The end of the request would not do, since a failed request is no
    // longer pending either.
    ASSERT_TRUE(WaitUntil([&] { return editor->CardArrived(); }));
    EXPECT_EQ(editor->Pages()->Edit(QStringLiteral("txtName"))->text(), QStringLiteral("王安"));
    editor->Pages()->setCurrentIndex(1);
    ShootWindow(*editor, QStringLiteral("vcard-editor.png"));
    TfrmVCard* registration = ShowVCardRegistration();
    ShootWindow(*registration, QStringLiteral("vcard-registration.png"));
    registration->close();
    // A missing work mobile blocks the save.
    editor->Pages()->Edit(QStringLiteral("txtWorkMobile"))->clear();
    // The other fields still hold the values read from the stored card, so the empty mobile number
    // alone makes Save return false.
    EXPECT_FALSE(editor->Save());
    EXPECT_EQ(ToastText(), QStringLiteral("姓名、昵称、Email和公司及工作手机必须有值，请检查！"));
}

// What alice's card holds and the name bob's roster then has for her. With nick and fn both empty
// no card is stored at all, which is a different case from a card with empty fields.
struct AddCase
{
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    const char* nick;  // NICKNAME of the card
    const char* fn;
    const char* expected;  // roster name
};

class AddContactTest : public FormsProsodyTest, public ::testing::WithParamInterface<AddCase>
{
};

// Bob adds alice while one list takes down two kinds of event, calls to the address book and
// roster stanzas sent, in the order they happen. That list is what shows the address book was
// served first.
TEST_P(AddContactTest, NamesTheContactAfterTheCardAndFilesTheAddressFirst)
{
    const AddCase& c = GetParam();
    // alice's card: written through the editor when there is one to write.
    if (*c.nick || *c.fn) {
        MainSession = a->session.get();
        // Written the way the client's own editor writes it.
        auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
        iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
        // A fixed id, because the callback below picks out the server's answer by it.
        iq->SetAttribute(QStringLiteral("id"), QStringLiteral("card1"));
        TXMLVCard card;
        card.FN = QString::fromUtf8(c.fn);
        card.Nickname = QString::fromUtf8(c.nick);
        card.Email = QStringLiteral("alice@mail.example");
        card.FillTag(*iq);
        bool stored = false;
        // Registered before the stanza goes out, so the answer cannot pass unheard. It is declared
        // after the flag it sets and is therefore removed before the flag goes.
        const ScopedCallback storing(*a->session, QStringLiteral("/packet/iq[@id=\"card1\"]"), [&](const QString&, TXMLTag*) { stored = true; });
        a->session->SendTag(std::move(iq));
        ASSERT_TRUE(WaitUntil([&] { return stored; }));
    }
    MainSession = b->session.get();
    // The wait for the new contact further down depends on this session's roster, so the roster is
    // loaded first. The fetch also comes before the data callback is set, which keeps its own
    // roster request out of the recorded order.
    b->session->Roster().Fetch();
    ASSERT_TRUE(WaitUntil([&] { return b->session->Roster().Fetched(); }));
    QStringList order;
    const ScopedCallback sending(*b->session, [&](const QString& event, int, const QString& text) {
        // Received roster texts, such as the server's pushes, are left out; they would blur the
        // order in which the client acted.
        if (event == IMConst::EvDataSend && text.contains(QStringLiteral("jabber:iq:roster")))
            order << QStringLiteral("roster ") + text;
    });
    TfrmAdd* dialog = ShowAddContact();
    // Takes the place of the real address book with a recorder. The middle argument is not looked
    // at.
    dialog->UpdateAddressBook = [&](const QString& address, const QString&, const QString& email) {
        order << QStringLiteral("book ") + address + u' ' + email;
    };
    // A bare user name is completed with the own server.
    dialog->txtJID()->setText(QStringLiteral("alice") + suffix);
    // Called directly, since no focus change takes place in the test that would trigger it.
    dialog->txtJIDExit();
    // This suggestion is not what ends up in the roster. For user alice4 the field shows alice4,
    // yet the table expects anan, 王安 or, without a card, an empty name.
    EXPECT_EQ(dialog->txtNickname()->text(), QStringLiteral("alice") + suffix);
    dialog->Ok();
    // The item exists once the add is stored, but Ask turns to "subscribe" only after the
    // subscription request has reached the server as well. Waiting for both means both stanzas
    // have gone out.
    ASSERT_TRUE(WaitUntil([&] {
        const TJabberRosterItem* item = b->session->Roster().Find(jid("alice"));
        return item && item->Ask == QStringLiteral("subscribe");
    })) << order.join(u' ').toStdString();
    EXPECT_EQ(b->session->Roster().Find(jid("alice"))->RawNickname, QString::fromUtf8(c.expected));
    // Without a card only the roster part of the order is checked.
    if (*c.nick || *c.fn) {
        EXPECT_EQ(order.value(0), QStringLiteral("book ") + jid("alice") + QStringLiteral(" alice@mail.example"));
    }
    EXPECT_TRUE(order.last().startsWith(QStringLiteral("roster ")));
}

// The first row has both names and expects the nickname to win; the second has only the full name
// and falls back to it. The function at the end names each test after its row instead of by
// number.
INSTANTIATE_TEST_SUITE_P(Cards, AddContactTest,
                         ::testing::Values(AddCase{"NicknameOverFullName", "anan", "王安", "anan"}, AddCase{"FullNameAlone", "", "王安", "王安"},
                                           AddCase{"NoCard", "", "", ""}),
                         [](const ::testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

// One typed address and how the dialog must react: with a question, with the refusal of the own
// address, or, when question is null and selfAdd false, by going on to ask for the card.
struct AddressCase
{
    const char* name;
    const char* typed;  // %1: the suffix, %2: the domain
    const char* question;  // nullptr: none
    // The address is the user's own. This is refused with a toast and no question.
    bool selfAdd;
};

class AddressTest : public FormsProsodyTest, public ::testing::WithParamInterface<AddressCase>
{
};

// Every row presses Ok once with "No" prepared as the answer, so a question, where one comes, is
// declined.
TEST_P(AddressTest, ChecksTheAddressBeforeAskingForTheCard)
{
    const AddressCase& c = GetParam();
    MainSession = a->session.get();
    TfrmAdd* dialog = ShowAddContact();
    // The markers are replaced by their text because not every row has both. A chained arg would
    // fill the lowest number present: with suffix 7 the row "@%2" would become "@7" instead of the
    // server's domain.
    dialog->txtJID()->setText(QString::fromUtf8(c.typed).replace(QStringLiteral("%1"), suffix).replace(QStringLiteral("%2"), prosody->Domain()));
    // The record of the last box outlives a test, so an earlier question could otherwise be taken
    // for one asked here.
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    if (QString::fromUtf8(c.name) == QStringLiteral("BareNameCompleted"))
        ShootWindow(*dialog, QStringLiteral("add-contact.png"));
    // Visible before Ok in every row, so the check at the end tells what Ok did and not whether
    // the dialog had been opened.
    dialog->show();
    dialog->Ok();
    if (c.question) {
        // When no box was shown the fallback is an empty record, so the comparison fails without
        // reading an empty optional.
        EXPECT_EQ(ZarnMessageBox::LastShown().value_or(ZarnMessageBox::Record{}).text, QString::fromUtf8(c.question));
    } else {
        EXPECT_FALSE(ZarnMessageBox::LastShown().has_value());
    }
    if (c.selfAdd) {
        EXPECT_EQ(ToastText(), QStringLiteral("您不能够将您自己加入联系人列表中"));
    }
    // Refused or declined: no card is asked for and the dialog stays.
    EXPECT_EQ(dialog->VCardPending(), !c.question && !c.selfAdd);
    // A declined or refused address stays on screen to be corrected. In the one row that goes on,
    // BareNameCompleted, the dialog is still waiting for the card at this point.
    EXPECT_TRUE(dialog->isVisible());
    // Takes back the prepared "No", which would otherwise answer a question in a later test.
    ZarnMessageBox::SetNextAnswer(QMessageBox::NoButton);
}

// The own address is tried in capitals and without a domain, so both the comparison and the
// completion of a bare name have to happen before the check for it. The last two rows are unusual
// but allowed once the question is confirmed.
INSTANTIATE_TEST_SUITE_P(
    Table, AddressTest,
    ::testing::Values(AddressCase{"BareNameCompleted", "bob%1", nullptr, false}, AddressCase{"SelfInOtherCase", "ALICE%1@%2", nullptr, true},
                      AddressCase{"BareSelfCompleted", "alice%1", nullptr, true},
                      AddressCase{"NoUserPart", "@%2", "您输入的SID没有按照标准的\"用户@企业\"的格式输入，要继续吗?", false},
                      AddressCase{"WithResource", "bob%1@%2/Zarn", "SID通常不需要包含resource。 您确定要添加这个联系人SID?", false}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

// A registration sent to the user's own server sets a new password for the existing account. The
// proof is a second login with that password, not the wizard's message.
TEST_F(FormsProsodyTest, OwnServerRegistrationChangesThePassword)
{
    TfrmRegister* wizard = StartServiceRegistration(prosody->Domain());
    // Next is enabled once the server's fields are there; the field widgets looked up below do not
    // exist before that.
    ASSERT_TRUE(WaitUntil([&] { return wizard->btnNext()->isEnabled(); }));
    // Each field widget is named "fld_" plus the name the server gave the field, so the lookup
    // depends neither on order nor on caption.
    auto* user = wizard->findChild<TfrmField*>(QStringLiteral("fld_username"));
    auto* password = wizard->findChild<TfrmField*>(QStringLiteral("fld_password"));
    ASSERT_TRUE(user && password);
    EXPECT_EQ(user->lblPrompt()->text(), QStringLiteral("用户名:"));
    EXPECT_EQ(password->lblPrompt()->text(), QStringLiteral("密  码:"));
    EXPECT_EQ(password->txtData()->echoMode(), QLineEdit::Password);
    // Registered already: the registration can be removed.
    EXPECT_TRUE(wizard->btnDelete()->isEnabled());
    user->txtData()->setText(QStringLiteral("alice") + suffix);
    password->txtData()->setText(QStringLiteral("new-pw"));
    ShootWindow(*wizard, QStringLiteral("register-own.png"));
    wizard->btnNext()->click();
    ASSERT_TRUE(WaitUntil([&] { return wizard->Pages()->currentWidget() == wizard->tabResult(); }));
    // isVisibleTo asks whether the label would show if the wizard did, so the result does not
    // depend on the wizard being on screen just then.
    EXPECT_TRUE(wizard->lblOK()->isVisibleTo(wizard));
    EXPECT_EQ(wizard->btnNext()->text(), QStringLiteral("完成"));
    ShootWindow(*wizard, QStringLiteral("register-done.png"));
    wizard->btnNext()->click();
    RunPosted();
    // Another resource than the first session's, so the two logins do not compete for one full
    // address.
    auto again = TlsLogin(*prosody, QStringLiteral("alice") + suffix, QStringLiteral("new-pw"), QStringLiteral("Second"));
    EXPECT_TRUE(again->session->Authenticated());
}

// Registers with a password the gateway refuses, goes back, and tries again with one it accepts.
// The list collects announcements and sent registrations, so the two attempts leave four entries
// in alternation.
TEST_F(FormsProsodyTest, GatewayRegistrationByDataFormFilesTheGateway)
{
    // The group the gateway's contact must land in at the end. It is set before anything is
    // registered, so the later roster entry can only have taken the name from here.
    a->session->Prefs().SetString(IMConst::PrefRosterTransportGroup, QStringLiteral("网关"));
    a->session->Roster().Fetch();
    ASSERT_TRUE(WaitUntil([&] { return a->session->Roster().Fetched(); }));
    QStringList order;
    const ScopedCallback transports(*a->session, QStringLiteral("/session/transport"), [&](const QString&, TXMLTag* tag) {
        order << QStringLiteral("transport ") + tag->GetAttribute(QStringLiteral("jid"));
    });
    const ScopedCallback sending(*a->session, [&](const QString& event, int, const QString& text) {
        // Only a "set" counts. The request that fetches the form has the same namespace but is a
        // "get", and it would put an extra entry between the two announcements.
        if (event == IMConst::EvDataSend && text.contains(QStringLiteral("jabber:iq:register")) && text.contains(QStringLiteral("type=\"set\"")))
            order << QStringLiteral("set");
    });
    TfrmRegister* wizard = StartServiceRegistration(service("msn"));
    ASSERT_TRUE(WaitUntil([&] { return wizard->btnNext()->isEnabled(); }));
    // Both kinds in the reply: only the data form shows.
    EXPECT_EQ(wizard->findChild<TfrmField*>(), nullptr);
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("MSN sign-up"));
    EXPECT_EQ(wizard->lblIns()->text(), QStringLiteral("Your MSN account"));
    QList<TframeGeneric*> fields = wizard->findChildren<TframeGeneric*>();
    ASSERT_EQ(fields.size(), 3);
    // The widgets are found by object name, since the order in which findChildren returns them
    // says nothing about which is which.
    qobject_cast<QLineEdit*>(wizard->findChild<TframeGeneric*>(QStringLiteral("xDataFrame1"))->Editor())->setText(QStringLiteral("ann@msn"));
    auto* password = qobject_cast<QLineEdit*>(wizard->findChild<TframeGeneric*>(QStringLiteral("xDataFrame2"))->Editor());
    password->setText(QStringLiteral("bad"));
    ShootWindow(*wizard, QStringLiteral("register-gateway.png"));
    wizard->btnNext()->click();
    ASSERT_TRUE(WaitUntil([&] { return wizard->Pages()->currentWidget() == wizard->tabResult(); }));
    // After a refusal the only ways on are back to the fields or out of the wizard, hence Previous
    // enabled and Next disabled.
    EXPECT_TRUE(wizard->lblBad()->isVisibleTo(wizard));
    EXPECT_TRUE(wizard->btnPrev()->isEnabled());
    EXPECT_FALSE(wizard->btnNext()->isEnabled());
    ShootWindow(*wizard, QStringLiteral("register-failed.png"));
    // Kept now, because the second attempt adds a newer line and LastLogLine would then return
    // that one.
    const QString failed = LastLogLine(service("msn") + QStringLiteral(" register"));
    // Back: the fields as they were, sent again with the same key.
    wizard->btnPrev()->click();
    EXPECT_EQ(wizard->Pages()->currentWidget(), wizard->tabAgent());
    EXPECT_EQ(password->text(), QStringLiteral("bad"));
    password->setText(QStringLiteral("good"));
    wizard->btnNext()->click();
    // The result page served the failed attempt too, so the page alone does not tell the outcome.
    // The success label has to show on it as well.
    ASSERT_TRUE(WaitUntil([&] { return wizard->lblOK()->isVisibleTo(wizard) && wizard->Pages()->currentWidget() == wizard->tabResult(); }));
    const QString succeeded = LastLogLine(service("msn") + QStringLiteral(" register"));
    const QRegularExpression key(QStringLiteral("key=(\\S+)"));
    // Checked first, because two lines without any key would both give an empty capture and pass
    // the comparison that follows.
    EXPECT_FALSE(key.match(failed).captured(1).isEmpty()) << failed.toStdString();
    EXPECT_EQ(key.match(failed).captured(1), key.match(succeeded).captured(1)) << succeeded.toStdString();
    EXPECT_TRUE(succeeded.contains(QStringLiteral("username=ann@msn"))) << succeeded.toStdString();
    // "/session/transport" before each request.
    EXPECT_EQ(order, (QStringList{QStringLiteral("transport ") + service("msn"), QStringLiteral("set"), QStringLiteral("transport ") + service("msn"),
                                  QStringLiteral("set")}));
    // The gateway's presence files it in the gateways' group.
    ASSERT_TRUE(WaitUntil([&] { return a->session->Roster().Find(service("msn")) != nullptr; }));
    EXPECT_EQ(a->session->Roster().Find(service("msn"))->Groups, QStringList{QStringLiteral("网关")});
    EXPECT_FALSE(wizard->PresenceListening());
}

// The wizard is not opened by the test. A subscription request to a contact at the gateway comes
// back as an error, and that answer has to bring the wizard up.
TEST_F(FormsProsodyTest, RegistrationRequiredOpensTheWizard)
{
    // Kept in a variable for its lifetime alone: no call on it follows, yet it has to exist while
    // the error comes in.
    auto controller = TMessagingWindows::Current().CreateRegController(*a->session);
    // A contact of the gateway whose subscription comes back with 407 names the gateway.
    TMessagingWindows::Current().MonitorImplicitRegJID(QStringLiteral("someone@") + service("msn"), false);
    auto presence = std::make_unique<TXMLTag>(QStringLiteral("presence"));
    presence->SetAttribute(QStringLiteral("to"), QStringLiteral("someone@") + service("msn"));
    presence->SetAttribute(QStringLiteral("type"), QStringLiteral("subscribe"));
    a->session->SendTag(std::move(presence));
    ASSERT_TRUE(WaitUntil([] { return FindWindow<TfrmRegister>() != nullptr; }));
    TfrmRegister* wizard = FindWindow<TfrmRegister>();
    // The wizard is for the gateway itself, so the user part "someone" has to be dropped from the
    // address.
    EXPECT_EQ(wizard->ServiceJid(), service("msn"));
    EXPECT_TRUE(WaitUntil([&] { return wizard->btnNext()->isEnabled(); }));
}

TEST_F(FormsProsodyTest, ServicesThatDoNotAnswerEndInTheToast)
{
    TfrmRegister* wizard = StartServiceRegistration(QStringLiteral("silent.") + prosody->Domain());
    // The wizard closes itself on a time-out, so a plain pointer could not be asked about it
    // afterwards.
    QPointer<TfrmRegister> watch(wizard);
    // Time passes only on the session's clock, so the test reaches the limit without waiting for
    // it.
    a->clock.Advance(15);
    RunPosted();
    EXPECT_EQ(ToastText(), QStringLiteral("无法与您试图注册的服务器连接."));
    EXPECT_TRUE(watch.isNull());
}

// Covers requests caught by a disconnect, a request made offline and one made during login. In
// each case the holder must report the lost connection exactly once, later than the event or call
// that caused it, and long before its limit of 60.
TEST_F(FormsProsodyTest, ARequestThatCannotBeAnsweredEndsAtOnce)
{
    // Keeps every event, so a second answer shows up as a second entry. The reply flag stays set
    // once any answer brought a reply.
    struct Heard
    {
        QStringList events;
        bool reply = false;
    };
    // The callback keeps a reference to the record, so the record must still exist whenever the
    // request can answer.
    const auto askOn = [&](TJabberSession& session, TPendingIQ& holder, const QString& to, Heard& heard) {
        holder
            .Create(session, 60, QStringLiteral("get"), to, IMConst::VCardNS,
                    [&heard](const QString& event, TXMLTag* reply) {
                        heard.events << event;
                        heard.reply = heard.reply || reply;
                    },
                    QStringLiteral("vCard"))
            ->Send();
    };
    const auto ask = [&](TPendingIQ& holder, const QString& to, Heard& heard) { askOn(*a->session, holder, to, heard); };
    const QString nobody = QStringLiteral("nobody@") + service("silent");
    // The counterexample: this request is complete before the connection ends and must hear
    // nothing of the disconnect.
    TPendingIQ answered;
    Heard answeredHeard;
    ask(answered, a->session->BareJID(), answeredHeard);
    ASSERT_TRUE(WaitUntil([&] { return !answered.Pending(); }));

    // Three requests in the same state when the connection goes: the first is left alone, the
    // second is cancelled and the third destroyed, both from inside the disconnect event. Only the
    // first may still be answered.
    TPendingIQ onItsWay;
    TPendingIQ cancelled;
    auto freed = std::make_unique<TPendingIQ>();
    Heard onItsWayHeard, cancelledHeard, freedHeard;
    ask(onItsWay, nobody, onItsWayHeard);
    ask(cancelled, nobody, cancelledHeard);
    ask(*freed, nobody, freedHeard);
    // Registered after the holders: their answers are on their way when
    // this runs, and must not come from inside the disconnect handling.
    bool answeredInside = false;
    // Removed by number after the wait, since it refers to local variables of this test.
    const int listener = a->session->RegisterCallback(IMConst::SessionEvent, [&](const QString& event, TXMLTag*) {
        if (event != IMConst::EvDisconnected)
            return;
        answeredInside = !onItsWayHeard.events.isEmpty();
        cancelled.Cancel();
        freed.reset();
    });
    a->session->Disconnect();
    // The clock never moves: no time limit ends these.
    ASSERT_TRUE(WaitUntil([&] { return !onItsWay.Pending(); }));
    a->session->UnRegisterCallback(listener);
    // Gives any late answer for the cancelled and the destroyed request its chance to arrive;
    // without it the empty lists below would prove little.
    RunPosted();
    EXPECT_FALSE(answeredInside);
    EXPECT_EQ(onItsWayHeard.events, QStringList{IMConst::IQDisconnectedEvent});
    EXPECT_FALSE(onItsWayHeard.reply);
    EXPECT_EQ(answeredHeard.events, QStringList{IMConst::IQReplyEvent});
    EXPECT_TRUE(cancelledHeard.events.isEmpty());
    EXPECT_TRUE(freedHeard.events.isEmpty());

    // Without a connection nothing goes out, and the answer comes once the
    // caller has finished sending.
    const qsizetype sent = sentByA.size();
    TPendingIQ offline;
    Heard offlineHeard;
    ask(offline, nobody, offlineHeard);
    // Right after Send the request looks just as it does on a live connection, so code that starts
    // a request needs no separate path for being offline. The answer is delivered with the posted
    // events.
    EXPECT_TRUE(offline.Pending());
    EXPECT_TRUE(offlineHeard.events.isEmpty());
    RunPosted();
    EXPECT_EQ(offlineHeard.events, QStringList{IMConst::IQDisconnectedEvent});
    EXPECT_EQ(sentByA.size(), sent);
    // Nothing more when the time limit would have passed.
    a->clock.Advance(120);
    RunPosted();
    // The clock has moved by 120, twice the limit of 60. A timer left running would have added a
    // second event here.
    EXPECT_EQ(offlineHeard.events.size(), 1);
    EXPECT_EQ(onItsWayHeard.events.size(), 1);

    // While a login runs, its stream is no connection for a request: a
    // stanza written then would reach the server before the login.
    QStringList written;  // outlives the rig, whose end writes too
    // This rig is not logged in yet, unlike the fixture's two, which gives access to the time
    // between connecting and login.
    std::unique_ptr<SessionRig> connecting = TlsRig(*prosody, QStringLiteral("bob") + suffix, QStringLiteral("pw"));
    connecting->session->RegisterDataCallback([&](const QString& event, int, const QString& text) {
        if (event == IMConst::EvDataSend)
            written << text;
    });
    // The state needed here: the stream is active but nobody is logged in. If either check fails,
    // the rest would test something else.
    ASSERT_TRUE(connecting->session->Connect());
    ASSERT_TRUE(connecting->session->Active());
    ASSERT_FALSE(connecting->session->LoggedIn());
    TPendingIQ early;
    Heard earlyHeard;
    askOn(*connecting->session, early, nobody, earlyHeard);
    // Read while the request is pending, as the id is needed later to search the written texts.
    const QString id = early.Request()->Id();
    RunPosted();
    EXPECT_EQ(earlyHeard.events, QStringList{IMConst::IQDisconnectedEvent});
    // The login runs to its end first, so a stanza merely held back until then would be written by
    // now and found by its id.
    ASSERT_TRUE(connecting->events->Wait(IMConst::EvAuthenticated, 15000));
    EXPECT_TRUE(written.filter(id).isEmpty()) << written.join(u'\n').toStdString();
}

// The windows that wait for one request, on their way when the connection
// ends and asked again without one: each stops waiting at once, says why
// (where it speaks of failures at all) and is ready for the next try.
TEST_F(FormsProsodyTest, WindowsOfOneRequestHearAtOnceThatTheConnectionIsGone)
{
    // The cache is shared by the whole program. A reply left from an earlier test would answer the
    // browser without a request, and it would never wait.
    TBrowseCache::Instance().Clear();
    const QString silent = service("silent");
    const QString nobody = QStringLiteral("nobody@") + silent;
    // One row per kind of window. ask opens it and starts its request, pending and settled read
    // its state, and toast is the message expected afterwards, empty for a window that says
    // nothing. The rows with waitsOnSilent go through both rounds below, the others only through
    // the second.
    struct Window
    {
        const char* name;
        bool waitsOnSilent;  // its request can go to a service that never answers
        std::function<QWidget*()> ask;
        std::function<bool(QWidget*)> pending;
        std::function<bool(QWidget*)> settled;  // a window that closes is null
        QString toast;
    };
    const QString& gone = IMConst::ErrNotConnected;
    // The functions of a row receive only the window their own ask returned, so they cast without
    // a check. The registration closes itself when it fails; for that row waiting means being
    // visible and settled means being gone, and its functions have to accept null.
    const std::vector<Window> windows{
        {"user search", true,
         [&]() -> QWidget* {
             auto* w = new TFrmUserSearch(silent);
             w->setAttribute(Qt::WA_DeleteOnClose);
             w->show();
             w->EdtInput()->setText(QStringLiteral("anna"));
             w->Search();
             return w;
         },
         [](QWidget* w) { return static_cast<TFrmUserSearch*>(w)->Pending(); },
         [](QWidget* w) {
             // Ready again means that the button works and the state is back to "get_fields", so
             // that a new search starts from the beginning.
             auto* s = static_cast<TFrmUserSearch*>(w);
             return s->btnSearch()->isEnabled() && s->State() == QStringLiteral("get_fields");
         },
         gone},
        {"add contact", true,
         [&]() -> QWidget* {
             TfrmAdd* w = ShowAddContact();
             w->txtJID()->setText(nobody);
             w->Ok();
             return w;
         },
         [](QWidget* w) { return static_cast<TfrmAdd*>(w)->VCardPending(); }, [](QWidget* w) { return w->isVisible(); }, gone},
        {"contact's profile", true, [&]() -> QWidget* { return ShowProfile(nobody); },
         [](QWidget* w) { return static_cast<TfrmProfile*>(w)->VCardPending(); }, [](QWidget* w) { return w->isVisible(); },
         QString()},
        {"service registration", true, [&]() -> QWidget* { return StartServiceRegistration(silent); },
         [](QWidget* w) { return w && static_cast<TfrmRegister*>(w)->isVisible(); }, [](QWidget* w) { return w == nullptr; }, gone},
        {"gateway account", true,
         [&]() -> QWidget* {
             // The dialog builds the gateway's address from this kind, so "silent" leads to the
             // service that gives no answer.
             auto* w = new TfrmCfgTransports(QStringLiteral("silent"));
             w->GetRegistration();
             w->show();
             return w;
         },
         [](QWidget* w) { return static_cast<TfrmCfgTransports*>(w)->Pending(); },
         [](QWidget* w) {
             auto* d = static_cast<TfrmCfgTransports*>(w);
             return d->lbMsg()->text() == IMConst::ErrNotConnected && !d->btnReg()->isEnabled()
                 && d->btnCancel()->text() == QStringLiteral("关闭");
         },
         gone},
        {"browser", true, [&]() -> QWidget* { return StartBrowser(silent); }, [](QWidget* w) { return static_cast<TfrmBrowse*>(w)->Pending(); },
         [](QWidget* w) { return static_cast<TfrmBrowse*>(w)->Items().empty(); }, gone},
        {"contact search", true, [&]() -> QWidget* { return StartContactSearch(silent); },
         [](QWidget* w) { return static_cast<TfrmJUD*>(w)->Pending(); },
         [](QWidget* w) {
             auto* s = static_cast<TfrmJUD*>(w);
             return s->State() == QStringLiteral("get_fields") && s->cboJID()->isEnabled();
         },
         gone},
        {"own vCard", false, [&]() -> QWidget* { return ShowMyVCard(); },
         [](QWidget* w) { return static_cast<TfrmVCard*>(w)->RequestPending(); }, [](QWidget* w) { return w->isVisible(); }, gone},
        {"own enterprise entry", false, [&]() -> QWidget* { return ShowMyEntInfo(); },
         [](QWidget* w) { return static_cast<TfrmEntInfo*>(w)->Pending(); },
         [](QWidget* w) { return static_cast<TfrmEntInfo*>(w)->btnRefresh()->isEnabled(); }, gone},
        {"enterprise search", false,
         [&]() -> QWidget* {
             // A province is chosen so that the search has something to go by; the click then
             // starts the request.
             TfrmFindEnt* w = ShowFindEnt();
             w->Choices()->Province()->setCurrentIndex(w->Choices()->Province()->findText(QStringLiteral("浙江")));
             w->btnNext()->click();
             return w;
         },
         [](QWidget* w) { return static_cast<TfrmFindEnt*>(w)->Pending(); },
         [](QWidget* w) { return static_cast<TfrmFindEnt*>(w)->Animate()->isHidden(); }, gone},
    };
    // Passes on the plain pointer, which is null once the window has been deleted.
    const auto pending = [](const Window& window, const QPointer<QWidget>& shown) { return window.pending(shown.data()); };

    // On their way when the connection ends.
    std::vector<std::pair<const Window*, QPointer<QWidget>>> waiting;
    // Requests of the remaining rows go to the own server or directory, which could answer before
    // the disconnect and leave nothing to test. The stored pointers into the table stay valid
    // because the table is const and never grows.
    for (const Window& window : windows) {
        if (!window.waitsOnSilent)
            continue;
        waiting.emplace_back(&window, window.ask());
        ASSERT_TRUE(pending(window, waiting.back().second)) << window.name;
    }
    bool answeredInside = false;
    const int listener = a->session->RegisterCallback(IMConst::SessionEvent, [&](const QString& event, TXMLTag*) {
        // Runs while the disconnect is being handled. A window that has stopped waiting by then
        // was answered from inside that handling, which is what must not happen.
        if (event == IMConst::EvDisconnected)
            for (const auto& [window, shown] : waiting)
                answeredInside = answeredInside || !pending(*window, shown);
    });
    // A toast raised while the windows opened must not be taken for the message about the lost
    // connection.
    delete TfrmRiser::Current();
    a->session->Disconnect();
    const auto allAnswered = [&] {
        return std::none_of(waiting.begin(), waiting.end(), [&](const auto& entry) { return pending(*entry.first, entry.second); });
    };
    ASSERT_TRUE(WaitUntil(allAnswered));
    a->session->UnRegisterCallback(listener);
    RunPosted();
    EXPECT_FALSE(answeredInside);
    for (const auto& [window, shown] : waiting)
        EXPECT_TRUE(window->settled(shown.data())) << window->name;
    // Several windows raise this message at nearly the same time, so only the toast that stands
    // last is looked at. The check for each single window comes in the second round.
    EXPECT_EQ(ToastText(), gone);
    for (const auto& [window, shown] : waiting)
        if (shown)
            shown->close();
    // Lets the closed windows be deleted, so that the second round finds none of them.
    RunPosted();

    // Asked without a connection: nothing goes out, and the answer comes
    // once the window has finished asking.
    const qsizetype sent = sentByA.size();
    // The second round takes every row, since without a connection no service can answer too
    // early. Each window is opened, answered and closed before the next, and so each toast belongs
    // to one row.
    for (const Window& window : windows) {
        SCOPED_TRACE(window.name);
        delete TfrmRiser::Current();
        const QPointer<QWidget> shown = window.ask();
        // Still waiting directly after asking, because the refusal comes with the posted events
        // and not from inside the call.
        EXPECT_TRUE(pending(window, shown));
        RunPosted();
        EXPECT_FALSE(pending(window, shown));
        EXPECT_TRUE(window.settled(shown.data()));
        EXPECT_EQ(ToastText(), window.toast);
        if (shown)
            shown->close();
        RunPosted();
    }

    // What a window writes without waiting for a reply is refused the same
    // way, and the edits stay for the next try.
    delete TfrmRiser::Current();
    // The profile first asks for the card and is refused. The posted events run before the edit,
    // so that the old request is over and the toast after Ok can only come from Ok.
    const QPointer<TfrmProfile> profile = ShowProfile(nobody);
    RunPosted();
    profile->Pages()->Edit(QStringLiteral("txtNick"))->setText(QStringLiteral("Anna"));
    delete TfrmRiser::Current();
    profile->Ok();
    EXPECT_EQ(ToastText(), gone);
    // Stops the test here if the window closed itself, since the lines below use the pointer.
    ASSERT_FALSE(profile.isNull());
    EXPECT_TRUE(profile->isVisible());
    EXPECT_EQ(profile->Pages()->Edit(QStringLiteral("txtNick"))->text(), QStringLiteral("Anna"));
    profile->close();
    const QPointer<TfrmVCard> card = ShowMyVCard();
    RunPosted();
    // These are the fields Save insists on. With one of them empty it would stop at the missing
    // value and never get as far as the connection.
    for (const char* name : {"txtName", "txtNick", "txtOrgName", "txtPriEmail", "txtWorkMobile"})
        card->Pages()->Edit(QString::fromLatin1(name))->setText(QStringLiteral("x"));
    delete TfrmRiser::Current();
    EXPECT_FALSE(card->Save());
    EXPECT_EQ(ToastText(), gone);
    ASSERT_FALSE(card.isNull());
    EXPECT_TRUE(card->isVisible());
    card->close();
    RunPosted();
    // Covers everything since the count was taken: the second round as well as the profile's Ok
    // and the editor's Save.
    EXPECT_EQ(sentByA.size(), sent);
}

// Texts of column 0 in the order the model has them, so the result follows sorting. It works for a
// hidden column too, because the model is read and not the view.
QStringList FirstColumn(TJUDResultView* list)
{
    QStringList values;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        values << list->model()->index(row, 0).data().toString();
    return values;
}

// Goes through one search window several times: blanks only, a list with addresses, a list without
// them, and a service that stays silent. The window has to be usable again after each.
TEST_F(FormsProsodyTest, UserSearchSendsItsFormAndListsTheRows)
{
    // Prosody pushes roster changes to sessions that fetched the roster.
    a->session->Roster().Fetch();
    ASSERT_TRUE(WaitUntil([&] { return a->session->Roster().Fetched(); }));
    auto* window = new TFrmUserSearch(service("user"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // Blanks alone are no keyword.
    window->EdtInput()->setText(QStringLiteral("   "));
    window->Search();
    EXPECT_EQ(ToastText(), QStringLiteral("关键字不能为空，请重新输入"));
    EXPECT_FALSE(window->Pending());
    // Cleared so that the form differs from its defaults: Name goes out as 0 below, while Email
    // and Username stay at 1.
    window->cbName()->setChecked(false);
    // The blank in front is intended. It has to reach the service unchanged, so only the check for
    // an empty keyword may ignore blanks.
    window->EdtInput()->setText(QStringLiteral(" many:3"));
    sentByA.clear();
    window->Search();
    EXPECT_FALSE(window->btnSearch()->isEnabled());
    EXPECT_EQ(window->State(), QStringLiteral("xitems"));
    const QString sent = sentByA.value(0);
    // The expected text starts behind the id, which is new for each request. From there on the
    // order of attributes and fields is part of the check.
    EXPECT_TRUE(sent.contains(QStringLiteral("\" to=\"%1\" type=\"set\"><query xmlns=\"jabber:iq:search\"><x type=\"submit\" xmlns=\"jabber:x:data\">"
                                             "<field var=\"Email\"><value>1</value></field><field var=\"Name\"><value>0</value></field>"
                                             "<field var=\"Username\"><value>1</value></field><field var=\"search\"><value> many:3</value></field>"
                                             "<field var=\"FORM_TYPE\"><value>jabber:iq:search</value></field></x></query></iq>")
                                  .arg(service("user"))))
        << sent.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return window->State() == QStringLiteral("add"); }));
    TJUDResultView* list = window->lstContacts();
    // The column captioned "JID" is hidden; the first column stands for the contact.
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("JID"));
    EXPECT_TRUE(list->isColumnHidden(0));
    EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("呢称"));
    EXPECT_EQ(FirstColumn(list).size(), 3);
    EXPECT_TRUE(window->btnAddUser()->isEnabled());
    ShootWindow(*window, QStringLiteral("user-search.png"));
    window->show();
    // Rows are selected through the model's index, so the hidden first column is no obstacle.
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->AddSelected();
    // Column 0 is the address of the contact just added, which is the key to look for in the
    // roster.
    const QString added = FirstColumn(list).value(0);
    ASSERT_TRUE(WaitUntil([&] { return a->session->Roster().Find(added) != nullptr; })) << added.toStdString();
    EXPECT_EQ(a->session->Roster().Find(added)->Groups, QStringList{QStringLiteral("其他联系人")});

    // Without a JID column the rows still show; their first column stands for them.
    window->EdtInput()->setText(QStringLiteral("nojid"));
    window->Search();
    ASSERT_TRUE(WaitUntil([&] { return window->State() == QStringLiteral("add"); }));
    // Here the first column holds user names instead of addresses. The rows arrive in falling
    // order, which is the starting point for the sorting below.
    EXPECT_EQ(FirstColumn(list), (QStringList{QStringLiteral("user00003"), QStringLiteral("user00002"), QStringLiteral("user00001")}));
    // Sorting by the address column twice reverses.
    list->SortByColumn(1);
    // The first call leaves user00003 on top, so only the second one, which brings up user00001,
    // shows that the direction changes.
    EXPECT_EQ(FirstColumn(list).value(0), QStringLiteral("user00003"));
    list->SortByColumn(1);
    EXPECT_EQ(FirstColumn(list).value(0), QStringLiteral("user00001"));

    // A service that never answers: the time-out on the session's clock.
    window->EdtInput()->setText(QStringLiteral("silent"));
    window->Search();
    // No events have to be run afterwards: the time-out takes effect while the clock is being
    // moved, and the toast can be read at once.
    a->clock.Advance(120);
    EXPECT_EQ(ToastText(), QStringLiteral("查找超时."));
    EXPECT_EQ(window->State(), QStringLiteral("get_fields"));
    EXPECT_TRUE(window->btnSearch()->isEnabled());
    // The setting is static and would carry over to the next search window, so it has to be back
    // at -1 although this list was sorted.
    EXPECT_EQ(TFrmUserSearch::Sort().Column, -1);
}

// Starts on the page for the user's own enterprise, where the domain is filled in by the client
// and the user gives only a part of a name.
TEST_F(FormsProsodyTest, QuickSearchOfTheOwnEnterprise)
{
    TfrmJUD* wizard = ShowContactSearch();
    wizard->btnNext()->click();
    EXPECT_EQ(wizard->CurrentPage(), TfrmJUD::tbsOwner);
    // Field 6 is the nickname, as the query below shows.
    wizard->LabeledEdit(6)->setText(QStringLiteral("wa"));
    sentByA.clear();
    wizard->btnNext()->click();
    // The wizard turns to the result page as soon as the request is out and waits there in state
    // "items"; the rows come later.
    EXPECT_EQ(wizard->CurrentPage(), TfrmJUD::tbsResult);
    EXPECT_EQ(wizard->State(), QStringLiteral("items"));
    // Only the end is compared, as the id stands before it. The query has the domain and the one
    // field filled in, so empty fields are not sent.
    EXPECT_TRUE(sentByA.value(0).endsWith(QStringLiteral("<query xmlns=\"jabber:iq:search\"><domain>%1</domain><nick>wa</nick></query></iq>")
                                              .arg(prosody->Domain())))
        << sentByA.value(0).toStdString();
    ASSERT_TRUE(WaitUntil([&] { return wizard->State() == QStringLiteral("add"); }));
    EXPECT_EQ(FirstColumn(wizard->lstContacts()), (QStringList{QStringLiteral("wang@") + prosody->Domain(), QStringLiteral("li@") + prosody->Domain()}));
    EXPECT_EQ(wizard->btnNext()->text(), QStringLiteral("完成(&F)"));
    ShootWindow(*wizard, QStringLiteral("jud-results.png"));
    // The named enterprise needs its domain.
    wizard->btnPrevClick();
    // Shown directly and left empty. Next must then stay on this page and send nobody on to an
    // empty search.
    wizard->ShowPage(TfrmJUD::tbsCustom);
    wizard->btnNext()->click();
    EXPECT_EQ(ToastText(), QStringLiteral("请输入要查找的企业！"));
    EXPECT_EQ(wizard->CurrentPage(), TfrmJUD::tbsCustom);
}

TEST_F(FormsProsodyTest, BobFindsAliceInTheUserDirectoryAndAddsHer)
{
    // The number stands inside the nickname so that cards of earlier rounds do not match. For
    // round 1 the term "an1w" is not part of "an11wang", so even a longer number starting alike is
    // told apart.
    SaveCard(*a, QStringLiteral("王安"), QStringLiteral("an%1wang").arg(suffix));
    MainSession = b->session.get();
    b->session->Roster().Fetch();
    ASSERT_TRUE(WaitUntil([&] { return b->session->Roster().Fetched(); }));
    // The field of the directory's form to fill in and the text to put there.
    struct Search
    {
        const char* field;
        QString text;
    };
    // By nickname (the directory wants an e-mail term as well), by address,
    // and by a piece of the card's e-mail address.
    for (const Search& search : {Search{"nick", QStringLiteral("an%1w").arg(suffix)}, Search{"email", jid("alice")},
                                 Search{"email", QStringLiteral("n%1wang@mail.exa").arg(suffix)}}) {
        SCOPED_TRACE(search.field);
        TfrmJUD* wizard = StartContactSearch(service("vjud"));
        ASSERT_TRUE(WaitUntil([&] { return wizard->State() == QStringLiteral("search"); }));
        // Each field sits in a frame named after it, such as frame_nick or frame_email. The name
        // comes from the service's form, so a missing frame means the form has changed.
        auto* field = wizard->pnlFields()->findChild<TframeTopLabel*>(QStringLiteral("frame_") + QString::fromLatin1(search.field));
        ASSERT_NE(field, nullptr);
        field->txtData()->setText(search.text);
        ShootWindow(*wizard, QStringLiteral("jud-fields-%1.png").arg(QString::fromLatin1(search.field)));
        // The added "zz" occurs neither in her nickname nor in her mail address, so this hit has
        // to come from the nickname.
        if (QString::fromLatin1(search.field) != QStringLiteral("email"))
            wizard->pnlFields()->findChild<TframeTopLabel*>(QStringLiteral("frame_email"))->txtData()->setText(QStringLiteral("zz"));
        wizard->btnNext()->click();
        // The directory reads every stored card for a search: on a busy
        // machine its answer takes what it takes.
        ASSERT_TRUE(WaitUntil([&] { return wizard->State() != QStringLiteral("items"); }, 60000));
        // The wait ended with any state other than "items", a failure included. This tells the two
        // apart and prints the toast as the reason.
        ASSERT_EQ(wizard->State(), QStringLiteral("add")) << ToastText().toStdString();
        EXPECT_EQ(FirstColumn(wizard->lstContacts()), QStringList{jid("alice")});
        wizard->close();
        RunPosted();
    }
    // One more search, because the loop closed its windows and the contact is added from an open
    // result list.
    TfrmJUD* wizard = StartContactSearch(service("vjud"));
    ASSERT_TRUE(WaitUntil([&] { return wizard->State() == QStringLiteral("search"); }));
    wizard->pnlFields()->findChild<TframeTopLabel*>(QStringLiteral("frame_email"))->txtData()->setText(jid("alice"));
    wizard->btnNext()->click();
    ASSERT_TRUE(WaitUntil([&] { return wizard->State() == QStringLiteral("add"); }));
    TJUDResultView* list = wizard->lstContacts();
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->AddSelected();
    // Being in the roster is not enough; the subscription must have been asked for as well, which
    // the server reports through Ask.
    ASSERT_TRUE(WaitUntil([&] {
        const TJabberRosterItem* item = b->session->Roster().Find(jid("alice"));
        return item && item->Ask == QStringLiteral("subscribe");
    }));
}

} // namespace

namespace {

// Enters the room (type empty) or leaves it ("unavailable").
void SendRoomPresence(TJabberSession& session, const QString& to, const QString& type = QString())
{
    // Entering needs the extra tag with the room protocol's namespace and no type; leaving needs
    // just the type.
    auto presence = std::make_unique<TXMLTag>(QStringLiteral("presence"));
    presence->SetAttribute(QStringLiteral("to"), to);
    if (type.isEmpty())
        presence->AddTag(QStringLiteral("x"))->SetAttribute(QStringLiteral("xmlns"), QStringLiteral("http://jabber.org/protocol/muc"));
    else
        presence->SetAttribute(QStringLiteral("type"), type);
    session.SendTag(std::move(presence));
}

// The pattern for presences from exactly that address. Without a type it sets no condition on one,
// so a listener waiting for an entry also matches the "unavailable" presence sent on leaving.
QString PresencePath(const QString& from, const QString& type = QString())
{
    return type.isEmpty() ? QStringLiteral("/packet/presence[@from=\"%1\"]").arg(from)
                          : QStringLiteral("/packet/presence[@from=\"%1\"][@type=\"%2\"]").arg(from, type);
}

// The room answers its owner's leaving with the owner's own presence, as it
// does when the owner's session disconnects in TearDown: the listener of the
// scope that waited for the entry hears nothing of it once that scope ended.
TEST_F(FormsProsodyTest, TheRoomsAnswerToLeavingReachesNoListenerOfAnEndedScope)
{
    const QString own = QStringLiteral("forms%1@conference.").arg(suffix) + prosody->Domain() + QStringLiteral("/owner");
    // Declared outside the inner scope on purpose: a listener that wrongly survived that scope
    // would still have a place to count, and the failure would show as a number.
    struct Heard
    {
        bool scopeEnded = false;
        int inScope = 0;
        int afterScope = 0;
    } heard;
    {
        const ScopedCallback entered(*a->session, PresencePath(own), [&heard](const QString&, TXMLTag*) {
            ++(heard.scopeEnded ? heard.afterScope : heard.inScope);
        });
        SendRoomPresence(*a->session, own);
        ASSERT_TRUE(WaitUntil([&] { return heard.inScope > 0; }));
    }
    // Set before the leaving presence is sent, so everything heard from here on counts as too
    // late.
    heard.scopeEnded = true;
    bool left = false;
    const ScopedCallback leaving(*a->session, PresencePath(own, QStringLiteral("unavailable")), [&](const QString&, TXMLTag*) { left = true; });
    SendRoomPresence(*a->session, own, QStringLiteral("unavailable"));
    // The room's answer has been delivered once this is true. A leftover listener for the entry
    // matches the same presence and would have counted it.
    ASSERT_TRUE(WaitUntil([&] { return left; }));
    EXPECT_EQ(heard.afterScope, 0);
}

// Alice creates a room by entering it, fetches its configuration form, sets a password through the
// form window and sends it. Bob's refused entry shows that the room took the setting over.
TEST_F(FormsProsodyTest, RoomConfigurationFormSetsThePassword)
{
    // The round's number keeps the room new in each test, so alice is the first to enter and
    // becomes its owner.
    const QString room = QStringLiteral("forms%1@conference.").arg(suffix) + prosody->Domain();
    bool joined = false;
    const ScopedCallback entered(*a->session, PresencePath(room + QStringLiteral("/owner")), [&](const QString&, TXMLTag*) { joined = true; });
    SendRoomPresence(*a->session, room + QStringLiteral("/owner"));
    ASSERT_TRUE(WaitUntil([&] { return joined; }));
    std::unique_ptr<TXMLTag> config;
    TPendingIQ request;
    request
        .Create(*a->session, 15, QStringLiteral("get"), room, QStringLiteral("http://jabber.org/protocol/muc#owner"),
                [&](const QString&, TXMLTag* reply) {
                    // Copied because the form is built after the callback has returned, and the
                    // reply is not kept by this test.
                    if (reply)
                        config = TXMLTag::CreateCopy(*reply);
                })
        ->Send();
    ASSERT_TRUE(WaitUntil([&] { return config != nullptr; }));
    TfrmXData* form = ShowXDataForm(*config);
    QSet<QString> types;
    // A field without a type counts as "text-single", which is the default of data forms.
    // Collecting the kinds in a set counts each of them once.
    for (TframeGeneric* field : form->Fields())
        types << (field->FieldType().isEmpty() ? QStringLiteral("text-single") : field->FieldType());
    // A real server's form is used here for its variety: at least seven kinds of field must be
    // turned into widgets.
    EXPECT_GE(types.size(), 7) << QStringList(types.values()).join(u' ').toStdString();
    // Finds a field by the name the server uses for it, or gives null when the form does not have
    // it.
    const auto field = [&](const QString& var) -> TframeGeneric* {
        for (TframeGeneric* f : form->Fields())
            if (f->Var() == var)
                return f;
        return nullptr;
    };
    TframeGeneric* secret = field(QStringLiteral("muc#roomconfig_roomsecret"));
    ASSERT_NE(secret, nullptr);
    qobject_cast<QLineEdit*>(secret->Editor())->setText(QStringLiteral("s3cret"));
    // Not every form has this switch. Where it is missing, the password alone has to protect the
    // room.
    if (TframeGeneric* flag = field(QStringLiteral("muc#roomconfig_passwordprotectedroom")))
        qobject_cast<QCheckBox*>(flag->Editor())->setChecked(true);
    ShootWindow(*form, QStringLiteral("room-config.png"));
    // Emptied so that the first text recorded next is the submitted form.
    sentByA.clear();
    form->btnOK()->click();
    EXPECT_TRUE(sentByA.value(0).contains(QStringLiteral("<field var=\"FORM_TYPE\"><value>http://jabber.org/protocol/muc#roomconfig</value></field>")))
        << sentByA.value(0).toStdString();
    // Counts received answers only, by the prefix the fixture puts in front of them.
    ASSERT_TRUE(WaitUntil([&] { return sentByA.filter(QStringLiteral("received <iq")).size() > 0; }));
    // Single quotes, because this is the server's text as it came in; the client's own stanzas
    // have double quotes.
    EXPECT_TRUE(sentByA.filter(QStringLiteral("received <iq")).value(0).contains(QStringLiteral("type='result'")))
        << sentByA.join(u'\n').toStdString();

    // Joining without the password is refused with 401.
    QString code;
    const ScopedCallback refusal(*b->session, QStringLiteral("/packet/presence[@type=\"error\"]"), [&](const QString&, TXMLTag* tag) {
        code = QString::number(StanzaErrorCode(*tag));
    });
    // Bob enters without giving a password, and under another room name than the owner, so the
    // name cannot be the reason for the refusal.
    SendRoomPresence(*b->session, room + QStringLiteral("/guest"));
    ASSERT_TRUE(WaitUntil([&] { return !code.isEmpty(); }));
    EXPECT_EQ(code, QStringLiteral("401"));
}

} // namespace

namespace {

// Opens the dialog for a refused registration, an accepted one and a gateway that stays silent,
// each time as a new window.
TEST_F(FormsProsodyTest, GatewayAccountDialog)
{
    // Asks for the registration before the dialog is shown, as its callers do not have to send
    // anything themselves.
    const auto open = [](const QString& kind) {
        auto* dialog = new TfrmCfgTransports(kind);
        dialog->GetRegistration();
        dialog->show();
        return dialog;
    };
    TfrmCfgTransports* dialog = open(QStringLiteral("MSN"));
    // The kind is given in capitals here and in small letters further down, and both lead to the
    // same address.
    EXPECT_EQ(dialog->GatewayJid(), service("msn"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("MSN Messenger帐户设置"));
    EXPECT_EQ(dialog->lblUserName()->text(), QStringLiteral("MSN 帐户(&U): 　 "));
    EXPECT_EQ(dialog->ComboBox1()->currentText(), QStringLiteral("MSN"));
    ASSERT_TRUE(WaitUntil([&] { return dialog->btnReg()->isEnabled(); }));
    EXPECT_TRUE(dialog->Key().startsWith(QStringLiteral("k-"))) << dialog->Key().toStdString();
    dialog->lbedtUserName()->setText(QStringLiteral("bo@msn"));
    dialog->lbedtPassword()->setText(QStringLiteral("bad"));
    ShootWindow(*dialog, QStringLiteral("gateway-account.png"));
    dialog->btnReg()->click();
    ASSERT_TRUE(WaitUntil([&] { return dialog->lbMsg()->text() == QStringLiteral("注册失败，请关闭"); })) << dialog->lbMsg()->text().toStdString();
    // The key in the log must be the one the dialog got from the gateway, so it has been sent back
    // unchanged.
    EXPECT_EQ(LastLogLine(service("msn") + QStringLiteral(" register")),
              QStringLiteral("%1 register key=%2 password=bad username=bo@msn").arg(service("msn"), dialog->Key()));
    dialog->close();
    RunPosted();

    // The old dialog is closed by now, and the variable is used again for the next one.
    dialog = open(QStringLiteral("msn"));
    ASSERT_TRUE(WaitUntil([&] { return dialog->btnReg()->isEnabled(); }));
    dialog->lbedtUserName()->setText(QStringLiteral("bo@msn"));
    dialog->lbedtPassword()->setText(QStringLiteral("good"));
    dialog->btnReg()->click();
    ASSERT_TRUE(WaitUntil([&] { return dialog->lbMsg()->text() == QStringLiteral("已成功完成注册，请关闭"); }));
    // The gateway's presence ends the watch.
    EXPECT_TRUE(WaitUntil([&] { return !dialog->PresenceListening(); }));
    EXPECT_EQ(dialog->btnCancel()->text(), QStringLiteral("关闭"));
    dialog->close();
    RunPosted();

    // A gateway that never answers.
    dialog = open(QStringLiteral("silent"));
    // Moving the clock to the limit is enough; the message is there without running events in
    // between.
    a->clock.Advance(15);
    EXPECT_EQ(dialog->lbMsg()->text(), QStringLiteral("无法与您试图注册的服务器连接."));
    EXPECT_FALSE(dialog->btnReg()->isEnabled());
    dialog->close();
    RunPosted();
    EXPECT_EQ(TfrmCfgTransports::NewAccountPage(QStringLiteral("MSN")), QStringLiteral("https://signup.live.com/"));
}

// Without the Prosody fixture, because the point is that there is no stream: the call must return
// without opening a window.
TEST(GatewayAccount, NotOpenedWithoutAStream)
{
    MivoRig rig;
    ShowCfgTransport(QStringLiteral("msn"));
    EXPECT_EQ(FindWindow<TfrmCfgTransports>(), nullptr);
}

} // namespace

namespace {

// Counts the browse requests that really go out, which is the only way to tell a cached reply from
// a new one, as both fill the list alike.
TEST_F(FormsProsodyTest, BrowserCachesRepliesAndOffersTheServicesActions)
{
    // Emptied first, since a reply kept from another test would make the first count 0 instead of
    // 1.
    TBrowseCache::Instance().Clear();
    int requests = 0;
    const ScopedCallback sending(*a->session, [&](const QString& event, int, const QString& text) {
        // Adds 1 for a sent browse request and 0 for anything else, received replies included.
        requests += event == IMConst::EvDataSend && text.contains(QStringLiteral("jabber:iq:browse"));
    });
    TfrmBrowse* browser = StartBrowser(service("user"));
    ASSERT_TRUE(WaitUntil([&] { return browser->Items().size() == 3; }));
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(browser->lblTitle()->text(), QStringLiteral("服务: 用户目录"));
    EXPECT_TRUE(browser->pSearch()->isVisibleTo(browser));
    EXPECT_TRUE(browser->pRegister()->isVisibleTo(browser));
    EXPECT_FALSE(browser->pConf()->isVisibleTo(browser));
    ShootWindow(*browser, QStringLiteral("browser.png"));
    browser->show();
    // A second Go is answered from the cache; Refresh asks again.
    browser->Go();
    // Checked without a wait: a cached reply fills the list before Go returns.
    EXPECT_EQ(browser->Items().size(), 3u);
    EXPECT_EQ(requests, 1);
    browser->Refresh();
    // Three items alone could still be the old list, so the request has to be over as well.
    ASSERT_TRUE(WaitUntil([&] { return browser->Items().size() == 3 && !browser->Pending(); }));
    EXPECT_EQ(requests, 2);
    // The item menu follows the selected item's namespaces.
    browser->SetViewStyle(TfrmBrowse::vsReport, false);
    // The item is looked up by its caption in the first column. It is a conference service, so the
    // menu must offer the conference entry and not the search.
    browser->vwBrowse()->findItems(QStringLiteral("Rooms"), Qt::MatchExactly, 0).value(0)->setSelected(true);
    browser->UpdateItemMenu();
    EXPECT_TRUE(browser->ItemMenu()->findChild<QAction*>(QStringLiteral("mnuConf"))->isEnabled());
    EXPECT_FALSE(browser->ItemMenu()->findChild<QAction*>(QStringLiteral("mnuSearch"))->isEnabled());
    // The links act on the address shown.
    browser->lblSearch()->linkActivated(QStringLiteral("#"));
    // The signal is emitted directly in place of a mouse click. The search window has to fetch the
    // service's form by itself before it gets to this state.
    ASSERT_TRUE(WaitUntil([] { return FindWindow<TfrmJUD>() && FindWindow<TfrmJUD>()->State() == QStringLiteral("xsearch"); }));
    EXPECT_EQ(FindWindow<TfrmJUD>()->cboJID()->currentText(), service("user"));
    browser->lblRegister()->linkActivated(QStringLiteral("#"));
    ASSERT_TRUE(WaitUntil([] { return FindWindow<TfrmRegister>() != nullptr; }));
    EXPECT_EQ(FindWindow<TfrmRegister>()->ServiceJid(), service("user"));
    // An error reply shows the error title.
    browser->BrowseTo(QStringLiteral("gw.") + prosody->Domain(), true);
    // The address belongs to no service, so an error comes back. The request counts as finished
    // all the same, and the title tells of the failure.
    ASSERT_TRUE(WaitUntil([&] { return !browser->Pending(); }));
    EXPECT_EQ(browser->lblTitle()->text(), QStringLiteral("浏览这个Jabber Object时出错!"));
    // Leaves nothing behind for later tests, which share the same cache.
    TBrowseCache::Instance().Clear();
}

} // namespace
