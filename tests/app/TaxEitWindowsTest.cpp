// The income-tax working-paper windows on real widgets: the attestation main
// window (standing alone and embedded), the smaller working-paper window, the
// variant's login window and the frame that embeds the attestation window.
// What each delete removes, every refusal while a navigator shows the
// account, the filter, the tool bars, rights and close queries.
#include "DivuvoClasses.h"
#include "AppClasses.h"
#include "BoxCloser.h"
#include "ModalDriver.h"
#include "QtPrinters.h"
#include "TAccountManagerForm.h"
#include "TAccountManagerGDNForm.h"
#include "TDivuvoEitMainFrame.h"
#include "TDivuvoLoginForm.h"
#include "TEitAccountCardModel.h"
#include "TEitFormEditForm.h"
#include "TEitFormEditFrame.h"
#include "TTaxEitForm.h"
#include "TTaxEitMainForm.h"
#include "TaxEitFixture.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "TZarnException.h"
#include "TZarnListFrame.h"
#include "TZarnModule.h"
#include "TZarnQueryModel.h"
#include "TZarnYearFolder.h"
#include "TexpDataFrame.h"
#include "WindowShot.h"
#include "ZarnClassRegistry.h"
#include "ZarnFileDialog.h"

#include <QAction>
#include <QDesktopServices>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWidgetAction>
#include <QTemporaryDir>
#include <functional>

namespace {

// The captions of a tool bar in order, "|" for a separator.
QStringList toolCaptions(QToolBar* bar)
{
    QStringList captions;
    // A button that the tool bar makes for an action has that action as its default, so its
    // caption is the action's text. A button put in by hand, such as a drop-down, has no default
    // action and carries the caption itself.
    for (QAction* action : bar->actions()) {
        if (action->isSeparator())
            captions << QStringLiteral("|");
        else if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)); button && !button->defaultAction())
            captions << button->text();
        else
            captions << action->text();
    }
    return captions;
}

// Types into a box as the user does: plain keys for ASCII, the input
// method's committed text for Chinese.
void typeText(QLineEdit* box, const QString& text)
{
    // Decided for the whole string: "乙_" goes through the input method, underscore included. An
    // empty string counts as ASCII and sends no key at all, so a caller who wants the box's
    // handler to run must call it.
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 128;
    if (ascii) {
        QTest::keyClicks(box, text);
        return;
    }
    QInputMethodEvent event;
    event.setCommitString(text);
    // sendEvent delivers at once and does not take ownership, so an event on the stack is right
    // here.
    QApplication::sendEvent(box, &event);
}

// Receives what the window hands to the desktop.
class DesktopCatcher : public QObject {
    Q_OBJECT
public:
    // From here on, opening a "file" address calls open() instead of starting a viewer. Qt finds
    // the method by its name, so it must stay a slot called "open".
    DesktopCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Must be undone before the object goes, or Qt would call into a destroyed receiver.
    ~DesktopCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> Opened;
public slots:
    void open(const QUrl& url) { Opened << url; }
};

// Sets up both windows over the same facades: `main` is the attestation window and `twin` the
// smaller working-paper window. Many tests run the same step in both and compare what each one
// removes or refuses. Neither is shown by SetUp; a test shows the window it needs after adding its
// data.
class TaxEitWindowsTest : public TaxEitFixture {
protected:
    void SetUp() override
    {
        TaxEitFixture::SetUp();
        main = std::make_unique<TTaxEitMainForm>();
        // The context holds bare pointers to the fixture's facades, so a window must not outlive
        // them; TearDown therefore destroys both windows first.
        main->SetContext(context());
        twin = std::make_unique<TTaxEitForm>();
        twin->SetContext(context());
    }
    void TearDown() override
    {
        twin.reset();
        main.reset();
        // A test may have put in a source that captures the fixture, which would point to a
        // destroyed object in the next test.
        TTaxEitMainForm::ContextSource = &TTaxEitContext::FromApp;
        // Two tests make this fixture's settings the global instance; they are withdrawn before
        // the fixture frees them.
        TZarnSytemConfig::SetInstance(nullptr);
    }

    // A second account of the demo user.
    QString addAccount(const QString& taxpayerId, const QString& name)
    {
        const QString id = accounts->InsertAccount(name, taxpayerId, QStringLiteral("0"), taxpayerId, QString());
        // The new account is tied to user 1, the same user the demo account belongs to.
        accounts->LinkUserAccount(1, id);
        return id;
    }
    QStringList cardTaxpayerIds(TTaxEitAccountsForm& window)
    {
        // A card gives just the account's internal number, so the taxpayer number is looked up.
        // The order is that of the cards, and the expected strings depend on it.
        QStringList ids;
        for (int row = 0; row < window.Cards()->rowCount(); ++row)
            ids << accounts->GetTaxPayerID(window.Cards()->AccountID(row));
        return ids;
    }
    // A navigator showing the demo account in `window`'s own tab.
    TEitFormEditForm* openTab(TTaxEitAccountsForm& window)
    {
        // The tab needs a form to show, so one of type 1 for the year 2025 is added first.
        const qint32 form = addForm(1, QDate(2025, 1, 1), QDate(2025, 12, 31));
        return window.GetAccountTab(kDemo, form).Navigator;
    }
    // A docked frame of the demo account, as the embedded road leaves it.
    TEitFormEditFrame* dockFrame()
    {
        auto* frame = new TEitFormEditFrame;
        // Lets the frame be treated as shown without putting a window on the screen.
        frame->setAttribute(Qt::WA_DontShowOnScreen);
        // The frame is the navigator's parent, so deleting the frame deletes both.
        auto* navigator = new TEitFormEditForm(frame);
        frame->SetEditForm(navigator);
        navigator->AccountID = kDemo;
        frame->OnCloseFrame = [this](TEitFormEditFrame* closing) { main->RemoveOpenedFrame(closing); };
        // The main window gets the frame under the account's number, as FindOpenNavigator needs
        // it; `docked` keeps the ownership. Whoever resets `docked` must also have the entry
        // removed.
        main->OpenedFrames.insert(kDemo, frame);
        docked.reset(frame);
        return frame;
    }

    std::unique_ptr<TTaxEitMainForm> main;
    std::unique_ptr<TTaxEitForm> twin;
    std::unique_ptr<TEitFormEditFrame> docked;
    // The closing messages ("…已成功删除。") are answered as their reader would.
    BoxCloser boxes;
};

} // namespace

TEST_F(TaxEitWindowsTest, ToolBarsListTheCommandsInOrder)
{
    // Joined into one string, so a missing, extra or moved command or separator fails the same
    // comparison.
    EXPECT_EQ(toolCaptions(main->barTools()).join(','),
              QStringLiteral("新建企业,修改企业,删除企业,|,新建报表,编辑报表,删除报表,|,远程数据操作,本地备份恢复,"
                             "表单权限设置,|,帮助文件"));
    EXPECT_EQ(toolCaptions(twin->barTools()).join(','),
              QStringLiteral("新建企业,修改企业,删除企业,|,新建报表,编辑报表,删除报表,|,备份数据"));
    struct Entry {
        const char* name;
        const char* caption;
        const char* hint;
    };
    const Entry entries[] = {
        {"actNewAccount", "新建企业", "增加新的企业资料，支持手工录入、文件导入、联网获取等方式"},
        {"actModifyAccount", "修改企业", "修改选中的企业资料"},
        {"actDelAccount", "删除企业", "删除选中的企业资料及其报表数据"},
        {"actNewForm", "新建报表", "创建新的报表"},
        {"actEditForm", "编辑报表", "编辑选中的报表"},
        {"actDeleteForm", "删除报表", "删除选中的报表"},
        {"actUpdateData", "服务器数据管理", "从服务器更新数据到本机"},
        {"actCommit", "提交本机数据到服务器", "提交本机数据到服务器"},
        {"actSetAddr", "链接服务器设置", "在弹出框中修改系统服务器地址或测试连接"},
        {"actDataBackup", "备份数据", "备份数据"},
        {"actDataRestore", "恢复数据", "恢复数据"},
        {"actSetRight", "表单权限设置", "表单权限设置"},
        {"btnHelp", "帮助文件", "打开帮助文件"},
    };
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.name);
        QAction* action = main->Action(entry.name);
        // Stops the test here, since the next lines use the pointer.
        ASSERT_TRUE(action);
        EXPECT_EQ(action->text(), QString::fromUtf8(entry.caption));
        EXPECT_EQ(action->toolTip(), QString::fromUtf8(entry.hint));
    }
    // The smaller window has no server, rights or help commands.
    for (const char* name : {"actUpdateData", "actCommit", "actSetAddr", "actSetRight", "btnHelp"})
        EXPECT_FALSE(twin->Action(name)) << name;
    // The drop-down is a button and not an action, so it is found by its object name and not
    // through Action().
    auto* remote = main->findChild<QToolButton*>(QStringLiteral("btnRemote"));
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->toolTip(), QStringLiteral("提交本地数据到服务、从服务器更新数据到本地等操作、设置服务器地址"));
}

