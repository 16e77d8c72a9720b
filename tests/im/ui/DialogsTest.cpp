// The input box, the custom presence and notification option dialogs, and
// the registration watch.
#include "UiTestSupport.h"

#include "TJabberCustomPres.h"
#include "TPrefController.h"
#include "TRegController.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"
#include "TfrmCustomNotify.h"
#include "TfrmCustomPres.h"
#include "TfrmDebug.h"
#include "TfrmDockable.h"
#include "TfrmInputPass.h"
#include "TfrmSubscribe.h"
#include "WindowShot.h"
#include "ZarnMessageBox.h"
#include "TJabberSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Returns the first visible TfrmInputPass among the application's top-level widgets, or null when
// none is open. The visibility check passes over a box that still exists but is hidden.
TfrmInputPass* OpenInputBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<TfrmInputPass*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// One run of the input box: whether the text is masked, and whether the box is closed with OK.
struct InputCase
{
    bool masked;
    bool ok;
};

class InputBoxTest : public ::testing::TestWithParam<InputCase>
{
};

// ShowInputBox returns only once the box is closed, so the box has to be driven from inside that
// call. The zero timer is set beforehand and fires in the box's own event loop, where it finds the
// box, notes what it shows, types and closes it. The values it noted are checked after the call
// returns.
TEST_P(InputBoxTest, ShowsTheTextPlainOrMaskedAndReturnsItOnOk)
{
    const InputCase c = GetParam();
    // Goes in as the initial text and comes back as the result. On OK it becomes "typed"; on
    // cancel it must still be "abc", although the edit already held "typed".
    QString text = QStringLiteral("abc");
    QLineEdit::EchoMode mode = QLineEdit::Normal;
    QString prompt;
    QTimer::singleShot(0, [&] {
        TfrmInputPass* box = OpenInputBox();
        ASSERT_NE(box, nullptr);
        mode = box->Edit()->echoMode();
        prompt = box->Prompt()->text();
        box->Edit()->setText(QStringLiteral("typed"));
        // Code 1 closes the box as OK and makes ShowInputBox return true; code 2 closes it as a
        // cancel and gives false.
        box->Done(c.ok ? 1 : 2);
    });
    const bool result = ShowInputBox(QStringLiteral("标题"), QStringLiteral("提示"), text, c.masked);
    EXPECT_EQ(result, c.ok);
    EXPECT_EQ(mode, c.masked ? QLineEdit::Password : QLineEdit::Normal);
    EXPECT_EQ(prompt, QStringLiteral("提示"));
    EXPECT_EQ(text, c.ok ? QStringLiteral("typed") : QStringLiteral("abc"));
}

INSTANTIATE_TEST_SUITE_P(Table, InputBoxTest,
                         ::testing::Values(InputCase{false, true}, InputCase{true, true}, InputCase{true, false}));

TEST(InputBox, MaskedCharactersShowAsStars)
{
    TfrmInputPass box;
    box.Edit()->setEchoMode(QLineEdit::Password);
    // 42 is the character code of '*'. The style sheet belongs to this one edit, so the hint below
    // is asked with the edit passed as the widget; without it the style could not tell whose rule
    // applies.
    box.Edit()->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    box.Edit()->setText(QStringLiteral("pw"));
    box.show();
    EXPECT_EQ(box.Edit()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box.Edit()), 42);
}

// An event's value is a sum of bits: 1 for the toast, 4 for the flash, 16 for the tray. So 5 ticks
// toast and flash, 16 the tray alone, and 21 all three.
struct NotifyCase
{
    int bits;
    bool toast;
    bool flash;
    bool tray;
};

class CustomNotifyTest : public ::testing::TestWithParam<NotifyCase>
{
};

