// The lazy log reader against the whole-tree reader as a table: every log
// gives the same verdict, messages, dates and pages both ways, and each
// message's bytes are exactly the ones the log holds.
#include "TMsgLogBook.h"
#include "TMsgLogReader.h"
#include "TMsgPager.h"
#include "TXMLTag.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Both instructions stand before the root element, so a reader has to pass over them to find it.
// Alone they are no log: OnlyTheDeclaration expects a refusal.
const QByteArray kHead = "<?xml version=\"1.0\"?>\r\n<?xml-stylesheet type='text/xsl' href='MivoMsgLog.xsl'?>\r\n";

// The body is pasted in unescaped, which lets the cases plant CDATA, entities or invalid bytes in
// it.
QByteArray Message(const char* date, const char* body)
{
    return QByteArray("<message Date=\"") + date + "\" Time=\"09:00:00\" fromnick=\"鲍勃\" from=\"bob@localhost/r\"><body>" +
           body + "</body><rtf/></message>";
}

// Deep(2) gives "<d><d></d></d>": the elements sit inside one another, so the argument is the
// depth added.
QByteArray Deep(int levels)
{
    return QByteArray("<d>").repeated(levels) + QByteArray("</d>").repeated(levels);
}

// For a refused log the count is 0, even when complete messages come before the error. An empty
// lastBytes skips the byte comparison.
struct ReaderCase
{
    const char* name;
    QByteArray bytes;
    bool ok;
    int count;
    // The bytes of the last message, when the case pins them.
    QByteArray lastBytes;
};

class LazyLog : public ::testing::TestWithParam<ReaderCase>
{
};

// Gives the same bytes to both readers and takes the book's result as the reference. Refused logs
// run through to the end as well: they have no messages and one empty page.
TEST_P(LazyLog, ReadsAsTheWholeTreeDoes)
{
    const ReaderCase& c = GetParam();
    TMsgLogBook book;
    const bool eager = book.LoadBytes(QStringLiteral("bob_localhost.XML"), c.bytes);
    auto reader = std::make_shared<TMsgLogReader>();
    // These checks stop the test on failure, because the indexing further down relies on equal
    // counts.
    ASSERT_EQ(reader->Open(c.bytes), c.ok);
    ASSERT_EQ(eager, c.ok);
    ASSERT_EQ(reader->Count(), c.count);
    const QList<TLogMessage> expected = book.Messages(QStringLiteral("bob_localhost.XML"));
    ASSERT_EQ(expected.size(), c.count);
    if (!c.lastBytes.isEmpty()) {
        // Compares raw bytes, so a message rebuilt from its parsed tag, with other quotes or
        // escapes, would not pass.
        EXPECT_EQ(reader->MessageBytes(c.count - 1).toByteArray(), c.lastBytes);
    }

    // Paged by threes, every page and then one beyond the end.
    TMsgPager pager(3);
    pager.SetLog(reader);
    pager.Repage();
    // Rounds up to whole pages, with at least one: 3 messages give 5 / 3 = 1, 4 would give 6 / 3 =
    // 2, and an empty log gives max(1, 0) = 1.
    const int pages = std::max(1, (c.count + 2) / 3);
    ASSERT_EQ(pager.PageCount(), pages);
    QList<TLogMessage> shown;
    for (int page = 1; page <= pages; ++page) {
        ASSERT_TRUE(pager.ShowPage(page));
        shown << pager.PageMessages();
    }
    // A page out of range is refused and leaves the current page where it was.
    EXPECT_FALSE(pager.ShowPage(pages + 1));
    EXPECT_EQ(pager.Page(), pages);
    ASSERT_EQ(shown.size(), c.count);
    for (int i = 0; i < c.count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reader->DateOf(i), expected[i].Date);
        EXPECT_EQ(shown[i].Date, expected[i].Date);
        EXPECT_EQ(shown[i].Time, expected[i].Time);
        EXPECT_EQ(shown[i].FromNick, expected[i].FromNick);
        EXPECT_EQ(shown[i].Body, expected[i].Body);
        // Has to stop the test on null, since the next line calls through the pointer.
        ASSERT_NE(shown[i].Tag, nullptr);
        EXPECT_EQ(shown[i].Tag->XML(), expected[i].Tag->XML());
    }

    // The date groups are the same both ways.
    TMsgPager whole(3);
    // This pager gets messages that are already parsed instead of a log, so the groups compared
    // below come about in two different ways.
    whole.AddAll(expected);
    EXPECT_EQ(pager.GroupNames(), whole.GroupNames());
}

