// The roster copy in shared memory, read back byte for byte through the
// file other programs map, and the companion address books as files.
#include "AddressBook.h"
#include "GbkCodec.h"
#include "RosterTestSupport.h"
#include "TRosterExport.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A section name of this test run alone: tests run side by side.
QString UniqueSection(const char* tag)
{
    return QStringLiteral("Mivo_ROSTER_test_%1_%2").arg(QString::fromLatin1(tag)).arg(::getpid());
}

// The file another program of the user maps for the section `name`.
QString SectionFile(const QString& name)
{
    // On Linux an object made with shm_open appears as a file under /dev/shm, so plain file reads
    // see the same bytes as a program that maps the section.
    return QStringLiteral("/dev/shm/") + ipc::SharedSection::ObjectName(name);
}

// Returns the whole section, including what lies behind the last record. A section that cannot be
// opened gives an empty array, as one of size zero does, so an empty result alone does not tell
// whether the section exists.
QByteArray ReadSection(const QString& name)
{
    QFile file(SectionFile(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives each test its own session, section name and exporter. The name stands before the exporter
// because members are initialised in order of declaration and the exporter is built from the name.
class RosterExportTest : public ::testing::Test
{
protected:
    // Runs before the members are destroyed and clears away a section that the test left open. If
    // the file is already gone, the removal just returns false.
    void TearDown() override { QFile::remove(SectionFile(name)); }
    RosterRig r;
    QString name = UniqueSection(::testing::UnitTest::GetInstance()->current_test_info()->name());
    TRosterExport exporter{name};
};

TEST_F(RosterExportTest, EmptyRosterWritesCountZero)
{
    ASSERT_TRUE(exporter.OpenRosterExport());
    exporter.ExportRoster(r.session);
    const QByteArray bytes = ReadSection(name);
    ASSERT_EQ(bytes.size(), 65536);
    EXPECT_EQ(bytes.left(4), QByteArray(4, '\0'));
    // Read and write for the owner alone is mode 0600. Qt also reports the rights of the current
    // user, who is the owner here, so both the Owner and the User flags are expected.
    EXPECT_EQ(QFile(SectionFile(name)).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

TEST_F(RosterExportTest, RecordBytesOfAnExtendedAwayContact)
{
    r.Contact(QStringLiteral("a@b"), QStringLiteral("nic"), {QStringLiteral("G")});
    r.Online(QStringLiteral("a@b"), QStringLiteral("xa"));
    ASSERT_TRUE(exporter.OpenRosterExport());
    exporter.ExportRoster(r.session);
    const QByteArray bytes = ReadSection(name);
    // The count 1 in four bytes, low byte first, then the record: FFFF, the length 9, status 3 for
    // xa, and the text. The text has 3 + 2 + 3 = 8 bytes, so the length is one more than the text,
    // and the whole is 4 + 5 + 8 = 17 bytes. The group leaves no trace in it.
    EXPECT_EQ(bytes.left(17), QByteArray::fromHex("01000000" "FFFF090003") + QByteArray("a@b\r\nnic"));
}

// With online false no presence is stored and show goes unused. That keeps an offline contact (0)
// apart from one online with an empty show (1).
struct StatusCase
{
    const char* show;
    bool online;
    int status;
};

TEST_F(RosterExportTest, StatusByteFollowsTheShow)
{
    const StatusCase cases[] = {{"", false, 0}, {"", true, 1}, {"chat", true, 1}, {"away", true, 2},
                                {"xa", true, 3}, {"dnd", true, 4}};
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.show);
        // A rig of its own for each case, so that neither the contact nor the presence of the case
        // before is still there.
        RosterRig rig;
        rig.Contact(QStringLiteral("x@h"), QStringLiteral("X"), {});
        if (c.online)
            rig.Online(QStringLiteral("x@h"), QString::fromLatin1(c.show));
        const auto records = TRosterExport::CollectRecords(rig.session);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].Status, c.status);
    }
}

// Of the four contacts only the last gives a record at first: one JID has no user part, one item
// has the subscription "remove", and demo@localhost is the account the rig is set up with, with no
// presence yet.
TEST_F(RosterExportTest, SkipsServersRemovedItemsAndTheOfflineOwnAccount)
{
    r.Contact(QStringLiteral("localhost"), QStringLiteral("server"), {});
    r.Contact(QStringLiteral("gone@h"), QStringLiteral("gone"), {}, QStringLiteral("remove"));
    r.Contact(QStringLiteral("demo@localhost"), QStringLiteral("me"), {});
    r.Contact(QStringLiteral("中文@h"), QStringLiteral("张三"), {});
    auto records = TRosterExport::CollectRecords(r.session);
    ASSERT_EQ(records.size(), 1u);
    // JID and nickname are joined by CR LF and encoded as GBK, so a length counted in characters
    // would be wrong for this record.
    EXPECT_EQ(records[0].Text, gbk::Encode(QStringLiteral("中文@h\r\n张三")));
    // The own account counts while another resource of it is present.
    r.Online(QStringLiteral("demo@localhost"), QString(), QString(), QStringLiteral("other"));
    EXPECT_EQ(TRosterExport::CollectRecords(r.session).size(), 2u);
}

// The export keeps what it encoded between runs: after each change the
// section holds exactly what the records of the roster as it now is give,
// also after presences written in place.
TEST_F(RosterExportTest, LaterExportsFollowEveryChange)
{
    r.Contact(QStringLiteral("a@h"), QStringLiteral("Anna"), {});
    r.Contact(QStringLiteral("b@h"), QStringLiteral("Bert"), {});
    r.Contact(QStringLiteral("c@h"), QStringLiteral("Carl"), {});
    r.Online(QStringLiteral("a@h"), QStringLiteral("away"));
    ASSERT_TRUE(exporter.OpenRosterExport());
    // The changes build on each other, so their order matters: a@h must be online before it can go
    // offline, for example. Several write straight into the item or the presence database and fire
    // no event, so the exporter has to find them by looking at the roster itself.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"nothing", [] {}},
        {"renamed", [&] { r.session.Roster().Find(QStringLiteral("b@h"))->RawNickname = QStringLiteral("伯特"); }},
        {"name blanked", [&] { r.session.Roster().Find(QStringLiteral("c@h"))->RawNickname = QStringLiteral("  "); }},
        {"show changed", [&] { r.Online(QStringLiteral("a@h"), QStringLiteral("dnd")); }},
        {"came online", [&] { r.Online(QStringLiteral("b@h")); }},
        {"went offline", [&] { r.Offline(QStringLiteral("a@h")); }},
        {"being removed", [&] { r.session.Roster().Find(QStringLiteral("c@h"))->Subscription = QStringLiteral("remove"); }},
        {"new contact", [&] { r.Contact(QStringLiteral("d@h"), QStringLiteral("Dora"), {}); }},
        {"replaced by a new item", [&] {
             // The same JID now belongs to a different object. Text kept from the old item must
             // not be used for it, although the contact seems to be the same one.
             auto item = std::make_unique<TJabberRosterItem>(&r.session);
             item->JabberID = TJabberID(QStringLiteral("b@h"));
             item->RawNickname = QStringLiteral("Bertram");
             item->Subscription = QStringLiteral("both");
             r.session.Roster().StoreItem(std::move(item));
         }},
        {"presences cleared", [&] { r.session.PPDB().Clear(); }},
    };
    // Builds the expected bytes from scratch with the two static functions, which take nothing
    // from the exporter object. Only the first `used` bytes are compared, since the bytes behind
    // the last record belong to no record.
    const auto expectWholeExport = [&] {
        QByteArray expected;
        const qint64 used = TRosterExport::PackRecords(TRosterExport::CollectRecords(r.session), 65536, expected);
        EXPECT_EQ(ReadSection(name).left(used), expected.left(used));
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        exporter.ExportRoster(r.session);
        expectWholeExport();
        // Presences after the change are written in place where this
        // export put each contact: a resource comes and goes again.
        for (const char* bare : {"a@h", "b@h", "c@h", "d@h"}) {
            // The list also names d@h before it is added and c@h while it is being removed. Such
            // contacts have no status byte to write, and ExportStatus must still return true for
            // them.
            SCOPED_TRACE(bare);
            const QString jid = QString::fromLatin1(bare);
            // The extra resource "t" comes on top of whatever the contact already has and is taken
            // away again below, so the next change starts from the same presences.
            r.Online(jid, QStringLiteral("dnd"), QString(), QStringLiteral("t"));
            EXPECT_TRUE(exporter.ExportStatus(r.session, {jid}));
            expectWholeExport();
            r.Offline(jid, QStringLiteral("t"));
            EXPECT_TRUE(exporter.ExportStatus(r.session, {jid}));
            expectWholeExport();
        }
    }
}