// The smaller window keeps no backup of its own: each entry says where its
// data are backed up instead of doing nothing.
TEST_F(TaxEitWindowsTest, TheSmallerWindowsBackupEntriesSayWhereTheDataAreBackedUp)
{
    twin->show();
    for (const char* name : {"actDataBackup", "actDataRestore"}) {
        SCOPED_TRACE(name);
        QAction* action = twin->Action(name);
        ASSERT_TRUE(action);
        ZarnMessageBox::ClearLastShown();
        // The answer has to be ready before trigger(), which returns after the box is closed.
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        action->trigger();
        // No window may be left waiting for the user once the command is done.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        const std::optional<ZarnMessageBox::Record> box = ZarnMessageBox::LastShown();
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->text, QStringLiteral("所得税底稿的数据随系统数据一起备份和恢复，请在“系统设置”的“数据备份与恢复”中进行。"));
    }
}

TEST_F(TaxEitWindowsTest, TheFilterTakesTypedTextLiterally)
{
    addAccount(QStringLiteral("91110000ABC000001"), QStringLiteral("甲有限公司"));
    // A number with the pattern's wildcards, as a database written before
    // numbers were checked may hold.
    const QString wild = addAccount(QStringLiteral("911000"), QStringLiteral("乙_公司"));
    // Written with SQL after the account exists. In the format string the % before the quote is
    // not a place marker, so arg() replaces just %1.
    exec(QStringLiteral("update Account set TaxpayerID='911_000%' where ID='%1'").arg(wild));
    main->show();
    struct Case {
        const char* text;
        const char* expected;
    };
    // As a search pattern "%" would match all three accounts; taken literally it is found just in
    // 911_000%. "1%0" would match that number as a pattern too, but the text does not occur in it,
    // so nothing is expected. "abc" finds ABC, so case is ignored, and the Chinese texts match the
    // name.
    const Case cases[] = {
        {"", "91110000ABC000001,91110108MA01K7XG3T,911_000%"},
        {"%", "911_000%"},
        {"_", "911_000%"},
        {"abc", "91110000ABC000001"},
        {"有限公司", "91110000ABC000001,91110108MA01K7XG3T"},
        {"乙_", "911_000%"},
        {"1%0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The box is emptied so that a case's text is not added to the one before it.
        main->editFilterAccount()->clear();
        typeText(main->editFilterAccount(), QString::fromUtf8(c.text));
        if (*c.text == 0)
            main->editFilterAccountKeyUp();
        // The empty text sends no key, so the handler was called directly above; the other cases
        // reach it by typing alone.
        EXPECT_EQ(cardTaxpayerIds(*main).join(','), QString::fromUtf8(c.expected));
        EXPECT_EQ(main->btnClearFilter()->isVisible(), *c.text != 0);
    }
    QTest::mouseClick(main->btnClearFilter(), Qt::LeftButton);
    EXPECT_TRUE(main->editFilterAccount()->text().isEmpty());
    EXPECT_FALSE(main->btnClearFilter()->isVisible());
    // One click empties the box, hides the button and brings all three accounts back.
    EXPECT_EQ(main->Cards()->rowCount(), 3);
}

TEST_F(TaxEitWindowsTest, AFilterThatMatchesNothingLeavesOnlyNewAccountEnabled)
{
    // The account needs a form, or actEditForm might be disabled from the start and the check
    // after the filter would prove nothing.
    addForm(1, QDate(2025, 1, 1), QDate(2025, 12, 31));
    main->show();
    EXPECT_TRUE(main->Action("actEditForm")->isEnabled());
    typeText(main->editFilterAccount(), QStringLiteral("无此企业"));
    EXPECT_EQ(main->Cards()->rowCount(), 0);
    EXPECT_TRUE(main->findChild<QLabel*>(QStringLiteral("lblNoAccount"))->isVisible());
    EXPECT_TRUE(main->Action("actNewAccount")->isEnabled());
    for (const char* name : {"actModifyAccount", "actDelAccount", "actNewForm", "actEditForm", "actDeleteForm"})
        EXPECT_FALSE(main->Action(name)->isEnabled()) << name;
    // "-1" stands for no account; the window for a new account uses the same value. The account
    // shown before must not stay current while no card is visible.
    EXPECT_EQ(globals->CurrentAccountId, QStringLiteral("-1"));
}

TEST_F(TaxEitWindowsTest, TheFocusedCardMakesItsAccountCurrent)
{
    const QString other = addAccount(QStringLiteral("91110000ABC000001"), QStringLiteral("甲有限公司"));
    // The second account gets a form and the demo account none, so the length of the list tells
    // whose forms it shows.
    const qint32 otherForm = addForm(12, QDate(2025, 1, 1), QDate(2025, 12, 31), other);
    main->show();
    main->LocateAccountCard(other);
    EXPECT_EQ(globals->CurrentAccountId, other);
    // The taxpayer number has to change together with the account number, since rights and file
    // names depend on it.
    EXPECT_EQ(globals->CurrentTaxpayerId, QStringLiteral("91110000ABC000001"));
    ASSERT_EQ(main->FormList()->rowCount(), 1);
    EXPECT_EQ(main->FocusedFormID(), otherForm);
    EXPECT_EQ(main->FormList()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("流水号"));
    EXPECT_EQ(main->FormList()->data(main->FormList()->index(0, 7)).toString(), QStringLiteral("未申报"));
    EXPECT_TRUE(main->gridMainDBTableViewDefault()->isColumnHidden(8));
    main->LocateAccountCard(kDemo);
    EXPECT_EQ(globals->CurrentAccountId, kDemo);
    // Going back also empties the list: the other account's form must not stay behind.
    EXPECT_EQ(main->FormList()->rowCount(), 0);
}

// The form list shows its dates as the other lists do: the period as
// dates, creation and change with their time.
TEST_F(TaxEitWindowsTest, TheFormListShowsPeriodsAsDates)
{
    addForm(12, QDate(2025, 1, 1), QDate(2025, 12, 31));
    // The casts give the braced list one element type, the base class of both windows, which a
    // loop over two different pointer types needs.
    for (TTaxEitAccountsForm* window : {static_cast<TTaxEitAccountsForm*>(main.get()),
                                        static_cast<TTaxEitAccountsForm*>(twin.get())}) {
        SCOPED_TRACE(window->objectName().toStdString());
        window->show();
        window->LocateAccountCard(kDemo);
        // Read through the view's own model, so the text compared is what the grid displays.
        QAbstractItemModel* list = window->gridMainDBTableViewDefault()->model();
        ASSERT_EQ(list->rowCount(), 1);
        const auto shown = [&](int column) { return list->data(list->index(0, column)).toString(); };
        EXPECT_EQ(shown(2), QStringLiteral("2025-01-01"));
        EXPECT_EQ(shown(3), QStringLiteral("2025-12-31"));
        EXPECT_EQ(shown(4), QStringLiteral("2026-03-01 10:00:00"));
        // addForm sets creation and change to the same moment, 2026-03-01 10:00, so both columns
        // show the same text.
        EXPECT_EQ(shown(5), QStringLiteral("2026-03-01 10:00:00"));
        window->hide();
    }
}

TEST_F(TaxEitWindowsTest, TheAccountWindowIsMadeOnceAndTheFocusReturnsAfterANewAccount)
{
    const QString other = addAccount(QStringLiteral("91110000ABC000001"), QStringLiteral("甲有限公司"));
    main->show();
    main->LocateAccountCard(other);
    TAccountManagerGDNForm* first = nullptr;
    // The first run makes the account window; the second has to get the same one back.
    for (int run = 0; run < 2; ++run) {
        // Prepared before trigger(), which does not return until the account window is closed. An
        // ASSERT in here leaves just this function, not the test.
        WhenModal([](QWidget* modal) {
            auto* manager = qobject_cast<TAccountManagerGDNForm*>(modal);
            ASSERT_TRUE(manager);
            EXPECT_TRUE(manager->IsNew);
            EXPECT_EQ(manager->AccountID, QStringLiteral("-1"));
            manager->reject();
        });
        main->Action("actNewAccount")->trigger();
        // Taken after the first run, because the window is made on first use.
        if (run == 0)
            first = main->AccountManager();
        EXPECT_EQ(main->AccountManager(), first);
        // Cancelling a new account must bring back the account that was current, not leave "-1" or
        // the first card's account.
        EXPECT_EQ(globals->CurrentAccountId, other);
    }
}

TEST_F(TaxEitWindowsTest, TheAttestationWindowDeletesAnAccountWithAllItsData)
{
    const QString other = addAccount(QStringLiteral("91110000ABC000001"), QStringLiteral("甲有限公司"));
    addForm(1, QDate(2025, 1, 1), QDate(2025, 12, 31), other);
    addRuleAndLog(1, 2025, QStringLiteral("x.zfd"), other);
    // The same kind of rows for the demo account; they must still be there at the end.
    addRuleAndLog(1, 2025, QStringLiteral("y.zfd"));
    exec(QStringLiteral("insert into t_Account_ZT (AccountID, FiscalYear) values ('%1', '2025'), ('%2', '2025')")
             .arg(other, QString(kDemo)));
    {
        const ZarnSecrets secrets = ZarnSecrets::Load(*registry);
        // The block ends the year object before the window has to remove the folder it worked in.
        TZarnYearFolder year(accountFolder(other) + QStringLiteral("2025/"), secrets);
        year.Create();
    }
    writeFile(accountFolder(other) + QStringLiteral("initData.xml"));
    // The exchange now has a database open inside the folder that is about to go. Windows does not
    // delete an open file, so the delete has to release it before the folder can disappear.
    ASSERT_TRUE(exchange->OpenDatabaseAt(accountFolder(other) + QStringLiteral("2025/")));
    main->show();
    main->LocateAccountCard(other);
    // The deleted account must be the current one, or the later check that the demo account took
    // its place would say nothing.
    ASSERT_EQ(globals->CurrentAccountId, other);
    // The other windows hear of it as of a deletion in the account window:
    // the main window's editor lets a form of the account go.
    QSignalSpy relayed(&TAccountManagerForm::Deletions(), &TAccountDeletions::accountDeleted);

    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    main->Action("actDelAccount")->trigger();
    const QList<ZarnMessageBox::Record> shown = ZarnMessageBox::Shown();
    // Exactly two boxes: the question, then the notice that names the account that is current now.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].text, QStringLiteral("删除选定企业以及所有相关数据（不可恢复）？"));
    EXPECT_EQ(shown[0].caption, QStringLiteral("删除企业"));
    // The deleted account was the current one; the user reads which one is now.
    EXPECT_EQ(globals->CurrentAccountId, QString(kDemo));
    EXPECT_EQ(shown[1].text, TAccountManagerForm::OtherAccountCurrentAfterDeleteText(accounts->GetFullName(kDemo)));
    // One signal, not two: a listener that closes the account's forms is told once.
    ASSERT_EQ(relayed.size(), 1);
    EXPECT_EQ(relayed[0][0].toString(), other);
    const QString mine = QStringLiteral("AccountID='%1'").arg(other);
    EXPECT_EQ(countWhere("Account", QStringLiteral("ID='%1'").arg(other)), 0);
    EXPECT_EQ(countWhere("Form", mine), 0);
    EXPECT_EQ(countWhere("t_Account_ZT", mine), 0);
    EXPECT_EQ(countWhere("t_KMBalanceList_Rule", mine), 0);
    EXPECT_EQ(countWhere("t_CellValueEdit_Log", mine), 0);
    // The history rows are looked up by RuleID, which addRuleAndLog builds from the type, the year
    // and the first four characters of the account: type 1 and 2025 give "R1_2025_" and those
    // four.
    EXPECT_EQ(countWhere("t_KMBalanceList_Rule_History", QStringLiteral("RuleID like 'R1_2025_%1'").arg(other.left(4))),
              0);
    // The folder goes as a whole, with initData.xml and the year's database.
    EXPECT_FALSE(QFileInfo::exists(accountFolder(other)));
    // The other account keeps everything.
    const QString demo = QStringLiteral("AccountID='%1'").arg(QString(kDemo));
    // One row is left in each table, the demo account's own, so the deletes were limited to the
    // account chosen.
    EXPECT_EQ(countWhere("t_Account_ZT", demo), 1);
    EXPECT_EQ(countWhere("t_KMBalanceList_Rule", demo), 1);
    EXPECT_EQ(countWhere("t_CellValueEdit_Log", demo), 1);
    EXPECT_EQ(cardTaxpayerIds(*main), QStringList{QStringLiteral("91110108MA01K7XG3T")});
}

TEST_F(TaxEitWindowsTest, TheWorkingPaperWindowDeletesOnlyTheAccountAndItsForms)
{
    const QString other = addAccount(QStringLiteral("91110000ABC000001"), QStringLiteral("甲有限公司"));
    const qint32 form = addForm(1, QDate(2025, 1, 1), QDate(2025, 12, 31), other);
    // The path is asked for while the form's row exists; after the delete it could not be looked
    // up.
    const QString formFile = forms->GetFormFilePath(other, form);
    addRuleAndLog(1, 2025, QStringLiteral("x.zfd"), other);
    exec(QStringLiteral("insert into t_Account_ZT (AccountID, FiscalYear) values ('%1', '2025')").arg(other));
    writeFile(accountFolder(other) + QStringLiteral("initData.xml"));
    twin->show();
    twin->LocateAccountCard(other);

    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    twin->Action("actDelAccount")->trigger();
    const QString mine = QStringLiteral("AccountID='%1'").arg(other);
    EXPECT_EQ(countWhere("Account", QStringLiteral("ID='%1'").arg(other)), 0);
    EXPECT_EQ(countWhere("Form", mine), 0);
    EXPECT_FALSE(QFile::exists(formFile));
    // Here the smaller window differs from the attestation window: the year row, the rule, the
    // edit log and the folder's other files stay. Moving the delete into shared code must keep
    // this difference.
    EXPECT_EQ(countWhere("t_Account_ZT", mine), 1);
    EXPECT_EQ(countWhere("t_KMBalanceList_Rule", mine), 1);
    EXPECT_EQ(countWhere("t_CellValueEdit_Log", mine), 1);
    EXPECT_TRUE(QFile::exists(accountFolder(other) + QStringLiteral("initData.xml")));
}

TEST_F(TaxEitWindowsTest, AnAccountDeleteAnsweredNoKeepsEverything)
{
    for (TTaxEitAccountsForm* window : {static_cast<TTaxEitAccountsForm*>(main.get()),
                                        static_cast<TTaxEitAccountsForm*>(twin.get())}) {
        window->show();
        // Made anew for each window, so the count starts at zero and a signal from the first
        // cannot be taken for one from the second.
        QSignalSpy relayed(&TAccountManagerForm::Deletions(), &TAccountDeletions::accountDeleted);
        ZarnMessageBox::SetNextAnswer(QMessageBox::No);
        window->Action("actDelAccount")->trigger();
        EXPECT_EQ(countWhere("Account", QStringLiteral("ID='%1'").arg(QString(kDemo))), 1);
        EXPECT_EQ(relayed.size(), 0);
    }
}

// Every statement file of the period goes with a "TAX_KJBB" form; files of
// other periods and other accounts stay.
TEST_F(TaxEitWindowsTest, TheAttestationWindowDeletesAStatementFormsSevenFiles)
{
    const qint32 form = addForm(12, QDate(2025, 1, 1), QDate(2025, 12, 31));
    // The path, and the metadata with the file name, are read before the delete, because
    // afterwards the row is gone.
    const QString file = forms->GetFormFilePath(kDemo, form);
    const TZarnFormMD md = forms->GetFormMD(form);
    addRuleAndLog(12, 2025, md.URL);
    // A rule of the same type but another year; it shows that the year of the form's period limits
    // what is deleted.
    addRuleAndLog(12, 2024, QStringLiteral("older.zfd"));
    // A name is made of the statement's kind, the first and last day of the period, the taxpayer
    // number and a version. A form for 2025 therefore matches 20250101_20251231.
    const QStringList statements = {
        "ZCFZB_20250101_20251231_91110108MA01K7XG3T_V10.xml",
        "LRB_20250101_20251231_91110108MA01K7XG3T_V10.xml",
        "XJLLB_20250101_20251231_91110108MA01K7XG3T_V10.xml",
        "taxML_2007ZCFZB_20250101_20251231_91110108MA01K7XG3T_V10.xml",
        "taxML_2007LRB_20250101_20251231_91110108MA01K7XG3T_V10.xml",
        "taxML_2007XJLLB_20250101_20251231_91110108MA01K7XG3T_V10.xml",
        "taxML_2007SYZQYBDB_20250101_20251231_91110108MA01K7XG3T_V10.xml",
    };
    // The first differs just in its period. The second has the right period but belongs to type
    // 13, as EachTypesDataFilesGoWithItsForm shows.
    const QStringList others = {"ZCFZB_20240101_20241231_91110108MA01K7XG3T_V10.xml",
                                "taxML_TZ_20250101_20251231_91110108MA01K7XG3T_V10.xml"};
    for (const QString& name : statements + others)
        writeFile(accountFolder() + name);
    main->show();
    // The delete works on the focused form, so the test makes sure that it is this one.
    ASSERT_EQ(main->FocusedFormID(), form);

    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    main->Action("actDeleteForm")->trigger();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("选定的报表已成功删除。"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("删除报表"));
    EXPECT_FALSE(QFile::exists(file));
    for (const QString& name : statements)
        EXPECT_FALSE(QFile::exists(accountFolder() + name)) << name.toStdString();
    for (const QString& name : others)
        EXPECT_TRUE(QFile::exists(accountFolder() + name)) << name.toStdString();
    EXPECT_EQ(countWhere("Form", QStringLiteral("ID=%1").arg(form)), 0);
    // The rule of 2025 goes, and its history row with it; the one of 2024 stays.
    EXPECT_EQ(countWhere("t_KMBalanceList_Rule_History", QStringLiteral("RuleID like 'R12_2025%'")), 0);
    EXPECT_EQ(countWhere("t_KMBalanceList_Rule_History", QStringLiteral("RuleID like 'R12_2024%'")), 1);
    // Log lines are tied to the form by its file name, so "older.zfd" keeps its line although the
    // account is the same.
    EXPECT_EQ(countWhere("t_CellValueEdit_Log", QStringLiteral("FormUrl='%1'").arg(md.URL)), 0);
    EXPECT_EQ(countWhere("t_CellValueEdit_Log", QStringLiteral("FormUrl='older.zfd'")), 1);
    EXPECT_EQ(main->FormList()->rowCount(), 0);
}

TEST_F(TaxEitWindowsTest, EachTypesDataFilesGoWithItsForm)
{
    struct Case {
        qint32 type;
        QStringList removed;
    };
    const QString tail = QStringLiteral("_20250101_20251231_91110108MA01K7XG3T_V10.xml");
    const QStringList all = {QStringLiteral("taxML_GLYWWLBGB") + tail, QStringLiteral("taxML_TZ") + tail,
                             QStringLiteral("ZCFZB") + tail};
    // Type 10 takes the first file, type 13 the second, and type 1 none. The third belongs to type
    // 12 and has to survive all three rounds.
    const Case cases[] = {
        {10, {all[0]}},
        {13, {all[1]}},
        {1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Written again in each round, because the round before may have removed one.
        for (const QString& name : all)
            writeFile(accountFolder() + name);
        const qint32 form = addForm(c.type, QDate(2025, 1, 1), QDate(2025, 12, 31));
        main->show();
        // The form of the round before is deleted, so the new one is the only one in the list and
        // has the focus.
        ASSERT_EQ(main->FocusedFormID(), form);
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        main->Action("actDeleteForm")->trigger();
        EXPECT_EQ(countWhere("Form", QStringLiteral("ID=%1").arg(form)), 0);
        for (const QString& name : all)
            EXPECT_EQ(QFile::exists(accountFolder() + name), !c.removed.contains(name)) << name.toStdString();
        // show() does nothing on a window that is already visible. Hiding it gives the next round
        // a real show, after which the newly added form has the focus.
        main->hide();
    }
}

TEST_F(TaxEitWindowsTest, TheWorkingPaperWindowDeletesOnlyTheFormsFileAndRow)
{
    const qint32 form = addForm(12, QDate(2025, 1, 1), QDate(2025, 12, 31));
    const TZarnFormMD md = forms->GetFormMD(form);
    addRuleAndLog(12, 2025, md.URL);
    const QString statement = accountFolder() + QStringLiteral("ZCFZB_20250101_20251231_91110108MA01K7XG3T_V10.xml");
    writeFile(statement);
    twin->show();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    twin->Action("actDeleteForm")->trigger();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("选定的报表已成功删除。"));
    EXPECT_EQ(countWhere("Form", QStringLiteral("ID=%1").arg(form)), 0);
    EXPECT_FALSE(QFile::exists(accountFolder() + md.URL));
    // The statement file, the rule's history and the log line, which the attestation window would
    // delete with a type 12 form, stay here.
    EXPECT_TRUE(QFile::exists(statement));
    EXPECT_EQ(countWhere("t_KMBalanceList_Rule_History", QStringLiteral("RuleID like 'R12_2025%'")), 1);
    EXPECT_EQ(countWhere("t_CellValueEdit_Log", QStringLiteral("FormUrl='%1'").arg(md.URL)), 1);
}

// Every command that changes or replaces the account's data says why it
// refuses while a navigator shows the account, in a tab of the window or in
// a frame docked in the main window.
TEST_F(TaxEitWindowsTest, EveryDataCommandRefusesWhileANavigatorShowsTheAccount)
{
    struct Case {
        const char* action;
        const char* text;
        const char* caption;
    };
    // The texts differ by command: deleting, backing up, importing and exchanging with the server
    // each have their own, and the two deletes have their own captions as well.
    const Case cases[] = {
        {"actDelAccount", "您已经打开该企业的报表，请先关闭报表再删除。", "删除企业"},
        {"actDeleteForm", "您已经打开报表，请先关闭报表再删除。", "删除报表"},
        {"actDataBackup", "您已经打开报表，请先关闭报表再进行备份操作", "提示"},
        {"actDataRestore", "您已经打开报表，请先关闭报表再进行导入操作", "提示"},
        {"actUpdateData", "您已经打开报表，请先关闭报表再进行操作", "提示"},
        {"actCommit", "您已经打开报表，请先关闭报表再进行操作", "提示"},
        {"actImport", "您已经打开报表，请先关闭报表再进行导入操作", "提示"},
        {"actImportXls", "您已经打开报表，请先关闭报表再进行导入操作", "提示"},
    };
    const qint32 form = addForm(1, QDate(2025, 1, 1), QDate(2025, 12, 31));
    // The same commands run twice: first with the navigator in a tab of the window, then with it
    // in a docked frame. Both have to be found by FindOpenNavigator.
    for (const bool embedded : {false, true}) {
        SCOPED_TRACE(embedded ? "embedded" : "standing alone");
        main->show();
        main->LocateAccountCard(kDemo);
        if (embedded)
            dockFrame();
        else
            ASSERT_TRUE(main->GetAccountTab(kDemo, form).Navigator);
        ASSERT_TRUE(main->FindOpenNavigator(kDemo));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.action);
            ZarnMessageBox::ClearLastShown();
            // The two imports belong to the data frame inside the window, so they are not found
            // among the window's own actions.
            QAction* action = QLatin1String(c.action).startsWith(QLatin1String("actImport"))
                                  ? main->expDataFrame()->Action(c.action)
                                  : main->Action(c.action);
            ASSERT_TRUE(action);
            // Enabled by force, so that trigger() reaches the command whatever state the window
            // gave it. The refusal has to come from the command itself.
            action->setEnabled(true);
            action->trigger();
            // One box means that the command stopped at the warning and asked no question before
            // or after it.
            ASSERT_EQ(ZarnMessageBox::Shown().size(), 1);
            EXPECT_EQ(ZarnMessageBox::LastShown()->text, QString::fromUtf8(c.text));
            EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QString::fromUtf8(c.caption));
            EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Warning);
        }
        // Checked after all eight commands, two of which would have deleted the form or the
        // account.
        EXPECT_EQ(countWhere("Form", QStringLiteral("ID=%1").arg(form)), 1);
        EXPECT_EQ(countWhere("Account", QStringLiteral("ID='%1'").arg(QString(kDemo))), 1);
        // Closing the tab (or the frame) ends the refusals.
        if (embedded) {
            docked.reset();
            // The frame is already deleted, so there is no pointer to pass; the call leaves the
            // list without the dead frame, as FindOpenNavigator confirms below.
            main->RemoveOpenedFrame(nullptr);
        } else {
            // Page 0 is the account page, so the first form tab is page 1. Deleting a page also
            // takes it out of the tab widget.
            delete main->pgcMain()->widget(1);
        }
        EXPECT_FALSE(main->FindOpenNavigator(kDemo));
        main->hide();
    }
}

