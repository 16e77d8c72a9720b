// A return has one writer whichever road reaches it: the two working-paper
// windows of the income-tax build with real returns open in navigators. The
// year box of the other window's navigator, 编辑报表 and 删除报表 of the other
// window, a deletion and an addition that every list and year box follows,
// and a save after the other window deleted the return. 新建报表 with the
// account's tab open loads the new return there; a return whose file is
// missing says so once and leaves no tab.
#include "BoxCloser.h"
#include "ModalDriver.h"
#include "TDIVUvoWizardNewForm.h"
#include "OpenFormEditors.h"
#include "OpenFormRecord.h"
#include "TEitFormEditForm.h"
#include "TTaxEitForm.h"
#include "TTaxEitMainForm.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "TEitFormEditFrame.h"
#include "TZarnMainForm.h"
#include "TZarnModuleHelper.h"
#include "TZarnQueryModel.h"
#include "TaxEitFixture.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

struct Windows {
    const char* name;
    bool mainHolds;  // else the smaller window holds the 2025 return
};
const Windows kBothWays[] = {{"鉴证底稿 holds, 所得税底稿 asks", true}, {"所得税底稿 holds, 鉴证底稿 asks", false}};

class OneWriterTest : public TaxEitFixture {
protected:
    // The window that holds the return and the one that asks for it.
    std::pair<TTaxEitAccountsForm*, TTaxEitAccountsForm*> roles(const Windows& w)
    {
        TTaxEitAccountsForm* first = main.get();
        TTaxEitAccountsForm* second = twin.get();
        return w.mainHolds ? std::pair{first, second} : std::pair{second, first};
    }

    static void SetUpTestSuite() { templates() = InstallTemplates({QStringLiteral("eit-annual")}); }
    static void TearDownTestSuite()
    {
        delete templates();
        templates() = nullptr;
    }
    void SetUp() override
    {
        TaxEitFixture::SetUp();
        useTemplates(*templates());
        main = std::make_unique<TTaxEitMainForm>();
        main->SetContext(context());
        twin = std::make_unique<TTaxEitForm>();
        twin->SetContext(context());
        r23 = annual(2023);
        r24 = annual(2024);
        r25 = annual(2025);
    }
    void TearDown() override
    {
        twin.reset();
        main.reset();
        TZarnSytemConfig::SetInstance(nullptr);
    }

    // A saved annual return of the demo account made from its template.
    qint32 annual(int year)
    {
        const TZarnFormType type = forms->GetFormType(1);
        TZarnFormMD form;
        form.AccountID = kDemo;
        form.FormType = 1;
        form.URL = QStringLiteral("%1_%2.zfd").arg(type.Name).arg(year);
        form.BizDateBegin = QDateTime(QDate(year, 1, 1), QTime(0, 0));
        form.BizDateEnd = QDateTime(QDate(year, 12, 31), QTime(0, 0));
        form.CreateDate = QDateTime(QDate(2026, 1, 5), QTime(9, 0));
        form.ModifiedDate = form.CreateDate.addSecs(60);
        QDir().mkpath(accountFolder());
        EXPECT_TRUE(QFile::copy(globals->TemplateFolder() + type.TemplateURL, accountFolder() + form.URL));
        return forms->InsertForm(form, config->Text(ConfigKey::LoginName));
    }
    static bool listShows(TTaxEitAccountsForm& window, qint32 formId)
    {
        for (int row = 0; row < window.FormList()->rowCount(); ++row)
            if (window.FormList()->Row(row).value(QStringLiteral("ID")).toInt() == formId)
                return true;
        return false;
    }
    static void focusForm(TTaxEitAccountsForm& window, qint32 formId)
    {
        for (int row = 0; row < window.FormList()->rowCount(); ++row)
            if (window.FormList()->Row(row).value(QStringLiteral("ID")).toInt() == formId)
                window.gridMainDBTableViewDefault()->setCurrentIndex(window.FormList()->index(row, 0));
        ASSERT_EQ(window.FocusedFormID(), formId);
    }
    // 编辑报表 of the return in the window: its navigator.
    static TEitFormEditForm* edit(TTaxEitAccountsForm& window, qint32 formId)
    {
        window.show();
        window.LocateAccountCard(kDemo);
        focusForm(window, formId);
        window.Action("actEditForm")->trigger();
        return window.FindOpenNavigator(kDemo);
    }
    static TZarnEditFrame* frameOf(TEitFormEditForm* navigator)
    {
        return navigator && navigator->EditForm() ? navigator->EditForm()->EditFrame() : nullptr;
    }
    static QStringList years(TEitFormEditForm* navigator)
    {
        QStringList texts;
        for (int i = 0; i < navigator->cbbFormItems()->count(); ++i)
            texts << navigator->cbbFormItems()->itemText(i);
        return texts;
    }