// A presence rewrites only the contact's status byte, and the section is
// then what a whole export gives; where it cannot be (the own account's
// record comes or goes) the caller is told to export the whole roster.
TEST_F(RosterExportTest, PresenceChangesWrittenInPlaceMatchAWholeExport)
{
    r.Contact(QStringLiteral("a@h"), QStringLiteral("Anna"), {});
    r.Contact(QStringLiteral("b@h"), QStringLiteral("伯特"), {});
    r.Contact(QStringLiteral("demo@localhost"), QStringLiteral("me"), {});
    r.Contact(QStringLiteral("localhost"), QStringLiteral("server"), {});
    r.Online(QStringLiteral("b@h"), QStringLiteral("away"));
    ASSERT_TRUE(exporter.OpenRosterExport());
    // A whole export has to come first: it places the records whose status bytes ExportStatus then
    // rewrites.
    exporter.ExportRoster(r.session);
    // `bares` is what the caller reports as changed, and `inPlace` is the expected return value of
    // ExportStatus, where false asks for a whole export.
    struct Change
    {
        const char* what;
        QStringList bares;
        std::function<void()> apply;
        bool inPlace;
    };
    // These cases build on each other too. The own account has no record until its resource
    // "other" arrives; then a record is added and later taken out, which rewriting a status byte
    // cannot do.
    const Change changes[] = {
        {"came online", {QStringLiteral("a@h")}, [&] { r.Online(QStringLiteral("a@h")); }, true},
        {"show changed", {QStringLiteral("a@h")}, [&] { r.Online(QStringLiteral("a@h"), QStringLiteral("xa")); }, true},
        {"a second resource", {QStringLiteral("a@h")},
         [&] { r.Online(QStringLiteral("a@h"), QStringLiteral("dnd"), QString(), QStringLiteral("r2")); }, true},
        {"named in another case", {QStringLiteral("B@H")}, [&] { r.Online(QStringLiteral("b@h"), QStringLiteral("dnd")); }, true},
        {"went offline", {QStringLiteral("b@h")}, [&] { r.Offline(QStringLiteral("b@h")); }, true},
        {"not listed", {QStringLiteral("localhost")}, [&] { r.Online(QStringLiteral("localhost")); }, true},
        {"not in the roster", {QStringLiteral("x@h")}, [&] { r.Online(QStringLiteral("x@h")); }, true},
        {"own account comes", {QStringLiteral("demo@localhost")},
         [&] { r.Online(QStringLiteral("demo@localhost"), QString(), QString(), QStringLiteral("other")); }, false},
        {"own account leaves", {QStringLiteral("demo@localhost")},
         [&] { r.Offline(QStringLiteral("demo@localhost"), QStringLiteral("other")); }, false},
        {"a burst", {QStringLiteral("a@h"), QStringLiteral("b@h"), QStringLiteral("a@h")},
         [&] {
             // Only resource "r" goes offline. The "r2" of an earlier case is still there with
             // dnd, so the status of a@h must become 4 and not 0. The list of this case names a@h
             // twice, which must do no harm.
             r.Offline(QStringLiteral("a@h"));
             r.Online(QStringLiteral("b@h"), QStringLiteral("away"));
         },
         true},
        {"a burst with the own account", {QStringLiteral("b@h"), QStringLiteral("demo@localhost")},
         [&] {
             // The change of b@h alone could be written in place, but the own account in the same
             // list makes the answer false for the whole burst.
             r.Online(QStringLiteral("b@h"));
             r.Online(QStringLiteral("demo@localhost"), QString(), QString(), QStringLiteral("other"));
         },
         false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.apply();
        const bool inPlace = exporter.ExportStatus(r.session, change.bares);
        EXPECT_EQ(inPlace, change.inPlace);
        // Does what a caller has to do after false. The comparison below therefore holds for both
        // ways of writing.
        if (!inPlace)
            exporter.ExportRoster(r.session);
        QByteArray expected;
        const qint64 used = TRosterExport::PackRecords(TRosterExport::CollectRecords(r.session), 65536, expected);
        EXPECT_EQ(ReadSection(name).left(used), expected.left(used));
    }
}

TEST_F(RosterExportTest, GrowthBySteps)
{
    // 70,000 bytes of records: the buffer takes one step, the section
    // becomes buffer + old size, and the next export fits.
    std::vector<TRosterExport::Record> records;
    qint64 need = 4;
    while (need < 70000) {
        // Full records take 5 + 95 = 100 bytes. After 699 of them need is 4 + 69900 = 69904, so
        // the last text gets 70000 - 69904 - 5 = 91 bytes and the sum comes to exactly 70000.
        const qint64 text = qMin<qint64>(95, 70000 - need - 5);
        records.push_back({QByteArray(text, 'x'), 1});
        need += 5 + text;
    }
    QByteArray buffer;
    EXPECT_EQ(TRosterExport::PackRecords(records, 65536, buffer), 70000);
    // One step is 32768 bytes: 65536 + 32768 = 98304, which is enough for 70000.
    EXPECT_EQ(buffer.size(), 98304);

    // Each JID has 20 bytes and each name 80, so a record takes 5 + 20 + 2 + 80 = 107 bytes and
    // the roster 4 + 700 * 107 = 74904. That is too much for 65536 but fits after one step.
    for (int i = 0; i < 700; ++i)
        r.Contact(QStringLiteral("user%1@example.org").arg(i, 4, 10, QLatin1Char('0')), QString(80, u'n'), {});
    ASSERT_TRUE(exporter.OpenRosterExport());
    exporter.ExportRoster(r.session);
    // The buffer of 98304 bytes plus the old section of 65536 gives 163840.
    EXPECT_EQ(exporter.SectionSize(), 163840);
    const QByteArray bytes = ReadSection(name);
    EXPECT_EQ(bytes.size(), 163840);
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData()), 700);
    // The same 74904 bytes now fit, so a second export must leave the size alone. Adding the old
    // size at every export would make the section grow without end.
    exporter.ExportRoster(r.session);
    EXPECT_EQ(exporter.SectionSize(), 163840);
    // The size survives closing: the next connection opens it grown.
    exporter.CloseRosterExport();
    ASSERT_TRUE(exporter.OpenRosterExport());
    EXPECT_EQ(exporter.SectionSize(), 163840);
}

