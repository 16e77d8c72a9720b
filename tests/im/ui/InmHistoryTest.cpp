// The instant-mail history on real widgets over a received-mail folder of
// the test's own root.
#include "ImTestSupport.h"
#include "InstantMailFile.h"
#include "InstantMailTestSupport.h"
#include "SessionTestSupport.h"
#include "TExRichEdit.h"
#include "TInmHistoryForm.h"
#include "WindowShot.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Runs the instant-mail history form on real widgets against mail files written to disk. The
// fixture sets the global session, and its helpers write the sample mails plus entries that must
// be ignored, show the form, wait until it has filled, then select rows or fetch menu commands.
// Tests call the folder helper before showing the form, because the list is built from what is on
// disk after the window appears. A separate test without the fixture opens the history from the
// main window's menu and steers it from a queued callback while it is modal.
struct Mail
{
    QString fileName;
    QString from;
    QString subject;
    QString note;
    bool bold;  // the note as formatted text
};

// The array order is also the expected row order, so tests use one index for both until a row is
// deleted. The third entry has an upper-case extension and neither subject nor note, which covers
// case-insensitive matching and empty fields.
const Mail kMails[] = {
    {QStringLiteral("{A0000000-0000-0000-0000-000000000001}.inm"), QStringLiteral("alice@localhost"), QStringLiteral("季度报表"),
     QStringLiteral("报表已附上，请查收。"), true},
    {QStringLiteral("{B0000000-0000-0000-0000-000000000002}.inm"), QStringLiteral("bob@localhost"), QStringLiteral("Lunch"),
     QStringLiteral("At noon?"), false},
    {QStringLiteral("{C0000000-0000-0000-0000-000000000003}.INM"), QStringLiteral("carol@localhost"), QString(), QString(), false},
};

class InmHistory : public ::testing::Test
{
protected:
    // Recorded message boxes outlive a single test, so they are cleared here; the delete test
    // counts them from zero.
    void SetUp() override
    {
        MainSession = rig.session.get();
        ZarnMessageBox::ClearLastShown();
    }
    void TearDown() override
    {
        // Windows are closed while MainSession still points at the rig's session, which is
        // destroyed only after TearDown with the fixture's members.
        CloseMailWindows();
        MainSession = nullptr;
    }

    QString Folder() const { return InstantMail::ReceiveFolder(); }
    void WriteMail(const Mail& m) const
    {
        // Recipient, id and stamp are the same for every mail. The stamp is in December 2026, so a
        // list showing it instead of the file's time would fail the November check in the listing
        // test.
        InstantMailFile mail;
        mail.From = m.from;
        mail.To = QStringLiteral("demo@localhost/Zarn");
        mail.Id = QStringLiteral("zarn_1");
        mail.Stamp = QStringLiteral("2026-12-13 10:00:00");
        mail.Subject = m.subject;
        QString rtf;
        // A plain mail leaves the RTF empty. For a bold one the editor turns HTML into RTF, and
        // escaping keeps characters of the note from being read as markup.
        if (m.bold && !m.note.isEmpty()) {
            TExRichEdit editor;
            editor.setHtml(QStringLiteral("<b>%1</b>").arg(m.note.toHtmlEscaped()));
            rtf = QString::fromUtf8(editor.RTF());
        }
        mail.SetNote(m.note, rtf);
        // A fatal assertion returns only from this helper, so after a failed write the calling
        // test goes on, already marked as failed.
        ASSERT_TRUE(mail.Write(Folder() + m.fileName));
    }
    // All three mails, a malformed one, a file of another kind and a folder
    // that looks like a mail.
    void WriteFolder() const
    {
        QDir().mkpath(Folder());
        for (const Mail& m : kMails)
            WriteMail(m);
        // The XML breaks off inside the subject, so the right extension alone must not earn a row.
        rig.im.root.writeFile(QStringLiteral("Brelt/InstantMail/{B5000000-0000-0000-0000-000000000000}.inm"),
                            "<message from=\"mallory@localhost\"><subject>cut");
        // The content is complete markup, so the extension is what has to keep this file out of
        // the list.
        rig.im.root.writeFile(QStringLiteral("Brelt/InstantMail/notes.txt"), "<message from=\"x@y\"><subject>t</subject></message>");
        QDir().mkpath(Folder() + QStringLiteral("folder.inm"));
    }
    // The history shown and filled.
    std::unique_ptr<TInmHistoryForm> Shown()
    {
        // Expectations are non-fatal here because gtest's fatal ones need a void function. If
        // filling times out, the caller still gets the form and owns it.
        auto form = std::make_unique<TInmHistoryForm>();
        form->show();
        EXPECT_FALSE(form->Filled());  // the work starts after the window shows
        EXPECT_TRUE(WaitUntil([&] { return form->Filled(); }));
        return form;
    }
    QStringList Column(const TInmHistoryForm& form, int column) const
    {
        QStringList texts;
        for (int i = 0; i < form.lvInm()->topLevelItemCount(); ++i)
            texts << form.lvInm()->topLevelItem(i)->text(column);
        return texts;
    }
    void Select(TInmHistoryForm& form, int row) const
    {
        form.lvInm()->setCurrentItem(form.lvInm()->topLevelItem(row));
    }
    // Looks the action up by object name, not by its visible text. The result is null if the name
    // is unknown, and callers use it unchecked.
    QAction* Command(TInmHistoryForm& form, const char* name) const
    {
        return form.PopHistory()->findChild<QAction*>(QString::fromLatin1(name));
    }

