// The event queue window and its spool file, offscreen: the file's exact
// form against a golden copy, a reload into a new window, deleting by
// menu and keys, and files that do not parse.
#include "UiTestSupport.h"
#include "WindowShot.h"

#include "EventSpool.h"
#include "IMConstants.h"
#include "TExRichEdit.h"
#include "TJabberEvent.h"
#include "TPrefController.h"
#include "TfrmMsgQueue.h"
#include "TfrmMivo.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Builds an event whose ID is derived from its subject, for example id-s1 for s1. Caption,
// ImageIndex and Elapsed keep their defaults unless the caller sets them, and an empty list adds
// no lines.
std::unique_ptr<TJabberEvent> Event(int kind, const QString& from, const QString& subject, const QStringList& lines,
                                    const QDateTime& time)
{
    auto event = std::make_unique<TJabberEvent>();
    event->EventKind = kind;
    event->From = from;
    event->ID = QStringLiteral("id-") + subject;
    event->Text = subject;
    event->Time = time;
    for (const QString& line : lines)
        event->AddLine(line);
    return event;
}

// A file that cannot be opened gives the same empty array as an empty file. Comparisons against it
// are meaningful only when the expected content is not empty.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class EventQueueTest : public ::testing::Test
{
protected:
    // MainSession must point at the session, and the spool path must be set, before a test opens
    // the queue window. The folder queue is not created here, so the first write to the spool has
    // to create it.
    void SetUp() override
    {
        rig = std::make_unique<SessionRig>(QStringLiteral("demo"), QStringLiteral("secret"), 1);
        MainSession = rig->session.get();
        TMivoWindows::Install();
        spool = dir.filePath(QStringLiteral("queue/spool.xml"));
        rig->session->Prefs().SetString(QStringLiteral("spool_path"), spool);
    }
    // The order matters. The windows go first, while MainSession still points at a live session.
    // The pointer is cleared next, because it does not own the session, and only then is the rig
    // that holds the session destroyed.
    void TearDown() override
    {
        if (TfrmMsgQueue* queue = FindMsgQueue())
            delete queue;
        delete TfrmRiser::Current();
        RunPosted();
        MainSession = nullptr;
        rig.reset();
    }
    // Reads column 2 of every row from top to bottom. Fill uses the same text for this column and
    // for the event's Text, so one expected list serves for both the window and the stored file.
    static QStringList Subjects(const TfrmMsgQueue& queue)
    {
        QStringList subjects;
        for (int i = 0; i < queue.lstEvents()->topLevelItemCount(); ++i)
            subjects << queue.lstEvents()->topLevelItem(i)->text(2);
        return subjects;
    }
    void Fill(TfrmMsgQueue& queue, int count)
    {
        const QDateTime base(QDate(2026, 3, 1), QTime(9, 30, 0));
        for (int i = 1; i <= count; ++i)
            queue.LogEvent(Event(TJabberEvent::Message, QStringLiteral("u%1@localhost/r").arg(i), QStringLiteral("s%1").arg(i),
                                 {QStringLiteral("line %1").arg(i)}, base.addSecs(i)),
                           QStringLiteral("s%1").arg(i), IMConst::ImageMessage);
    }

    QTemporaryDir dir;
    QString spool;
    std::unique_ptr<SessionRig> rig;
};