// No row is selected by hand, so the boxes must show row 0 once the dialog is up. The second event
// holds 16, so in the row with 5 a dialog showing the wrong event would be caught by a ticked tray
// box.
TEST_P(CustomNotifyTest, TheFirstEventShowsItsBits)
{
    const NotifyCase c = GetParam();
    TfrmCustomNotify dialog;
    dialog.AddEvent(QStringLiteral("对话活动"));
    dialog.AddEvent(QStringLiteral("新对话"));
    dialog.SetEventValue(0, c.bits);
    dialog.SetEventValue(1, 16);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("定制通知选项"));
    EXPECT_EQ(dialog.chkToast()->isChecked(), c.toast);
    EXPECT_EQ(dialog.chkFlash()->isChecked(), c.flash);
    EXPECT_EQ(dialog.chkTray()->isChecked(), c.tray);
    // The boxes can be used only for an event whose value is above zero; the table's row with 0
    // covers the disabled state.
    EXPECT_EQ(dialog.chkToast()->isEnabled(), c.bits > 0);
    EXPECT_EQ(dialog.GetEventValue(0), c.bits);
}

INSTANTIATE_TEST_SUITE_P(Table, CustomNotifyTest,
                         ::testing::Values(NotifyCase{5, true, true, false}, NotifyCase{16, false, false, true},
                                           NotifyCase{21, true, true, true}, NotifyCase{0, false, false, false}));

TEST(CustomNotify, ClickingBoxesSumsTheirBitsAndTheLinkRestoresTheDefaults)
{
    TfrmCustomNotify dialog;
    dialog.AddEvent(QStringLiteral("对话活动"));
    dialog.SetEventValue(0, 5);
    dialog.show();
    // Ticking the tray adds 16 to 5, giving 21; unticking the toast then takes 1 away, giving 20.
    dialog.chkTray()->click();
    EXPECT_EQ(dialog.GetEventValue(0), 21);
    dialog.chkToast()->click();
    EXPECT_EQ(dialog.GetEventValue(0), 20);
    // The defaults come back, then the row is read from the boxes again.
    dialog.RestoreDefaults();
    EXPECT_EQ(dialog.GetEventValue(0), 20);
    // 20 is 16 + 4, without the 1 of the toast, so selecting the row leaves that box unticked.
    dialog.SelectRow(0);
    EXPECT_TRUE(dialog.chkToast()->isChecked() == false);
    // An index beyond the first twenty grows the arrays.
    dialog.SetEventValue(30, 4);
    EXPECT_EQ(dialog.GetEventValue(30), 4);
    // Index 31 was never set, and reading it gives 0.
    EXPECT_EQ(dialog.GetEventValue(31), 0);
}

// The dialog opens filled from the session's presence, is changed from within a zero timer while
// ShowCustomPresDialog is still running, and on Ok both applies the new presence to the session
// and saves it in the preferences under its title.
TEST(CustomPres, SavedWithATitleAndCtrlLStoresTheShortcutText)
{
    MivoRig m;
    m.session().SetPresence(QStringLiteral("dnd"), QStringLiteral("开会"), 2);
    QTimer::singleShot(0, [&] {
        TfrmCustomPres* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TfrmCustomPres*>(w); d && d->isVisible())
                dialog = d;
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("自定义状态"));
        // "dnd" is index 4 of the type list; index 2, chosen below, is "away".
        EXPECT_EQ(dialog->cboType()->currentIndex(), 4);
        EXPECT_EQ(dialog->txtStatus()->text(), QStringLiteral("开会"));
        // A title is needed only for a saved presence, so its field stays disabled until the save
        // box is ticked.
        EXPECT_FALSE(dialog->txtTitle()->isEnabled());
        dialog->chkSave()->setChecked(true);
        EXPECT_TRUE(dialog->txtTitle()->isEnabled());
        dialog->cboType()->setCurrentIndex(2);
        dialog->txtStatus()->setText(QStringLiteral("午饭"));
        dialog->txtTitle()->setText(QStringLiteral("吃饭"));
        dialog->txtHotkey()->setKeySequence(QKeySequence(Qt::CTRL | Qt::Key_L));
        dialog->Ok();
    });
    EXPECT_TRUE(TMessagingWindows::Current().ShowCustomPresDialog());
    EXPECT_EQ(m.session().Show(), QStringLiteral("away"));
    EXPECT_EQ(m.session().Status(), QStringLiteral("午饭"));
    // The dialog's priority was left alone, so the 2 set at the start must survive.
    EXPECT_EQ(m.session().Priority(), 2);
    TXMLTag* saved = m.session().Prefs().FindPresenceTag(QStringLiteral("吃饭"));
    ASSERT_NE(saved, nullptr);
    TJabberCustomPres presence;
    // Reads the stored tag back into a presence, so the checks cover what was written to the
    // preferences and not just the dialog's fields.
    presence.Parse(*saved);
    EXPECT_EQ(presence.Hotkey, QStringLiteral("Ctrl+L"));
    EXPECT_EQ(presence.Show, QStringLiteral("away"));
}