    // 新建报表 → 完成 of an annual return of `year` in the window: the new ID.
    static qint32 newReturn(TTaxEitAccountsForm& window, int year)
    {
        WhenModal([year](QWidget* modal) {
            auto* wizard = qobject_cast<TDIVUvoWizardNewForm*>(modal);
            ASSERT_TRUE(wizard);
            wizard->ComboBoxType()->setCurrentIndex(wizard->ComboBoxType()->findData(1));
            wizard->edtBizDateBegin()->setDate(QDate(year, 1, 1));
            ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
            QTest::mouseClick(wizard->btnNext(), Qt::LeftButton);
            if (wizard->isVisible())
                QTest::mouseClick(wizard->btnCancel(), Qt::LeftButton);
        });
        window.Action("actNewForm")->trigger();
        return window.Wizard() ? window.Wizard()->NewFormID : -1;
    }
    static QByteArray bytesOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString fileOf(qint32 formId) const { return accountFolder() + forms->GetFormMD(formId).URL; }
    // 鉴证底稿 embedded in a main window of its own, as the income-tax module shows it.
    std::unique_ptr<TZarnMainForm> embedMain(QWidget& embedding)
    {
        TZarnSytemConfig::SetInstance(config.get());
        modules = std::make_unique<TZarnModuleHelper>(dm->Database(), *config);
        TZarnModuleHelper::SetInstance(modules.get());
        auto host = std::make_unique<TZarnMainForm>();
        host->resize(1000, 700);
        main->SetMainWindow(host.get());
        main->setParent(&embedding);
        main->setWindowFlags(Qt::Widget);
        embedding.show();
        main->show();
        return host;
    }
    // The window of a road: 鉴证底稿 (docked into a main window of its own,
    // `host`, when embedded) or 所得税底稿.
    TTaxEitAccountsForm& roadWindow(bool attestation, bool embedded, QWidget& embedding,
                                    std::unique_ptr<TZarnMainForm>& host)
    {
        if (embedded)
            host = embedMain(embedding);
        return attestation ? static_cast<TTaxEitAccountsForm&>(*main) : *twin;
    }
    // Ends a road: its tab or docked frame goes, and both windows hide.
    void endRoad(TTaxEitAccountsForm& window, std::unique_ptr<TZarnMainForm>& host, bool tabOpen)
    {
        if (host)
            unembedMain(host);
        else if (tabOpen)
            delete window.pgcMain()->widget(window.pgcMain()->count() - 1);
        main->hide();
        twin->hide();
    }
    void unembedMain(std::unique_ptr<TZarnMainForm>& host)
    {
        main->OpenedFrames.clear();
        host.reset();
        main->hide();
        main->setParent(nullptr);
        TZarnModuleHelper::SetInstance(nullptr);
        modules.reset();
    }

    static QTemporaryDir*& templates()
    {
        static QTemporaryDir* folder = nullptr;
        return folder;
    }

    std::unique_ptr<TTaxEitMainForm> main;
    std::unique_ptr<TTaxEitForm> twin;
    std::unique_ptr<TZarnModuleHelper> modules;
    qint32 r23 = 0, r24 = 0, r25 = 0;
    BoxCloser boxes;
};


