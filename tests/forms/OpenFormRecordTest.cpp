// The process's record of which editor holds which form: claims by form and
// by file (two spellings of one file are one), letting go, holders that
// are destroyed, the asking window's own editors, and the deletion signal.
#include "OpenFormRecord.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The record is one object for the whole process, so a claim left behind by one test would be seen
// by the next. The fixture supplies two separate files, a link to the first, and three objects to
// act as holders.
class OpenFormRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char* name : {"a.zfd", "b.zfd"}) {
            QFile f(file(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QFile::link(file("a.zfd"), file("link.zfd")));
    }
    void TearDown() override
    {
        // Releases all three whether or not they hold anything; window, for one, never makes a
        // claim itself.
        for (QObject* holder : {&first, &second, &window})
            record().Release(holder);
    }
    QString file(const char* name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
    static OpenFormRecord& record() { return OpenFormRecord::Instance(); }

    QTemporaryDir dir;
    QObject first, second, window;
};

TEST_F(OpenFormRecordTest, AFormOrItsFileHasOneHolder)
{
    // A null result means the claim was granted. A refused claim returns the object that already
    // holds the form or the file.
    ASSERT_EQ(record().Claim(file("a.zfd"), 1, &first), nullptr);
    // The folder x does not exist, so that spelling can only be matched if the path is reduced to
    // a.zfd. The link needs its target resolved as well.
    const struct {
        const char* name;
        QString path;
        qint32 formId;
        bool refused;
    } cases[] = {
        {"the same form", file("b.zfd"), 1, true},
        {"the same file", file("a.zfd"), 2, true},
        {"the file by another spelling", dir.path() + QStringLiteral("/./x/../a.zfd"), 2, true},
        {"the file through a link", file("link.zfd"), 2, true},
        {"another form and file", file("b.zfd"), 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QObject* other = record().Claim(c.path, c.formId, &second);
        EXPECT_EQ(other, c.refused ? &first : nullptr);
        // FormOf gives 0 for an object without a claim, so a refused claim must leave no trace,
        // and the first holder must keep form 1.
        EXPECT_EQ(record().FormOf(&second), c.refused ? 0 : c.formId);
        EXPECT_EQ(record().FormOf(&first), 1);
        // Lets go after each case so that the next one does not depend on its result.
        record().Release(&second);
    }
    EXPECT_EQ(record().HolderOfForm(1), &first);
    EXPECT_EQ(record().HolderOfFile(file("link.zfd")), &first);
    EXPECT_EQ(record().HolderOfForm(2), nullptr);
}

TEST_F(OpenFormRecordTest, AHolderHoldsOneFormAndLetsGo)
{
    ASSERT_EQ(record().Claim(file("a.zfd"), 1, &first), nullptr);
    // Its own form again (a reload) and then another one: the first goes.
    EXPECT_EQ(record().Claim(file("a.zfd"), 1, &first), nullptr);
    // Taking a second form gives up the first, both by its ID and by its file.
    EXPECT_EQ(record().Claim(file("b.zfd"), 2, &first), nullptr);
    EXPECT_EQ(record().HolderOfForm(1), nullptr);
    EXPECT_EQ(record().HolderOfFile(file("a.zfd")), nullptr);
    EXPECT_EQ(record().Claim(file("a.zfd"), 1, &second), nullptr);
    // By now the first object holds only form 2. Its release must not touch form 1, although it
    // once held it.
    record().Release(&first);
    EXPECT_EQ(record().HolderOfForm(2), nullptr);
    EXPECT_EQ(record().HolderOfForm(1), &second);
}

TEST_F(OpenFormRecordTest, ADestroyedHolderLeavesNoClaim)
{
    auto gone = std::make_unique<QObject>();
    ASSERT_EQ(record().Claim(file("a.zfd"), 1, gone.get()), nullptr);
    // Destroyed without letting go. The record has to notice by itself, or it would keep a
    // dangling pointer and block form 1 for good.
    gone.reset();
    EXPECT_EQ(record().HolderOfForm(1), nullptr);
    EXPECT_EQ(record().Claim(file("a.zfd"), 1, &first), nullptr);
}

TEST_F(OpenFormRecordTest, TheAskingWindowsOwnEditorsDoNotCount)
{
    // The frame is a grandchild of the window, so the search has to follow the chain of parents
    // and not look at the direct parent alone.
    auto* editor = new QObject(&window);
    auto* frame = new QObject(editor);
    ASSERT_EQ(record().Claim(file("a.zfd"), 1, frame), nullptr);
    EXPECT_EQ(record().HolderOfForm(1, &window), nullptr);
    // An asking object that is itself the holder is left out too, while an unrelated one, or none,
    // gets the real holder.
    EXPECT_EQ(record().HolderOfFile(file("a.zfd"), frame), nullptr);
    EXPECT_EQ(record().HolderOfForm(1, &second), frame);
    EXPECT_EQ(record().HolderOfForm(1), frame);
    // Deletes the frame along with it, which ends the claim; TearDown releases only the fixture's
    // three objects.
    delete editor;
}

TEST_F(OpenFormRecordTest, ADeletionIsSignalledOnce)
{
    QSignalSpy spy(&record(), &OpenFormRecord::formDeleted);
    record().FormDeleted(7);
    // A form ID of 0 stands for no form and sends no signal, so the count stays at one.
    record().FormDeleted(0);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 7);
    EXPECT_EQ(OpenFormRecord::kDeleteRefusal, QStringLiteral("您已经打开报表，请先关闭报表再删除。"));
}

TEST_F(OpenFormRecordTest, AnAdditionIsSignalledOnceWithItsAccount)
{
    QSignalSpy spy(&record(), &OpenFormRecord::formAdded);
    record().FormAdded(9, QStringLiteral("acc"));
    // Dropped because of the ID of 0, even though an account is given.
    record().FormAdded(0, QStringLiteral("acc"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 9);
    EXPECT_EQ(spy.at(0).at(1).toString(), QStringLiteral("acc"));
}

} // namespace