// Two clients of one user share the section; it lasts while either holds
// it, and the last to close takes it away. The next opening starts a new
// one of the size this client reached.
TEST_F(RosterExportTest, TheLastHolderRemovesTheSection)
{
    // The records take 211 to 213 bytes each, about 85000 in all, so the first export has to
    // enlarge the section.
    for (int i = 0; i < 400; ++i)
        r.Contact(QStringLiteral("c%1@h").arg(i), QString(200, u'x'), {});
    TRosterExport second{name};
    ASSERT_TRUE(exporter.OpenRosterExport());
    // Opened while the section still has its first size. The exporter then enlarges it, and the
    // export of `second` below must cope with a section that grew after it was opened.
    ASSERT_TRUE(second.OpenRosterExport());
    exporter.ExportRoster(r.session);
    ASSERT_GT(exporter.SectionSize(), TRosterExport::InitialSize);
    // The client that created and enlarged the section leaves first. The file and its 400 records
    // must stay, because `second` still holds them.
    exporter.CloseRosterExport();
    ASSERT_TRUE(QFile::exists(SectionFile(name)));
    EXPECT_EQ(qFromLittleEndian<qint32>(ReadSection(name).constData()), 400);
    r.Contact(QStringLiteral("late@h"), QStringLiteral("Late"), {});
    second.ExportRoster(r.session);
    EXPECT_EQ(qFromLittleEndian<qint32>(ReadSection(name).constData()), 401);
    second.CloseRosterExport();
    EXPECT_FALSE(QFile::exists(SectionFile(name)));

    ASSERT_TRUE(exporter.OpenRosterExport());
    EXPECT_EQ(ReadSection(name).size(), exporter.SectionSize());
    exporter.CloseRosterExport();
    EXPECT_FALSE(QFile::exists(SectionFile(name)));
}

