// The share browser's window on real widgets, offscreen and without a
// server: the list and the in-band pieces are handed to it as the
// in-band controller would; names, paths, sizes, drops and broken input.
#include "GetShareList.h"
#include "IMConstants.h"
#include "SessionTestSupport.h"
#include "TJabberIBBController.h"
#include "TMediaContext.h"
#include "TShareInflater.h"
#include "TXMLTag.h"
#include "TZlibPipe.h"
#include "TfmGetShare.h"

#include <QApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QListView>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// A full address with resource. Piece uses it as the default sender, and the tree's root row is
// expected to show it unchanged.
const QString Contact = QStringLiteral("bob@localhost/B");

// Compresses the whole input in one call. The closing flag makes the result a complete zlib
// stream, which the tests then cut short or append to when they need a broken one.
QByteArray Deflate(const QByteArray& data)
{
    TZlibPipe pipe(TZlibPipe::Mode::Deflate);
    QByteArray out;
    pipe.Process(data, out, true);
    return out;
}

TEST(GetShareList, CaptionsPathsAndSizes)
{
    // A caption is the last part of the path without its trailing separator, and a drive also
    // loses its colon, so "D:\" reads "D". An empty name gives an empty caption.
    struct Caption
    {
        const char* name;
        const char* caption;
    } const captions[] = {
        {"D:\\", "D"}, {"C:\\Users\\bob\\共享\\", "共享"}, {"/home/bob/share/", "share"}, {"sub", "sub"}, {"a.txt", "a.txt"}, {"", ""},
    };
    for (const Caption& c : captions)
        EXPECT_EQ(GetShare::NodeCaption(QString::fromUtf8(c.name)), QString::fromUtf8(c.caption)) << c.name;

    // The separator is read off the contact's own path, not taken from the platform the test runs
    // on.
    EXPECT_EQ(GetShare::PathSeparator(QStringLiteral("D:\\")), u'\\');
    EXPECT_EQ(GetShare::PathSeparator(QStringLiteral("/home/bob/")), u'/');
    // The separator is added only when the folder does not end in one: "D:\" plus "a.txt" gains
    // none, while "D:\x" gains one before the name.
    EXPECT_EQ(GetShare::JoinRemotePath(QStringLiteral("D:\\"), QStringLiteral("a.txt"), u'\\'), QStringLiteral("D:\\a.txt"));
    EXPECT_EQ(GetShare::JoinRemotePath(QStringLiteral("D:\\x"), QStringLiteral("a.txt"), u'\\'), QStringLiteral("D:\\x\\a.txt"));
    EXPECT_EQ(GetShare::JoinRemotePath(QStringLiteral("/s/"), QStringLiteral("a"), u'/'), QStringLiteral("/s/a"));

    // Bytes are rounded up to whole KB with grouped thousands: 1025 gives 2, and 5000000000 / 1024
    // = 4882812.5 gives 4,882,813. Text that is no number gives an empty string, not "0 KB".
    struct Size
    {
        const char* size;
        const char* text;
    } const sizes[] = {
        {"0", "0 KB"}, {"1", "1 KB"}, {"1024", "1 KB"}, {"1025", "2 KB"}, {"5000000000", "4,882,813 KB"}, {"x", ""}, {"", ""},
    };
    for (const Size& c : sizes)
        EXPECT_EQ(GetShare::SizeText(QString::fromLatin1(c.size)), QString::fromLatin1(c.text)) << c.size;
}