TEST_F(TaxEitWindowsTest, TheWorkingPaperWindowRefusesDeletesAndImportsWhileItsTabIsOpen)
{
    const qint32 form = addForm(1, QDate(2025, 1, 1), QDate(2025, 12, 31));
    twin->show();
    // actDeleteForm works on the focused form, so without this check a warning could have another
    // cause, such as no form being selected.
    ASSERT_EQ(twin->FocusedFormID(), form);
    ASSERT_TRUE(twin->GetAccountTab(kDemo, form).Navigator);
    for (const char* name : {"actDelAccount", "actDeleteForm"}) {
        ZarnMessageBox::ClearLastShown();
        twin->Action(name)->trigger();
        ASSERT_EQ(ZarnMessageBox::Shown().size(), 1) << name;
        EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Warning);
    }
    // The bookkeeping imports ask for no file while the tab is open.
    for (const char* name : {"actImport", "actImportXls"}) {
        ZarnMessageBox::ClearLastShown();
        // Cleared together with the box record, so that a file dialog seen below can only come
        // from this import.
        ZarnFileDialog::ClearLastShown();
        QAction* action = twin->expDataFrame()->Action(name);
        action->setEnabled(true);
        action->trigger();
        ASSERT_EQ(ZarnMessageBox::Shown().size(), 1) << name;
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("您已经打开报表，请先关闭报表再进行导入操作"));
        EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Warning);
        // The order matters: the open tab is checked first, so the user does not choose a file in
        // vain.
        EXPECT_FALSE(ZarnFileDialog::LastShown()) << name;
    }
    EXPECT_EQ(countWhere("Form", QStringLiteral("ID=%1").arg(form)), 1);
    EXPECT_EQ(countWhere("Account", QStringLiteral("ID='%1'").arg(QString(kDemo))), 1);
}

