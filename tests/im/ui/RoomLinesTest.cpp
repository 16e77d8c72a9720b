// The room window's own lines (comings and goings, nick changes, bans,
// kicks, new roles) with the occupants' names written right to left or
// mixed: laid out as the view shows them, each line keeps its stamp, names
// and text in the order a left-to-right name gives.
#include "BidiTestSupport.h"
#include "UiTestSupport.h"

#include "IMConstants.h"
#include "TExRichEdit.h"
#include "TPrefController.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"
#include "TfrmRoom.h"

#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

const QString kRoom = QStringLiteral("team@conference.localhost");

struct NickCase
{
    friend void PrintTo(const NickCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    QString nick;
    QString next;   // the name it changes to
    QString shown;  // the nick as the line holds it
    QString nextShown;
};

const NickCase kNickCases[] = {
    {"Latin", QStringLiteral("bob"), QStringLiteral("robert"), QStringLiteral("bob"), QStringLiteral("robert")},
    {"Chinese", QStringLiteral("王五"), QStringLiteral("老王"), QStringLiteral("王五"), QStringLiteral("老王")},
    {"Arabic", QStringLiteral("مريم نور"), QStringLiteral("مريم"), QStringLiteral("\u200E\u2068مريم نور\u2069"),
     QStringLiteral("\u200E\u2068مريم\u2069")},
    {"HebrewWithADigit", QStringLiteral("דנה 2"), QStringLiteral("דנה 3"), QStringLiteral("\u200E\u2068דנה 2\u2069"),
     QStringLiteral("\u200E\u2068דנה 3\u2069")},
    {"LatinThenArabic", QStringLiteral("Bob كارول"), QStringLiteral("bob"), QStringLiteral("\u200E\u2068Bob كارول\u2069"),
     QStringLiteral("bob")},
    {"ArabicDigits", QStringLiteral("٣٤"), QStringLiteral("٥"), QStringLiteral("\u200E\u2068٣٤\u2069"), QStringLiteral("\u200E\u2068٥\u2069")},
    {"StrayClosingIsolate", QStringLiteral("كا\u2069رول"), QStringLiteral("carol"), QStringLiteral("\u200E\u2068كارول\u2069"),
     QStringLiteral("carol")},
};

// One stanza as the room sends it.
void Feed(TfrmRoom& window, const QString& xml)
{
    TXMLTagParser parser;
    parser.ParseString(xml, QString());
    std::unique_ptr<TXMLTag> tag = parser.PopTag();
    ASSERT_NE(tag, nullptr) << xml.toStdString();
    window.PresenceEvent(*tag);
}

QString Occupant(const QString& nick, const QString& inner, const QString& type = QString())
{
    return QStringLiteral("<presence from='%1/%2'%3><x xmlns='%4'>%5</x></presence>")
        .arg(kRoom, nick.toHtmlEscaped(), type.isEmpty() ? QString() : QStringLiteral(" type='%1'").arg(type), IMConst::MucUserNS,
             inner);
}

QString Item(const QString& role, const QString& nick = QString())
{
    return QStringLiteral("<item affiliation='none' role='%1'%2/>")
        .arg(role, nick.isEmpty() ? QString() : QStringLiteral(" nick='%1'").arg(nick.toHtmlEscaped()));
}

struct LineKind
{
    const char* name;
    bool renames;  // the line names the new nick after the text
    // Makes the room write the line about the occupant `nick` (who
    // becomes `next` where the line says so).
    void (*act)(TfrmRoom& window, const QString& nick, const QString& next);
    // The line after its stamp, with the names as the line holds them.
    QString (*text)(const QString& nick, const QString& next);
};

void Enter(TfrmRoom& window, const QString& nick, const QString& = QString())
{
    Feed(window, Occupant(nick, Item(QStringLiteral("participant"))));
}

// The occupant enters, then goes with that item and those status codes.
void EnterAndGo(TfrmRoom& window, const QString& nick, const QString& inner)
{
    Enter(window, nick);
    Feed(window, Occupant(nick, inner, QStringLiteral("unavailable")));
}

QString Removed(const QString& affiliation, const QString& code)
{
    return QStringLiteral("<item affiliation='%1' role='none'><reason>spam</reason></item><status code='%2'/>").arg(affiliation, code);
}

QString Renamed(const QString& next)
{
    return Item(QStringLiteral("participant"), next) + QStringLiteral("<status code='303'/>");
}

const LineKind kLineKinds[] = {
    {"enters", false, Enter, [](const QString& n, const QString&) { return n + QStringLiteral(" 进入了会议室."); }},
    {"leaves", false, [](TfrmRoom& w, const QString& n, const QString&) { EnterAndGo(w, n, Item(QStringLiteral("none"))); },
     [](const QString& n, const QString&) { return n + QStringLiteral(" 离开的会议室."); }},
    {"changesItsNick", true, [](TfrmRoom& w, const QString& n, const QString& next) { EnterAndGo(w, n, Renamed(next)); },
     [](const QString& n, const QString& next) { return n + QStringLiteral(" 改名为 ") + next + QStringLiteral("。"); }},
    {"isBanned", false,
     [](TfrmRoom& w, const QString& n, const QString&) { EnterAndGo(w, n, Removed(QStringLiteral("outcast"), QStringLiteral("301"))); },
     [](const QString& n, const QString&) { return n + QStringLiteral(" 被禁止加入该会议室。 spam"); }},
    {"isKicked", false,
     [](TfrmRoom& w, const QString& n, const QString&) { EnterAndGo(w, n, Removed(QStringLiteral("none"), QStringLiteral("307"))); },
     [](const QString& n, const QString&) { return n + QStringLiteral(" 被请出这个会议。 spam"); }},
    {"getsANewRole", false,
     [](TfrmRoom& w, const QString& n, const QString&) {
         w.MyNick = n;
         Enter(w, n);
         Feed(w, Occupant(n, Item(QStringLiteral("moderator"))));
     },
     [](const QString& n, const QString&) { return n + QStringLiteral(" 得到了一个新的权利 moderator."); }},
    {"ownNickChanged", true,
     [](TfrmRoom& w, const QString& n, const QString& next) {
         w.MyNick = n;
         Enter(w, n);
         // The room has not confirmed the change yet.
         w.PrevNick = n;
         w.MyNick = next;
         Feed(w, Occupant(n, Renamed(next), QStringLiteral("unavailable")));
     },
     [](const QString& n, const QString& next) { return n + QStringLiteral(" 改名为 ") + next + QStringLiteral("。"); }},
};

class RoomLines : public ::testing::TestWithParam<NickCase>
{
protected:
    RoomLines()
    {
        TPrefController& prefs = rig.session().Prefs();
        // A stamp of digits only: nothing in it sets the line's direction.
        prefs.SetBool(QStringLiteral("timestamp"), true);
        prefs.SetString(QStringLiteral("timestamp_format"), QStringLiteral("hh:nn:ss yyyy-mm-dd"));
    }