TEST(GetShareList, TargetNamesStayInTheFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    // The temporary QFile closes at the end of the statement and leaves an empty file behind. With
    // "a.txt" and "a (2).txt" taken, the next free name is "a (3).txt".
    QFile(folder + QStringLiteral("a.txt")).open(QIODevice::WriteOnly);
    QFile(folder + QStringLiteral("a (2).txt")).open(QIODevice::WriteOnly);
    // Both separators count on any platform, so "..\x" and "../x" come down to "x". The control
    // character literal is split in two because "\x01b" would be read as the single character
    // 0x1B.
    struct Case
    {
        const char* remote;
        const char* target;  // empty: refused
    } const cases[] = {
        {"D:\\share\\a.txt", "a (3).txt"},
        {"/home/bob/b.bin", "b.bin"},
        {"../x", "x"},
        {"..\\x", "x"},
        {"/etc/passwd", "passwd"},
        {"a\x01" "b", ""},
        {"D:\\share\\..", ""},
        {"noext", "noext"},
    };
    for (const Case& c : cases) {
        const QString target = GetShare::FreeTargetPath(folder, QString::fromLatin1(c.remote));
        // The expected path goes through QDir::absolutePath, which carries no trailing slash, so
        // one is added here. A refused name expects a null string, which compares equal to any
        // empty one.
        const QString expected = *c.target ? QDir(folder).absolutePath() + u'/' + QString::fromLatin1(c.target) : QString();
        EXPECT_EQ(target, expected) << c.remote;
    }
    // A download that has not created its file yet holds its name.
    EXPECT_EQ(GetShare::FreeTargetPath(folder, QStringLiteral("b.bin"), {QDir(folder).absolutePath() + QStringLiteral("/b.bin")}),
              QDir(folder).absolutePath() + QStringLiteral("/b (2).bin"));
}

TEST(GetShareList, InflaterStopsAtItsLimitAndOnGarbage)
{
    // The zeros shrink to a small fraction of their size, so the limits below are met by what
    // comes out of the inflater and not by what goes in.
    const QByteArray zeros = Deflate(QByteArray(100000, '\0'));
    QByteArray out;
    // The sink appends, so the output has to be cleared before the next inflater is measured.
    auto sink = [&](const char* data, qsizetype size) {
        out.append(data, size);
        return true;
    };
    TShareInflater capped(50000);
    EXPECT_EQ(capped.Feed(zeros.constData(), zeros.size(), sink), TShareInflater::Result::TooLarge);
    // The limit holds for the bytes already handed to the sink too, not just for the returned
    // result.
    EXPECT_LE(out.size(), 50000);
    out.clear();
    // The limit is inclusive: exactly 100000 bytes under a limit of 100000 still ends normally.
    TShareInflater whole(100000);
    EXPECT_EQ(whole.Feed(zeros.constData(), zeros.size(), sink), TShareInflater::Result::Ended);
    EXPECT_EQ(out.size(), 100000);
    TShareInflater garbage(100000);
    // The letter g is 0x67. Its low four bits are 7 where a zlib header needs 8, so the data fails
    // at the header.
    EXPECT_EQ(garbage.Feed("garbage!", 8, sink), TShareInflater::Result::Broken);
    // Bytes after the end of the stream are no part of the file.
    const QByteArray trailing = Deflate("abc") + "tail";
    // The three bytes of "abc" are far below the limit of 100, so the failure can come only from
    // the four bytes after the stream.
    TShareInflater tail(100);
    EXPECT_EQ(tail.Feed(trailing.constData(), trailing.size(), sink), TShareInflater::Result::Broken);
}

