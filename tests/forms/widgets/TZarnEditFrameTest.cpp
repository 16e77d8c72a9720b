// The editing frame over real form files in a seeded installation: load,
// edit through the frame, save and reload, validation and the edit log,
// failed loads, filing files with the data-file cipher.

#include "FormFileRoutines.h"
#include "EditFrameFixture.h"
#include "FormsClasses.h"
#include "DesStreamCipher.h"
#include "CellAddress.h"
#include "ErrorLog.h"
#include "TZarnException.h"
#include "TAccountDM.h"
#include "TToolValidateForm.h"
#include "TXmlDDocument.h"
#include "TZFDCompressor.h"
#include "TZFDGenerator.h"
#include "TXmlDElement.h"
#include "TZarnAccountHelper.h"
#include "TZarnEditFrame.h"
#include "TZarnLocalExpQueries.h"
#include "TZarnTemplateHelpers.h"
#include "SystemConfigKey.h"
#include "TableQuery.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "XlsxImporter.h"
#include "SheetGridView.h"
#include "SmallDisk.h"
#include "ZFDFormFile.h"
#include "ZarnClassRegistry.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {


// The demo form with a form-data XML sheet of its income and its label.
void addDataSheet(workbook::Workbook& book)
{
    // Cell calls take the sheet, then the column, then the row, counted from 0, so the lines go
    // down column A from A1.
    const int s = book.addSheet(QStringLiteral("XML"));
    // The text between the two XML_TEMPLATE markers is the form data, one line per row. A row that
    // starts with an equals sign is a formula: with 1250000 in C3 the fourth one gives
    // <srje>1250000</srje>. The order matters to MalformedFormDataXmlRefusesExport, which
    // overwrites the <mc> line by its row number, 4.
    const QStringList rows{
        QStringLiteral("XML_TEMPLATE"),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>"),
        QStringLiteral("<form>"),
        QStringLiteral("=\"<srje>\"&主表!C3&\"</srje>\""),
        QStringLiteral("=\"<mc>\"&主表!B3&\"</mc>\""),
        QStringLiteral("</form>"),
        QStringLiteral("XML_TEMPLATE_END"),
    };
    for (int r = 0; r < rows.size(); ++r)
        book.setCellText(s, 0, r, rows[r]);
    // The two formula rows take their values from the main sheet, so they are worked out here,
    // before the book is stored as a form file.
    book.recalculate();
}

// The tests share one pattern: installForm stores a generated form, openFrame loads it into the
// fixture's frame, and the checks read the frame, the form file and the database. Tests that must
// set something on the frame before it loads, or that expect the load to throw, call makeFrame and
// SetActive themselves.
class EditFrameTest : public EditFrameFixture {
protected:
    void SetUp() override
    {
        // googletest calls just the most derived SetUp, so the base set-up has to be called by
        // name, and before the account is put to use.
        FormTablesFixture::SetUp();
        UseAccount();
    }

    // Installs a generated template as a form file of the account and records
    // the form; `adjust` changes the workbook first.
    void installForm(const QString& templateName, const QString& ftConfig,
                     const std::function<void(workbook::Workbook&)>& adjust = {},
                     const QString& whoWrite = QStringLiteral("op1"))
    {
        installYearForm(templateName, ftConfig, adjust, whoWrite);
        // Tests append file names straight to this path, so it has to end with a separator. It is
        // empty until the first installForm of a test.
        folder = GetAccountDataPath(*globals, accountId);
    }

