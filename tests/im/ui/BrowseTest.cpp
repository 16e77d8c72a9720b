// The service browser's history and reply reading, fed from the process's
// browse cache so that nothing is sent.
#include "ModelTestSupport.h"
#include "UiTestSupport.h"

#include "TfrmBrowse.h"

#include <QComboBox>
#include <QListWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<TXMLTag> Reply(const QString& jid, const QString& children)
{
    return ParseXml(QStringLiteral("<iq type=\"result\" from=\"%1\"><service xmlns=\"jabber:iq:browse\" jid=\"%1\" name=\"%1\">%2</service></iq>")
                        .arg(jid, children));
}

class BrowseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TBrowseCache::Instance().Clear();
        for (const char* jid : {"a.x", "b.x", "c.x", "d.x"})
            TBrowseCache::Instance().Store(QString::fromLatin1(jid), Reply(QString::fromLatin1(jid), QStringLiteral("<user jid=\"u@x\"/>")));
        window = new TfrmBrowse;
    }
    void TearDown() override
    {
        delete window;
        TBrowseCache::Instance().Clear();
    }
    void Go(const char* jid)
    {
        window->cboJID()->setCurrentText(QString::fromLatin1(jid));
        window->Go();
    }
    MivoRig rig;
    TfrmBrowse* window = nullptr;
};

struct HistoryCase
{
    const char* name;
    const char* steps;  // G<jid letter>, B (back), F (forward)
    const char* shown;  // the address shown after the steps
    bool back;
    bool forward;
};

class BrowseHistoryTest : public BrowseTest, public ::testing::WithParamInterface<HistoryCase>
{
};

TEST_P(BrowseHistoryTest, BackAndForward)
{
    const HistoryCase& c = GetParam();
    for (const char* step = c.steps; *step; ++step) {
        if (*step == 'G') {
            const char jid[] = {*++step, '.', 'x', 0};
            Go(jid);
        } else if (*step == 'B') {
            window->Back();
        } else if (*step == 'F') {
            window->Forward();
        }
    }
    EXPECT_EQ(window->cboJID()->currentText(), QString::fromLatin1(c.shown));
    EXPECT_EQ(window->btnBack()->isEnabled(), c.back);
    EXPECT_EQ(window->btnFwd()->isEnabled(), c.forward);
    EXPECT_FALSE(window->Pending());
}

INSTANTIATE_TEST_SUITE_P(Table, BrowseHistoryTest,
                         ::testing::Values(HistoryCase{"ThreeThenBack", "GaGbGcB", "b.x", true, true},
                                           HistoryCase{"BackToTheFirst", "GaGbGcBB", "a.x", false, true},
                                           HistoryCase{"BackPastTheFirst", "GaGbGcBBB", "a.x", false, true},
                                           HistoryCase{"BackThenForward", "GaGbGcBF", "c.x", true, false},
                                           HistoryCase{"ForwardPastTheEnd", "GaGbGcBFF", "c.x", true, false},
                                           // Recording leaves Forward as it was; pressing it then stays put.
                                           HistoryCase{"NewPathDropsTheRest", "GaGbGcBBGd", "d.x", true, true},
                                           HistoryCase{"ForwardAfterNewPath", "GaGbGcBBGdF", "d.x", true, false}),
                         [](const ::testing::TestParamInfo<HistoryCase>& info) { return std::string(info.param.name); });

TEST_F(BrowseTest, ReadsChildrenNamespacesAndCategories)
{
    TBrowseCache::Instance().Store(
        QStringLiteral("svc.x"),
        Reply(QStringLiteral("svc.x"), QStringLiteral("<ns>jabber:iq:search</ns><ns>gc-1.0</ns><user jid=\"u@x\" name=\"U\"/>"
                                                      "<item category=\"conference\" jid=\"conf.x\"><ns>jabber:iq:register</ns></item>"
                                                      "<headline jid=\"h.x\" type=\"rss\"/>")));
    Go("svc.x");
    ASSERT_EQ(window->Items().size(), 3u);
    EXPECT_EQ(window->Items()[0].IconIndex, 0);
    EXPECT_EQ(window->Items()[1].IconIndex, 1);
    EXPECT_EQ(window->Items()[1].Namespaces, QStringList{QStringLiteral("jabber:iq:register")});
    EXPECT_EQ(window->Items()[2].IconIndex, 6);
    EXPECT_EQ(window->lblTitle()->text(), QStringLiteral("服务: svc.x"));
    EXPECT_EQ(window->StatusText(), QStringLiteral("3 对象"));
    EXPECT_EQ(window->List1()->count(), 2);
    EXPECT_TRUE(window->pSearch()->isVisibleTo(window));
    EXPECT_TRUE(window->pConf()->isVisibleTo(window));
    EXPECT_FALSE(window->pRegister()->isVisibleTo(window));
    // A row without a name shows its address.
    EXPECT_EQ(window->vwBrowse()->findItems(QStringLiteral("h.x"), Qt::MatchExactly, 0).size(), 1);
}

TEST_F(BrowseTest, EmptyAndInvalidReplies)
{
    TBrowseCache::Instance().Store(QStringLiteral("e.x"), ParseXml(QStringLiteral("<iq type=\"result\" from=\"e.x\"/>")));
    Go("e.x");
    EXPECT_EQ(window->lblTitle()->text(), QStringLiteral("浏览这个Jabber Object时出错!"));
    EXPECT_TRUE(window->Items().empty());
    Go("bad@@jid");
    EXPECT_EQ(ToastText(), QStringLiteral("您所输入的Zarn ID是不正确的."));
}

} // namespace
