// The editor's finance-data wizard: its pages, its software tree and its
// preview of the open form's statements; nothing reaches the form.
#include "EditFormFixture.h"
#include "ModalDriver.h"
#include "QtPrinters.h"
#include "TImportFinanceDataForm.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

namespace {

// Rows come in blocks of four, one block per statement in the order passed: row i belongs to
// statement i / 4 and shows item i % 4. Row 6, for instance, is 附表一 (6 / 4 = 1) with
// kPreviewItems[2].
TEST(ImportFinanceDataFormTest, ThreeStatementsGiveTwelveRowsOfZero)
{
    TImportFinanceDataForm wizard;
    wizard.FillPreview({QStringLiteral("主表"), QStringLiteral("附表一"), QStringLiteral("附表二")});
    QTreeWidget* preview = wizard.PreviewList();
    ASSERT_EQ(preview->topLevelItemCount(), 12);
    for (int i = 0; i < 12; ++i) {
        const QTreeWidgetItem* row = preview->topLevelItem(i);
        EXPECT_EQ(row->text(0), QStringList({QStringLiteral("主表"), QStringLiteral("附表一"),
                                             QStringLiteral("附表二")})[i / 4]);
        EXPECT_EQ(row->text(1), QString::fromUtf8(TImportFinanceDataForm::kPreviewItems[i % 4]));
        EXPECT_EQ(row->text(2), QStringLiteral("0.00"));
    }
    // The tree's size is pinned by two numbers, 13 top entries and 37 children summed over them,
    // so a change to the list of products means changing these figures too.
    EXPECT_EQ(wizard.SoftwareTree()->topLevelItemCount(), 13);
    int products = 0;
    for (int i = 0; i < 13; ++i)
        products += wizard.SoftwareTree()->topLevelItem(i)->childCount();
    EXPECT_EQ(products, 37);
}

TEST(ImportFinanceDataFormTest, PagesGoForwardAndBackAndFinishCloses)
{
    TImportFinanceDataForm wizard;
    EXPECT_EQ(wizard.Page(), 0);
    EXPECT_FALSE(wizard.btnPrior()->isEnabled());
    wizard.btnNext()->click();
    EXPECT_EQ(wizard.Page(), 1);
    EXPECT_TRUE(wizard.btnPrior()->isEnabled());
    // Nothing is read: the page says so instead of claiming a read.
    EXPECT_EQ(wizard.Pages()->currentWidget()->findChild<QLabel*>(QStringLiteral("lblPage"))->text(),
              QStringLiteral("抱歉，该版本不支持该功能"));
    wizard.btnPrior()->click();
    EXPECT_EQ(wizard.Page(), 0);
    wizard.btnNext()->click();
    wizard.btnNext()->click();
    // Page 2 is the last one: going back is shut off there and the forward button is relabelled,
    // so one more click accepts the dialog instead of moving on.
    EXPECT_EQ(wizard.Page(), 2);
    EXPECT_FALSE(wizard.btnPrior()->isEnabled());
    EXPECT_EQ(wizard.btnNext()->text(), QStringLiteral("完成"));
    wizard.btnNext()->click();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);

    // The answer is set before the call because the message box is raised inside btnSearchClick.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    wizard.btnSearchClick();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("本机没有找到任何财务软件"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("提示信息"));
}

class EditorFinanceImportTest : public EditFormFixture {};

TEST_F(EditorFinanceImportTest, BothEntriesOpenTheWizardWithTheFormsStatements)
{
    installYearForm(QStringLiteral("demo-form"), QStringLiteral("1"), [](workbook::Workbook& book) {
        book.addSheet(QStringLiteral("附表一"));
        book.setCellText(0, 1, 1, QStringLiteral("不变"));
    });
    OpenWindow();
    const QStringList captions = window->EditFrame()->SheetCaptions();
    ASSERT_EQ(captions.size(), 2);
    QAction* entries[] = {window->findChild<QAction*>(QStringLiteral("actImportData")),
                          window->findChild<QAction*>(QStringLiteral("itmImportFinance"))};
    for (QAction* entry : entries) {
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->isEnabled());
        // Stays -1 if the wizard never opens, so the count check below fails instead of passing on
        // a leftover value.
        int rows = -1;
        QStringList statements;
        // Registered before trigger(), since the wizard runs as a modal window inside that call.
        // Three forward clicks take it from page 0 to 1, then to 2, and finally accept it, which
        // ends the modal run.
        WhenModal([&](QWidget* modal) {
            auto* wizard = qobject_cast<TImportFinanceDataForm*>(modal);
            ASSERT_NE(wizard, nullptr);
            rows = wizard->PreviewList()->topLevelItemCount();
            // Steps from block to block: with two statements the 8 rows give indexes 0 and 4,
            // whose first column holds the two captions.
            for (int i = 0; i < rows; i += 4)
                statements << wizard->PreviewList()->topLevelItem(i)->text(0);
            wizard->btnNext()->click();
            wizard->btnNext()->click();
            wizard->btnNext()->click();
        });
        entry->trigger();
        EXPECT_EQ(rows, 8);
        EXPECT_EQ(statements, captions);
    }
    EXPECT_FALSE(frame().Modified());
}

} // namespace