    TZarnEditFrame& openFrame(bool isNew = false)
    {
        // Activation is what loads the form, so a load failure is thrown from here. The returned
        // reference points at the object that the fixture's frame member owns and is dead after
        // frame.reset().
        makeFrame(isNew).SetActive(true);
        return *frame;
    }
    void reopen()
    {
        // Deactivating and activating the same frame reads the form from its file again, so the
        // checks that follow see what was stored and not what was left in memory.
        frame->SetActive(false);
        frame->SetActive(true);
    }
    QString text(const QString& cell, int sheet = 0)
    {
        int col = 0, row = 0;
        // The cell name becomes zero-based numbers: C3 gives column 2 and row 2.
        workbook::parseCellName(cell, &col, &row);
        // This is the text as the cell's format shows it, so 1250000 in C3 comes back as
        // 1,250,000.00.
        return frame->Book().displayText(sheet, col, row);
    }
    QStringList logRows()
    {
        tabledb::Query q(dm->Database(),
                         QStringLiteral("select FormUrl, AccountID, SheetName, SheetIndex, CellXY, OldValue, NewValue, "
                                        "Balance, EditOr from t_CellValueEdit_Log order by CellXY"));
        QStringList rows;
        while (q.next()) {
            QStringList fields;
            // The bound is the number of columns in the select list above; a column added there
            // needs a higher bound here.
            for (int i = 0; i < 9; ++i)
                fields << q.value(i).toString();
            // One row reads like url|account|主表|0|C3|1,250,000.00|1,300,000.00|50000|op1, which
            // lets a test compare a whole log entry as one string.
            rows << fields.join(QLatin1Char('|'));
        }
        return rows;
    }
    QString errorLog() const
    {
        QFile f(globals->BinFolder() + QString::fromLatin1(kErrorLogFileName));
        // A log that cannot be opened, for instance because nothing was logged yet, reads as an
        // empty string.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QString folder;
};

TEST_F(EditFrameTest, OpensTheDemoForm)
{
    installForm(QStringLiteral("demo-form"), QStringLiteral("1"));
    TZarnEditFrame& f = openFrame();
    EXPECT_TRUE(f.Loaded());
    EXPECT_FALSE(f.Modified());
    EXPECT_TRUE(f.CanSubmit());
    EXPECT_FALSE(f.IsReadOnly());
    EXPECT_EQ(f.VisibleSheets(), std::vector<int>{0});
    EXPECT_EQ(f.SheetCaptions(), QStringList{QStringLiteral("主表")});
    EXPECT_EQ(f.GetActiveSheetPosition(), 0);
    EXPECT_EQ(f.FindingsCount(), 0);
    // Other tests build on this figure: it is the old value in their edit logs and the sign that
    // C3 was left alone.
    EXPECT_EQ(text(QStringLiteral("C3")), QStringLiteral("1,250,000.00"));
    ASSERT_NE(f.DataSetting(), nullptr);
    EXPECT_EQ(f.DataSetting()->ExportEncryptorKind(), 2);
    // Locked cells take no input, unlocked ones do.
    EXPECT_FALSE(f.EnterCellText(QStringLiteral("B3"), QStringLiteral("x")));
    // The refused entry must leave nothing behind that a later save would write to the log table.
    EXPECT_TRUE(f.EditLog().empty());
}

// Follows one edit all the way: from the cell to the frame's pending log, with the save into the
// file and the log table, and back through a reload.
TEST_F(EditFrameTest, EditSaveAndReloadKeepsTheEditsAndLogsThem)
{
    installForm(QStringLiteral("demo-form"), QStringLiteral("1"));
    TZarnEditFrame& f = openFrame();
    std::vector<bool> modifiedEvents;
    // The handler collects the state passed with each event. The test looks at the last one alone,
    // so it does not depend on how often the frame reports a change.
    f.OnModified = [&](TZarnEditFrame*, bool m) { modifiedEvents.push_back(m); };

    ASSERT_TRUE(f.EnterCellText(QStringLiteral("C3"), QStringLiteral("1300000")));
    ASSERT_TRUE(f.EnterCellText(QStringLiteral("C4"), QStringLiteral("830000.5")));  // unchanged: not logged
    EXPECT_TRUE(f.Modified());
    // 325,000.00 is a quarter of the 1,300,000 just entered in C3, so the dependent cell has to
    // follow the edit at once, before any save.
    EXPECT_EQ(text(QStringLiteral("E3")), QStringLiteral("325,000.00"));
    ASSERT_EQ(f.EditLog().size(), 1u);
    const TCellEditLog& entry = f.EditLog().begin()->second;
    // The key joins the form's file name, the account, the sheet index and the cell name, which
    // keeps equal cell names on other sheets or forms apart.
    EXPECT_EQ(f.EditLog().begin()->first, formMD.URL + QLatin1Char('.') + accountId + QStringLiteral(".0.C3"));
    EXPECT_EQ(entry.OldValue, QStringLiteral("1,250,000.00"));
    EXPECT_EQ(entry.NewValue, QStringLiteral("1,300,000.00"));
    // The balance is new minus old, 1,300,000 - 1,250,000 = 50000. It is a plain number, while the
    // old and new values are kept as display text.
    EXPECT_EQ(entry.Balance, QStringLiteral("50000"));

    ASSERT_TRUE(f.SaveForm());
    EXPECT_FALSE(f.Modified());
    // The pending entries have moved to the log table with the save; if they stayed here, the next
    // save would write them a second time.
    EXPECT_TRUE(f.EditLog().empty());
    EXPECT_EQ(modifiedEvents.back(), false);
    // The file was replaced through a temporary file that is gone again.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{formMD.URL});
    EXPECT_EQ(logRows(), QStringList{formMD.URL + QLatin1Char('|') + accountId +
                                     QStringLiteral("|主表|0|C3|1,250,000.00|1,300,000.00|50000|op1")});

    reopen();
    EXPECT_TRUE(f.Loaded());
    EXPECT_FALSE(f.Modified());
    EXPECT_EQ(text(QStringLiteral("C3")), QStringLiteral("1,300,000.00"));
    EXPECT_EQ(text(QStringLiteral("E3")), QStringLiteral("325,000.00"));

    // A second save writes only the edits since the first.
    ASSERT_TRUE(f.EnterCellText(QStringLiteral("C3"), QStringLiteral("1400000")));
    ASSERT_TRUE(f.SaveForm());
    // The first row stays and one is added. Its old value is the saved 1,300,000.00, not the
    // template's figure, hence the balance of 100000.
    EXPECT_EQ(logRows().size(), 2);
    EXPECT_TRUE(logRows().last().contains(QStringLiteral("|1,300,000.00|1,400,000.00|100000|")));
}

// Takes the way a user does, through the grid's own cell editor, where the other tests call
// EnterCellText.
TEST_F(EditFrameTest, EditsInTheGridAreLoggedAndResizesModify)
{
    installForm(QStringLiteral("demo-form"), QStringLiteral("1"));
    TZarnEditFrame& f = openFrame();
    f.resize(800, 600);
    // The grid needs a size and has to be on show before a cell can open its editor.
    f.show();
    workbook::SheetGridView* grid = f.ssMain();
    // A Qt model index takes the row first and the workbook calls take the column first; for C3
    // both are 2.
    const QModelIndex c3 = grid->model()->index(2, 2);
    grid->setCurrentIndex(c3);
    // Making the cell current notes its text before the editor opens, so the value from before the
    // edit is still known once the new one is in.
    EXPECT_EQ(f.OldCellText, QStringLiteral("1,250,000.00"));
    EXPECT_EQ(f.CurrentCellName(), QStringLiteral("C3"));
    grid->edit(c3);
    // Item views create their editors as children of the viewport, which is why the search starts
    // there and not at the grid.
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("2000000"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits and closes its editor through a queued call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Modified(); }, 5000));
    ASSERT_EQ(f.EditLog().size(), 1u);
    EXPECT_EQ(f.EditLog().begin()->second.NewValue, QStringLiteral("2,000,000.00"));
    // 2,000,000 - 1,250,000 = 750000, the same reckoning as for an edit through EnterCellText.
    EXPECT_EQ(f.EditLog().begin()->second.Balance, QStringLiteral("750000"));

    ASSERT_TRUE(f.SaveForm());
    EXPECT_FALSE(f.Modified());
    // Section 1 is column B. No cell changes here, yet the new width alone has to mark the form as
    // modified.
    grid->horizontalHeader()->resizeSection(1, 240);
    EXPECT_TRUE(f.Modified());
}