// An account deleted in another window (纳税人账户管理): a deleted account
// that is not current leaves the current one and its open navigator; the
// current one takes its navigators (tab and docked frame) with it, unsaved
// edits and all, and the cards go on from the first, which the focus makes
// current.
TEST_F(TaxEitWindowsTest, AnAccountDeletedElsewhereTakesItsNavigatorsAndCardWithIt)
{
    const QString other = addAccount(QStringLiteral("91110000ABC000001"), QStringLiteral("甲有限公司"));
    main->show();
    main->LocateAccountCard(kDemo);
    TEitFormEditForm* navigator = openTab(*main);
    ASSERT_TRUE(navigator);
    // A guarded pointer to the newest page; it turns null when the page is deleted, which is how
    // the test sees the tab go.
    QPointer<QWidget> tab = main->pgcMain()->widget(main->pgcMain()->count() - 1);
    ASSERT_EQ(tab->findChild<TEitFormEditForm*>(), navigator);
    ASSERT_EQ(main->Cards()->rowCount(), 2);

    // The row is deleted first and the window told afterwards, so AccountDeleted meets a table
    // that no longer has the account.
    accounts->DeleteAccount(other, true);
    main->AccountDeleted(other);
    EXPECT_EQ(globals->CurrentAccountId, kDemo);
    // The deleted account was not the current one, so the open tab must be untouched.
    EXPECT_TRUE(tab);
    EXPECT_EQ(main->Cards()->rowCount(), 1);

    // Added so that a card remains once the demo account goes; it is the one that has to become
    // current.
    const QString third = addAccount(QStringLiteral("91110000ABC000003"), QStringLiteral("丙有限公司"));
    dockFrame();
    // Marked as changed, so that an ordinary close would have reason to ask about saving.
    navigator->EditForm()->EditFrame()->SetModified(true);
    accounts->DeleteAccount(kDemo, true);
    ZarnMessageBox::ClearLastShown();
    main->AccountDeleted(kDemo);
    EXPECT_FALSE(tab);
    EXPECT_FALSE(main->OpenedFrames.contains(kDemo));
    // Nothing was asked: the edits had nowhere to go.
    EXPECT_TRUE(ZarnMessageBox::Shown().isEmpty());
    ASSERT_EQ(main->Cards()->rowCount(), 1);
    // Both the global value and the focused card are checked: the focus must move to the remaining
    // card and make its account current.
    EXPECT_EQ(globals->CurrentAccountId, third);
    EXPECT_EQ(main->FocusedAccountID(), third);
}