// These characters take three bytes each in UTF-8, so positions counted in characters instead of
// bytes would cut the message in the wrong place.
const QByteArray kChinese = Message("2026-03-04", "第一条：你好，世界");
// The CDATA text contains "</message>", which a plain search for the closing tag would take for
// the end of the message.
const QByteArray kCData = Message("2026-03-04", "<![CDATA[a <b> </message> ]]> c");
const QByteArray kEscaped = Message("2026-03-05", "1 &lt; 2 &lt;/message&gt; &amp; &#x4E2D;");
// Ends in "/>" and has neither closing tag nor body, so both readers must cope without them.
const QByteArray kEmptyElement = "<message Date=\"2026-03-06\" fromnick=\"仁\"/>";

// An error anywhere refuses the whole log: the truncated case cuts 9 of the 10 bytes of the last
// "</message>", and the complete message before it is lost too. After the root, a stray closing
// tag is an error, while a further element is accepted but not listed. Depth counts the Log
// element itself: Deep(255) makes 256 levels and passes, Deep(300) makes 301 and fails. The case
// names become test names, so they must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Table, LazyLog,
    ::testing::Values(
        ReaderCase{"MultiByteText", kHead + "<Log LogonName=\"鲍勃@localhost\">" + kChinese + Message("2026-03-05", "二") + kChinese + "</Log>\r\n",
                   true, 3, kChinese},
        ReaderCase{"CDataAndEscapedLessThan", kHead + "<Log>" + kCData + kEscaped + "</Log>", true, 2, kEscaped},
        ReaderCase{"EmptyElementMessage", kHead + "<Log>" + kChinese + kEmptyElement + "</Log>", true, 2, kEmptyElement},
        ReaderCase{"ByteOrderMarkAndCrLf", "\xEF\xBB\xBF" + kHead + "<Log>\r\n" + kChinese + "\r\n" + kCData + "\r\n</Log>", true, 2, kCData},
        ReaderCase{"TruncatedLastMessage", kHead + "<Log>" + kChinese + kChinese.left(kChinese.size() - 9), false, 0, {}},
        ReaderCase{"EmptyLog", kHead + "<Log LogonName=\"bob@localhost\"/>\r\n", true, 0, {}},
        ReaderCase{"NoBytes", QByteArray(), false, 0, {}},
        ReaderCase{"OnlyTheDeclaration", kHead, false, 0, {}},
        ReaderCase{"NotWellFormedAfterTheLog", kHead + "<Log>" + kChinese + "</Log></x>", false, 0, {}},
        ReaderCase{"AnotherElementAfterTheLog", kHead + "<Log>" + kChinese + "</Log>" + kCData, true, 1, kChinese},
        ReaderCase{"OnlyChildrenOfTheFirstElement", kHead + "<a><b>" + kChinese + "</b></a><Log>" + kChinese + "</Log>", true, 0, {}},
        ReaderCase{"MessagesInsideMessagesAreNotListed", kHead + "<Log><message Date=\"x\"><message Date=\"y\"/></message><other/></Log>",
                   true, 1, "<message Date=\"x\"><message Date=\"y\"/></message>"},
        ReaderCase{"NotUtf8", kHead + "<Log>" + Message("2026-03-04", "caf\xE9") + "</Log>", true, 1, {}},
        ReaderCase{"UndefinedEntity", kHead + "<Log>" + Message("2026-03-04", "&nbsp;") + "</Log>", false, 0, {}},
        ReaderCase{"NestedTooDeep", kHead + "<Log>" + kChinese + Deep(300) + "</Log>", false, 0, {}},
        ReaderCase{"NestedAtTheLimit", kHead + "<Log>" + kChinese + Deep(255) + "</Log>", true, 1, kChinese}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LazyLogPager, MessagesAddedAfterALogFollowIt)
{
    auto reader = std::make_shared<TMsgLogReader>();
    ASSERT_TRUE(reader->Open(kHead + "<Log>" + kChinese + "</Log>"));
    TMsgPager pager(20);
    pager.SetLog(reader);
    TLogMessage extra;
    extra.Date = QStringLiteral("2026-03-09");
    extra.Body = QStringLiteral("added");
    // Added after SetLog() and before Repage(), which lays out log and added messages together.
    // With 20 to a page, both land on the first one.
    pager.Add(extra);
    pager.Repage();
    const QList<TLogMessage> page = pager.PageMessages();
    ASSERT_EQ(page.size(), 2);
    EXPECT_EQ(page[0].Body, QStringLiteral("第一条：你好，世界"));
    EXPECT_EQ(page[1].Body, QStringLiteral("added"));
    EXPECT_EQ(pager.GroupNames(), (QStringList{TMsgPager::AllGroup, QStringLiteral("2026-03-04"), QStringLiteral("2026-03-09")}));
    // A new log starts over.
    pager.SetLog(std::make_shared<TMsgLogReader>());
    // The new reader was never opened and has no messages. The added message must be gone as well,
    // leaving just the group for everything.
    pager.Repage();
    EXPECT_TRUE(pager.PageMessages().isEmpty());
    EXPECT_EQ(pager.GroupNames(), QStringList{TMsgPager::AllGroup});
}