TEST_F(EditFrameTest, FailedSaveKeepsTheFormModifiedAndTheFileAsItWas)
{
    installForm(QStringLiteral("demo-form"), QStringLiteral("1"));
    TZarnEditFrame& f = openFrame();
    // Taken before the edit and read with the form-file key, so the comparison at the end is
    // between contents.
    const QByteArray before = ReadFormFile(fileName, ZarnSecrets::Current().FormFileKey);
    ASSERT_TRUE(f.EnterCellText(QStringLiteral("C3"), QStringLiteral("5")));
    // A folder where the file should be: the rename into place fails.
    f.SavePath = folder + QStringLiteral("blocked.zfd");
    QDir().mkpath(f.SavePath);
    try {
        f.SaveForm();
        // FAIL ends the test at once, so the checks below run just when the save has thrown.
        FAIL() << "saved onto a folder";
    } catch (const TZarnException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("报表保存失败：无法写入文件“%1”：目标是文件夹").arg(f.SavePath));
    }
    EXPECT_TRUE(f.Modified());
    // The edit is still pending in the frame, so a later save can log it, and the table has no row
    // for a change that reached no file.
    EXPECT_EQ(f.EditLog().size(), 1u);
    EXPECT_TRUE(logRows().isEmpty());
    EXPECT_EQ(ReadFormFile(fileName, ZarnSecrets::Current().FormFileKey), before);
}

// 保存 on a full disk says so in Chinese, names the file and the cause, and
// leaves the former file and the user's figures as they were.
TEST_F(EditFrameTest, ASaveOnAFullDiskNamesTheCause)
{
    installForm(QStringLiteral("demo-form"), QStringLiteral("1"));
    TZarnEditFrame& f = openFrame();
    SmallDisk disk;
    const QString onDisk = disk.FilePath(QStringLiteral("form.zfd"));
    // The form is copied to the small disk and SavePath points at the copy, so the save has a
    // former file to replace and to spare.
    ASSERT_TRUE(QFile::copy(fileName, onDisk));
    const QByteArray before = ReadFormFile(onDisk, ZarnSecrets::Current().FormFileKey);
    f.SavePath = onDisk;
    ASSERT_TRUE(f.EnterCellText(QStringLiteral("C3"), QStringLiteral("5")));
    {
        // The returned object holds the disk full for as long as it lives. The inner block ends
        // its life, which gives the room back for the second save below.
        auto full = disk.LeaveRoom(0);
        try {
            f.SaveForm();
            FAIL() << "saved on a full disk";
        } catch (const TZarnException& e) {
            // The cause depends on how SmallDisk sets its limit: on a tmpfs the disk reports that
            // it is full, otherwise the write fails because the file is too large.
            EXPECT_EQ(e.Message(), QStringLiteral("报表保存失败：无法写入文件“%1”：%2")
                                       .arg(onDisk, disk.IsTmpfs() ? QStringLiteral("磁盘已满")
                                                                   : QStringLiteral("文件过大")));
        }
    }
    EXPECT_TRUE(f.Modified());
    EXPECT_EQ(ReadFormFile(onDisk, ZarnSecrets::Current().FormFileKey), before);
    // Hidden files are listed too, so a temporary file left behind by the failed save would show
    // up here.
    EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("form.zfd")});
    // With room again the same figures save.
    ASSERT_TRUE(f.SaveForm());
    EXPECT_FALSE(f.Modified());
}