TEST_F(EventQueueTest, SpoolFileMatchesTheGoldenCopy)
{
    EventSpool::EventList events;
    // Covers what a writer can easily damage: angle brackets, an ampersand and quotes in the
    // subject, Chinese text, leading blanks, an empty last line, and a time with single digits.
    events.push_back(Event(TJabberEvent::Message, QStringLiteral("wang@localhost/Zarn"), QStringLiteral("周报 <draft> & \"final\""),
                           {QStringLiteral("第一行"), QStringLiteral("  indented line"), QString()}, QDateTime(QDate(2026, 3, 1), QTime(9, 5, 7))));
    events.back()->Caption = QStringLiteral("王五");
    events.back()->ImageIndex = IMConst::ImageMessage;
    // An event with no lines at all, to be read back with none.
    events.push_back(Event(TJabberEvent::Invitation, QStringLiteral("li@localhost"), QStringLiteral("room@conference.localhost"), {},
                           QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))));
    events.back()->Caption = QStringLiteral("li@localhost");
    events.back()->ImageIndex = IMConst::ImageInvite;
    // The only event with an Elapsed value. Its Caption is left at the default, so an unset
    // caption has to survive the round trip as well.
    events.push_back(Event(TJabberEvent::TimeReply, QStringLiteral("zhao@localhost/home"), QStringLiteral("Time Response"),
                           {QStringLiteral("Time, Ping Response: "), QStringLiteral("Ping Time: 2 seconds.")},
                           QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))));
    events.back()->Elapsed = 2;
    events.back()->ImageIndex = IMConst::ImageReply;
    const QByteArray written = EventSpool::Write(events);
    // Compares byte for byte, so a change in attribute order, spacing or line ends breaks it even
    // when the XML means the same. A golden file that cannot be read gives an empty array and
    // fails here too.
    EXPECT_EQ(written, ReadAll(QStringLiteral(ZARN_SPOOL_GOLDEN)));
    EXPECT_TRUE(written.endsWith("\r\n"));
    // The single newline is the one that ends the file. The whole spool stands on one line, and no
    // XML declaration comes before it.
    EXPECT_EQ(written.count('\n'), 1);
    EXPECT_FALSE(written.startsWith("<?xml"));

    // Read back: every field as written.
    const EventSpool::EventList read = EventSpool::Read(written);
    // Fatal, because the loop uses the same index for both lists and would run past the end of the
    // shorter one.
    ASSERT_EQ(read.size(), events.size());
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i]->EventKind, events[i]->EventKind);
        EXPECT_EQ(read[i]->From, events[i]->From);
        EXPECT_EQ(read[i]->ID, events[i]->ID);
        EXPECT_EQ(read[i]->Text, events[i]->Text);
        EXPECT_EQ(read[i]->Caption, events[i]->Caption);
        EXPECT_EQ(read[i]->Time, events[i]->Time);
        EXPECT_EQ(read[i]->Elapsed, events[i]->Elapsed);
        EXPECT_EQ(read[i]->ImageIndex, events[i]->ImageIndex);
        EXPECT_EQ(read[i]->Lines(), events[i]->Lines());
    }
    EXPECT_EQ(EventSpool::Write({}), QByteArray("<spool/>\r\n"));
}

TEST_F(EventQueueTest, ThreeEventsReloadIntoANewWindowUnchanged)
{
    // A QPointer turns null when its window is destroyed. That is how the test knows the closed
    // window is gone, and that the rows seen later were read from the file rather than kept in the
    // old window.
    QPointer<TfrmMsgQueue> queue = GetMsgQueue();
    EXPECT_EQ(queue->windowTitle(), QStringLiteral("事件查看"));
    Fill(*queue, 3);
    EXPECT_TRUE(QFile::exists(spool));
    // The cells are collected row by row, three columns each, so the entry at row i and column c
    // has the index 3 * i + c. Index 1 is the date column of the first row.
    QStringList before;
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            before << queue->lstEvents()->topLevelItem(i)->text(c);
    EXPECT_EQ(before.at(1), QStringLiteral("2026-03-01 09:30:01"));
    ShootWindow(*queue, QStringLiteral("queue.png"));
    queue->close();
    RunPosted();
    ASSERT_FALSE(queue);

    // With the old window destroyed this creates a new one, which loads the spool by itself.
    // Nothing is logged into it before the comparison.
    TfrmMsgQueue* again = GetMsgQueue();
    ASSERT_EQ(again->Events().size(), 3u);
    QStringList after;
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            after << again->lstEvents()->topLevelItem(i)->text(c);
    EXPECT_EQ(after, before);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(again->Events()[size_t(i)]->EventKind, TJabberEvent::Message);
        EXPECT_EQ(again->Events()[size_t(i)]->ImageIndex, IMConst::ImageMessage);
    }
    // One selected row shows its lines.
    again->lstEvents()->topLevelItem(1)->setSelected(true);
    EXPECT_EQ(again->txtMsg()->toPlainText(), QStringLiteral("line 2"));
}

// Which rows are selected, and how they are deleted.
struct DeleteCase
{
    const char* name;
    // Row numbers from 0, so {1, 3} removes s2 and s4.
    QList<int> rows;
    // The way of deleting, run after the rows have been selected: either the menu action or a key
    // press.
    std::function<void(TfrmMsgQueue&)> remove;
    QStringList left;
    int selected;  // -1: none
};

// Sends the press straight to the list and handles it before returning, so the event may live on
// the stack and the list needs no focus. The modifiers matter for the digit 4, which deletes only
// when it comes from the keypad.
void Key(TfrmMsgQueue& queue, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(queue.lstEvents(), &press);
}

class EventQueueDeleteTest : public EventQueueTest, public ::testing::WithParamInterface<DeleteCase>
{
};

