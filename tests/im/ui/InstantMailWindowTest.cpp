/*
 * Drives the instant-mail window on one session, without a second client: widgets per mode, the
 * attachment list, a note written to a mail file and read back, and files that arrive inside a
 * message or are opened from a mail. Forms under test sit on the stack or are created by static
 * calls on TInstantForm; the fixture closes the latter. Mail files, downloads and received mails
 * belong under the fixture's temporary folder, so the order is fixed: base set-up first, then the
 * controller on its session, and the reverse on the way out.
 */
#include "InstantMailWindowFixture.h"
#include "OpenLocalFile.h"
#include "UiTestSupport.h"

#include "InstantFormTexts.h"
#include "InstantMailFile.h"
#include "TExRichEdit.h"
#include "TMivoMedia.h"
#include "TPrefController.h"
#include "TXMLTagParser.h"
#include "TZarnGlobals.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QDesktopServices>
#include <QUrl>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Turns literal XML into a tag, so a test can hand a stanza straight to the form without a server.
// Callers dereference the result unchecked, so the text has to hold one complete, well-formed
// element.
std::unique_ptr<TXMLTag> Parse(const QString& xml)
{
    TXMLTagParser parser;
    parser.ParseString(xml, QString());
    return parser.PopTag();
}

// Stands in for the desktop's file opener. QDesktopServices calls its handler by slot name through
// the meta-object, hence a QObject with Q_OBJECT, and hence the moc include at the end of the
// file.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QUrl opened;
public slots:
    // The name has to match the "Open" string given to setUrlHandler, which looks the slot up at
    // run time; renaming it alone still compiles but no URL would arrive.
    void Open(const QUrl& url) { opened = url; }
};

} // namespace

class InstantMailWindowTest : public InstantMailWindowFixture
{
protected:
    // The base has to run first: it creates the rig whose session the controller is bound to, and
    // it moves the install root.
    void SetUp() override
    {
        InstantMailWindowFixture::SetUp();
        controller = std::make_unique<TJabberIBBController>(*rig->session);
        // Received attachments are stored below the temporary root, so they vanish with the
        // fixture and the tests can check exact paths.
        rig->session->Prefs().SetString(IMConst::PrefXferPath, root.path() + QStringLiteral("/downloads"));
    }
    // The base TearDown calls this after deleting the mail windows and before resetting the rig,
    // so the controller goes after the windows that were given it and before its session.
    void Release() override
    {
        TMessagingMedia::Install(nullptr);
        controller.reset();
    }
    // Freed in Release rather than by the destructor: by the time the fixture object is destroyed,
    // TearDown has already reset the session this refers to.
    std::unique_ptr<TJabberIBBController> controller;
};

// Both modes are set on the same form, send first, so the second round also proves that switching
// to read mode undoes what send mode turned on.
TEST_F(InstantMailWindowTest, ModesShowWhatEachNeeds)
{
    TInstantForm form(*rig->session, *controller);
    struct Case
    {
        int mode;
        const char* caption;
        const char* label;
        bool editable;
    } const cases[] = {{TInstantForm::ModeSend, "发送即时邮件", "发往:", true},
                       {TInstantForm::ModeRead, "收到即时邮件", "来自:", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        form.SetMode(c.mode);
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("lblFrom"))->text(), QString::fromUtf8(c.label));
        // The form is never shown here, so isVisible would be false for its child widgets;
        // isVisibleTo tells whether the panel would appear once the form does.
        EXPECT_EQ(form.findChild<QWidget*>(QStringLiteral("pnlFormat"))->isVisibleTo(&form), c.editable);
        EXPECT_EQ(form.findChild<QWidget*>(QStringLiteral("pnlBottom"))->isVisibleTo(&form), c.editable);
        EXPECT_FALSE(form.findChild<QWidget*>(QStringLiteral("pnlNote"))->isVisibleTo(&form));
        EXPECT_EQ(form.Note()->isReadOnly(), !c.editable);
        EXPECT_EQ(form.findChild<QAction*>(QStringLiteral("D1"))->isVisible(), c.editable);
        EXPECT_EQ(form.findChild<QAction*>(QStringLiteral("O1"))->isVisible(), !c.editable);
        EXPECT_EQ(form.findChild<QAction*>(QStringLiteral("N1"))->isVisible(), !c.editable);
    }
}