    // A session for the read windows; no server is needed to read mail.
    SessionRig rig{QStringLiteral("demo"), QStringLiteral("secret"), 1};
};

TEST_F(InmHistory, AMissingOrEmptyFolderGivesAnEmptyList)
{
    // The missing folder has to come first, since the second pass creates it and leaves it on
    // disk.
    for (const bool made : {false, true}) {
        SCOPED_TRACE(made);
        if (made)
            QDir().mkpath(Folder());
        auto form = Shown();
        EXPECT_EQ(form->windowTitle(), QStringLiteral("即时邮件历史记录"));
        EXPECT_EQ(form->lvInm()->topLevelItemCount(), 0);
        EXPECT_TRUE(form->txtFrom()->text().isEmpty());
        EXPECT_TRUE(form->txtSubject()->text().isEmpty());
    }
}

TEST_F(InmHistory, ListsEveryMailAndLeavesOutWhatIsNoMail)
{
    WriteFolder();
    const QDateTime received(QDate(2026, 11, 2), QTime(8, 30, 5));
    QFile stamped(Folder() + kMails[1].fileName);
    // Setting the time needs an open file, and ReadWrite opens it without truncating the mail.
    ASSERT_TRUE(stamped.open(QIODevice::ReadWrite));
    ASSERT_TRUE(stamped.setFileTime(received, QFileDevice::FileModificationTime));
    stamped.close();

    auto form = Shown();
    const QTreeWidget& list = *form->lvInm();
    ASSERT_EQ(list.headerItem()->text(0), QStringLiteral("发件人"));
    EXPECT_EQ(list.headerItem()->text(1), QStringLiteral("主题"));
    EXPECT_EQ(list.headerItem()->text(2), QStringLiteral("接收时间"));
    EXPECT_EQ(Column(*form, 0), (QStringList{QStringLiteral("alice@localhost"), QStringLiteral("bob@localhost"), QStringLiteral("carol@localhost")}));
    EXPECT_EQ(Column(*form, 1), (QStringList{kMails[0].subject, kMails[1].subject, QString()}));
    EXPECT_EQ(list.topLevelItem(1)->text(2), QStringLiteral("2026-11-02 08:30:05"));
    EXPECT_EQ(TInmHistoryForm::RowFile(list.topLevelItem(2)), Folder() + kMails[2].fileName);
    // Filling the list selects nothing, so the preview stays empty until a row is chosen.
    EXPECT_TRUE(form->txtFrom()->text().isEmpty());
}