// Builds the window on a session rig, a media context and a real in-band controller. Tests play
// the contact by passing packets to the controller's Dispatch, then read the widgets, the toasts
// and the local folder.
class GetShareWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TMediaContext::Options options;
        options.Port = 0;
        options.ProbePort = 9;
        context = std::make_unique<TMediaContext>(*rig.session, std::move(options));
        ibb = std::make_unique<TJabberIBBController>(*rig.session);
        local = dir.path() + QStringLiteral("/local");
        // The folder must exist before the window is pointed at it.
        QDir().mkpath(local);
        // The window receives a callable that fetches the controller, not the controller itself.
        // The callable captures the fixture, so the window must not outlive it.
        window = new TfmGetShare(*context, [this]() -> TJabberIBBController& { return *ibb; }, Contact);
        window->SetLocalFolder(local);
    }
    void TearDown() override
    {
        // The window goes first because its callable dereferences ibb and it was built on the
        // context. The QPointer is null if the window is already gone, and deleting null does
        // nothing.
        delete window.data();
        ibb.reset();
        context.reset();
    }
    // Hands the window one in-band piece from the contact.
    void Piece(const QString& sid, int seq, int total, const QByteArray& rawData, bool close, const QString& from = Contact)
    {
        TXMLTag iq(QStringLiteral("iq"));
        iq.SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
        iq.SetAttribute(QStringLiteral("from"), from);
        iq.SetAttribute(QStringLiteral("id"), QStringLiteral("p%1").arg(seq));
        TXMLTag* query = iq.AddTag(QStringLiteral("query"));
        query->SetAttribute(QStringLiteral("xmlns"), IMConst::IbbNS);
        query->SetAttribute(QStringLiteral("sid"), sid);
        query->SetAttribute(QStringLiteral("seq"), QString::number(seq));
        query->SetAttribute(QStringLiteral("totalseq"), QString::number(total));
        // Callers pass the raw compressed bytes; the Base64 step of the wire format happens here.
        query->AddBasicTag(QStringLiteral("data"), QString::fromLatin1(rawData.toBase64()));
        if (close)
            query->AddTag(QStringLiteral("close"));
        ibb->Dispatch(iq);
        // Work that the dispatch queued for later runs now, so a test can check the result as soon
        // as Piece returns.
        QCoreApplication::sendPostedEvents();
    }
    // Fetches the list in band and hands it over in one piece.
    void ShowList(const QByteArray& xml)
    {
        window->RequestShareListIBB();
        // The request has to come first, since it creates the stream id that is read back here.
        // Piece 0 of 1 with close makes the list complete at once.
        Piece(window->InBandSids().last(), 0, 1, Deflate(xml), true);
    }
    // The widgets are found by object name. A renamed widget makes findChild return null, and the
    // tests would then fail on a null pointer.
    QTreeWidget* Tree() const { return window->findChild<QTreeWidget*>(QStringLiteral("tvShare")); }
    QTreeWidget* Files() const { return window->findChild<QTreeWidget*>(QStringLiteral("lvFile")); }
    QTreeWidget* Tasks() const { return window->findChild<QTreeWidget*>(QStringLiteral("lvTask")); }
    // Returned by reference so that a test can clear the list between cases.
    QStringList& Toasts() { return rig.im.windows.toasts; }

    // Declared before the context and the controller, which are built on its session, so it is
    // destroyed after them.
    SessionRig rig{QStringLiteral("alice"), QStringLiteral("x"), 1};
    QTemporaryDir dir;
    QString local;
    std::unique_ptr<TMediaContext> context;
    std::unique_ptr<TJabberIBBController> ibb;
    QPointer<TfmGetShare> window;
};

} // namespace