TEST_F(TaxEitWindowsTest, AnAccountKeepsOneTabKeyedByItsNumber)
{
    const qint32 first = addForm(1, QDate(2025, 1, 1), QDate(2025, 12, 31));
    const qint32 second = addForm(12, QDate(2025, 1, 1), QDate(2025, 12, 31));
    // The first call makes the tab. The second, for another form of the same account, returns the
    // same tab and navigator and changes only the form shown in it.
    const auto a = main->GetAccountTab(kDemo, first);
    const auto b = main->GetAccountTab(kDemo, second);
    EXPECT_EQ(a.Tab, b.Tab);
    EXPECT_EQ(a.Navigator, b.Navigator);
    EXPECT_EQ(b.Navigator->CurrentFormID, second);
    EXPECT_FALSE(b.Editor->IsNewForm);
    // Two pages: the account page and the one tab of the account, although two forms were opened.
    EXPECT_EQ(main->pgcMain()->count(), 2);
    EXPECT_EQ(main->pgcMain()->tabText(1), QStringLiteral("企业所得税年度申报表(演示企业有限公司)"));
    EXPECT_EQ(a.Navigator->AccountID, QString(kDemo));
    // The tab row's double click closes it; the account page never closes.
    main->pgcMain()->setCurrentIndex(0);
    // Page 0 is refused, so the count stays at 2; the same call on page 1 closes it and leaves 1.
    main->pgcMainMouseDown(0);
    EXPECT_FALSE(main->pgcMainCanClose(0));
    EXPECT_EQ(main->pgcMain()->count(), 2);
    main->pgcMain()->setCurrentIndex(1);
    main->pgcMainMouseDown(1);
    EXPECT_EQ(main->pgcMain()->count(), 1);
}