TEST_F(InmHistory, PreviewShowsTheSelectedMail)
{
    WriteFolder();
    auto form = Shown();
    // The preview cuts the sender at the domain: alice@localhost in the list becomes alice here. A
    // mail without a note shows a placeholder text.
    const struct
    {
        int row;
        QString from;
        QString subject;
        QString note;
        bool bold;
    } cases[] = {
        {0, QStringLiteral("alice"), kMails[0].subject, kMails[0].note, true},
        {1, QStringLiteral("bob"), kMails[1].subject, kMails[1].note, false},
        {2, QStringLiteral("carol"), QString(), QStringLiteral("无信息"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        Select(*form, c.row);
        EXPECT_EQ(form->txtFrom()->text(), c.from);
        EXPECT_EQ(form->txtSubject()->text(), c.subject);
        EXPECT_EQ(form->txtMsg()->toPlainText(), c.note);
        QTextCursor cursor(form->txtMsg()->document());
        // After one step the cursor reports the format of the first character. Going from the bold
        // row 0 to the plain row 1 also shows that bold does not carry over.
        cursor.movePosition(QTextCursor::NextCharacter);
        EXPECT_EQ(cursor.charFormat().fontWeight() >= QFont::Bold, c.bold);
    }
}

TEST_F(InmHistory, OpensTheSelectedMailByMenuAndDoubleClick)
{
    WriteFolder();
    auto form = Shown();
    Command(*form, "N1")->trigger();
    EXPECT_TRUE(OpenMailNames().isEmpty());  // nothing selected
    Select(*form, 1);
    EXPECT_EQ(Command(*form, "N1")->text(), QStringLiteral("打开邮件"));
    Command(*form, "N1")->trigger();
    EXPECT_EQ(OpenMailNames(), QStringList{kMails[1].fileName});
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* mail = qobject_cast<TInstantForm*>(window)) {
            EXPECT_EQ(mail->Subject()->text(), kMails[1].subject);
            EXPECT_EQ(mail->Note()->toPlainText(), kMails[1].note);
        }
    // Otherwise the second mail's window would still be among the open names, and the comparison
    // below expects the third alone.
    CloseMailWindows();
    QTreeWidget& list = *form->lvInm();
    const QRect cell = list.visualItemRect(list.topLevelItem(2));
    // Qt's item views accept a double click only on the item last pressed, so a single click goes
    // first. Both go to the viewport, whose coordinates visualItemRect uses.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(OpenMailNames(), QStringList{kMails[2].fileName});
}

TEST_F(InmHistory, DeletesAfterAskingOnce)
{
    WriteFolder();
    auto form = Shown();
    EXPECT_EQ(Command(*form, "N2")->text(), QStringLiteral("删除邮件"));
    Command(*form, "N2")->trigger();
    EXPECT_TRUE(ZarnMessageBox::Shown().isEmpty());  // nothing selected, nothing asked

    Select(*form, 0);
    // The answer is set beforehand because trigger() runs the whole question before returning. The
    // count of shown boxes keeps growing through the test: 1 after No, 2 after Yes, 3 after the
    // Delete key.
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    Command(*form, "N2")->trigger();
    ASSERT_EQ(ZarnMessageBox::Shown().size(), 1);
    EXPECT_EQ(ZarnMessageBox::Shown().first().text, QStringLiteral("您确定要删除该即时邮件吗？"));
    EXPECT_TRUE(ZarnMessageBox::Shown().first().caption.isEmpty());
    EXPECT_EQ(form->lvInm()->topLevelItemCount(), 3);
    EXPECT_TRUE(QFile::exists(Folder() + kMails[0].fileName));

    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    Command(*form, "N2")->trigger();
    EXPECT_EQ(ZarnMessageBox::Shown().size(), 2);
    EXPECT_FALSE(QFile::exists(Folder() + kMails[0].fileName));
    EXPECT_EQ(Column(*form, 0), (QStringList{QStringLiteral("bob@localhost"), QStringLiteral("carol@localhost")}));

    // The Delete key does the same; a file already gone still loses its row.
    Select(*form, 1);
    // With the first mail gone, row 1 is now carol, whose file is kMails[2].
    ASSERT_TRUE(QFile::remove(Folder() + kMails[2].fileName));
    form->lvInm()->setFocus();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    QTest::keyClick(form->lvInm(), Qt::Key_Delete);
    EXPECT_EQ(ZarnMessageBox::Shown().size(), 3);
    EXPECT_EQ(Column(*form, 0), QStringList{QStringLiteral("bob@localhost")});
    EXPECT_TRUE(QFile::exists(Folder() + kMails[1].fileName));
    // The malformed file was never listed and stays.
    EXPECT_TRUE(QFile::exists(Folder() + QStringLiteral("{B5000000-0000-0000-0000-000000000000}.inm")));
}

TEST_F(InmHistory, Screenshot)
{
    WriteFolder();
    auto form = Shown();
    Select(*form, 0);
    ShootWindow(*form, QStringLiteral("inm_history.png"));
}

} // namespace

// Kept apart from the fixture above: the main window brings its own root.
#include "UiTestSupport.h"

namespace {

TEST(InmHistoryMenu, TheToolsMenuShowsTheHistoryModallyAndFreesIt)
{
    MivoRig rig;
    auto* tools = rig.mivo->findChild<QMenu*>(QStringLiteral("Tools1"));
    ASSERT_NE(tools, nullptr);
    QAction* item = tools->findChild<QAction*>(QStringLiteral("mnuInmHistory"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("即时邮件记录(&I)"));

    // QPointer turns null when the form is destroyed, which is how the test sees that it was
    // freed.
    QPointer<TInmHistoryForm> seen;
    bool modal = false;
    bool filled = false;
    // Queued before the trigger because the modal form blocks that call; the callback then runs in
    // the form's own event loop. If no form is found, both flags stay false and the test fails.
    QTimer::singleShot(0, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TInmHistoryForm*>(window); form && form->isVisible())
                seen = form;
        if (!seen)
            return;
        modal = seen->isModal();
        // Closed once the list is filled.
        auto close = [&] {
            filled = true;
            seen->reject();
        };
        // A form that has already filled may not signal again, and waiting for it would leave the
        // modal call blocked. The connection keeps its own copy of the closure, which refers to
        // locals of the test that outlive the form's loop.
        if (seen->Filled())
            close();
        else
            QObject::connect(seen, &TInmHistoryForm::filled, seen, close);
    });
    item->trigger();
    EXPECT_TRUE(modal);
    EXPECT_TRUE(filled);
    // Lets queued events run first, so a form freed by deferred deletion counts too. As modal was
    // true, the pointer had been set, and null now means destroyed, not never found.
    RunPosted();
    EXPECT_TRUE(seen.isNull());
}

} // namespace