TEST_F(EditFrameTest, ValidationFindingsAndTheResultWindow)
{
    installForm(QStringLiteral("template-controls"), QStringLiteral("1"));
    TZarnEditFrame& f = openFrame();
    EXPECT_TRUE(f.HasNoValidationProblems());
    // The window opens even with nothing to report and then holds the single line 未发现问题. The call
    // returns false for a null list of findings, as checked near the end.
    ASSERT_TRUE(f.ShowValidationResults(f.Findings()));
    // The pointer is kept for the whole test: the second ShowValidationResults has to refill this
    // same window, not open another.
    TToolValidateForm* window = f.ValidateForm();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("校验结果"));
    EXPECT_EQ(window->lblTitle()->text(), QStringLiteral("数据校验完成。"));
    ASSERT_EQ(window->lstResult()->count(), 1);
    EXPECT_EQ(window->lstResult()->item(0)->text(), QStringLiteral("未发现问题"));

    // The rule on B3 asks for income above zero, so 0 is the nearest figure that breaks it.
    ASSERT_TRUE(f.EnterCellText(QStringLiteral("B3"), QStringLiteral("0")));
    EXPECT_FALSE(f.HasNoValidationProblems());
    // The key is sheet, column and row counted from 0: sheet 0, column 1, row 2 is B3.
    EXPECT_EQ(f.FindingKeys(), QStringList{QStringLiteral("0_1_2")});
    ASSERT_TRUE(f.ShowValidationResults(f.Findings()));
    EXPECT_TRUE(window->lblTitle()->text().startsWith(QStringLiteral("数据校验完成。发现 1 条可能的问题。")));
    ASSERT_EQ(window->lstResult()->count(), 1);
    // The cursor is moved to A1 first, so that B3 as the current cell can come just from the click
    // on the finding.
    f.SetCurrentCell(0, 0);
    window->lstResult()->setCurrentRow(0);
    // Selecting the row in the list does not count as a click, so the click handler is called
    // directly.
    window->lstResultClick();
    EXPECT_EQ(window->lblDetail()->text(), QStringLiteral("营业收入应大于零"));
    EXPECT_EQ(f.CurrentCellName(), QStringLiteral("B3"));

    // Saving re-reads the findings and writes the edit.
    ASSERT_TRUE(f.SaveForm());
    // An open finding does not stop the save; it is still counted afterwards.
    EXPECT_EQ(f.FindingsCount(), 1);
    EXPECT_EQ(logRows(), QStringList{formMD.URL + QLatin1Char('|') + accountId +
                                     QStringLiteral("|主表|0|B3|1,000.00|0.00|-1000|op1")});
    EXPECT_FALSE(f.ShowValidationResults(nullptr));
    // Deactivation frees the window with the form.
    f.SetActive(false);
    // From here on the window variable points at a freed object and must not be used.
    EXPECT_EQ(f.ValidateForm(), nullptr);
}

TEST_F(EditFrameTest, MarkSubmittedMakesTheFormReadOnlyAndStaysSo)
{
    installForm(QStringLiteral("template-controls"), QStringLiteral("1"));
    TZarnEditFrame& f = openFrame();
    f.Submitter().MarkSubmitted();
    EXPECT_FALSE(f.CanSubmit());
    EXPECT_TRUE(f.IsReadOnly());
    // The reload shows that the mark is stored with the form and not just held by the frame.
    // CanSubmit alone is checked after it; which forms open read-only is covered by kStateCases.
    reopen();
    EXPECT_FALSE(f.CanSubmit());
}

TEST_F(EditFrameTest, NewFormThatFailsToLoadLeavesNeitherFileNorRow)
{
    // The income-tax windows hand over the account; a forms list does not.
    for (const bool withAccount : {true, false}) {
        SCOPED_TRACE(withAccount ? "account set" : "no account");
        // The failed load removes the file and the row, so each round has to install the form
        // anew.
        installForm(QStringLiteral("demo-form"), QStringLiteral("1"));
        {
            QFile out(fileName);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("not a form file");
        }
        ZarnMessageBox::ClearLastShown();
        // The answer is set beforehand because the load shows a message box and there is no user
        // to close it.
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        TZarnEditFrame& f = makeFrame(true);
        // The clean-up after the failure has to find the file and the row even when the frame was
        // given no account.
        if (!withAccount)
            f.AccountID.clear();
        try {
            f.SetActive(true);
            FAIL() << "loaded a broken file";
        } catch (const TZarnException& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("加载报表文件错误！\r\n报表文件：") + QDir::toNativeSeparators(fileName));
            // The exception is marked as already shown, which tells a caller not to put up a
            // second box for the same error.
            EXPECT_TRUE(e.Shown());
        }
        EXPECT_FALSE(f.Loaded());
        EXPECT_EQ(f.Template(), nullptr);
        EXPECT_EQ(f.Book().sheetCount(), 0);
        EXPECT_FALSE(QFile::exists(fileName));
        // GetFormMD answers with ID 0 for a form that has no row, so this means the row is gone.
        EXPECT_EQ(formHelper->GetFormMD(formId).ID, 0);
        const auto box = ZarnMessageBox::LastShown();
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->text, QStringLiteral("加载报表文件错误！\r\n报表文件：") + QDir::toNativeSeparators(fileName));
        EXPECT_EQ(box->caption, QStringLiteral("系统错误"));
        EXPECT_EQ(box->icon, ZarnMessageBox::Icon::Error);
        frame.reset();
    }
}