namespace {

TEST_F(GetShareWindow, ShowsTheListAndBuildsRemotePaths)
{
    // Two shared roots, one in Windows and one in Unix style, each hold a folder called "sub". A
    // path built from captions alone would mix them up.
    ShowList(QByteArrayLiteral("<Mivo_Sharelist><DIR name=\"D:\\\"><FILE name=\"x.txt\" size=\"2048\"/>"
                               "<DIR name=\"sub\"><FILE name=\"y.txt\" size=\"1\"/><DIR name=\"deep\"/></DIR></DIR>"
                               "<DIR name=\"/home/bob/share/\"><DIR name=\"sub\"><FILE name=\"z\" size=\"big\"/></DIR></DIR>"
                               "</Mivo_Sharelist>"));
    EXPECT_TRUE(window->findChild<QPushButton*>(QStringLiteral("btnRefresh"))->isEnabled());
    ASSERT_EQ(Tree()->topLevelItemCount(), 1);
    QTreeWidgetItem* root = Tree()->topLevelItem(0);
    EXPECT_EQ(root->text(0), Contact);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("D"));
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("share"));
    // ShowIndicator draws the expander whether or not the item has child rows yet.
    EXPECT_EQ(root->child(0)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);

    // Selecting a folder fills the file list: files come first, then subfolders, with name, type
    // and size in columns 0 to 2.
    Tree()->setCurrentItem(root->child(0));
    ASSERT_EQ(Files()->topLevelItemCount(), 2);
    EXPECT_EQ(Files()->topLevelItem(0)->text(0), QStringLiteral("x.txt"));
    EXPECT_EQ(Files()->topLevelItem(0)->text(2), QStringLiteral("2 KB"));
    EXPECT_EQ(Files()->topLevelItem(1)->text(1), QStringLiteral("文件夹"));
    EXPECT_EQ(Files()->topLevelItem(1)->text(2), QString());
    // The path is built from the folder's real name "D:\" and not from its caption "D".
    EXPECT_EQ(window->RemotePathOf(Files()->topLevelItem(0)), QStringLiteral("D:\\x.txt"));

    // Double-clicking the folder row opens it in the tree.
    emit Files()->itemDoubleClicked(Files()->topLevelItem(1), 0);
    EXPECT_EQ(Tree()->currentItem()->text(0), QStringLiteral("sub"));
    // The two rows are y.txt and the folder "deep".
    ASSERT_EQ(Files()->topLevelItemCount(), 2);
    EXPECT_EQ(window->RemotePathOf(Files()->topLevelItem(0)), QStringLiteral("D:\\sub\\y.txt"));

    // A Unix contact's paths keep its separator.
    Tree()->setCurrentItem(root->child(1));
    emit Files()->itemDoubleClicked(Files()->topLevelItem(0), 0);
    ASSERT_EQ(Files()->topLevelItemCount(), 1);
    EXPECT_EQ(Files()->topLevelItem(0)->text(2), QString());
    EXPECT_EQ(window->RemotePathOf(Files()->topLevelItem(0)), QStringLiteral("/home/bob/share/sub/z"));
    // The list's own task has finished and left the controller, and browsing through the folders
    // started no further request.
    EXPECT_EQ(ibb->Count(), 0);
}

TEST_F(GetShareWindow, InBandDownloadWritesTheLastPieceAndChecksTheStream)
{
    // 5003 bytes whose last three differ from the rest, so a lost tail shows up in the comparison.
    const QByteArray content = QByteArray(5000, 'q') + "end";
    // The failing cases break different rules: the stream has not ended when close arrives, the
    // bytes are no zlib data, or 5003 bytes come out where 100 were announced.
    struct Case
    {
        const char* name;
        QByteArray pieces;  // the deflated stream as sent
        qint64 size;
        bool complete;
    } const cases[] = {
        {"last piece carries data and close", Deflate(content), content.size(), true},
        {"empty file", Deflate(QByteArray()), 0, true},
        {"stream cut short", Deflate(content).left(20), content.size(), false},
        {"zlib garbage", QByteArrayLiteral("not a zlib stream at all"), content.size(), false},
        {"more than announced", Deflate(content), 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A toast left from an earlier case would satisfy the check of this one.
        Toasts().clear();
        window->DownloadFileIBB(QStringLiteral("D:\\share\\f.bin"), QString(), c.size);
        ASSERT_EQ(window->DownloadCount(), 1);
        const QString sid = window->InBandSids().last();
        // The cut falls inside the compressed stream, so inflating has to carry on across pieces.
        // An empty file has a stream of its own and is split the same way.
        const qsizetype half = c.pieces.size() / 2;
        Piece(sid, 0, 2, c.pieces.left(half), false);
        // A piece from anyone else counts for nothing.
        Piece(sid, 1, 2, QByteArrayLiteral("forged"), false, QStringLiteral("mallory@localhost/M"));
        Piece(sid, 1, 2, c.pieces.mid(half), true);
        // Checked after both halves, because a broken stream may end its download on the first
        // one.
        EXPECT_EQ(window->DownloadCount(), 0);
        const QString target = local + QStringLiteral("/f.bin");
        if (c.complete) {
            EXPECT_EQ(ibb->Count(), 0);
            EXPECT_TRUE(Toasts().contains(QStringLiteral("22 文件获取完毕！"))) << Toasts().join(u'|').toStdString();
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), c.size ? content : QByteArray());
            file.close();
            // The next case downloads the same name. If this file stayed, the target would become
            // "f (2).bin".
            QFile::remove(target);
        } else {
            EXPECT_TRUE(Toasts().contains(QStringLiteral("22 接收文件失败"))) << Toasts().join(u'|').toStdString();
            EXPECT_FALSE(QFile::exists(target));
        }
    }
    // Two in-band downloads never share a stream id.
    window->DownloadFileIBB(QStringLiteral("a"), QString(), 1);
    window->DownloadFileIBB(QStringLiteral("a"), QString(), 1);
    ASSERT_EQ(window->InBandSids().size(), 2);
    EXPECT_NE(window->InBandSids().at(0), window->InBandSids().at(1));
    // Row 1 is the second of these two downloads only because the rows of the finished cases above
    // are gone.
    EXPECT_EQ(QFileInfo(Tasks()->topLevelItem(1)->text(1)).fileName(), QStringLiteral("a (2)"));
}