// Another client of the same user writes its own roster over this one's,
// one in another order and one that begins as this one does with as many
// records: a presence then moves no status byte into that roster, and this
// client's next whole export takes the section back.
TEST_F(RosterExportTest, AStatusNeverLandsInAnotherClientsRoster)
{
    r.Contact(QStringLiteral("a@h"), QStringLiteral("A"), {});
    r.Contact(QStringLiteral("b@h"), QStringLiteral("B"), {});
    ASSERT_TRUE(exporter.OpenRosterExport());
    // Both rosters hold two records, as this client's does, so the count gives nothing away. The
    // status byte of the first record is at offset 4 + 2 + 2 = 8 in each: written blindly, the
    // status of a@h would mark zz@h as online in the first roster. In the second the whole first
    // record is equal too, and only the next one differs.
    const std::pair<const char*, std::vector<TRosterExport::Record>> others[] = {
        {"another order", {{"zz@h\r\nZ", 0}, {"b@h\r\nB", 0}}},
        {"begins alike", {{"a@h\r\nA", 0}, {"zz@h\r\nZ", 1}}},
    };
    for (const auto& [what, records] : others) {
        SCOPED_TRACE(what);
        // Brings both contacts back to status 0, since the round before left them online. The
        // first record of "begins alike" equals this client's only while a@h is offline.
        r.Offline(QStringLiteral("a@h"));
        r.Offline(QStringLiteral("b@h"));
        exporter.ExportRoster(r.session);
        const QByteArray ours = ReadSection(name);
        ASSERT_EQ(qFromLittleEndian<qint32>(ours.constData()), 2);

        QByteArray theirs;
        const qint64 used = TRosterExport::PackRecords(records, ours.size(), theirs);
        {
            // ReadWrite keeps the file's size, while WriteOnly alone would cut it to zero under
            // the exporter's mapping. The block closes the file, which flushes the bytes before
            // the section is used again.
            QFile file(SectionFile(name));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_EQ(file.write(theirs.constData(), used), used);
        }
        r.Online(QStringLiteral("a@h"), QString());
        EXPECT_FALSE(exporter.ExportStatus(r.session, {QStringLiteral("a@h")}));
        EXPECT_EQ(ReadSection(name).left(used), theirs.left(used));

        exporter.ExportRoster(r.session);
        const QByteArray again = ReadSection(name);
        EXPECT_NE(again.left(used), theirs.left(used));
        // From here on the section is this client's again, status by status.
        r.Online(QStringLiteral("b@h"), QStringLiteral("dnd"));
        EXPECT_TRUE(exporter.ExportStatus(r.session, {QStringLiteral("b@h")}));
        const QByteArray byStatus = ReadSection(name);
        EXPECT_NE(byStatus, again);
        exporter.ExportRoster(r.session);
        // The status written in place and a whole export must give the same bytes over the entire
        // section, not just over the records.
        EXPECT_EQ(ReadSection(name), byStatus);
    }
}