// The other window's navigator on 2023 is set to 2025, whose return the
// first window holds: that editor comes to the front and the asking one
// stays on its 2023 return and year; 编辑报表 of the 2025 return there does
// the same.
TEST_F(OneWriterTest, TheYearBoxAndEditOfTheOtherWindowBringTheHolderToTheFront)
{
    for (const Windows& w : kBothWays) {
        SCOPED_TRACE(w.name);
        auto [holding, asking] = roles(w);
        TEitFormEditForm* holder = edit(*holding, r25);
        ASSERT_TRUE(frameOf(holder));
        ASSERT_TRUE(frameOf(holder)->Loaded());
        TEitFormEditForm* other = edit(*asking, r23);
        ASSERT_TRUE(frameOf(other));
        ASSERT_EQ(other->EditForm()->FormID, r23);
        QWidget* otherTab = asking->pgcMain()->currentWidget();
        asking->pgcMain()->setCurrentIndex(0);
        holding->pgcMain()->setCurrentIndex(0);

        other->cbbFormItems()->setCurrentIndex(other->cbbFormItems()->findText(QStringLiteral("2025年度")));
        EXPECT_EQ(other->EditForm()->FormID, r23);
        EXPECT_EQ(other->CurrentFormID, r23);
        EXPECT_EQ(other->cbbFormItems()->currentText(), QStringLiteral("2023年度"));
        EXPECT_TRUE(frameOf(other)->Loaded());
        EXPECT_EQ(OpenFormEditors::FindOpenEditor(r25), frameOf(holder));
        EXPECT_EQ(OpenFormRecord::Instance().HolderOfForm(r23), frameOf(other));
        EXPECT_TRUE(holding->pgcMain()->currentWidget()->isAncestorOf(holder));

        // 编辑报表 of the held return in the asking window: the same.
        holding->pgcMain()->setCurrentIndex(0);
        focusForm(*asking, r25);
        asking->Action("actEditForm")->trigger();
        EXPECT_EQ(other->EditForm()->FormID, r23);
        EXPECT_TRUE(holding->pgcMain()->currentWidget()->isAncestorOf(holder));
        EXPECT_EQ(OpenFormEditors::FindOpenEditor(r25), frameOf(holder));

        // Each editor saves its own return.
        for (TEitFormEditForm* navigator : {holder, other}) {
            frameOf(navigator)->SetModified(true);
            ZarnMessageBox::ClearLastShown();
            navigator->EditForm()->Action("actFormSave")->trigger();
            ASSERT_TRUE(ZarnMessageBox::LastShown());
            EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("报表数据保存成功！"));
        }
        delete otherTab;
        delete holding->pgcMain()->widget(holding->pgcMain()->count() - 1);
        EXPECT_FALSE(OpenFormRecord::Instance().HolderOfForm(r25));
        EXPECT_FALSE(OpenFormRecord::Instance().HolderOfForm(r23));
    }
}

// 删除报表 of a return the other window's editor holds is refused, in both
// directions; the return, its file and the editor stay.
TEST_F(OneWriterTest, DeletingAReturnTheOtherWindowHoldsIsRefused)
{
    for (const Windows& w : kBothWays) {
        SCOPED_TRACE(w.name);
        auto [holding, asking] = roles(w);
        TEitFormEditForm* holder = edit(*holding, r25);
        ASSERT_TRUE(frameOf(holder) && frameOf(holder)->Loaded());
        asking->show();
        asking->LocateAccountCard(kDemo);
        focusForm(*asking, r25);
        ZarnMessageBox::ClearLastShown();
        asking->Action("actDeleteForm")->trigger();
        ASSERT_EQ(ZarnMessageBox::Shown().size(), 1);
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("您已经打开报表，请先关闭报表再删除。"));
        EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("删除报表"));
        EXPECT_EQ(countWhere("Form", QStringLiteral("ID=%1").arg(r25)), 1);
        EXPECT_TRUE(QFile::exists(accountFolder() + forms->GetFormMD(r25).URL));
        EXPECT_TRUE(listShows(*asking, r25));
        EXPECT_EQ(holder->EditForm()->FormID, r25);
        // The form helper refuses it too, whichever road asks.
        EXPECT_THROW(forms->DeleteForm(r25), TZarnException);
        EXPECT_EQ(countWhere("Form", QStringLiteral("ID=%1").arg(r25)), 1);
        delete holding->pgcMain()->widget(holding->pgcMain()->count() - 1);
    }
}