TEST_F(TaxEitWindowsTest, AFormTheOperatorMayNotSeeIsNotOpened)
{
    const qint32 form = addForm(1, QDate(2025, 1, 1), QDate(2025, 12, 31));
    // -1 hides the form, whereas 0 would still let it be opened for reading.
    grantFormRight(form, -1);
    for (TTaxEitAccountsForm* window : {static_cast<TTaxEitAccountsForm*>(main.get()),
                                        static_cast<TTaxEitAccountsForm*>(twin.get())}) {
        window->show();
        ZarnMessageBox::ClearLastShown();
        window->Action("actEditForm")->trigger();
        ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("对不起, 您没有权限查看该报表!"));
        EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("提示"));
        // Just the account page is left: the right is checked before a tab is made, so no empty
        // one stays behind.
        EXPECT_EQ(window->pgcMain()->count(), 1);
        EXPECT_FALSE(window->FindOpenNavigator(kDemo));
    }
}

// Deleting changes a form more than any edit: without the right to edit it,
// every road that deletes a form refuses before its question and says why;
// with it (or without a right row) the form goes. The right is the one of
// the form's own account and taxpayer, whatever number another window left
// as the current one.
TEST_F(TaxEitWindowsTest, EveryDeletionRoadNeedsTheRightToChangeTheForm)
{
    const QString readOnly = QStringLiteral("您对该报表只有只读权限，不能删除！");
    const QString hidden = QStringLiteral("您没有查看该报表的权限，不能删除！");
    // Taken from the account itself, because the current taxpayer number is deliberately set to
    // another value in the loop.
    const QString taxpayer = accounts->GetTaxPayerID(kDemo);
    struct Right {
        const char* name;
        bool row;
        QString taxId;
        int rightSet;
        const char* whoWrite;
        QString refusal;
    };
    // The first four are refused. The fourth has no right row: the name of another operator in
    // WhoWrite is enough to make the form read-only. The last three are deleted; in the final one
    // the right row names another taxpayer and so does not count for this form. With `row` false,
    // rightSet is not used.
    const Right rights[] = {
        {"read-only for every taxpayer", true, QString(), 0, "", readOnly},
        {"read-only for the account's taxpayer", true, taxpayer, 0, "", readOnly},
        {"not to be seen", true, QString(), -1, "", hidden},
        {"held by another operator", false, QString(), 1, "op2", readOnly},
        {"editable", true, QString(), 1, "", QString()},
        {"without a right row", false, QString(), 0, "", QString()},
        {"read-only for another taxpayer", true, QStringLiteral("91110000OTHER0001"), 0, "", QString()},
    };

    TZarnModule module;
    module.ModuleName = QStringLiteral("QYSDSND");
    module.DisplayName = QStringLiteral("企业所得税申报");
    module.BizCategory = QStringLiteral("TAX");
    TZarnListFrameContext listContext;
    listContext.Globals = globals.get();
    listContext.FormData = formDM.get();
    listContext.Forms = forms.get();
    listContext.Config = config.get();
    listContext.Accounts = accounts.get();
    listContext.Misc = misc.get();
    const TTaxEitContext eit = context();
    // Captures the context by value, so the callback does not depend on the local variable.
    listContext.EditContext = [eit] { return eit.Edit; };
    TZarnListFrame list(nullptr, listContext);
    // The frame gets the module's address; the module is declared earlier and so is destroyed
    // after the frame.
    list.SetModule(&module);

    // Each road deletes the demo account's only form, or says why not; the
    // road's own text when it refuses, empty when it deleted.
    const auto window = [](TTaxEitAccountsForm* w) {
        // Returns a function bound to one window, so both windows can stand in the table of roads
        // as separate entries.
        return [w](qint32 form) {
            w->show();
            w->LocateAccountCard(kDemo);
            // The card may already have the focus, and then moving to it changes nothing. Calling
            // the handler directly makes the list take in the form that was just added.
            w->gridAccountDBCardViewFocusedRecordChanged();
            EXPECT_EQ(w->FocusedFormID(), form);
            // Enabled by force, so that a refusal comes from the command's own check and not from
            // a disabled button.
            w->Action("actDeleteForm")->setEnabled(true);
            w->Action("actDeleteForm")->trigger();
            w->hide();
        };
    };
    struct Road {
        const char* name;
        std::function<void(qint32)> run;
        const char* caption;  // of the refusal; none: the road says nothing
    };
    // The three roads with a caption show their refusal in a box. The edit frame and the helper
    // have none, so for them the form and its file are checked but no message box.
    const Road roads[] = {
        {"鉴证底稿 删除报表", window(main.get()), "删除报表"},
        {"所得税底稿 删除报表", window(twin.get()), "删除报表"},
        {"报表列表 删除报表",
         [&list](qint32 form) {
             // The form was inserted without the list's knowledge, so the list must read again
             // before it can be focused.
             list.Refresh();
             EXPECT_EQ(list.FocusedFormID(), form);
             list.DeleteItem();
         },
         "报表删除"},
        {"编辑框架", [&eit](qint32 form) { TZarnEditFrame(nullptr, eit.Edit).DeleteForm(form); }, nullptr},
        {"报表助手",
         [this, readOnly, hidden](qint32 form) {
             // The helper refuses with an exception instead of a box. Where the delete is allowed
             // nothing is thrown, and the checks after the run decide.
             try {
                 forms->DeleteForm(form);
             } catch (const TZarnException& e) {
                 EXPECT_TRUE(e.Message() == readOnly || e.Message() == hidden) << e.Message().toStdString();
             }
         },
         nullptr},
    };
    for (const Right& right : rights) {
        SCOPED_TRACE(right.name);
        // Seven rights on five roads make 35 runs, each with a form of its own, so that a form
        // deleted on one road is not missed on the next.
        for (const Road& road : roads) {
            SCOPED_TRACE(road.name);
            // Another window's taxpayer number is the current one.
            globals->CurrentTaxpayerId = QStringLiteral("91110000STALE0001");
            // A right row from an earlier run would match the same type and period, and so would
            // decide this run too.
            exec(QStringLiteral("delete from UserFormRight"));
            const qint32 form = addForm(1, QDate(2025, 1, 1), QDate(2025, 12, 31));
            // The file's name comes from the form's row, so it is read before the row can be
            // deleted.
            const QString file = accountFolder() + forms->GetFormMD(form).URL;
            exec(QStringLiteral("update Form set WhoWrite = '%1' where ID = %2")
                     .arg(QLatin1String(right.whoWrite))
                     .arg(form));
            // Runs after addForm, because the statement copies the type and the period from the
            // form's own row.
            if (right.row)
                grantFormRight(form, right.rightSet, right.taxId);
            ZarnMessageBox::ClearLastShown();
            // Yes is prepared even where a refusal is expected: a road that asked first would then
            // really delete the form, and the count below would show it.
            ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
            road.run(form);
            if (right.refusal.isEmpty()) {
                EXPECT_EQ(countWhere("Form", QStringLiteral("ID=%1").arg(form)), 0);
                EXPECT_FALSE(QFile::exists(file));
                // Nothing is left to clean up, as the road has removed both the row and the file.
                continue;
            }
            EXPECT_EQ(countWhere("Form", QStringLiteral("ID=%1").arg(form)), 1);
            EXPECT_TRUE(QFile::exists(file));
            if (road.caption) {
                ASSERT_EQ(ZarnMessageBox::Shown().size(), 1) << "refused before the question";
                EXPECT_EQ(ZarnMessageBox::LastShown()->text, right.refusal);
                EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QString::fromUtf8(road.caption));
                EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Warning);
            }
            // A refused form is still there. It is removed directly, past the right check, because
            // the next road expects its form to be the only one.
            exec(QStringLiteral("delete from Form where ID = %1").arg(form));
            QFile::remove(file);
        }
    }
}