TEST_F(GetShareWindow, RefusesNamesThatLeaveTheFolder)
{
    const QStringList names{QStringLiteral("../x"), QStringLiteral("..\\x"), QStringLiteral("/etc/passwd"), QStringLiteral("a\x01" "b")};
    for (const QString& name : names)
        window->DownloadFileIBB(name, QString(), 1);
    QStringList targets;
    for (int i = 0; i < Tasks()->topLevelItemCount(); ++i)
        targets << Tasks()->topLevelItem(i)->text(1);
    // Four requests give three rows. "../x" takes "x", "..\x" finds that name held and takes "x
    // (2)", "/etc/passwd" becomes "passwd", and the name with the control character gets no row.
    EXPECT_EQ(targets, (QStringList{local + QStringLiteral("/x"), local + QStringLiteral("/x (2)"), local + QStringLiteral("/passwd")}));
    // Looks in the parent of the local folder, where "../x" would have landed. The filter leaves
    // out the local folder itself.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
    EXPECT_TRUE(Toasts().contains(QStringLiteral("22 接收文件失败")));
    EXPECT_EQ(window->DownloadCount(), 3);
}

TEST_F(GetShareWindow, ListInBandIsCappedAndRefreshComesBack)
{
    window->RequestShareListIBB();
    EXPECT_FALSE(window->findChild<QPushButton*>(QStringLiteral("btnRefresh"))->isEnabled());
    const QString sid = window->InBandSids().last();
    // 3 MiB of raw bytes become 4 MiB of Base64 text per piece.
    const QByteArray chunk(3 * 1024 * 1024, 'A');
    // Ends as soon as the controller has dropped the task. The bound of 40 pieces keeps the test
    // finite if that does not happen, and the announced total of 1000 is not reached.
    for (int seq = 0; ibb->Count() > 0 && seq < 40; ++seq)
        Piece(sid, seq, 1000, chunk, false);
    EXPECT_EQ(ibb->Count(), 0);
    EXPECT_TRUE(window->findChild<QPushButton*>(QStringLiteral("btnRefresh"))->isEnabled());
    EXPECT_TRUE(Toasts().contains(QStringLiteral("22 对方网络繁忙，无法获取共享列表")));
    EXPECT_EQ(Tree()->topLevelItemCount(), 0);
}