// A return deleted in one window leaves the other window's list and its
// navigator's year box; a return deleted under an editor by a road that
// asks nobody (the account's forms removed with it) cannot be saved back.
TEST_F(OneWriterTest, ADeletedReturnLeavesEveryListAndIsNotSavedBack)
{
    TEitFormEditForm* holder = edit(*main, r25);
    ASSERT_TRUE(frameOf(holder) && frameOf(holder)->Loaded());
    ASSERT_TRUE(years(holder).contains(QStringLiteral("2024年度")));
    twin->show();
    twin->LocateAccountCard(kDemo);
    ASSERT_TRUE(listShows(*main, r24));
    focusForm(*twin, r24);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    twin->Action("actDeleteForm")->trigger();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("选定的报表已成功删除。"));
    EXPECT_FALSE(listShows(*twin, r24));
    EXPECT_FALSE(listShows(*main, r24));
    EXPECT_FALSE(years(holder).contains(QStringLiteral("2024年度")));
    EXPECT_EQ(holder->EditForm()->FormID, r25);
    EXPECT_EQ(holder->cbbFormItems()->currentText(), QStringLiteral("2025年度"));

    // The rows of the account's forms go by a road that asks no editor.
    const QString file = accountFolder() + forms->GetFormMD(r25).URL;
    for (const QString& path : forms->DeleteAccountFormRows(kDemo))
        QFile::remove(path);
    EXPECT_FALSE(listShows(*main, r25));
    frameOf(holder)->SetModified(true);
    ZarnMessageBox::ClearLastShown();
    holder->EditForm()->Action("actFormSave")->trigger();
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_TRUE(ZarnMessageBox::LastShown()->text.contains(QStringLiteral("报表文件已不存在")));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(frameOf(holder)->Modified());
}

// A form added by any road joins the open lists of its account and the
// year box of the navigator open on that account, the focus and the form
// shown staying where they were; a form of another category or another
// account joins none of them.
struct AddRoad {
    const char* name;
    bool throughHelper;  // else the data module's insert, as a restore or import writes the row
    const char* category;
    bool ofDemo;  // else of another account
    bool shown;
};
const AddRoad kAddRoads[] = {
    {"新建报表 as the wizard records it", true, "TAX", true, true},
    {"a restore or import writing the row", false, "TAX", true, true},
    {"a form of another category", true, "OTHER", true, false},
    {"a form of another account", false, "TAX", false, false},
};

TEST_F(OneWriterTest, AnAddedFormJoinsEveryListOfItsAccountAndCategory)
{
    exec(QStringLiteral("insert into FormType (Category, SubCategory, Name, Description, TemplateURL) "
                         "values ('OTHER', 'OTHER_X', 'OTHER_X', '其他报表', 'other.zfd')"));
    const auto others = forms->GetFormTypes(QStringLiteral("OTHER"), QString());
    ASSERT_EQ(others.size(), 1u);
    const qint32 otherType = others.begin()->first;
    TEitFormEditForm* holder = edit(*main, r25);
    ASSERT_TRUE(frameOf(holder) && frameOf(holder)->Loaded());
    main->pgcMain()->setCurrentIndex(0);
    twin->show();
    twin->LocateAccountCard(kDemo);
    focusForm(*twin, r23);
    focusForm(*main, r24);
    int year = 2020;
    for (const AddRoad& road : kAddRoads) {
        SCOPED_TRACE(road.name);
        const QStringList yearsBefore = years(holder);
        TZarnFormMD form;
        form.AccountID = road.ofDemo ? kDemo : QStringLiteral("another-account");
        form.FormType = QLatin1String(road.category) == QLatin1String("TAX") ? 1 : otherType;
        form.URL = QStringLiteral("added_%1.zfd").arg(year);
        form.BizDateBegin = QDateTime(QDate(year, 1, 1), QTime(0, 0));
        form.BizDateEnd = QDateTime(QDate(year, 12, 31), QTime(0, 0));
        const qint32 id = road.throughHelper ? forms->InsertForm(form, QString())
                                             : formDM->InsertForm(form, QString());
        const QString yearText = QStringLiteral("%1年度").arg(year--);
        ASSERT_GT(id, 0);
        if (road.shown) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return listShows(*main, id) && listShows(*twin, id); }, 5000));
            EXPECT_TRUE(QTest::qWaitFor([&] { return years(holder).contains(yearText); }, 5000));
        } else {
            // What the lists do with it is done once the queued news is handled.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            EXPECT_FALSE(listShows(*main, id));
            EXPECT_FALSE(listShows(*twin, id));
            EXPECT_EQ(years(holder), yearsBefore);
        }
        EXPECT_EQ(twin->FocusedFormID(), r23);
        EXPECT_EQ(main->FocusedFormID(), r24);
        EXPECT_EQ(holder->EditForm()->FormID, r25);
        EXPECT_EQ(holder->cbbFormItems()->currentText(), QStringLiteral("2025年度"));
    }
}