struct TypeCase
{
    const char* show;
    int index;
};

class PresTypeTest : public ::testing::TestWithParam<TypeCase>
{
};

// An unknown show such as "other" falls back to index 1, the same as the empty show. Index 1
// therefore maps back to the empty string, and the way back is not checked for that row.
TEST_P(PresTypeTest, ShowAndTypeIndexMapBothWays)
{
    const TypeCase c = GetParam();
    EXPECT_EQ(TfrmCustomPres::TypeIndexOf(QString::fromLatin1(c.show)), c.index);
    if (QString::fromLatin1(c.show) != u"other") {
        EXPECT_EQ(TfrmCustomPres::ShowOfTypeIndex(c.index), QString::fromLatin1(c.show));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PresTypeTest,
                         ::testing::Values(TypeCase{"chat", 0}, TypeCase{"", 1}, TypeCase{"away", 2}, TypeCase{"xa", 3},
                                           TypeCase{"dnd", 4}, TypeCase{"other", 1}));

// Parses one XML text and hands the finished tag to the caller, who owns it; the tag outlives the
// local parser.
std::unique_ptr<TXMLTag> Parse(const QString& xml)
{
    TXMLTagParser parser;
    parser.ParseString(xml, QString());
    return parser.PopTag();
}

// A packet given to the watch and the address whose registration it should start. With full false
// that is the domain, "icq.localhost"; with full true the resource stays, "icq.localhost/reg".
struct RegCase
{
    const char* name;
    const char* packet;
    bool full;
    const char* started;  // empty: nothing
};

class RegWatchTest : public ::testing::TestWithParam<RegCase>
{
};

// The packet is fired straight into the session's "/packet" event, so no server takes part. Either
// the code 407 or the registration-required condition alone is enough, but the sender must be the
// watched address: "aim.localhost" with 407 starts nothing.
TEST_P(RegWatchTest, AnErrorPresenceOfAWatchedServiceStartsItsRegistration)
{
    const RegCase c = GetParam();
    MivoRig m;
    TRegController controller;
    controller.SetSession(m.session());
    controller.MonitorImplicitRegJID(QStringLiteral("icq.localhost/reg"), c.full);
    auto tag = Parse(QString::fromUtf8(c.packet));
    m.session().FireEvent(QStringLiteral("/packet"), tag.get());
    EXPECT_EQ(controller.Started, QString::fromLatin1(c.started).isEmpty() ? QStringList() : QStringList{QString::fromLatin1(c.started)})
        << c.name;
    // It fires once at most.
    m.session().FireEvent(QStringLiteral("/packet"), tag.get());
    // At most one rather than exactly one, because the rows that start nothing stay at zero.
    EXPECT_LE(controller.Started.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegWatchTest,
    ::testing::Values(
        RegCase{"code 407, domain", "<presence type='error' from='icq.localhost/reg'><error code='407'/></presence>", false, "icq.localhost"},
        RegCase{"code 407, full", "<presence type='error' from='icq.localhost/reg'><error code='407'/></presence>", true, "icq.localhost/reg"},
        RegCase{"condition only",
                "<presence type='error' from='icq.localhost/reg'><error type='auth'><registration-required "
                "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></presence>",
                false, "icq.localhost"},
        RegCase{"another code", "<presence type='error' from='icq.localhost/reg'><error code='404'/></presence>", false, ""},
        RegCase{"another sender", "<presence type='error' from='aim.localhost'><error code='407'/></presence>", false, ""}));

} // namespace

// The pictures of the windows, when ZARN_SHOT_DIR names a folder.

namespace {

// Offline the traffic console has nothing to show: the command says so.
TEST(DebugConsole, WithoutASessionTheCommandSaysWhy)
{
    // The case tested exists only while there is no global session, so the test stops here if one
    // is set.
    ASSERT_EQ(MainSession, nullptr);
    // Clearing the record first makes sure that the box read below was shown by this call. The
    // answer is also set ahead, since the box opens inside ShowDebugConsole.
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    ShowDebugConsole();
    EXPECT_EQ(TfrmDebug::Instance(), nullptr);
    const std::optional<ZarnMessageBox::Record> box = ZarnMessageBox::LastShown();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, QStringLiteral("尚未登录即时通讯服务器，调试器没有可以显示的通信内容。请先登录后再打开调试器。"));
    EXPECT_EQ(box->caption, QStringLiteral("调试器"));
}

// Builds each window with sample content and hands it to ShootWindow. Nothing is compared; the
// test passes when all windows can be built and drawn.
TEST(WindowPictures, EveryNewWindow)
{
    MivoRig m;
    m.mivo->resize(320, 480);
    ShootWindow(*m.mivo, QStringLiteral("mivo.png"));

    // Fixed geometry, with the second rectangle 40 pixels shorter than the first, keeps the toast
    // independent of the screen of the machine running the test.
    TfrmRiser::SetScreenGeometry(QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 984));
    TMessagingWindows::Current().ShowToast(QStringLiteral("无法登录\r\n您可能输入了错误的用户名或密码, 或者该用户名已经被其他用户所使用。"), 22);
    ShootWindow(*TfrmRiser::Current(), QStringLiteral("toast.png"));

    TfrmInputPass input;
    input.setWindowTitle(QStringLiteral("输入密码"));
    input.Prompt()->setText(QStringLiteral("Zarn密码"));
    input.Edit()->setEchoMode(QLineEdit::Password);
    input.Edit()->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    input.Edit()->setText(QStringLiteral("secret"));
    ShootWindow(input, QStringLiteral("inputbox.png"));

    TfrmCustomPres pres;
    ShootWindow(pres, QStringLiteral("custompres.png"));

    TfrmCustomNotify notify;
    notify.AddEvent(QStringLiteral("对话活动"));
    notify.SetEventValue(0, 5);
    ShootWindow(notify, QStringLiteral("customnotify.png"));

    TfrmSubscribe* subscribe = TfrmSubscribe::Instance(true);
    subscribe->SetGroups({QStringLiteral("同事"), QStringLiteral("客户")});
    subscribe->AddRow(QStringLiteral("wang"), QStringLiteral("wang@127.0.0.1"), nullptr);
    subscribe->AddRow(QStringLiteral("li"), QStringLiteral("li@127.0.0.1"), nullptr);
    ShootWindow(*subscribe, QStringLiteral("subscribe.png"));
    // Deleted by hand because Instance hands out a plain pointer that no local object here owns.
    delete subscribe;

    m.session().Prefs().SetBool(QStringLiteral("expanded"), true);
    m.mivo->restoreRoster();
    auto* docked = new TfrmDockable;
    docked->setWindowTitle(QStringLiteral("wang"));
    docked->DockForm();
    m.mivo->SetPageImage(docked->TabSheet(), 22);
    ShootWindow(*m.mivo, QStringLiteral("mivo-expanded.png"));
    // The docked form goes while the main window that shows its page is still alive; the rig is
    // destroyed only at the end of the test.
    delete docked;
    SUCCEED();
}

} // namespace