TEST_F(GetShareWindow, DropsQueueDownloadsAndTheFourthIsRefused)
{
    ShowList(QByteArrayLiteral("<Mivo_Sharelist><DIR name=\"D:\\\"><FILE name=\"x.txt\" size=\"0\"/></DIR></Mivo_Sharelist>"));
    // Item views take drag and drop events on their viewport, so the events are sent there and not
    // to the view.
    QWidget* taskView = Tasks()->viewport();
    QWidget* localView = window->findChild<QListView*>(QStringLiteral("lvLocal"))->viewport();
    QMimeData data;
    // The payload of a dragged row is the remote path, a line break and the size.
    data.setData(TfmGetShare::DragMimeType(), QByteArrayLiteral("D:\\x.txt\n0"));
    // Sends enter before move, the order Qt uses in a real drag, and reports whether the move was
    // accepted.
    auto drag = [&](QWidget* target) {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        return move.isAccepted();
    };
    auto drop = [&](QWidget* target) {
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    };
    // The second round drops on the local folder list and the other two on the download list, so
    // both targets are covered.
    for (int i = 0; i < 3; ++i) {
        QWidget* target = i == 1 ? localView : taskView;
        ASSERT_TRUE(drag(target));
        ASSERT_TRUE(drop(target));
        // The download starts after the drop has returned.
        EXPECT_EQ(window->UDPTaskCount(), i);
        // Delivers queued method calls and no other kind of event, which is enough to start the
        // download.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        EXPECT_EQ(window->UDPTaskCount(), i + 1);
    }
    EXPECT_EQ(window->DownloadCount(), 3);
    // Three UDP tasks: the download list refuses the drag, and a fourth
    // download is refused with the toast.
    EXPECT_FALSE(drag(taskView));
    // Calls the method directly, so the limit is shown to hold even where no drag check stands
    // before it.
    window->DownloadFile(QStringLiteral("D:\\x.txt"), QString(), 0);
    EXPECT_EQ(window->UDPTaskCount(), 3);
    EXPECT_TRUE(Toasts().contains(QStringLiteral("22 一次不能同时下载超过三个文件！")));
    // The rows name the three targets apart; a file of 0 bytes draws a full bar.
    QStringList targets;
    for (int i = 0; i < Tasks()->topLevelItemCount(); ++i)
        targets << QFileInfo(Tasks()->topLevelItem(i)->text(1)).fileName();
    EXPECT_EQ(targets, (QStringList{QStringLiteral("x.txt"), QStringLiteral("x (2).txt"), QStringLiteral("x (3).txt")}));
    // The pixel check needs a real layout, so the window is shown and its events are run before
    // positions are read.
    window->resize(900, 600);
    window->show();
    QCoreApplication::processEvents();
    const QRect cell = Tasks()->visualItemRect(Tasks()->topLevelItem(0));
    // The middle of column 3, where the progress bar is drawn.
    const int x = Tasks()->header()->sectionViewportPosition(3) + Tasks()->header()->sectionSize(3) / 2;
    const QImage shot = taskView->grab().toImage();
    // Grabbed images count device pixels while widget positions are logical, hence the scaling.
    // Blue at half width shows that 0 of 0 bytes is not drawn as an empty bar.
    EXPECT_EQ(shot.pixelColor(x * shot.devicePixelRatio(), cell.center().y() * shot.devicePixelRatio()), QColor(0, 0, 0xFF));
    // The picture of the window, when ZARN_SHOT_DIR names a folder.
    if (const QString shots = qEnvironmentVariable("ZARN_SHOT_DIR"); !shots.isEmpty()) {
        Tree()->setCurrentItem(Tree()->topLevelItem(0)->child(0));
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->grab().save(shots + QStringLiteral("/getshare.png")));
    }
}

} // namespace

namespace {

TEST_F(GetShareWindow, OnlyOnlineContactsAreBrowsed)
{
    // No window is made and the caller gets null. Comparing the whole toast list also rules out a
    // second message.
    EXPECT_EQ(OpenContactShareList(*context, [this]() -> TJabberIBBController& { return *ibb; }, QStringLiteral("carol@localhost")), nullptr);
    EXPECT_EQ(Toasts(), QStringList{QStringLiteral("22 只能获取联机用户的共享列表!")});
}

} // namespace
