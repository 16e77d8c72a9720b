// The search result list: filling from replies, sorting and finding rows.
#include "ModelTestSupport.h"

#include "TJUDItem.h"
#include "TXMLTag.h"

#include <gtest/gtest.h>

namespace {

// Both arguments are raw XML: field elements for the header, item elements for the rows. They go
// in through one two-argument arg call, so a percent sign in the first is not taken as a place for
// the second.
QString DataForm(const QString& reported, const QString& items)
{
    return QStringLiteral("<iq type=\"result\"><query xmlns=\"jabber:iq:search\"><x xmlns=\"jabber:x:data\" type=\"result\">"
                          "<reported>%1</reported>%2</x></query></iq>")
        .arg(reported, items);
}

// One reply and the list expected from it. An empty captions list also means that the fill must
// not report Rows.
struct FillCase
{
    const char* name;
    QString reply;
    // Passed on to FillFromReply. It does not settle the format of the reply: one case sets it and
    // still sends a data form.
    bool legacyState;
    QStringList columns;
    QStringList captions;  // first column of each row
    QStringList jids;
    // Index into columns of the one holding the address, or -1 when no column does.
    int jidColumn;
};

class FillTest : public ::testing::TestWithParam<FillCase>
{
};

// Compares the whole result with the case: columns, the first cell of each row, the addresses and
// the address column. Each row must also hold one value more than its ColumnCount.
TEST_P(FillTest, ColumnsAndRowsFollowTheReply)
{
    const FillCase& c = GetParam();
    auto reply = ParseXml(c.reply);
    ASSERT_TRUE(reply);
    TJUDResults results;
    const auto fill = results.FillFromReply(*reply, c.legacyState);
    EXPECT_EQ(fill == TJUDResults::Fill::Rows, !c.captions.isEmpty());
    QStringList columns, captions, jids;
    for (const auto& column : results.Columns())
        columns << column.Caption;
    for (const TJUDItem& row : results.Rows()) {
        captions << row.Caption();
        jids << row.Jid;
        EXPECT_EQ(row.Values.size(), row.ColumnCount + 1);
    }
    EXPECT_EQ(columns, c.columns);
    EXPECT_EQ(captions, c.captions);
    EXPECT_EQ(jids, c.jids);
    EXPECT_EQ(results.JidColumn(), c.jidColumn);
}

// In the first case the item lists jid before nick, but cells follow the reported order, so the
// caption is "A" and the address column is 1; "odd" was not reported and is dropped. In the legacy
// case the first item's nick and email fix the columns, so the second item's "first" adds none.
// Its address column is -1 although column 0 shows the address. NoReported still yields a row,
// with an empty caption. Names become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, FillTest,
    ::testing::Values(
        FillCase{"DataFormWithJid",
                 DataForm(QStringLiteral("<field var=\"nick\" label=\"Nick\"/><field var=\"jid\" label=\"JID\" type=\"jid-single\"/>"),
                          QStringLiteral("<item><field var=\"jid\"><value>a@x</value></field><field var=\"nick\"><value>A</value></field>"
                                         "<field var=\"odd\"><value>dropped</value></field></item>")),
                 false, {QStringLiteral("Nick"), QStringLiteral("JID")}, {QStringLiteral("A")}, {QStringLiteral("a@x")}, 1},
        FillCase{"DataFormWithoutJid", DataForm(QStringLiteral("<field var=\"nick\" label=\"Nick\"/>"),
                                                QStringLiteral("<item><field var=\"nick\"><value>A</value></field></item>")),
                 false, {QStringLiteral("Nick")}, {QStringLiteral("A")}, {QString()}, -1},
        FillCase{"LegacyColumnsFollowTheFirstItem",
                 QStringLiteral("<iq><query xmlns=\"jabber:iq:search\"><item jid=\"a@x\"><nick>A</nick><email>a@m</email></item>"
                                "<item jid=\"b@x\"><first>B</first></item></query></iq>"),
                 true, {QStringLiteral("Zarn ID"), QStringLiteral("呢称"), QStringLiteral("电子邮件")}, {QStringLiteral("a@x"), QStringLiteral("b@x")},
                 {QStringLiteral("a@x"), QStringLiteral("b@x")}, -1},
        FillCase{"LegacyStateTakesDataFormItems",
                 DataForm(QStringLiteral("<field var=\"jid\" label=\"JID\" type=\"jid\"/>"),
                          QStringLiteral("<item><field var=\"jid\"><value>a@x</value></field></item>")),
                 true, {QStringLiteral("JID")}, {QStringLiteral("a@x")}, {QStringLiteral("a@x")}, 0},
        FillCase{"NoItems", QStringLiteral("<iq><query xmlns=\"jabber:iq:search\"/></iq>"), true, {}, {}, {}, -1},
        FillCase{"NoReported", DataForm(QString(), QStringLiteral("<item><field var=\"a\"><value>1</value></field></item>")), false, {},
                 {QString()}, {QString()}, -1}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

// Builds a list from a legacy reply, where column 0 shows the address and column 1 the nick, here
// its first letter in upper case: "bob@x" gets "B". Addresses go into the XML unescaped, so they
// must not contain markup characters.
TJUDResults Legacy(const QStringList& jids)
{
    QString items;
    for (const QString& jid : jids)
        items += QStringLiteral("<item jid=\"%1\"><nick>%2</nick></item>").arg(jid, jid.left(1).toUpper());
    TJUDResults results;
    results.FillFromReply(*ParseXml(QStringLiteral("<iq><query xmlns=\"jabber:iq:search\">%1</query></iq>").arg(items)), true);
    return results;
}

QStringList Jids(const TJUDResults& results)
{
    QStringList jids;
    for (const TJUDItem& row : results.Rows())
        jids << row.Jid;
    return jids;
}

// Click only changes the sort state; the rows move when Sort is called with it. "C@x" comes after
// "b@x", so case is ignored: by character code the capital would come first. Choosing column 1
// starts ascending again although column 0 was left descending.
TEST(JUDResults, SortingTwiceReversesAndAnotherColumnStartsAscending)
{
    TJUDResults results = Legacy({QStringLiteral("b@x"), QStringLiteral("C@x"), QStringLiteral("a@x")});
    TJUDResults::SortState state;
    TJUDResults::Click(state, 0);
    results.Sort(state);
    EXPECT_EQ(Jids(results), (QStringList{QStringLiteral("a@x"), QStringLiteral("b@x"), QStringLiteral("C@x")}));
    TJUDResults::Click(state, 0);
    results.Sort(state);
    EXPECT_EQ(Jids(results), (QStringList{QStringLiteral("C@x"), QStringLiteral("b@x"), QStringLiteral("a@x")}));
    TJUDResults::Click(state, 1);
    EXPECT_TRUE(state.Ascending);
    EXPECT_EQ(state.Column, 1);
}

// The number is the row to start from. "ann" is in row 0, so a search from row 1 misses it unless
// wrapping is on. A text found nowhere ends with -1 after wrapping instead of going round again,
// and so does a search in an empty list.
TEST(JUDResults, FindWrapsOnlyWhenAsked)
{
    const TJUDResults results = Legacy({QStringLiteral("ann@x"), QStringLiteral("bob@x"), QStringLiteral("cat@x")});
    EXPECT_EQ(results.FindRow(QStringLiteral("bob"), 0, false), 1);
    EXPECT_EQ(results.FindRow(QStringLiteral("ann"), 1, false), -1);
    EXPECT_EQ(results.FindRow(QStringLiteral("ann"), 1, true), 0);
    EXPECT_EQ(results.FindRow(QStringLiteral("zed"), 2, true), -1);
    EXPECT_EQ(TJUDResults().FindRow(QStringLiteral("a"), 0, true), -1);
}

} // namespace