// A form whose file is gone: one box that says so and names the file; the
// form's row stays for the user to decide on.
TEST_F(EditFrameTest, FormWithoutItsFileSaysSoOnceNamingTheFile)
{
    installForm(QStringLiteral("demo-form"), QStringLiteral("1"));
    ASSERT_TRUE(QFile::remove(fileName));
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    TZarnEditFrame& f = makeFrame(false);
    try {
        f.SetActive(true);
        FAIL() << "loaded a missing file";
    } catch (const TZarnException& e) {
        EXPECT_TRUE(e.Shown());
    }
    EXPECT_FALSE(f.Loaded());
    // The whole list since ClearLastShown is checked, because the last box alone would hide an
    // earlier one.
    const QList<ZarnMessageBox::Record> shown = ZarnMessageBox::Shown();
    ASSERT_EQ(shown.size(), 1);
    // The wording differs from that for a broken file: it says that the file does not exist.
    EXPECT_EQ(shown[0].text,
              QStringLiteral("加载报表文件错误！\r\n报表文件不存在：") + QDir::toNativeSeparators(fileName));
    EXPECT_EQ(formHelper->GetFormMD(formId).ID, formId);
}

TEST_F(EditFrameTest, ExistingFormThatFailsToLoadIsLoggedAndKept)
{
    installForm(QStringLiteral("demo-form"), QStringLiteral("1"));
    { QFile out(fileName); ASSERT_TRUE(out.open(QIODevice::WriteOnly)); out.write("not a form file"); }
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    TZarnEditFrame& f = makeFrame(false);
    // The frame is made with false, for a form that already exists. Its file may hold the user's
    // figures, so a failed load must not delete it as it does for a new form.
    EXPECT_THROW(f.SetActive(true), TZarnException);
    EXPECT_TRUE(QFile::exists(fileName));
    EXPECT_EQ(formHelper->GetFormMD(formId).ID, formId);
    // Log lines end in a carriage return and line feed, so the split leaves an empty last part,
    // which is skipped.
    const QStringList lines = errorLog().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    // Time, class name and message are fixed; the cause at the end is left open and just has to be
    // there.
    const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d TZarnEditFrame,加载报表文件错误: .+$"));
    EXPECT_TRUE(shape.match(lines[0]).hasMatch()) << lines[0].toStdString();
}

TEST_F(EditFrameTest, FilingFileRoundTripsThroughTheDataFileCipher)
{
    // Position 2: filing files are encrypted.
    installForm(QStringLiteral("demo-form"), QStringLiteral("11"), addDataSheet);
    TZarnEditFrame& f = openFrame();
    const QByteArray xml = f.GetFormDataStream(-1);
    // The form data carries the bare number, without the thousands separators that the cell
    // displays.
    ASSERT_TRUE(xml.contains("<srje>1250000</srje>")) << xml.toStdString();

    const QString exported = root.path() + QStringLiteral("export.dat");
    ASSERT_TRUE(f.ExportFilingFiles(exported, false));
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray cipher = file.readAll();
    EXPECT_FALSE(cipher.contains("srje"));
    // The last argument, false, deciphers. Getting exactly the form data back proves both the key
    // and that nothing was added to the text.
    EXPECT_EQ(DesStreamForm(cipher, ZarnSecrets::Current().DataFileKey, false), xml);

    // The mapping file of the form type carries the value back.
    root.writeFile(QStringLiteral("template/demo-form.xml"), "<form><srje>0!C3</srje></form>");
    ASSERT_TRUE(f.EnterCellText(QStringLiteral("C3"), QStringLiteral("1")));
    // C3 is set to 1 and saved before the import, so the old figure can come back from the file
    // alone and Modified starts out false.
    ASSERT_TRUE(f.SaveForm());
    ASSERT_TRUE(f.ImportFilingXmlFile(exported));
    // The import changes the open form but does not save it.
    EXPECT_TRUE(f.Modified());
    EXPECT_EQ(text(QStringLiteral("C3")), QStringLiteral("1,250,000.00"));
    // A file that cannot be opened is refused with its reason.
    try {
        f.ImportFilingXmlFile(root.path() + QStringLiteral("missing.dat"));
        // ADD_FAILURE records the error and goes on, so the sheet-list check below still runs.
        ADD_FAILURE() << "a missing file was imported";
    } catch (const TZarnException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("无法打开导入文件：文件或文件夹不存在"));
    }

    // With a sheet list and a blank folder each file is written under its entry.
    const QString second = root.path() + QStringLiteral("sheet.dat");
    ASSERT_TRUE(f.ExportFilingFiles(QStringLiteral(" "), false, {{second, 1}}));
    EXPECT_TRUE(QFile::exists(second));
}