// The order of the history views: conversations by number as XPath reads
// one (none first), then stamps as text; equal keys keep the log's order.
TEST(LogOrder, ConversationsByNumberThenStamps)
{
    // The position in this table is the number LogOrder returns. Sorted as text, "10" would come
    // before "9"; " 9 " with its blanks counts as 9.
    const struct
    {
        const char* session;
        const char* stamp;
    } entries[] = {
        {"10", "2026-03-04Y09:00:00.000"}, {"9", "2026-03-04Y10:00:00.000"}, {" 9 ", "2026-03-04Y08:00:00.000"},
        {"x", "2026-03-05Y00:00:00.000"},  {"", "2026-03-01Y00:00:00.000"},  {"1e1", "2026-03-04Y07:00:00.000"},
        {"9.5", ""},                       {"-1", "b"},                      {"-1", "a"},
        {"2", ""},                         {"2", ""},
    };
    std::vector<TLogOrderKey> keys;
    for (const auto& e : entries)
        keys.push_back(LogOrderKeyOf(QString::fromUtf8(e.session), QString::fromUtf8(e.stamp)));
    // "x", "" and "1e1" are no numbers: first, by stamp.
    EXPECT_EQ(LogOrder(keys), (std::vector<int>{4, 5, 3, 8, 7, 9, 10, 2, 1, 6, 0}));
}

// A log whose messages came in late pages them by the time they carry.
TEST(LazyLogPager, PagesInTimeOrder)
{
    // The session and the stamp decide the order, while Date names the group.
    const auto message = [](const char* session, const char* stamp, const char* date, const char* body) {
        return QByteArray("<message SessionID=\"") + session + "\" stamp=\"" + stamp + "\" Date=\"" + date + "\"><body>" + body +
               "</body></message>";
    };
    auto reader = std::make_shared<TMsgLogReader>();
    ASSERT_TRUE(reader->Open(kHead + "<Log>" + message("1", "2026-03-04Y22:33:00.000", "2026-03-04", "live") +
                             message("1", "2026-03-04Y07:00:00.000", "2026-03-04", "seven") +
                             message("1", "2026-03-03Y08:00:00.000", "2026-03-03", "eight") +
                             message("2", "2026-03-04Y21:00:00.000", "2026-03-04", "later") + "</Log>"));
    // Order() lists log positions. The conversation goes before the time: "later" (3) stays last
    // although its 21:00 is earlier than the 22:33 of "live" (0).
    EXPECT_EQ(reader->Order(), (std::vector<int>{2, 1, 0, 3}));
    TMsgPager pager(3);
    pager.SetLog(reader);
    pager.Repage();
    QStringList bodies;
    // Runs until ShowPage() refuses. Four messages by threes make two pages, so the order is also
    // checked across the page break.
    for (int page = 1; pager.ShowPage(page); ++page)
        for (const TLogMessage& m : pager.PageMessages())
            bodies << m.Body;
    EXPECT_EQ(bodies, (QStringList{"eight", "seven", "live", "later"}));
    // The date groups follow the time order too.
    EXPECT_EQ(pager.GroupNames(), (QStringList{TMsgPager::AllGroup, QStringLiteral("2026-03-03"), QStringLiteral("2026-03-04")}));
}

} // namespace