// Twelve entries in a narrow window reach the height limit: three rows of 18 pixels plus 8, which
// is 62. The list stays hidden until there is something in it.
TEST_F(InstantMailWindowTest, AttachmentListGrowsToThreeRows)
{
    TInstantForm form(*rig->session, *controller);
    form.resize(300, 400);
    form.show();
    EXPECT_FALSE(form.Attachments()->isVisibleTo(&form));
    QDir().mkpath(root.path() + QStringLiteral("/a"));
    for (int i = 0; i < 12; ++i) {
        QFile file(root.path() + QStringLiteral("/a/file%1.txt").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Sizes grow by 700 bytes to show the rounding: file0 has 0 bytes and reads "0 KB", while
        // file2 has 1400 bytes, more than 1 KB, and reads "2 KB", so a started kilobyte counts as
        // a whole one.
        file.write(QByteArray(i * 700, 'x'));
        // Closing flushes QFile's buffer; otherwise the size on disk could still be 0 when the
        // attachment is added.
        file.close();
        ASSERT_TRUE(form.AddAttachment(file.fileName()));
    }
    EXPECT_TRUE(form.Attachments()->isVisibleTo(&form));
    EXPECT_EQ(form.Attachments()->item(0)->text(), QStringLiteral("file0.txt (0 KB)"));
    EXPECT_EQ(form.Attachments()->item(2)->text(), QStringLiteral("file2.txt (2 KB)"));
    EXPECT_EQ(form.Attachments()->height(), 3 * 18 + 8);
    // Entries go away through the menu's delete.
    form.Attachments()->item(0)->setSelected(true);
    form.findChild<QAction*>(QStringLiteral("D1"))->trigger();
    EXPECT_EQ(form.Attachments()->count(), 11);
}

// The receiver has a bare address and no known presence. The click has to end in the toast with
// the button disabled, and the empty MailFile shows that the send stopped before a mail was built.
TEST_F(InstantMailWindowTest, OfflineReceiverStopsTheSendWithAToast)
{
    TInstantForm form(*rig->session, *controller);
    form.SetPeerJid(QStringLiteral("bob@nowhere"));
    form.ActionButton()->click();
    EXPECT_EQ(ToastText(), InstantText::OfflineToast);
    EXPECT_FALSE(form.ActionButton()->isEnabled());
    EXPECT_TRUE(form.MailFile().isEmpty());
}

// An untouched note is written as the fixed text 无信息 with no rich text, so the receiver's window
// shows that text instead of a blank page. The mail is built, read back, then opened as if
// received.
TEST_F(InstantMailWindowTest, EmptyNoteIsWrittenAndShownAsNoInformation)
{
    TInstantForm form(*rig->session, *controller);
    form.SetPeerJid(QStringLiteral("bob@nowhere/Zarn"));
    ASSERT_TRUE(form.BuildMailFile());
    const auto mail = InstantMailFile::Read(form.MailFile());
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->Body, QStringLiteral("无信息"));
    EXPECT_FALSE(mail->NoteIsRtf());
    EXPECT_EQ(mail->To, QStringLiteral("bob@nowhere/Zarn"));
    QDir().mkpath(InstantMail::ReceiveFolder());
    // QFile::copy neither creates folders nor overwrites, so the receive folder is made first.
    // OpenInstantMail then takes only the bare file name and finds it there.
    ASSERT_TRUE(QFile::copy(form.MailFile(), InstantMail::ReceiveFolder() + QStringLiteral("empty.inm")));
    TInstantForm* shown = TInstantForm::OpenInstantMail(QStringLiteral("empty.inm"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Note()->toPlainText(), QStringLiteral("无信息"));
    EXPECT_EQ(shown->Mode(), TInstantForm::ModeRead);
}

// A formatted note is stored twice, as RTF and as plain text in Body. The second form reads the
// same file to show that the words survive the way back through the RTF.
TEST_F(InstantMailWindowTest, FormattedNoteComesBackAsRichText)
{
    TInstantForm form(*rig->session, *controller);
    form.SetPeerJid(QStringLiteral("bob@nowhere/Zarn"));
    form.Note()->setHtml(QStringLiteral("<b>bold</b> plain"));
    ASSERT_TRUE(form.BuildMailFile());
    const auto mail = InstantMailFile::Read(form.MailFile());
    ASSERT_TRUE(mail);
    EXPECT_TRUE(mail->NoteIsRtf());
    EXPECT_TRUE(mail->Rtf.startsWith(QStringLiteral("{\\rtf")));
    EXPECT_EQ(mail->Body, QStringLiteral("bold plain"));
    TInstantForm reader(*rig->session, *controller);
    reader.ShowMailFile(form.MailFile());
    EXPECT_EQ(reader.Note()->toPlainText(), QStringLiteral("bold plain"));
}

// A reader without rich text finds a mark for a pasted picture in the
// body, not the placeholder character; the picture is in the rich text.
TEST_F(InstantMailWindowTest, PastedPictureIsAMarkInTheBody)
{
    TInstantForm form(*rig->session, *controller);
    form.SetPeerJid(QStringLiteral("bob@nowhere/Zarn"));
    QImage pasted(12, 9, QImage::Format_RGB32);
    pasted.fill(Qt::darkCyan);
    form.Note()->insertPlainText(QStringLiteral("看"));
    form.Note()->InsertBitmap(pasted);
    form.Note()->insertPlainText(QStringLiteral("\n这个"));
    ASSERT_TRUE(form.BuildMailFile());
    const auto mail = InstantMailFile::Read(form.MailFile());
    ASSERT_TRUE(mail);
    // The file's line break, CR LF, reads back as an XML line feed.
    EXPECT_EQ(mail->Body, QStringLiteral("看[图片]\n这个"));
    // The raw bytes are checked as well because XML parsing turns CR LF into LF, so the parsed
    // Body cannot tell which line break was written.
    QFile file(form.MailFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains(QStringLiteral("看[图片]\r\n这个").toUtf8()));
    // Qt's plain text holds U+FFFC where an inline picture sits; it must not leak into the file.
    EXPECT_FALSE(bytes.contains(QString(QChar::ObjectReplacementCharacter).toUtf8()));
    EXPECT_TRUE(mail->NoteIsRtf());
    EXPECT_EQ(mail->Rtf.count(QStringLiteral("\\pict")), 1);
}

// The cases share one download folder and build on each other, so their order matters: the first
// a.txt keeps its name, the second becomes "a (2).txt" and the third "a (3).txt". Without an
// extension the number goes at the end. Folder parts are dropped, so "../up.txt" is stored as
// up.txt, and ".." leaves no usable name and gives no window.
TEST_F(InstantMailWindowTest, AttachmentMessagesNumberExistingNames)
{
    const QString folder = root.path() + QStringLiteral("/downloads/");
    struct Case
    {
        const char* name;
        const char* stored; // empty: nothing written
    } const cases[] = {{"a.txt", "a.txt"},         {"a.txt", "a (2).txt"}, {"a.txt", "a (3).txt"},
                       {"../up.txt", "up.txt"},    {"noext", "noext"},     {"noext", "noext (2)"},
                       {"..", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const auto message = Parse(QStringLiteral("<message from=\"bob@x/r\"><body>see file</body><subject>s</subject>"
                                                  "<attachment><filename>%1</filename><filedata>aGVsbG8=</filedata>"
                                                  "</attachment></message>")
                                       .arg(QString::fromUtf8(c.name).toHtmlEscaped()));
        TInstantForm* form = TInstantForm::ReceiveAttachmentMessage(*rig->session, *controller, *message);
        if (!*c.stored) {
            EXPECT_EQ(form, nullptr);
            continue;
        }
        ASSERT_NE(form, nullptr);
        QFile file(folder + QString::fromUtf8(c.stored));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("hello"));
        EXPECT_EQ(form->Note()->toPlainText(), QStringLiteral("see file"));
        // The file has already been saved to the download folder, so the window shows the message
        // body but lists no attachment.
        EXPECT_EQ(form->Attachments()->count(), 0);
    }
    // This is where "../up.txt" would have landed, one level above the download folder, had its
    // folder part been kept.
    EXPECT_FALSE(QFileInfo::exists(root.path() + QStringLiteral("/up.txt")));
}

// The block is on the bare address bob@x while the message comes from bob@x/r, so the resource
// must not matter. Neither a window nor a stored file may result.
TEST_F(InstantMailWindowTest, BlockedSendersGetNoWindow)
{
    rig->session->Block(TJabberID(QStringLiteral("bob@x")));
    const auto message = Parse(QStringLiteral("<message from=\"bob@x/r\"><attachment><filename>b.txt</filename>"
                                              "<filedata>aGVsbG8=</filedata></attachment></message>"));
    EXPECT_EQ(TInstantForm::ReceiveAttachmentMessage(*rig->session, *controller, *message), nullptr);
    EXPECT_FALSE(QFileInfo::exists(root.path() + QStringLiteral("/downloads/b.txt")));
}

TEST_F(InstantMailWindowTest, OpenedAttachmentsGoToAPrivateFolder)
{
    InstantMailFile mail;
    mail.From = QStringLiteral("bob@x");
    mail.SetNote(QStringLiteral("n"), QString());
    mail.Attachments.push_back(InstantMailAttachment::FromBytes(QStringLiteral("../run.sh"), "#!/bin/sh\n"));
    QDir().mkpath(InstantMail::ReceiveFolder());
    ASSERT_TRUE(mail.Write(InstantMail::ReceiveFolder() + QStringLiteral("open.inm")));
    TInstantForm* form = TInstantForm::OpenInstantMail(QStringLiteral("open.inm"));
    ASSERT_NE(form, nullptr);
    // The shell's "open" is caught here: nothing is started.
    UrlCatcher catcher;
    // The handler holds for the whole process, so it is set just around the one call and removed
    // before anything can fail and leave the test early.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    const QString opened = form->OpenAttachment(0);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(catcher.opened, QUrl::fromLocalFile(opened));
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_EQ(QFileInfo(opened).fileName(), QStringLiteral("run.sh"));
    EXPECT_FALSE(QFileInfo(opened).isExecutable());
    // Looks at the folder, not the file: with the read bits for group and others masked out,
    // nothing may remain, so other users cannot list what was opened.
    EXPECT_EQ(QFileInfo(QFileInfo(opened).absolutePath()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

// Where the system has no program for the file, 打开 says so and where the
// file lies, instead of doing nothing.
TEST_F(InstantMailWindowTest, AnAttachmentTheSystemCannotOpenIsNamed)
{
    InstantMailFile mail;
    mail.From = QStringLiteral("bob@x");
    mail.SetNote(QStringLiteral("n"), QString());
    mail.Attachments.push_back(InstantMailAttachment::FromBytes(QStringLiteral("报表.xyz"), "data"));
    QDir().mkpath(InstantMail::ReceiveFolder());
    ASSERT_TRUE(mail.Write(InstantMail::ReceiveFolder() + QStringLiteral("noopen.inm")));
    TInstantForm* form = TInstantForm::OpenInstantMail(QStringLiteral("noopen.inm"));
    ASSERT_NE(form, nullptr);
    struct Case {
        const char* name;
        bool opens;
    } cases[] = {{"an opener takes it", true}, {"no program for it", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QUrl> asked;
        // The opener captures this round's locals by reference, so it has to be taken out again
        // before the round ends.
        SetDesktopOpenerForTests([&](const QUrl& url) {
            asked << url;
            return c.opens;
        });
        ZarnMessageBox::ClearLastShown();
        // An answer is queued only where a box is due; in the other case nothing would use it up.
        if (!c.opens)
            ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        const QString opened = form->OpenAttachment(0);
        SetDesktopOpenerForTests(nullptr);
        // The path comes back even when no program takes the file: the copy exists either way, and
        // the message box names it.
        ASSERT_FALSE(opened.isEmpty());
        EXPECT_EQ(asked, QList<QUrl>{QUrl::fromLocalFile(opened)});
        if (c.opens) {
            EXPECT_FALSE(ZarnMessageBox::LastShown());
            continue;
        }
        ASSERT_TRUE(ZarnMessageBox::LastShown());
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, CannotOpenText(opened));
        EXPECT_TRUE(ZarnMessageBox::LastShown()->text.contains(QStringLiteral("报表.xyz")));
    }
}

#include "InstantMailWindowTest.moc"