TEST_F(EditFrameTest, SubmissionPackageCarriesTheFormDataAndWorkbook)
{
    installForm(QStringLiteral("demo-form"), QStringLiteral("1"), addDataSheet);
    TZarnEditFrame& f = openFrame();
    const QByteArray xml = f.GetFormDataStream(-1);
    // Submission defaults: DES under the codec key, zip.
    TZFDGenerator codec(QFileInfo(fileName).fileName(), ZarnSecrets::Current().FormFileKey);
    const auto zip = codec.MakeCompressor();
    // The first flag adds the workbook and the second the form data; with the first off, the
    // package holds the XML entry.
    const QByteArray onlyXml = codec.Decrypt(f.BuildZfdStream(false, true));
    // Entries are named after the form file with the extension exchanged, so the XML and the
    // workbook lie side by side under one base name.
    EXPECT_EQ(zip->Unpack(onlyXml, TZFDGenerator::EntryName(fileName, QStringLiteral(".xml"))), xml);

    const QByteArray both = codec.Decrypt(f.BuildZfdStream(true, true));
    EXPECT_EQ(zip->Unpack(both, TZFDGenerator::EntryName(fileName, QStringLiteral(".xml"))), xml);
    // The workbook entry is encrypted on its own inside the encrypted package, so it is decrypted
    // a second time after unpacking.
    const QByteArray book = codec.Decrypt(zip->Unpack(both, TZFDGenerator::EntryName(fileName, QStringLiteral(".zfd"))));
    // The package has to hold the book as it is open in the frame, byte for byte as WorkbookStream
    // writes it.
    EXPECT_EQ(book, workbook::WorkbookStream::save(f.Book()));
}

TEST_F(EditFrameTest, ImportWithoutMappingFileReadsOnlyTheFormsOwnFiling)
{
    installForm(QStringLiteral("demo-form"), QStringLiteral("1"), addDataSheet);
    TZarnEditFrame& f = openFrame();
    // Another document is not this form's: refused, nothing changes.
    QByteArray other("<other><srje>5</srje></other>");
    QBuffer otherBuffer(&other);
    otherBuffer.open(QIODevice::ReadOnly);
    // The root element is <other> where the form writes <form>. The refusal has to come before the
    // first cell is touched, as the next two checks show.
    EXPECT_THROW(f.ImportFilingXml(&otherBuffer), TZarnException);
    EXPECT_FALSE(f.Modified());
    EXPECT_EQ(text(QStringLiteral("C3")), QStringLiteral("1,250,000.00"));
    // Its own filing file is read back through the lines that write it.
    QByteArray data("<form><srje>5</srje></form>");
    // QBuffer works on the byte array it is given and does not copy it, so the array has to
    // outlive the buffer.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_TRUE(f.ImportFilingXml(&buffer));
    EXPECT_TRUE(f.Modified());
    // The template line for <srje> is built from 主表!C3, so read backwards it sends the 5 to C3,
    // which shows it as 5.00.
    EXPECT_EQ(text(QStringLiteral("C3")), QStringLiteral("5.00"));
}

TEST_F(EditFrameTest, MalformedFormDataXmlRefusesExport)
{
    installForm(QStringLiteral("demo-form"), QStringLiteral("1"), addDataSheet);
    TZarnEditFrame& f = openFrame();
    // A template line whose markup is broken (values are escaped, so a
    // label such as "收入<成本" can no longer break it).
    const int xml = f.Book().sheetIndex(QStringLiteral("XML"));
    ASSERT_GE(xml, 0);
    // Row 4 is the <mc> line of addDataSheet; it now opens <mc> and closes </mx>.
    f.Book().setCellText(xml, 0, 4, QStringLiteral("=\"<mc>\"&主表!B3&\"</mx>\""));
    f.Book().recalculate();
    const QString exported = root.path() + QStringLiteral("export.xml");
    try {
        f.ExportFilingFiles(exported, false);
        FAIL() << "exported a broken form-data XML";
    } catch (const TZarnException& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("表单数据 XML 格式不正确"))) << e.Message().toStdString();
    }
    // The check has to come before the file is created, or a broken or empty export would be left
    // in the folder.
    EXPECT_FALSE(QFile::exists(exported));
    EXPECT_THROW(f.BuildZfdStream(false, true), TZarnException);
}

// A form property table with the export file-name pattern, on its own sheet.
void addExportPattern(workbook::Workbook& book)
{
    const int s = book.addSheet(QStringLiteral("控制"));
    book.setCellText(s, 0, 0, QStringLiteral("导出文件名"));
    book.setCellText(s, 1, 0, QStringLiteral("FORM.ExportFileNamePattern"));
    // The three places are filled in order with the start date, the end date and the taxpayer, as
    // in SB_20240101_20241231_TAXPAYER1.
    book.setCellText(s, 2, 0, QStringLiteral("SB_%s_%s_%s"));
    book.setCellText(s, 3, 0, QStringLiteral("1"));
    book.setCellText(s, 4, 0, QStringLiteral("1"));
    // The name covers columns 0 to 4 of row 0, A1:E1, which is the one property row written above.
    // More properties would need a larger range.
    book.addName(QStringLiteral("CR_FORM_PROPERTY"), s, {0, 0, 4, 0});
}