// An account goes with its forms: while one of them is beyond the
// operator's right to change, 删除企业 keeps the account and says which form
// holds it, before its question.
TEST_F(TaxEitWindowsTest, AnAccountWithAFormTheOperatorMayNotChangeIsNotDeleted)
{
    // This form has no right row and may be changed; one form that may not is enough to hold the
    // whole account.
    const qint32 free = addForm(12, QDate(2025, 1, 1), QDate(2025, 12, 31));
    const qint32 form = addForm(1, QDate(2025, 1, 1), QDate(2025, 12, 31));
    grantFormRight(form, 0);
    for (TTaxEitAccountsForm* window : {static_cast<TTaxEitAccountsForm*>(main.get()),
                                        static_cast<TTaxEitAccountsForm*>(twin.get())}) {
        window->show();
        window->LocateAccountCard(kDemo);
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        window->Action("actDelAccount")->trigger();
        // A single box although Yes was prepared: the refusal comes in place of the question.
        ASSERT_EQ(ZarnMessageBox::Shown().size(), 1);
        EXPECT_EQ(ZarnMessageBox::LastShown()->text,
                  QStringLiteral("您没有修改该企业的报表“%1（2025-01-01 至 2025-12-31）”的权限，不能删除该企业！")
                      .arg(forms->GetFormTypeDescription(1)));
        EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("删除企业"));
        EXPECT_EQ(countWhere("Account", QStringLiteral("ID='%1'").arg(QString(kDemo))), 1);
        // Both forms are still there, so the rights of all forms are checked before the first is
        // deleted. Otherwise the type 12 form could be gone already.
        EXPECT_EQ(countWhere("Form", QStringLiteral("ID in (%1, %2)").arg(free).arg(form)), 2);
        window->hide();
    }
}

// What an editor shows of each of its sheets: the caption, the hidden rows
// and columns, and the text of every cell as the grid hands it to the view.
static QStringList shownSheets(TZarnEditFrame& frame)
{
    QStringList shown;
    for (int position = 0; position < frame.SheetCaptions().size(); ++position) {
        // One grid serves all the sheets, so the view and its model are read after the sheet is
        // made active.
        frame.ActivateSheet(position);
        QTableView* view = frame.ssMain();
        const QAbstractItemModel* model = view->model();
        shown << QStringLiteral("== ") + frame.SheetCaptions().at(position);
        for (int col = 0; col < model->columnCount(); ++col)
            if (view->isColumnHidden(col))
                shown << QStringLiteral("hidden column %1").arg(col);
        for (int row = 0; row < model->rowCount(); ++row) {
            if (view->isRowHidden(row))
                shown << QStringLiteral("hidden row %1").arg(row);
            for (int col = 0; col < model->columnCount(); ++col) {
                // Empty cells are left out. A cell is written as its row, column and text, counted
                // from 0, so "1,0 行次" is the second row's first column. The text is put in last,
                // because a % in it could be taken for a place marker by a further arg().
                const QString text = model->index(row, col).data().toString();
                if (!text.isEmpty())
                    shown << QStringLiteral("%1,%2 %3").arg(row).arg(col).arg(text);
            }
        }
    }
    return shown;
}

// A right limits editing, never what a sheet shows: an annual return opened
// read-only (the whole form, or one sheet) in either working-paper window
// shows every text, row number and column that it shows to an operator
// without rights.
TEST_F(TaxEitWindowsTest, AReadOnlySheetShowsWhatTheSameSheetShowsWithoutRights)
{
    // Static, so the templates are installed once for the whole process and stay until it ends.
    static const std::unique_ptr<QTemporaryDir> templates(InstallTemplates({QStringLiteral("eit-annual")}));
    useTemplates(*templates);
    const TZarnFormType type = forms->GetFormType(1);
    // Built by hand instead of with addForm, which writes a one-byte file; the sheets can be
    // compared only if the form's file is a real copy of the template.
    TZarnFormMD md;
    md.AccountID = kDemo;
    md.FormType = 1;
    md.URL = QStringLiteral("annual_2025.zfd");
    md.BizDateBegin = QDateTime(QDate(2025, 1, 1), QTime(0, 0));
    md.BizDateEnd = QDateTime(QDate(2025, 12, 31), QTime(0, 0));
    md.CreateDate = QDateTime(QDate(2026, 1, 5), QTime(9, 0));
    md.ModifiedDate = md.CreateDate;
    // QFile::copy does not create folders, so the account's folder has to exist first.
    QDir().mkpath(accountFolder());
    ASSERT_TRUE(QFile::copy(globals->TemplateFolder() + type.TemplateURL, accountFolder() + md.URL));
    const qint32 form = forms->InsertForm(md, QString());

    struct Case {
        const char* name;
        const char* rights;  // statements run before the return is opened
        bool readOnly;
    };
    // The case without rights must stay first, as its sheets are the reference for the others. The
    // third makes the form itself editable (1) but sets sheets 0 to 9 read-only (0), and the frame
    // is still expected to report read-only.
    const Case cases[] = {
        {"without rights", "", false},
        {"read-only form",
         "insert into UserFormRight (ID, UserID, Name, TaxID, BizDateBegin, BizDateEnd, RightSet) "
         "select 1, '%1', b.Name, '', a.BizDateBegin, a.BizDateEnd, 0 from Form a, FormType b "
         "where a.FormType = b.ID and a.ID = %2",
         true},
        {"read-only sheets of an editable form",
         "insert into UserFormRight (ID, UserID, Name, TaxID, BizDateBegin, BizDateEnd, RightSet) "
         "select 1, '%1', b.Name, '', a.BizDateBegin, a.BizDateEnd, 1 from Form a, FormType b "
         "where a.FormType = b.ID and a.ID = %2;"
         "insert into UserFormSheetRight (ID, SheetIndex, RightSet) values (1, 0, 0), (1, 1, 0), (1, 2, 0), "
         "(1, 3, 0), (1, 4, 0), (1, 5, 0), (1, 6, 0), (1, 7, 0), (1, 8, 0), (1, 9, 0)",
         true},
    };
    for (TTaxEitAccountsForm* window : {static_cast<TTaxEitAccountsForm*>(twin.get()),
                                        static_cast<TTaxEitAccountsForm*>(main.get())}) {
        // Started again for each window, so a window is compared with itself and not with the
        // other one.
        QStringList reference;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            exec(QStringLiteral("delete from UserFormRight"));
            exec(QStringLiteral("delete from UserFormSheetRight where ID = 1"));
            // A case may hold several statements, separated by semicolons. Just those with a % get
            // the operator's name and the form's number; the sheet rights have no place marker to
            // fill.
            for (const QString& statement : QString::fromUtf8(c.rights).split(QLatin1Char(';'), Qt::SkipEmptyParts))
                exec(statement.contains(QLatin1Char('%'))
                         ? statement.arg(config->Text(ConfigKey::LoginName)).arg(form)
                         : statement);
            window->show();
            window->LocateAccountCard(kDemo);
            window->gridAccountDBCardViewFocusedRecordChanged();
            ASSERT_EQ(window->FocusedFormID(), form);
            window->Action("actEditForm")->trigger();
            TEitFormEditForm* navigator = window->FindOpenNavigator(kDemo);
            ASSERT_TRUE(navigator && navigator->EditForm() && navigator->EditForm()->EditFrame());
            TZarnEditFrame& frame = *navigator->EditForm()->EditFrame();
            // A frame that failed to load would have nothing to compare, so the test stops here.
            ASSERT_TRUE(frame.Loaded());
            EXPECT_EQ(frame.IsReadOnly(), c.readOnly);
            const QStringList shown = shownSheets(frame);
            if (reference.isEmpty()) {
                reference = shown;
                // Makes sure that the reference holds real cell text; otherwise empty sheets would
                // equal empty sheets and the test would pass without proving a thing.
                EXPECT_TRUE(shown.contains(QStringLiteral("1,0 行次"))) << shown.join('\n').toStdString();
            } else {
                EXPECT_EQ(shown, reference);
            }
            // Going through the sheets must not mark the form as changed, whether it is read-only
            // or not.
            EXPECT_FALSE(frame.Modified());
            // Closes the form's tab, so the next case opens the file anew under its own rights
            // instead of getting the navigator that is already open.
            delete window->pgcMain()->widget(1);
            window->hide();
        }
    }
}

TEST_F(TaxEitWindowsTest, TheAttestationWindowStaysOpenWhileFramesAreDocked)
{
    main->show();
    dockFrame();
    ZarnMessageBox::ClearLastShown();
    EXPECT_FALSE(main->FormCloseQuery());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("您已打开报表，请先关闭报表。"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("系统提示"));
    // The window's real close goes through the same query, so it must be refused as well.
    EXPECT_FALSE(main->close());
    // The frame's close answer takes it out of the list.
    docked->OnCloseFrame(docked.get());
    // The callback set in dockFrame calls RemoveOpenedFrame, so the main window no longer counts
    // the frame and may close.
    EXPECT_TRUE(main->OpenedFrames.isEmpty());
    EXPECT_TRUE(main->FormCloseQuery());
}