TEST_F(RosterExportTest, NameOpenToOthersIsNotTaken)
{
    // shm_open wants the name with a leading slash, and the same object then appears without it
    // under /dev/shm.
    const QByteArray path = "/" + ipc::SharedSection::ObjectName(name).toUtf8();
    // Stands for an object that some other program made first under this name. The umask can
    // narrow the mode given here, so fchmod sets 0644 once more. Closing the descriptor does not
    // remove the object.
    const int fd = ::shm_open(path.constData(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::fchmod(fd, 0644);
    ::close(fd);
    EXPECT_FALSE(exporter.OpenRosterExport());
    exporter.ExportRoster(r.session);  // nothing to write to, nothing written
    // The object was created without a size and still has none, so neither the refused opening nor
    // the export has touched it.
    EXPECT_EQ(ReadSection(name).size(), 0);
}

TEST_F(RosterExportTest, PythonReaderParsesTheSection)
{
    r.Contact(QStringLiteral("alice@h"), QStringLiteral("Alice"), {});
    r.Contact(QStringLiteral("bob@h"), QStringLiteral("鲍勃"), {});
    r.Online(QStringLiteral("bob@h"), QStringLiteral("dnd"));
    ASSERT_TRUE(exporter.OpenRosterExport());
    exporter.ExportRoster(r.session);
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ZARN_ROSTER_READER), name});
    // Waits at most 20 seconds. The result is also false when the interpreter cannot be started,
    // so the test then stops before it looks at the output.
    ASSERT_TRUE(reader.waitForFinished(20000));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    // The reader prints JID, name and status for each record: 0 for alice, who is offline, and 4
    // for bob with dnd. Its output is UTF-8, although the section holds GBK.
    EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()),
              QStringLiteral("alice@h|Alice|0\nbob@h|鲍勃|4\n"));
}

// --- Address books ----------------------------------------------------------

// A line of `count` fields with field 0, 1 and 31 (when there) set.
QString Line(const QString& name, const QString& email, const QString& jid, int count = AddressBook::FieldCount,
             const QString& field2 = QString())
{
    // Starts with `count` empty fields. With 31 the last index is 30, so there is no field 31 for
    // the JID, and the check below keeps the write inside the list.
    QStringList fields(count);
    fields[0] = name;
    fields[1] = email;
    fields[2] = field2;
    if (count > 31)
        fields[31] = jid;
    return fields.join(AddressBook::Separator);
}