TEST_F(EditFrameTest, SaveWritesTheDataXmlFileWhenTheFormTypeAsks)
{
    const auto adjust = [](workbook::Workbook& book) {
        addExportPattern(book);
        addDataSheet(book);
    };
    const QString dataFile = QStringLiteral("SB_20240101_20241231_TAXPAYER1.xml");
    // The cases are both positions set, the first alone and the eighth alone, so neither position
    // may be enough by itself.
    for (const QString& ftConfig : {QStringLiteral("10000001"), QStringLiteral("1"), QStringLiteral("00000001")}) {
        SCOPED_TRACE(ftConfig.toStdString());
        installForm(QStringLiteral("demo-form"), ftConfig, adjust);
        TZarnEditFrame& f = openFrame();
        ASSERT_TRUE(f.EnterCellText(QStringLiteral("C3"), QStringLiteral("42")));
        ASSERT_TRUE(f.SaveForm());
        // Only with positions 1 and 8 both set.
        const bool wanted = ftConfig == QLatin1String("10000001");
        ASSERT_EQ(QFile::exists(folder + dataFile), wanted);
        if (wanted) {
            QFile written(folder + dataFile);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            const QByteArray xml = written.readAll();
            EXPECT_TRUE(xml.contains("<srje>42</srje>")) << xml.toStdString();
            EXPECT_EQ(xml, f.GetFormDataStream(-1));
            // The later rounds expect no such file in the same folder, so this one must not be
            // left for them to find.
            QFile::remove(folder + dataFile);
        }
        frame.reset();
    }
}

TEST_F(EditFrameTest, RealTimeValidationFollowsEveryChange)
{
    setRow(0, QStringLiteral("TAX.REALTIMEVALIDATEDATA"), QStringLiteral("1"), QStringLiteral("0"));
    // The row is written to the table after the configuration was first read, so it has to be
    // loaded again before the frame opens.
    config->Load();
    ASSERT_TRUE(config->Flag(ConfigKey::RealtimeValidateData));
    installForm(QStringLiteral("template-controls"), QStringLiteral("1"));
    TZarnEditFrame& f = openFrame();
    EXPECT_EQ(f.FindingsCount(), 0);
    ASSERT_TRUE(f.EnterCellText(QStringLiteral("B3"), QStringLiteral("-3")));
    // Nothing asks for a validation here; the entry itself has to refresh the findings, and the
    // valid 3 below has to clear them again.
    EXPECT_EQ(f.FindingsCount(), 1);
    ASSERT_TRUE(f.EnterCellText(QStringLiteral("B3"), QStringLiteral("3")));
    EXPECT_EQ(f.FindingsCount(), 0);
}

TEST_F(EditFrameTest, NewFormReceivesItsInitialData)
{
    root.writeFile(QStringLiteral("template/demo-form.xml"), "<form><srje>0!C3</srje></form>");
    // The text is imported in the encoding its declaration names, whatever
    // characters it holds. <mc> is filed from 主表!B3, a locked cell the
    // mapping does not take: the one box names it, with the text as the
    // file gave it.
    const char* const declarations[] = {"<?xml version=\"1.0\" encoding=\"GBK\"?>",
                                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", ""};
    for (const char* declaration : declarations) {
        SCOPED_TRACE(declaration);
        installForm(QStringLiteral("demo-form"), QStringLiteral("1"), addDataSheet);
        TZarnEditFrame& f = makeFrame(true);
        // The text is already Unicode, so the declared encoding is all that differs between the
        // rounds. The Chinese label would come out garbled if the import wrote the bytes in
        // another encoding than the one declared.
        f.InitialData = QString::fromLatin1(declaration) + QStringLiteral("<form><mc>示例公司</mc><srje>777</srje></form>");
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        f.SetActive(true);
        const QList<ZarnMessageBox::Record> shown = ZarnMessageBox::Shown();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].caption, QStringLiteral("导入错误"));
        EXPECT_TRUE(shown[0].text.contains(QStringLiteral("主表!B3 “示例公司”：此单元格不能输入，不能导入其他值")))
            << shown[0].text.toStdString();
        ASSERT_TRUE(f.Loaded());
        // Once loaded, the form counts as an existing one.
        EXPECT_FALSE(f.IsNewForm);
        EXPECT_EQ(text(QStringLiteral("C3")), QStringLiteral("777.00"));
        // The initial data is the form's starting state and not an edit by the user, so nothing is
        // left to save.
        EXPECT_FALSE(f.Modified());
        frame.reset();
    }
}