    MivoRig rig;
};

TEST_P(RoomLines, KeepTheirOrder)
{
    const NickCase& c = GetParam();
    for (const LineKind& kind : kLineKinds) {
        SCOPED_TRACE(kind.name);
        QPointer<TfrmRoom> window = new TfrmRoom(rig.session());
        window->RoomJID = kRoom;
        window->MyNick = QStringLiteral("me");
        window->resize(700, 400);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        kind.act(*window, c.nick, c.next);
        QCoreApplication::processEvents();

        // The last line written, as the view lays it out.
        QTextBlock block = window->MsgList()->document()->lastBlock();
        while (block.isValid() && block.text().isEmpty())
            block = block.previous();
        ASSERT_TRUE(block.isValid());
        const QString text = block.text();
        const qsizetype stampEnd = text.indexOf(u']') + 1;
        ASSERT_GT(stampEnd, 0) << text.toStdString();
        EXPECT_EQ(text.mid(stampEnd), u' ' + kind.text(c.shown, c.nextShown)) << text.toStdString();
        ASSERT_GT(block.layout()->lineCount(), 0);
        const QTextLine line = block.layout()->lineAt(0);

        // Left-aligned, and left to right: stamp, name, text (then the new
        // name and the full stop where the line has them).
        EXPECT_LT(LineExtent(line, 0, int(text.size())).first, 3);
        const int nameStart = int(stampEnd) + 1;
        const int nameEnd = nameStart + int(c.shown.size());
        EXPECT_TRUE(ReadsBefore(line, 0, nameStart, nameEnd));
        const int restEnd = kind.renames ? int(text.lastIndexOf(c.nextShown)) : int(text.size());
        EXPECT_TRUE(ReadsBefore(line, nameStart, nameEnd, restEnd));
        if (kind.renames) {
            const int nextEnd = restEnd + int(c.nextShown.size());
            EXPECT_TRUE(ReadsBefore(line, nameEnd, restEnd, nextEnd));
            EXPECT_TRUE(ReadsBefore(line, restEnd, nextEnd, int(text.size())));
        }
        delete window.data();
    }
}

INSTANTIATE_TEST_SUITE_P(Nicks, RoomLines, ::testing::ValuesIn(kNickCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