TEST_P(EventQueueDeleteTest, LeavesTheRestAndSelectsTheNextRow)
{
    const DeleteCase& c = GetParam();
    TfrmMsgQueue* queue = GetMsgQueue();
    Fill(*queue, 5);
    // Selections add up, so the case with two rows deletes both in one go.
    for (int row : c.rows)
        queue->lstEvents()->topLevelItem(row)->setSelected(true);
    c.remove(*queue);
    EXPECT_EQ(Subjects(*queue), c.left);
    QList<int> selected;
    for (QTreeWidgetItem* item : queue->lstEvents()->selectedItems())
        selected << queue->lstEvents()->indexOfTopLevelItem(item);
    EXPECT_EQ(selected, c.selected < 0 ? QList<int>() : QList<int>{c.selected});
    // The file follows.
    const EventSpool::EventList stored = EventSpool::Load(spool);
    QStringList storedSubjects;
    for (const auto& event : stored)
        storedSubjects << event->Text;
    EXPECT_EQ(storedSubjects, c.left);
}

// Triggers the first entry without opening the menu. Deleting must stay the first entry, or these
// cases run another action.
const auto kMenu = [](TfrmMsgQueue& q) { q.popMsgQueue()->actions().first()->trigger(); };

// After a deletion the row that moved into the place of the first removed one is selected:
// removing rows 1 and 3 of five selects row 1, now s3. When the last row goes, nothing follows it
// and the selection moves up, from 4 to 3. The plain digit 4 deletes nothing and keeps its
// selection, and the menu without a selection changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, EventQueueDeleteTest,
    ::testing::Values(
        DeleteCase{"rows2and4", {1, 3}, kMenu, {"s1", "s3", "s5"}, 1},
        DeleteCase{"lastRow", {4}, kMenu, {"s1", "s2", "s3", "s4"}, 3},
        DeleteCase{"keypad4", {0}, [](TfrmMsgQueue& q) { Key(q, Qt::Key_4, Qt::KeypadModifier); }, {"s2", "s3", "s4", "s5"}, 0},
        DeleteCase{"delete", {2}, [](TfrmMsgQueue& q) { Key(q, Qt::Key_Delete); }, {"s1", "s2", "s4", "s5"}, 2},
        DeleteCase{"backspace", {2}, [](TfrmMsgQueue& q) { Key(q, Qt::Key_Backspace); }, {"s1", "s2", "s4", "s5"}, 2},
        DeleteCase{"letterD", {2}, [](TfrmMsgQueue& q) { Key(q, Qt::Key_D); }, {"s1", "s2", "s4", "s5"}, 2},
        DeleteCase{"digit4IsNoKey", {2}, [](TfrmMsgQueue& q) { Key(q, Qt::Key_4); }, {"s1", "s2", "s3", "s4", "s5"}, 2},
        DeleteCase{"nothingSelected", {}, kMenu, {"s1", "s2", "s3", "s4", "s5"}, -1}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

TEST_F(EventQueueTest, LastDeletionLeavesAnEmptySpool)
{
    TfrmMsgQueue* queue = GetMsgQueue();
    Fill(*queue, 1);
    queue->lstEvents()->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(queue->txtMsg()->toPlainText(), QStringLiteral("line 1"));
    queue->RemoveSelected();
    EXPECT_EQ(queue->lstEvents()->topLevelItemCount(), 0);
    // The message text must be cleared with the row it belonged to. The spool file stays in place
    // as an empty element instead of being removed.
    EXPECT_TRUE(queue->txtMsg()->toPlainText().isEmpty());
    EXPECT_EQ(ReadAll(spool), QByteArray("<spool/>\r\n"));
}

// Spool texts that are not a spool: nothing loads, and the window still opens.
TEST_F(EventQueueTest, UnreadableSpoolLoadsNothing)
{
    // Four different kinds of content: XML cut off in the middle, plain text, an empty file, and
    // well-formed XML whose attribute values cannot be read. Only the first two are set aside; the
    // empty file is not, and the last one loads as a row.
    for (const QByteArray& text : {QByteArray("<spool><event etype=\"1\""), QByteArray("not xml at all"), QByteArray(),
                                   QByteArray("<spool><event img=\"x\" etype=\"\" edate=\"yesterday\"/></spool>")}) {
        SCOPED_TRACE(text.constData());
        // Opening a file does not create its folder, and no window has written the spool yet in
        // the first round.
        QDir().mkpath(QFileInfo(spool).absolutePath());
        QFile file(spool);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        // The bytes must be on disk before the window opens, since it reads the spool when it is
        // created.
        file.close();
        TfrmMsgQueue* queue = GetMsgQueue();
        // A text that is not a spool is kept aside, never overwritten.
        const QStringList aside = QDir(QFileInfo(spool).absolutePath()).entryList({QStringLiteral("spool.xml.damaged-*")});
        // The first text begins with an etype attribute and the last one with img, so the longer
        // prefix tells them apart. The conditional applies to the whole or-expression.
        EXPECT_EQ(aside.size(), text.startsWith("<spool><event etype") || text.startsWith("not") ? 1 : 0);
        // Clears the copies so that the next round counts only its own.
        for (const QString& name : aside)
            QFile::remove(QFileInfo(spool).absolutePath() + u'/' + name);
        if (text.contains("yesterday")) {
            // Numbers that do not read are 0; the row is kept.
            ASSERT_EQ(queue->Events().size(), 1u);
            EXPECT_EQ(queue->Events()[0]->ImageIndex, 0);
            EXPECT_EQ(queue->Events()[0]->EventKind, 0);
        } else {
            EXPECT_TRUE(queue->Events().empty());
        }
        // The next round needs a new window, because an existing one would not load the newly
        // written text.
        delete queue;
    }
}

TEST_F(EventQueueTest, UnwritableSpoolFolderShowsTheToast)
{
    // An ordinary file stands where the spool path needs a folder, so the folder cannot be made
    // whatever rights the user has.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    rig->session->Prefs().SetString(QStringLiteral("spool_path"), dir.filePath(QStringLiteral("file/sub/spool.xml")));
    TfrmMsgQueue* queue = GetMsgQueue();
    Fill(*queue, 1);
    // The failed write must not lose the event: it stays in the window while the toast reports the
    // problem.
    EXPECT_EQ(queue->Events().size(), 1u);
    EXPECT_EQ(ToastText(), QStringLiteral("Mivo could not create or write to the spool directory specified in the options."));
}

TEST_F(EventQueueTest, ClosingIsRefusedWhileExpandedAndFloating)
{
    rig->session->Prefs().SetBool(QStringLiteral("expanded"), true);
    QPointer<TfrmMsgQueue> queue = GetMsgQueue();
    queue->show();
    // The close is refused and the window survives the posted events. The same window accepts the
    // close once the preference changes, so the preference is looked at when closing, not when the
    // window is created.
    EXPECT_FALSE(queue->close());
    RunPosted();
    EXPECT_TRUE(queue);
    rig->session->Prefs().SetBool(QStringLiteral("expanded"), false);
    EXPECT_TRUE(queue->close());
    RunPosted();
    EXPECT_FALSE(queue);
}

// In expanded mode the main window keeps the queue in its right-hand panel,
// where it may close; floating again it is a window of its own.
TEST_F(EventQueueTest, ExpandedMainWindowDocksTheQueue)
{
    rig->session->Prefs().SetBool(QStringLiteral("expanded"), true);
    auto mivo = std::make_unique<TfrmMivo>();
    // Restoring the roster is what brings up the queue, since the test never asks for the window
    // itself. The preference has to be set before this.
    mivo->restoreRoster();
    QPointer<TfrmMsgQueue> queue = FindMsgQueue();
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue->parentWidget(), mivo->pnlRight());
    EXPECT_TRUE(queue->Docked());
    mivo->resize(640, 400);
    ShootWindow(*mivo, QStringLiteral("queue-docked.png"));
    rig->session->Prefs().SetBool(QStringLiteral("expanded"), false);
    // Changing the preference alone is not relied on to move the queue; this call takes it out of
    // the panel and leaves it without a parent.
    TMessagingWindows::Current().ShowDockable();
    EXPECT_EQ(queue->parentWidget(), nullptr);
    EXPECT_FALSE(queue->Docked());
    EXPECT_TRUE(TMessagingWindows::Current().MsgQueueVisible());
    // Without a parent the queue is no longer destroyed along with the main window, so it is
    // deleted by hand.
    delete queue.data();
    mivo.reset();
    RunPosted();
}

TEST_F(EventQueueTest, ColumnWidthsComeFromAndGoToThePreferences)
{
    // Preference keys count from 1 and columns from 0, so quecol_2 is the width of column 1. It is
    // set before the window is created, which reads the widths then; the other two columns show
    // their defaults.
    rig->session->Prefs().SetInt(QStringLiteral("quecol_2"), 150);
    TfrmMsgQueue* queue = GetMsgQueue();
    EXPECT_EQ(queue->lstEvents()->columnWidth(0), 100);
    EXPECT_EQ(queue->lstEvents()->columnWidth(1), 150);
    EXPECT_EQ(queue->lstEvents()->columnWidth(2), 200);
    // Resizing the section as a user would must store the width at once, without closing the
    // window. Column 2 is stored under quecol_3.
    queue->lstEvents()->header()->resizeSection(2, 240);
    EXPECT_EQ(rig->session->Prefs().GetInt(QStringLiteral("quecol_3")), 240);
}

} // namespace