// 鉴证底稿 embedded in the main window docks its navigator as a main tab:
// 编辑报表 of that return in 所得税底稿 brings the docked editor to the front,
// and the docked navigator's year box does not take a return 所得税底稿 holds.
TEST_F(OneWriterTest, TheDockedEditorAndTheOtherWindowKeepOneWriter)
{
    TZarnSytemConfig::SetInstance(config.get());
    TZarnModuleHelper modules(dm->Database(), *config);
    TZarnModuleHelper::SetInstance(&modules);
    auto host = std::make_unique<TZarnMainForm>();
    host->resize(1000, 700);
    main->SetMainWindow(host.get());
    QWidget embedding;
    main->setParent(&embedding);
    main->setWindowFlags(Qt::Widget);
    embedding.show();
    main->show();
    ASSERT_FALSE(main->Standalone);
    main->LocateAccountCard(kDemo);
    focusForm(*main, r25);
    main->Action("actEditForm")->trigger();
    QPointer<TEitFormEditFrame> docked = main->OpenedFrames.value(kDemo);
    ASSERT_TRUE(docked);
    TEitFormEditForm* dockedNavigator = docked->EditForm();
    ASSERT_TRUE(frameOf(dockedNavigator) && frameOf(dockedNavigator)->Loaded());
    ASSERT_EQ(dockedNavigator->EditForm()->FormID, r25);
    const int dockedTab = host->pagesMain()->currentIndex();
    host->pagesMain()->setCurrentIndex(0);

    EXPECT_EQ(edit(*twin, r25), nullptr);
    EXPECT_EQ(host->pagesMain()->currentIndex(), dockedTab);
    EXPECT_EQ(OpenFormEditors::FindOpenEditor(r25), frameOf(dockedNavigator));

    TEitFormEditForm* twinNavigator = edit(*twin, r23);
    ASSERT_TRUE(frameOf(twinNavigator) && frameOf(twinNavigator)->Loaded());
    twin->pgcMain()->setCurrentIndex(0);
    dockedNavigator->cbbFormItems()->setCurrentIndex(dockedNavigator->cbbFormItems()->findText(QStringLiteral("2023年度")));
    EXPECT_EQ(dockedNavigator->EditForm()->FormID, r25);
    EXPECT_EQ(dockedNavigator->cbbFormItems()->currentText(), QStringLiteral("2025年度"));
    EXPECT_TRUE(twin->pgcMain()->currentWidget()->isAncestorOf(twinNavigator));
    EXPECT_EQ(OpenFormEditors::FindOpenEditor(r23), frameOf(twinNavigator));

    // Both windows let go before the main window and the embedding do.
    delete twin->pgcMain()->widget(twin->pgcMain()->count() - 1);
    main->OpenedFrames.clear();
    host.reset();
    EXPECT_FALSE(docked);
    main->hide();
    main->setParent(nullptr);
    TZarnModuleHelper::SetInstance(nullptr);
}

} // namespace