TEST_F(TaxEitWindowsTest, ClosingAsksEachTabAndFreesTheOnesThatAgree)
{
    twin->show();
    ASSERT_TRUE(openTab(*twin));
    EXPECT_EQ(twin->pgcMain()->count(), 2);
    // The tab has no unsaved changes and agrees at once. Closing hides the window but does not
    // delete it, so its pages can still be counted.
    EXPECT_TRUE(twin->close());
    EXPECT_EQ(twin->pgcMain()->count(), 1);
}

TEST_F(TaxEitWindowsTest, HelpHandsTheHelpFileToTheDesktopWhenItExists)
{
    DesktopCatcher desktop;
    // The help file does not exist yet, and nothing may be handed to the desktop.
    main->btnHelpClick();
    EXPECT_TRUE(desktop.Opened.isEmpty());
    writeFile(globals->BinFolder() + QStringLiteral("help.chm"));
    main->Action("btnHelp")->trigger();
    // Exactly one address, so the earlier call without the file has left nothing behind.
    ASSERT_EQ(desktop.Opened.size(), 1);
    EXPECT_EQ(desktop.Opened.first().toLocalFile(), globals->BinFolder() + QStringLiteral("help.chm"));
}

TEST_F(TaxEitWindowsTest, ShownWithoutParentTheWindowStandsAloneElseItIsEmbedded)
{
    addForm(1, QDate(2025, 1, 1), QDate(2025, 12, 31));
    main->resize(1100, 700);
    ShootWindow(*main, QStringLiteral("eit-standalone.png"));
    main->show();
    EXPECT_TRUE(main->Standalone);
    // The global pointer names the window once it has been shown.
    EXPECT_EQ(TaxEitMainWindow.data(), main.get());
    EXPECT_TRUE(main->pgcMain()->tabBar()->isVisible());
    // Standing alone, the first pane of the splitter is folded to nothing and the tab row is
    // visible; embedded, the top panel and the tab row are hidden.
    EXPECT_EQ(main->splTop()->sizes().value(0), 0);
    main->hide();

    QWidget host;
    main->setParent(&host);
    // Makes it an ordinary child instead of a window. Changing the parent or the flags hides a
    // widget in Qt, so it must be shown again below.
    main->setWindowFlags(Qt::Widget);
    host.show();
    main->show();
    EXPECT_FALSE(main->Standalone);
    EXPECT_FALSE(main->pnlTop()->isVisible());
    EXPECT_FALSE(main->pgcMain()->tabBar()->isVisible());
    EXPECT_EQ(main->pgcMain()->currentWidget(), main->tabAccount());
    main->hide();
    // Taken out before the host is destroyed: a parent deletes its children, and this window is
    // owned by `main`, so it would be deleted twice.
    main->setParent(nullptr);
}

TEST_F(TaxEitWindowsTest, TheHostFrameMovesTheAttestationWindowInAndOut)
{
    // The fixture's own window goes first, so that the one Existing() returns is the one the frame
    // makes.
    main.reset();
    // Set before the frame becomes active, because that is when the window is made and needs its
    // facades. TearDown puts the usual source back.
    TTaxEitMainForm::ContextSource = [this] { return context(); };
    TDivuvoEitMainFrame frame;
    frame.resize(900, 600);
    frame.show();
    frame.SetActive(true);
    TTaxEitMainForm* window = TTaxEitMainForm::Existing();
    ASSERT_TRUE(window);
    EXPECT_TRUE(frame.pnlClient()->isAncestorOf(window));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->Standalone);
    EXPECT_EQ(TaxEitMainWindow.data(), window);

    frame.SetActive(false);
    // Leaving the frame takes the window out and hides it but keeps it alive, so the next
    // activation brings back the same one with its state.
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_FALSE(window->isVisible());

    frame.SetActive(true);
    EXPECT_EQ(TTaxEitMainForm::Existing(), window);
    EXPECT_TRUE(frame.pnlClient()->isAncestorOf(window));

    // The window's close query decides the frame's.
    window->OpenedFrames.insert(kDemo, new TEitFormEditFrame(&frame));
    // Starts at the value that lets the frame close. With a frame docked, QueryClose has to change
    // it to fcaKeep; with none, it must leave it alone.
    FrameCloseAction action = fcaFree;
    ZarnMessageBox::ClearLastShown();
    frame.QueryClose(nullptr, action, true);
    EXPECT_EQ(action, fcaKeep);
    // Empties just the list; the docked frame is a child of the host and is deleted with it.
    window->OpenedFrames.clear();
    action = fcaFree;
    frame.QueryClose(nullptr, action, true);
    EXPECT_EQ(action, fcaFree);
    frame.SetActive(false);
    // Deactivating has taken the window out of the frame, so no parent deletes it any more and the
    // test must. It has to happen before the fixture's facades go.
    delete window;
}

TEST_F(TaxEitWindowsTest, TheVariantsLoginWindowTakesTheDefaultName)
{
    TZarnSytemConfig::SetInstance(config.get());
    RegisterAppClasses();
    ZarnClassRegistry& registry = ZarnClassRegistry::Instance();
    // The usual login class must be there first, or its absence after RegisterDivuvoClasses would
    // prove nothing.
    ASSERT_TRUE(registry.IsRegistered(QStringLiteral("TTaxLoginForm")));
    RegisterDivuvoClasses();
    EXPECT_FALSE(registry.IsRegistered(QStringLiteral("TTaxLoginForm")));
    for (const char* name : {"TTaxEitForm", "TTaxEitMainForm", "TDivuvoMainForm", "TDivuvoEitMainFrame"})
        EXPECT_TRUE(registry.IsRegistered(QLatin1String(name))) << name;
    // Asked for under the default name, the registry has to build the variant's class. It is made
    // without a parent, so the test owns it.
    std::unique_ptr<QWidget> login(registry.Create(QStringLiteral("TZarnLoginForm"), nullptr));
    EXPECT_TRUE(qobject_cast<TDivuvoLoginForm*>(login.get()));
}

TEST_F(TaxEitWindowsTest, ASecondStartShowsTheWorkingPaperWindowMaximised)
{
    TZarnSytemConfig::SetInstance(config.get());
    TDivuvoLoginForm login;
    twin->show();
    twin->showMinimized();
    // The login window finds the working-paper window through this function, so it has to return
    // the fixture's own.
    ASSERT_EQ(TaxEitWindow(), twin.get());
    login.WMActivateInstance();
    EXPECT_TRUE(twin->isVisible());
    // Both states are checked: a window can carry the maximised and the minimised flag together,
    // and would then still be out of sight.
    EXPECT_TRUE(twin->windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(twin->windowState() & Qt::WindowMinimized);
    twin->hide();
    login.WMActivateInstance();
    // A hidden window has to come back the same way as a minimised one.
    EXPECT_TRUE(twin->isVisible());
    EXPECT_TRUE(twin->windowState() & Qt::WindowMaximized);
    // Without the working-paper window the login window itself is raised.
    twin.reset();
    // The pointer must be null after the window is destroyed; only then does the login window
    // raise itself.
    ASSERT_EQ(TaxEitWindow(), nullptr);
    login.WMActivateInstance();
    EXPECT_TRUE(login.isVisible());
}

TEST_F(TaxEitWindowsTest, TheWorkingPaperWindowIsAWindowOfItsOwn)
{
    EXPECT_TRUE(twin->isWindow());
    // The mask cuts off the button and frame hints, so just the kind of window is compared; the
    // minimise button is then checked by itself.
    EXPECT_EQ(twin->windowFlags() & Qt::WindowType_Mask, Qt::Window);
    EXPECT_TRUE(twin->windowFlags() & Qt::WindowMinimizeButtonHint);
}

#include "TaxEitWindowsTest.moc"