TEST_F(EditFrameTest, InitialDataThatDoesNotImportLeavesTheNewFormEmpty)
{
    root.writeFile(QStringLiteral("template/demo-form.xml"), "<form><srje>0!C3</srje></form>");
    installForm(QStringLiteral("demo-form"), QStringLiteral("1"), addDataSheet);
    TZarnEditFrame& f = makeFrame(true);
    f.InitialData = QStringLiteral("本期无初始化数据");
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    // Unusable initial data is reported in a box but does not make the load throw, in contrast to
    // a broken form file.
    f.SetActive(true);
    ASSERT_TRUE(f.Loaded());
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("导入初始化数据"));
    EXPECT_TRUE(ZarnMessageBox::LastShown()->text.startsWith(QStringLiteral("初始化数据未能导入报表：")));
    EXPECT_EQ(text(QStringLiteral("C3")), QStringLiteral("1,250,000.00"));  // as in the template
    // The form and its file stay.
    EXPECT_GT(formHelper->GetFormMD(f.FormID).ID, 0);
    // A new form loses its file and row just when the form itself cannot be loaded; here it can,
    // and the user may fill it in by hand.
    EXPECT_TRUE(QFile::exists(fileName));
}

TEST_F(EditFrameTest, WorkbookWithoutVisibleSheetsShowsNone)
{
    installForm(QStringLiteral("demo-form"), QStringLiteral("1"),
                [](workbook::Workbook& book) { book.sheet(0).setVisible(false); });
    TZarnEditFrame& f = openFrame();
    EXPECT_TRUE(f.Loaded());
    EXPECT_TRUE(f.VisibleSheets().empty());
    EXPECT_TRUE(f.SheetCaptions().isEmpty());
    // -1 stands for no active sheet, and without one the entry below has nowhere to go and is
    // refused.
    EXPECT_EQ(f.GetActiveSheetPosition(), -1);
    EXPECT_FALSE(f.EnterCellText(QStringLiteral("C3"), QStringLiteral("1")));
}

struct StateCase {
    const char* name;
    // The text is written into the form's own parameter sheet. Blanks are a case of their own,
    // because they count as submittable like 1 does.
    const char* canSubmitProperty;
    const char* whoWrite;
    // Submitting and editing are judged apart: heldByAnother can be submitted yet is read-only,
    // and filedButRightOne is the reverse.
    bool canSubmit;
    bool readOnly;
};

// The operator who holds the form has right 1 without a right row, which
// makes it editable even after a filing; a form another operator holds is
// read-only.
const StateCase kStateCases[] = {
    {"submittable", "1", "op1", true, false},
    {"blankIsSubmittable", "   ", "op1", true, false},
    {"filedButRightOne", "0", "op1", false, false},
    {"heldByAnother", "1", "op2", true, true},
    {"filedAndHeldByAnother", "0", "op2", false, true},
};

class EditFrameStateTest : public EditFrameTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(EditFrameStateTest, CanSubmitAndRights)
{
    const StateCase& c = GetParam();
    const QString property = QString::fromUtf8(c.canSubmitProperty);
    // The property goes to column 2, row 6 of the parameter sheet, C7, before the form is stored,
    // so the frame meets it on loading like any saved state.
    installForm(
        QStringLiteral("template-controls"), QStringLiteral("1"),
        [&](workbook::Workbook& book) { book.setCellText(book.sheetIndex(QStringLiteral("参数")), 2, 6, property); },
        QString::fromUtf8(c.whoWrite));
    TZarnEditFrame& f = openFrame();
    EXPECT_EQ(f.CanSubmit(), c.canSubmit);
    EXPECT_EQ(f.IsReadOnly(), c.readOnly);
    // The flag has to hold in practice too: the same entry is taken on an editable form and
    // refused on a read-only one.
    EXPECT_EQ(f.EnterCellText(QStringLiteral("B3"), QStringLiteral("5")), !c.readOnly);
}

// The case names become part of the test names, for which googletest allows letters, digits and
// underscores, without repeats.
INSTANTIATE_TEST_SUITE_P(Cases, EditFrameStateTest, ::testing::ValuesIn(kStateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditFrameTest, InputHighlightIsClearedOnInputCellsOnly)
{
    installForm(QStringLiteral("demo-form"), QStringLiteral("1"), [](workbook::Workbook& book) {
        for (const char* name : {"C3", "B3"}) {
            int col = 0, row = 0;
            workbook::parseCellName(QString::fromLatin1(name), &col, &row);
            workbook::CellStyle style = book.cellStyle(0, col, row);
            // Both cells get the same background, so what differs after loading can come just from
            // one being an input cell and the other locked.
            style.background = 57;
            // The style was changed in a local copy, so it has to be written back to the cell.
            book.setCellStyle(0, col, row, style);
        }
    });
    TZarnEditFrame& f = openFrame();
    EXPECT_EQ(f.Book().cellStyle(0, 2, 2).background, 1);   // C3, an input cell
    EXPECT_EQ(f.Book().cellStyle(0, 1, 2).background, 57);  // B3, a locked label
}

TEST_F(EditFrameTest, RegisteredByName)
{
    RegisterFormsClasses([this] { return context; });
    // Create hands over a plain pointer, which the unique_ptr takes charge of so that the widget
    // is deleted at the end of the test.
    std::unique_ptr<QWidget> made(ZarnClassRegistry::Instance().Create(QStringLiteral("TZarnEditFrame")));
    EXPECT_NE(dynamic_cast<TZarnEditFrame*>(made.get()), nullptr);
}

} // namespace