namespace {

struct NewRoad {
    const char* name;
    bool attestation;  // else 所得税底稿
    bool embedded;     // 鉴证底稿 docked in the main window
    int year;
};
const NewRoad kNewRoads[] = {
    {"鉴证底稿", true, false, 2022},
    {"鉴证底稿 docked in the main window", true, true, 2021},
    {"所得税底稿", false, false, 2020},
};

// 新建报表 → 完成 while the account's tab shows the 2025 return: the tab
// holds the new return (editor, year box, tree), and what is typed and
// saved there goes into the new return's file, not into 2025's.
TEST_F(OneWriterTest, ANewReturnOpensAsItselfInTheOpenTab)
{
    for (const NewRoad& road : kNewRoads) {
        SCOPED_TRACE(road.name);
        QWidget embedding;
        std::unique_ptr<TZarnMainForm> host;
        TTaxEitAccountsForm& window = roadWindow(road.attestation, road.embedded, embedding, host);
        TEitFormEditForm* navigator = edit(window, r25);
        ASSERT_TRUE(frameOf(navigator) && frameOf(navigator)->Loaded());
        ASSERT_EQ(navigator->EditForm()->FormID, r25);
        const int tabs = window.pgcMain()->count();
        const QByteArray r25Before = bytesOf(fileOf(r25));

        const qint32 made = newReturn(window, road.year);
        ASSERT_GT(made, 0);
        // What the other windows hear of the new return comes through the loop.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(window.FindOpenNavigator(kDemo), navigator);
        EXPECT_EQ(window.pgcMain()->count(), tabs);
        EXPECT_EQ(navigator->CurrentFormID, made);
        ASSERT_EQ(navigator->EditForm()->FormID, made);
        ASSERT_TRUE(frameOf(navigator)->Loaded());
        EXPECT_EQ(navigator->EditForm()->FormMD()->BizDateBegin.date().year(), road.year);
        EXPECT_EQ(navigator->cbbFormItems()->currentText(), QStringLiteral("%1年度").arg(road.year));
        EXPECT_EQ(navigator->GroupTag(eitnav::NavGroup::ND), made);
        EXPECT_GT(navigator->SheetTree()->topLevelItemCount(), 0);

        // Edits pending in the tab are saved into the new return's file.
        EXPECT_EQ(QFileInfo(frameOf(navigator)->FileName).fileName(), forms->GetFormMD(made).URL);
        frameOf(navigator)->SetModified(true);
        navigator->EditForm()->SaveForm(true);
        EXPECT_FALSE(frameOf(navigator)->Modified());
        EXPECT_EQ(bytesOf(fileOf(r25)), r25Before);

        endRoad(window, host, true);
    }
}

// 编辑报表 of a return whose file is gone: one box that names the file, and
// no tab: none is added, and an open tab goes back to the return it held.
TEST_F(OneWriterTest, AReturnWithoutItsFileSaysSoOnceAndOpensNoTab)
{
    const QString gone = fileOf(r24);
    ASSERT_TRUE(QFile::remove(gone));
    const struct {
        const char* name;
        bool attestation;
        bool embedded;
        bool tabOpen;
    } cases[] = {
        {"鉴证底稿, no tab", true, false, false},
        {"鉴证底稿, the 2025 tab open", true, false, true},
        {"鉴证底稿 docked, no tab", true, true, false},
        {"鉴证底稿 docked, the 2025 tab open", true, true, true},
        {"所得税底稿, no tab", false, false, false},
        {"所得税底稿, the 2025 tab open", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget embedding;
        std::unique_ptr<TZarnMainForm> host;
        TTaxEitAccountsForm& window = roadWindow(c.attestation, c.embedded, embedding, host);
        TEitFormEditForm* open = c.tabOpen ? edit(window, r25) : nullptr;
        if (c.tabOpen)
            ASSERT_TRUE(frameOf(open) && frameOf(open)->Loaded());
        const int tabs = window.pgcMain()->count();
        const int mainTabs = host ? host->pagesMain()->count() : 0;

        ZarnMessageBox::ClearLastShown();
        EXPECT_EQ(edit(window, r24), open);
        const QList<ZarnMessageBox::Record> shown = ZarnMessageBox::Shown();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("加载报表文件错误！"))) << shown[0].text.toStdString();
        EXPECT_TRUE(shown[0].text.contains(QStringLiteral("报表文件不存在："))) << shown[0].text.toStdString();
        EXPECT_TRUE(shown[0].text.contains(forms->GetFormMD(r24).URL)) << shown[0].text.toStdString();
        EXPECT_EQ(window.pgcMain()->count(), tabs);
        if (host)
            EXPECT_EQ(host->pagesMain()->count(), mainTabs);
        if (c.tabOpen) {
            ASSERT_EQ(window.FindOpenNavigator(kDemo), open);
            EXPECT_EQ(open->EditForm()->FormID, r25);
            EXPECT_TRUE(frameOf(open)->Loaded());
            EXPECT_EQ(open->cbbFormItems()->currentText(), QStringLiteral("2025年度"));
        }
        EXPECT_EQ(OpenFormEditors::FindOpenEditor(r24), nullptr);

        endRoad(window, host, c.tabOpen);
    }
}

} // namespace