void WriteBook(const QString& path, const QStringList& lines)
{
    // A failed ASSERT leaves only this helper, and the calling test goes on. The macro also needs
    // a function that returns void.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (const QString& line : lines)
        file.write(gbk::Encode(line) + "\r\n");
}

struct EmailCase
{
    const char* name;
    QStringList lines;
    QString expected;
};

TEST(AddressBookTest, ContactEmailTable)
{
    const QString jid = QStringLiteral("a@h");
    const QString A = QStringLiteral("A");
    const EmailCase cases[] = {
        {"first of two", {QString(), Line(A, QStringLiteral("x@m, y@m"), jid)}, QStringLiteral("x@m")},
        {"quoted part", {QString(), Line(A, QStringLiteral("\"x y@m\" z@m"), jid)}, QStringLiteral("x y@m")},
        {"empty field", {QString(), Line(A, QString(), jid)}, QString()},
        {"31 fields never match", {QString(), Line(A, QStringLiteral("x@m"), jid, 31)}, jid},
        {"line 0 never matches", {Line(A, QStringLiteral("x@m"), jid)}, jid},
        {"other JID", {QString(), Line(A, QStringLiteral("x@m"), QStringLiteral("b@h"))}, jid},
    };
    for (const EmailCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        WriteBook(dir.filePath(QStringLiteral("book.ssr")), c.lines);
        EXPECT_EQ(AddressBook::GetContactEmail(dir.path(), jid), c.expected);
    }
    // A folder that does not exist counts as no match, so the JID comes back here as well.
    QTemporaryDir empty;
    EXPECT_EQ(AddressBook::GetContactEmail(empty.filePath(QStringLiteral("missing")), jid), jid);
}

TEST(AddressBookTest, UpdateWritesQuotedFieldsAndAppendsNewContacts)
{
    QTemporaryDir dir;
    // None of these folders exists yet; the update has to create them together with the book.
    const QString folder = dir.filePath(QStringLiteral("brelt/Setting/Address"));
    ASSERT_TRUE(AddressBook::UpdateAddressBook(folder, QStringLiteral("a@h"), QStringLiteral("Ann Lee"), QStringLiteral("ann@m")));
    QFile file(folder + QStringLiteral("/ZarnIM.ssr"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    // The file is an empty first line and one record, each ended by CR LF. Splitting at LF leaves
    // "\r", the record with its CR, and an empty rest: three parts.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "\r");
    const QList<QByteArray> fields = lines[1].chopped(1).split('\x1e');
    ASSERT_EQ(fields.size(), 32);
    // The name is quoted because of its space, while the address without one is written as it is.
    EXPECT_EQ(fields[0], "\"Ann Lee\"");
    EXPECT_EQ(fields[1], "ann@m");
    EXPECT_EQ(fields[31], "a@h");
    EXPECT_EQ(AddressBook::GetContactEmail(folder, QStringLiteral("a@h")), QStringLiteral("ann@m"));

    // An update replaces the two fields in place and keeps the others.
    WriteBook(folder + QStringLiteral("/other.ssr"),
              {QStringLiteral("head"), Line(QStringLiteral("B"), QStringLiteral("b@m"), QStringLiteral("b@h"),
                                            AddressBook::FieldCount, QStringLiteral("\"kept x\""))});
    // b@h is already in other.ssr, so that book must change, and no record goes to ZarnIM.ssr. The
    // new name has a space and the new address a quote, which are the two reasons for quoting
    // tested here.
    ASSERT_TRUE(AddressBook::UpdateAddressBook(folder, QStringLiteral("b@h"), QStringLiteral("张 三"), QStringLiteral("z\"q@m")));
    QFile other(folder + QStringLiteral("/other.ssr"));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    const QStringList back = gbk::Decode(other.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_GE(back.size(), 2);
    const QStringList updated = AddressBook::SplitRecord(back[1]);
    EXPECT_EQ(updated[0], QStringLiteral("\"张 三\""));
    // A quote inside a field is doubled and the whole field is put in quotes: z"q@m becomes
    // "z""q@m". SplitRecord leaves this form as it stands in the file.
    EXPECT_EQ(updated[1], QStringLiteral("\"z\"\"q@m\""));
    EXPECT_EQ(updated[2], QStringLiteral("\"kept x\""));
}

} // namespace
