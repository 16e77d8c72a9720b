// The editor's exports and imports on the demo quarterly return: filing XML
// file names and files (plain and enciphered), the round trip through the
// mapping file, the mapping export, Excel copies of sheets and the standard
// fetch rules copied into the account.

#include "BoxCloser.h"
#include "CellAddress.h"
#include "DemoQuarter.h"
#include "EditFormFixture.h"
#include "ModalDriver.h"
#include "OutsideTool.h"
#include "ProgramLocale.h"
#include "QtPrinters.h"
#include "TFormExportAndPrintDialog.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "TZarnException.h"
#include "TZarnFormHelper.h"
#include "TableQuery.h"
#include "XlsxImporter.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <algorithm>
#include <set>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Drives the editor window through its menu actions and compares the files, message boxes and cell
// texts that result. A test opens a demo form, queues the file name or answer the next dialog is
// to give, triggers an action, then reads what ZarnMessageBox and ZarnFileDialog recorded. That
// record is shared, so it is cleared between steps, and a queued name or answer has to be set
// before the trigger. Files go to a temporary folder the fixture owns. Tests that need several
// forms close one window before opening the next.
constexpr int kParams = 4;  // the demo's 参数 sheet
// Columns and rows count from 0, as in the workbook calls: column C is 2, and row 8 is the ninth
// line of the sheet. The same counting gives the finding keys further down, where "0_2_20" means
// sheet 0, cell C21.
constexpr int kColB = 1, kColC = 2, kColJ = 9, kColK = 10;
constexpr int kPatternRow = 8;        // FORM.ExportFileNamePattern
constexpr int kExcelPatternRow = 9;   // FORM.ExportExcelFileNamePattern
constexpr int kParamsControlRow = 18;  // the sheet-control row of 参数
constexpr int kXmlControlRow = 19;     // the sheet-control row of XML
// The default file names are built on this title wherever the form has no usable pattern of its
// own.
const QString kTitle = QStringLiteral("描述demo-income-tax");
// MAPPING_DIR has to be a string literal supplied by the build, since it is joined to the file
// name by literal concatenation.
const QString kMapping = QStringLiteral(MAPPING_DIR "/QYSDS_YJ_A.xml");

using Adjust = std::function<void(workbook::Workbook&)>;

// A file that cannot be opened reads as empty, just like a file of no bytes. Tests that compare
// two files therefore first make sure that one of them has content, or expect a definite text.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The assertion leaves this helper alone, not the calling test, because a fatal gtest failure just
// returns from the function it stands in. The QFile destructor closes the file, so its bytes are
// on disk when the caller goes on to import it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class EditorExportTest : public EditFormFixture {
protected:
    // The characters of ftConfig act as switches. With "0" the filing export is refused, with "1"
    // it is plain and with "11" enciphered; "1" refuses Excel copies while "111" allows them. An
    // empty adjust leaves the demo workbook as it is.
    void open(const QString& ftConfig = QStringLiteral("111"), const Adjust& adjust = {})
    {
        installYearForm(QStringLiteral("demo-income-tax"), ftConfig, adjust);
        OpenWindow();
        // Findings and recorded dialogs from opening the window are dropped here, so a test sees
        // what its own actions cause.
        frame().ClearFindings();
        ZarnMessageBox::ClearLastShown();
        ZarnFileDialog::ClearLastShown();
    }
    // Makes an Adjust that writes texts into the 参数 sheet before the form is opened. Each tuple is
    // column, row, text, both counted from 0; an empty text blanks the cell, which is how a test
    // takes a pattern away.
    static Adjust params(std::vector<std::tuple<int, int, QString>> cells)
    {
        // The list is captured by value because the returned function runs after the argument of
        // params() is gone.
        return [cells](workbook::Workbook& book) {
            for (const auto& [col, row, text] : cells)
                book.setCellText(kParams, col, row, text);
        };
    }
    // Gives an empty text when no box was shown, so a test for silence asks shownTexts() instead.
    QString lastText() const
    {
        const auto shown = ZarnMessageBox::LastShown();
        return shown ? shown->text : QString();
    }
    // Lists the boxes since the last clear, in the order shown. Comparing it with a list of one
    // text proves both the message and that no other question came before or after it.
    QStringList shownTexts() const
    {
        QStringList texts;
        for (const auto& r : ZarnMessageBox::Shown())
            texts << r.text;
        return texts;
    }
    // Reads the text as the user sees it, with separators and decimals: a stored 15000 comes back
    // as "15,000.00". The name is split into counts from 0, so "C21" is column 2, row 20. An
    // unfilled cell gives an empty text, which equals QString().
    QString cell(int sheet, const char* name)
    {
        int col = 0, row = 0;
        workbook::parseCellName(QString::fromLatin1(name), &col, &row);
        return frame().Book().displayText(sheet, col, row);
    }
    // The filing XML exported into `path` through the menu.
    void exportTo(const QString& path)
    {
        // The name is queued first because the trigger runs the whole export, dialog included,
        // before it returns. An empty path plays the user cancelling, and where the form writes
        // several files the path is a folder.
        ZarnFileDialog::SetNextName(path);
        window->Action("actExportAsXML")->trigger();
    }
    // The demo quarter filled, saved and exported as a filing file; its path.
    QString exportFilled()
    {
        // Configuration "1" gives a plain file, which the tests can then edit as text.
        open(QStringLiteral("1"));
        demo_quarter::Fill(frame());
        // Without this save the export would stop to ask whether to save the modified form.
        window->SaveForm(true);
        const QString exported = dir.filePath(QStringLiteral("filing.xml"));
        exportTo(exported);
        EXPECT_EQ(lastText(), QStringLiteral("已成功导出1个申报报盘文件。"));
        // The window stays open with the filled quarter in it. A test that wants a fresh form has
        // to reset the window itself; the others import back into the same filled form.
        return exported;
    }
    // The form type's mapping file, without which the form takes no import.
    void installMapping()
    {
        // The mapping is found by the form type's name in the template folder, whatever the name
        // of the source file. GetTemplatePath() must end in a separator, as the file name is
        // appended directly.
        const QString mapping = GetTemplatePath(*globals) + QStringLiteral("demo-income-tax.xml");
        ASSERT_TRUE(QDir().mkpath(GetTemplatePath(*globals)));
        // QFile::copy does not overwrite and fails on an existing target, so a mapping already in
        // place, for instance from an earlier case of the same test, counts as installed.
        ASSERT_TRUE(QFile::exists(mapping) || QFile::copy(kMapping, mapping));
    }
    // gtest builds a new fixture for each test, so files are shared between the cases of one test
    // but not between tests. Cases that reuse a name have to remove or overwrite the old file.
    QTemporaryDir dir;
    // Information boxes are read from ZarnMessageBox, not waited on.
    BoxCloser boxes;
};

// Checks the names proposed for the filing files together with the number each carries: -1 for the
// one file of the whole form, or the number from column B of a sheet-control row when sheets have
// files of their own.
TEST_F(EditorExportTest, FilingFileNames)
{
    // The three places take the first day, the last day and the taxpayer number, in that order,
    // with the dates written without dashes: XML_20240101_20241231_TAXPAYER1.
    const QString sheets = QStringLiteral("XML_%s_%s_%s");
    // A form pattern that is blank or holds %d falls back to the title and dashed dates. A sheet's
    // own pattern with %d is instead used raw: "RAW_%d" stays as written and gets no ".xml", while
    // the XML row's pattern is filled and gets the suffix.
    const struct {
        const char* what;
        Adjust adjust;
        TZarnEditForm::FilingFileNames names;
    } cases[] = {
        {"the form's pattern", {}, {{QStringLiteral("QYSDSYJ_20240101_20241231_TAXPAYER1.xml"), -1}}},
        {"no pattern", params({{kColC, kPatternRow, QString()}}),
         {{kTitle + QStringLiteral("_2024-01-01_2024-12-31.xml"), -1}}},
        {"a pattern three texts cannot fill", params({{kColC, kPatternRow, QStringLiteral("QYSDSYJ_%d")}}),
         {{kTitle + QStringLiteral("_2024-01-01_2024-12-31.xml"), -1}}},
        {"sheets of their own, one pattern raw",
         params({{kColB, kParamsControlRow, QStringLiteral("5")},
                 {kColJ, kParamsControlRow, QStringLiteral("1")},
                 {kColK, kParamsControlRow, QStringLiteral("RAW_%d")},
                 {kColJ, kXmlControlRow, QStringLiteral("1")},
                 {kColK, kXmlControlRow, sheets}}),
         {{QStringLiteral("RAW_%d"), 5}, {QStringLiteral("XML_20240101_20241231_TAXPAYER1.xml"), 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open(QStringLiteral("111"), c.adjust);
        EXPECT_EQ(window->GetFilingXmlFileNames(), c.names);
        // The window is closed before the next case installs its form.
        window.reset();
    }
}

// Follows one file name through a first export, a suffix in capitals, a refused overwrite and a
// cancelled dialog, then turns to a form that writes two files into a folder.
TEST_F(EditorExportTest, OneFileAsksBeforeOverwritingSeveralGoToAFolder)
{
    open(QStringLiteral("1"));
    // The name has no suffix on purpose: the export has to add ".xml", and the file is read back
    // as out.xml.
    const QString path = dir.filePath(QStringLiteral("out"));
    exportTo(path);
    EXPECT_EQ(lastText(), QStringLiteral("已成功导出1个申报报盘文件。"));
    ASSERT_TRUE(ZarnFileDialog::LastShown());
    // For a save dialog the recorded folder field holds the proposed file name, here the one made
    // from the form's pattern.
    EXPECT_EQ(ZarnFileDialog::LastShown()->folder, QStringLiteral("QYSDSYJ_20240101_20241231_TAXPAYER1.xml"));
    // Kept for the end of the test, where both files of the folder export must hold these same
    // bytes. It has to be read before out.xml is overwritten with "former".
    const QByteArray exported = readFile(path + QStringLiteral(".xml"));
    EXPECT_TRUE(exported.contains("<?xml")) << exported.left(200).toStdString();

    // ".XML" is a suffix already; the same name again: "No" leaves the file alone.
    writeFile(path + QStringLiteral(".xml"), "former");
    ZarnMessageBox::ClearLastShown();
    exportTo(path + QStringLiteral(".XML"));
    // The name is kept as typed rather than becoming out.XML.xml. No question is expected although
    // out.xml exists, which relies on a file system that tells the two spellings apart.
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".XML")));
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("已成功导出1个申报报盘文件。")});
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    exportTo(path);
    // The question names out.xml although "out" was typed: the check is made on the name after the
    // suffix was added.
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("文件“out.xml”已经存在，是否覆盖现有文件？")});
    EXPECT_EQ(readFile(path + QStringLiteral(".xml")), QByteArray("former"));
    // Asked once: the file dialog leaves the question to the export.
    ASSERT_TRUE(ZarnFileDialog::LastShown());
    // If the dialog confirmed as well, the user would be asked twice about the same file.
    EXPECT_FALSE(ZarnFileDialog::LastShown()->confirmsOverwrite);

    // A cancelled dialog stops without a word.
    ZarnMessageBox::ClearLastShown();
    exportTo(QString());
    EXPECT_TRUE(shownTexts().isEmpty());

    // Several files go into the chosen folder without a question.
    window.reset();
    // These five cells give two control rows a file of their own, as in the last case of
    // FilingFileNames, so the export asks for a folder instead of a file name.
    open(QStringLiteral("1"), params({{kColB, kParamsControlRow, QStringLiteral("5")},
                                      {kColJ, kParamsControlRow, QStringLiteral("1")},
                                      {kColK, kParamsControlRow, QStringLiteral("RAW_%d")},
                                      {kColJ, kXmlControlRow, QStringLiteral("1")},
                                      {kColK, kXmlControlRow, QStringLiteral("XML_%s_%s_%s")}}));
    const QString folder = dir.filePath(QStringLiteral("many"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // An old file under one of the two names shows that the folder export replaces it: its content
    // must be the new export afterwards, with no overwrite question among the boxes.
    writeFile(folder + QStringLiteral("/RAW_%d"), "former");
    exportTo(folder);
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("已成功导出2个申报报盘文件。")});
    EXPECT_EQ(ZarnFileDialog::LastShown()->kind, ZarnFileDialog::Kind::Folder);
    EXPECT_EQ(ZarnFileDialog::LastShown()->caption, QStringLiteral("选择导出目录"));
    EXPECT_EQ(readFile(folder + QStringLiteral("/RAW_%d")), exported);
    EXPECT_EQ(readFile(folder + QStringLiteral("/XML_20240101_20241231_TAXPAYER1.xml")), exported);
}

// Covers refusals that depend on the form's own pattern or configuration, then a write that fails.
// In the refused cases the name chosen in the dialog is a good one, so the message can come from
// nothing but the form.
TEST_F(EditorExportTest, BadNamesAndRefusalsWriteNothing)
{
    // The pattern is filled before it is judged: "../up_%s_%s_%s" is reported with dates and
    // taxpayer in place. A pattern without places is taken as it stands and gets the suffix, so
    // ".hidden" is reported as ".hidden.xml".
    const struct {
        const char* what;
        QString ftConfig;
        Adjust adjust;
        QString message;
    } cases[] = {
        {"a pattern naming a path", QStringLiteral("1"), params({{kColC, kPatternRow, QStringLiteral("../up_%s_%s_%s")}}),
         QStringLiteral("导出文件名“../up_20240101_20241231_TAXPAYER1.xml”不是有效的文件名，无法导出申报报盘文件！")},
        {"a hidden file", QStringLiteral("1"), params({{kColC, kPatternRow, QStringLiteral(".hidden")}}),
         QStringLiteral("导出文件名“.hidden.xml”不是有效的文件名，无法导出申报报盘文件！")},
        {"no filing export", QStringLiteral("0"), {}, QStringLiteral("该报表不支持导出申报报盘文件！")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.ftConfig, c.adjust);
        exportTo(dir.filePath(QStringLiteral("never.xml")));
        EXPECT_EQ(shownTexts(), QStringList{c.message});
        // QDir::Hidden is needed because a plain listing would pass over a file whose name begins
        // with a dot, the very name of the second case.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        window.reset();
    }
    // A folder that cannot take the file: the failure is told.
    open(QStringLiteral("1"));
    // The folder "missing" is not created anywhere in the test, so opening the file for writing
    // fails.
    exportTo(dir.filePath(QStringLiteral("missing/out.xml")));
    EXPECT_EQ(lastText(), QStringLiteral("导出申报报盘失败！"));
}

// The export has two gates in a fixed order: unsaved changes first, then findings. Each is
// answered with No, which must leave no file, and the second is then answered with Yes.
TEST_F(EditorExportTest, ModifiedFormAndFindingsAskFirst)
{
    open(QStringLiteral("1"));
    demo_quarter::Fill(frame());
    ASSERT_TRUE(frame().Modified());
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    exportTo(dir.filePath(QStringLiteral("out.xml")));
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("报表已修改，必须先保存才能继续，是否保存？")});
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.xml"))));
    // No also means not saved: the form keeps its changes and its modified mark.
    EXPECT_TRUE(frame().Modified());

    // A saved form with findings: the user may stop.
    frame().ActivateSheet(frame().FindSheetPosition(demo_quarter::kIncomeSheet));
    ASSERT_TRUE(frame().EnterCellText(QStringLiteral("C3"), QStringLiteral("-5")));
    // Saving takes the first gate out of the way, so the one question left is about the findings
    // that the -5 causes.
    window->SaveForm(true);
    EXPECT_FALSE(frame().HasNoValidationProblems());
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    exportTo(dir.filePath(QStringLiteral("out.xml")));
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("报表有审核问题，可能不能正常申报，建议您按照审核问题说明修改后再行导出。"
                                                       "\r\n是否仍然继续导出？")});
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.xml"))));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    exportTo(dir.filePath(QStringLiteral("out.xml")));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("out.xml"))));
}

// Exports the same form plain and enciphered and undoes the enciphering with the openssl program,
// so the format is checked by something other than the program's own cipher code.
TEST_F(EditorExportTest, EncipheredFileDecryptsToThePlainExport)
{
    open(QStringLiteral("1"));
    exportTo(dir.filePath(QStringLiteral("plain.xml")));
    // The switch is changed on the open window instead of opening a second form, so both files
    // come from identical content and differ by the enciphering alone.
    window->FormType()->FtConfig = QStringLiteral("11");
    exportTo(dir.filePath(QStringLiteral("cipher.xml")));
    const QByteArray plain = readFile(dir.filePath(QStringLiteral("plain.xml")));
    const QByteArray cipher = readFile(dir.filePath(QStringLiteral("cipher.xml")));
    ASSERT_FALSE(plain.isEmpty());
    ASSERT_NE(plain, cipher);
    // The padding is taken off by hand below, hence -nopad. OpenSSL 3 keeps single DES in its
    // legacy provider, and once a provider is named the default one is no longer loaded by itself,
    // so both are listed. The -K option takes the key as hex digits.
    const QByteArray blocks = RunOutsideTool(
        QStringLiteral("openssl"),
        {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-des-ecb"), QStringLiteral("-nopad"),
         QStringLiteral("-provider"), QStringLiteral("legacy"), QStringLiteral("-provider"), QStringLiteral("default"),
         QStringLiteral("-K"), QString::fromLatin1(ZarnSecrets::Current().DataFileKey.toHex())},
        cipher);
    ASSERT_EQ(blocks.size(), cipher.size());
    // The last byte tells how many bytes of the final 8-byte block are data. For a text of 21
    // bytes the file has 24 and the byte is 5: 24 - 8 + 5 = 21. The cast keeps a large byte from
    // turning negative where char is signed.
    const int count = static_cast<unsigned char>(blocks.back());
    EXPECT_EQ(blocks.left(blocks.size() - 8 + count), plain);
}

// Takes one filing file through three states of the form: fresh without a mapping, fresh with the
// mapping after two bad files were refused, and already filed. Both typed figures and a computed
// one are compared.
TEST_F(EditorExportTest, ExportThenImportIntoAFreshFormRestoresTheValues)
{
    open(QStringLiteral("1"));
    demo_quarter::Fill(frame());
    window->SaveForm(true);
    // C21 and 附表一 C3 are typed input, while C19 is computed from them, so it comes back right only
    // if the form recalculates after the import.
    const QString mainC21 = cell(demo_quarter::kMainSheet, "C21");
    const QString incomeC3 = cell(demo_quarter::kIncomeSheet, "C3");
    const QString mainC19 = cell(demo_quarter::kMainSheet, "C19");
    ASSERT_EQ(mainC21, QStringLiteral("15,000.00"));
    const QString exported = dir.filePath(QStringLiteral("filing.xml"));
    exportTo(exported);
    ASSERT_EQ(lastText(), QStringLiteral("已成功导出1个申报报盘文件。"));
    window.reset();

    // A fresh form of the type reads its own filing file back even without
    // a mapping file: the export's own lines say which cell each value is.
    open(QStringLiteral("1"));
    ZarnFileDialog::SetNextName(exported);
    window->Action("actImportXMLData")->trigger();
    EXPECT_EQ(lastText(), QStringLiteral("报表数据导入成功。"));
    EXPECT_EQ(cell(demo_quarter::kMainSheet, "C21"), mainC21);
    EXPECT_EQ(cell(demo_quarter::kIncomeSheet, "C3"), incomeC3);
    EXPECT_EQ(cell(demo_quarter::kMainSheet, "C19"), mainC19);
    window.reset();

    open(QStringLiteral("1"));
    installMapping();
    // Files that are not filing XML are refused before any cell changes.
    const QString notXml = dir.filePath(QStringLiteral("not.xml"));
    writeFile(notXml, "this is not XML");
    const QString tooLarge = dir.filePath(QStringLiteral("large.xml"));
    // 64 * 1024 * 1024 is 67,108,864 bytes, all blanks. The check below asks for the failure
    // heading alone, not for the reason given under it.
    writeFile(tooLarge, QByteArray(64 * 1024 * 1024, ' '));
    for (const QString& bad : {notXml, tooLarge}) {
        ZarnFileDialog::SetNextName(bad);
        window->Action("actImportXMLData")->trigger();
        EXPECT_TRUE(lastText().startsWith(QStringLiteral("报表数据导入失败！\n"))) << lastText().toStdString();
        EXPECT_EQ(cell(demo_quarter::kMainSheet, "C21"), QString());
        // A refused file must not leave the form marked as changed, or the user would be asked to
        // save a change that was never made.
        EXPECT_FALSE(frame().Modified());
    }

    ZarnFileDialog::SetNextName(exported);
    window->Action("actImportXMLData")->trigger();
    EXPECT_EQ(lastText(), QStringLiteral("报表数据导入成功。"));
    EXPECT_EQ(ZarnFileDialog::LastShown()->filter, QStringLiteral("表单XML文件 (*.xml)"));
    EXPECT_EQ(cell(demo_quarter::kMainSheet, "C21"), mainC21);
    EXPECT_EQ(cell(demo_quarter::kIncomeSheet, "C3"), incomeC3);
    EXPECT_EQ(cell(demo_quarter::kMainSheet, "C19"), mainC19);
    // Imported values count as unsaved changes: the import does not save the form by itself.
    EXPECT_TRUE(frame().Modified());

    // A filed form takes no import.
    frame().SetCanSubmit(false);
    window->Action("actImportXMLData")->trigger();
    EXPECT_EQ(lastText(), QStringLiteral("该报表已成功申报，不允许导入！"));
}

// Importing a filing file into a form the user may only read, may not see
// or that belongs to another user's company changes no cell and says why;
// it never says that the import succeeded.
TEST_F(EditorExportTest, ImportIntoAFormTheUserMayNotChangeSaysWhy)
{
    const QString exported = exportFilled();
    window.reset();
    const struct {
        const char* name;
        WriteBar bar;
        // The texts are held by reference, which works because they refer to static constants of
        // TZarnFormHelper that outlive the table.
        const QString& text;
    } cases[] = {
        {"read only", WriteBar::ReadOnly, TZarnFormHelper::kReadOnlyWriteRefusal},
        {"no right", WriteBar::NoRight, TZarnFormHelper::kNoRightWriteRefusal},
        {"another user's company", WriteBar::OtherUsersAccount, TZarnFormHelper::kOtherUsersAccountRefusal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This does by hand what open() does, because the bar has to be set after the form is
        // installed and before the window opens.
        installYearForm(QStringLiteral("demo-income-tax"), QStringLiteral("1"));
        barWrite(c.bar);
        OpenWindow();
        installMapping();
        ZarnMessageBox::ClearLastShown();
        ZarnFileDialog::SetNextName(exported);
        window->Action("actImportXMLData")->trigger();
        EXPECT_EQ(shownTexts(), QStringList{c.text});
        ASSERT_TRUE(ZarnMessageBox::LastShown());
        EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("报表导入"));
        EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Warning);
        EXPECT_EQ(cell(demo_quarter::kMainSheet, "C21"), QString());
        EXPECT_FALSE(frame().Modified());
        window.reset();
        // Both tables are emptied after each case, so the rights set up for one bar do not carry
        // over into the next.
        tabledb::Query(dm->Database(), QStringLiteral("delete from UserAccount")).exec();
        tabledb::Query(dm->Database(), QStringLiteral("delete from UserFormRight")).exec();
    }
}

// A filing file edited by hand: an exponent, a text in an amount and an
// impossible date are refused as typed ones are, named in one 导入错误
// message, and their cells keep their values; the closing message counts
// them instead of telling success.
TEST_F(EditorExportTest, HandEditedFilingFileIsRefusedValueByValue)
{
    const QString exported = exportFilled();
    QByteArray edited = readFile(exported);
    // The three elements feed 主表 C12, C11 and E5 in this order. The refusals are expected as E5,
    // C11, C12, so their order does not follow the order of the edits here.
    for (const auto& [element, value] : {std::pair{"bzssr", "1E16"}, {"tdywjsdynssde", "abc"}, {"tbrq", "20261345"}}) {
        const QRegularExpression line(QStringLiteral("<%1>[^<]*</%1>").arg(QLatin1String(element)));
        // Checked before replacing, since a pattern that matches nothing would leave the file
        // unedited without any sign of it.
        ASSERT_TRUE(line.match(QString::fromLatin1(edited)).hasMatch()) << element;
        // Latin-1 turns each byte into one character and back again, so bytes outside ASCII pass
        // through the edit untouched whatever the file's own encoding is.
        edited = QString::fromLatin1(edited)
                     .replace(line, QStringLiteral("<%1>%2</%1>").arg(QLatin1String(element), QLatin1String(value)))
                     .toLatin1();
    }
    const QString handEdited = dir.filePath(QStringLiteral("edited.xml"));
    writeFile(handEdited, edited);
    installMapping();
    // C17 and C22 are taken in besides the three edited cells, so a refused value that still
    // reached the computed figures would show.
    const QStringList before{cell(demo_quarter::kMainSheet, "C11"), cell(demo_quarter::kMainSheet, "C12"),
                             cell(demo_quarter::kMainSheet, "E5"), cell(demo_quarter::kMainSheet, "C17"),
                             cell(demo_quarter::kMainSheet, "C22")};

    ZarnMessageBox::ClearLastShown();
    ZarnFileDialog::SetNextName(handEdited);
    window->Action("actImportXMLData")->trigger();
    const QList<ZarnMessageBox::Record> shown = ZarnMessageBox::Shown();
    // Exactly two boxes: one that lists the refusals together and one that closes the import. A
    // box for each value would make four.
    ASSERT_EQ(shown.size(), 2) << shownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shown[0].caption, QStringLiteral("导入错误"));
    EXPECT_EQ(shown[0].icon, ZarnMessageBox::Icon::Error);
    EXPECT_EQ(shown[0].text, QStringLiteral("以下单元格导入的值未被接受，单元格保留原值：\r\n"
                                            "主表!E5 “2026-13-45”：“2026-13-45”不是有效的日期，请按年月日输入，"
                                            "如2026-12-14或20261214。\r\n"
                                            "主表!C11 “abc”：不是此单元格可以接受的数值\r\n"
                                            "主表!C12 “1E16”：不是此单元格可以接受的数值"));
    EXPECT_EQ(shown[1].text, QStringLiteral("报表数据已导入，其中3个值未导入（见“导入错误”），相应单元格保留原值。"
                                            "请核对后再保存。"));
    EXPECT_FALSE(shownTexts().contains(QStringLiteral("报表数据导入成功。")));
    // The extra parentheses keep the commas inside the braces from being read as separators
    // between the macro's arguments.
    EXPECT_EQ((QStringList{cell(demo_quarter::kMainSheet, "C11"), cell(demo_quarter::kMainSheet, "C12"),
                           cell(demo_quarter::kMainSheet, "E5"), cell(demo_quarter::kMainSheet, "C17"),
                           cell(demo_quarter::kMainSheet, "C22")}),
              before);

    // What was taken files as it was exported, with no value the user did not see.
    window->SaveForm(true);
    const QString again = dir.filePath(QStringLiteral("again.xml"));
    exportTo(again);
    ASSERT_EQ(lastText(), QStringLiteral("已成功导出1个申报报盘文件。"));
    // Byte equality with the first export shows that the refused values left no trace in the saved
    // form, not even one the display would hide.
    EXPECT_EQ(readFile(again), readFile(exported));
}

// A form that holds an error value, a text in an amount or a computed
// figure of more than fifteen digits (here written past the checks, as an
// older client or a hand-edited file could have put it there) is never
// exported or filed, and 审核 names the cells as errors. 联网申报 refuses
// it before it asks anything or saves the form.
TEST_F(EditorExportTest, FormHoldingAnUnfileableValueIsRefusedByExportFilingAndCheck)
{
    // Coordinates count from 0, so row 10 is C11 and row 17 is C18. In named, the second case ends
    // at the opening bracket because the exact digits of the huge figure are not part of the
    // check. The keys are the cells that must be among the findings; others may be there too.
    struct Case {
        const char* what;
        int col, row;  // the cell of 主表 written past the checks
        workbook::CellValue written, sound;
        QStringList named;
        std::vector<const char*> keys;
    } const cases[] = {
        {"text in an amount", 2, 10, workbook::CellValue::text(QStringLiteral("abc")),
         workbook::CellValue::number(0),
         {QStringLiteral("主表!C11（abc）"), QStringLiteral("主表!C17（#VALUE!）")},
         {"0_2_10", "0_2_16", "0_2_18", "0_2_21"}},
        {"a locked rate giving a tax of 22 digits", 2, 17, workbook::CellValue::number(1E16),
         workbook::CellValue::number(0.25),
         {QStringLiteral("主表!C19（"), QStringLiteral("主表!C22（")},
         {"0_2_18", "0_2_21"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(QStringLiteral("111"));
        demo_quarter::Fill(frame());
        // Writing to the workbook directly goes past the checks that EnterCellText makes on typed
        // input. The recalculation after it carries the bad value on: "abc" in C11 makes C17 show
        // #VALUE!, and a rate of 1E16 on a six-digit base gives a tax of 22 digits.
        frame().Book().setCellValue(demo_quarter::kMainSheet, c.col, c.row, c.written);
        frame().Book().recalculate();
        // The form is saved in its bad state so that the single box expected from the export
        // cannot be the question about unsaved changes.
        window->SaveForm(true);

        // 审核.
        ZarnMessageBox::ClearLastShown();
        window->Action("actFormValidate")->trigger();
        // value(0) gives an empty text when no box was shown, so a missing box fails the
        // comparison instead of reading past the end of the list.
        EXPECT_EQ(shownTexts().value(0), QStringLiteral("报表审核发生问题，可能存在数据错误！"));
        const QStringList keys = frame().FindingKeys();
        for (const char* key : c.keys)
            EXPECT_TRUE(keys.contains(QString::fromLatin1(key))) << key << " " << keys.join(u' ').toStdString();

        // 申报报盘文件: refused at once, without first asking whether to go on
        // past the findings.
        const QString path = dir.filePath(QStringLiteral("refused.xml"));
        // The case before ended with a good export to this same path; without the removal its file
        // would look like one written past the refusal.
        QFile::remove(path);
        ZarnMessageBox::ClearLastShown();
        exportTo(path);
        ASSERT_EQ(ZarnMessageBox::Shown().size(), 1) << shownTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(ZarnMessageBox::Shown().front().icon, ZarnMessageBox::Icon::Error);
        EXPECT_TRUE(lastText().startsWith(QStringLiteral("报表中以下单元格的值不能申报"))) << lastText().toStdString();
        for (const QString& named : c.named)
            EXPECT_TRUE(lastText().contains(named)) << lastText().toStdString();
        EXPECT_FALSE(QFile::exists(path));

        // 联网申报: refused before anything is sent, also with the account's
        // online login in place.
        tabledb::Query(dm->Database(), QStringLiteral("update Account set TaxpayerPWD='secret' where ID=:id"))
            .bind(QStringLiteral("id"), accountId)
            .exec();
        ZarnMessageBox::ClearLastShown();
        EXPECT_FALSE(frame().SubmitForm(false));
        ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
        EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Error);
        EXPECT_TRUE(lastText().contains(c.named.front())) << lastText().toStdString();
        // A refused filing must leave the form open for submission, or the user could not file it
        // after putting the value right.
        EXPECT_TRUE(frame().CanSubmit());
        // The functions that build the outgoing data refuse on their own account, so a caller that
        // skipped the checks of the menu would still get no data.
        EXPECT_THROW(frame().BuildZfdStream(false, true, -1), TZarnException);
        EXPECT_THROW(frame().GetFormDataXml(), TZarnException);

        // The tool bar's 联网申报 on the modified form: the refusal comes
        // first, with no question whether to file or to save it.
        frame().SetModified(true);
        ZarnMessageBox::ClearLastShown();
        window->Action("actFormSubmit")->trigger();
        ASSERT_EQ(ZarnMessageBox::Shown().size(), 1) << shownTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(ZarnMessageBox::Shown().front().caption, QStringLiteral("报表提交"));
        EXPECT_EQ(ZarnMessageBox::Shown().front().icon, ZarnMessageBox::Icon::Error);
        EXPECT_TRUE(lastText().contains(c.named.front())) << lastText().toStdString();
        // Still modified means that the refused filing did not save the form on the way.
        EXPECT_TRUE(frame().Modified());

        // Put right, the form goes out again.
        frame().Book().setCellValue(demo_quarter::kMainSheet, c.col, c.row, c.sound);
        frame().Book().recalculate();
        window->SaveForm(true);
        ZarnMessageBox::ClearLastShown();
        exportTo(path);
        EXPECT_EQ(lastText(), QStringLiteral("已成功导出1个申报报盘文件。"));
        EXPECT_TRUE(QFile::exists(path));
        window.reset();
    }
}

// Figures of 10^13 to 10^15 typed or imported into 附表一: what the form
// computes from them is shown as it is, to the cent, never rounded to
// fifteen digits; a computed amount of fourteen integer digits or more (its
// cents past the fifteen digits the workbook computes with) is named by
// 审核 and refused by 导出 and 联网申报, and what is filed below is exact.
TEST_F(EditorExportTest, FiguresPastTheCentsAreRefusedAndTheRestFiledExact)
{
    // The tax is a quarter of the total: 9999999999999.54 / 4 = 2499999999999.885, filed as .89,
    // and 4444444444444.02 / 4 = 1111111111111.005, filed as .01. With cents,
    // 10,000,000,000,000.00 takes sixteen digits and is refused, though its tax of
    // 2,500,000,000,000.00 would fit in fifteen.
    struct Case {
        const char* what;
        const char* income;    // 附表一 C3
        const char* other;     // 附表一 C4, nullptr: none
        const char* total;     // 附表一 C5 as shown
        const char* tax;       // 主表 C19 as shown
        const char* filedTax;  // the filed <ynsdse>; nullptr: refused
        const char* key;       // the finding of the cell named
        const char* named;     // how the refusals name it
        // Comes last with a default, so the refused cases can leave it out.
        const char* filedTotal = nullptr;  // the filed <yysrhj>
    } const cases[] = {
        {"thirteen digits and cents", "9999999999999.99", nullptr, "9,999,999,999,999.99", "2,500,000,000,000.00",
         "2500000000000.00", nullptr, nullptr, "9999999999999.99"},
        // The tax is rounded from the exact quarter, not from the double's.
        {"a quarter with a half cent", "9999999999999.54", nullptr, "9,999,999,999,999.54", "2,499,999,999,999.89",
         "2499999999999.89", nullptr, nullptr, "9999999999999.54"},
        {"a quarter of two cents", "4444444444444.02", nullptr, "4,444,444,444,444.02", "1,111,111,111,111.01",
         "1111111111111.01", nullptr, nullptr, "4444444444444.02"},
        {"a sum with a half cent", "4444444444443.01", "1.01", "4,444,444,444,444.02", "1,111,111,111,111.01",
         "1111111111111.01", nullptr, nullptr, "4444444444444.02"},
        {"fourteen digits", "10000000000000", nullptr, "10,000,000,000,000.00", "2,500,000,000,000.00", nullptr,
         "1_2_4", "附表一!C5（10,000,000,000,000.00）"},
        {"a tax with cents past fifteen digits", "99999999999999", nullptr, "99,999,999,999,999.00",
         "24,999,999,999,999.75", nullptr, "0_2_18", "主表!C19（24,999,999,999,999.75）"},
        {"fifteen digits", "999999999999999", nullptr, "999,999,999,999,999.00", "249,999,999,999,999.75", nullptr,
         "0_2_18", "主表!C19（249,999,999,999,999.75）"},
        {"a sum of sixteen digits", "999999999999999", "999999999999999", "1,999,999,999,999,998.00",
         "499,999,999,999,999.50", nullptr, "1_2_4", "附表一!C5（1,999,999,999,999,998.00）"},
    };
    for (const bool imported : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(imported ? "imported: " : "typed: ") + c.what);
            // Plain filing files, online filing.
            open(QStringLiteral("1001"));
            tabledb::Query(dm->Database(), QStringLiteral("update Account set TaxpayerPWD='secret' where ID=:id"))
                .bind(QStringLiteral("id"), accountId)
                .exec();
            if (imported) {
                installMapping();
                // A minimal hand-written file: zyywsr fills C3 of 附表一 and qtywsr fills C4. It
                // holds bare element names, so the mapping installed above has to tell which cells
                // they belong to.
                QByteArray file = "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<qysdsyjsb><fb1><zyywsr>"
                                  + QByteArray(c.income) + "</zyywsr>";
                if (c.other)
                    file += "<qtywsr>" + QByteArray(c.other) + "</qtywsr>";
                file += "</fb1></qysdsyjsb>\r\n";
                const QString path = dir.filePath(QStringLiteral("figures.xml"));
                writeFile(path, file);
                ZarnMessageBox::ClearLastShown();
                ZarnFileDialog::SetNextName(path);
                window->Action("actImportXMLData")->trigger();
                ASSERT_EQ(lastText(), QStringLiteral("报表数据导入成功。")) << shownTexts().join(u'|').toStdString();
            } else {
                frame().ActivateSheet(frame().FindSheetPosition(demo_quarter::kIncomeSheet));
                // The typed way passes through the editor's input checks, so figures of up to
                // fifteen digits must be accepted there; the refusal belongs to filing, not to
                // typing.
                ASSERT_TRUE(frame().EnterCellText(QStringLiteral("C3"), QString::fromLatin1(c.income)));
                if (c.other)
                    ASSERT_TRUE(frame().EnterCellText(QStringLiteral("C4"), QString::fromLatin1(c.other)));
            }
            // The total and the tax are compared as shown before any check runs: even a figure
            // that will be refused has to be displayed to the cent.
            EXPECT_EQ(cell(demo_quarter::kIncomeSheet, "C5"), QString::fromUtf8(c.total));
            EXPECT_EQ(cell(demo_quarter::kMainSheet, "C19"), QString::fromUtf8(c.tax));
            window->SaveForm(true);

            // 审核.
            ZarnMessageBox::ClearLastShown();
            window->Action("actFormValidate")->trigger();
            const QStringList keys = frame().FindingKeys();
            if (c.key)
                EXPECT_TRUE(keys.contains(QString::fromLatin1(c.key))) << keys.join(u' ').toStdString();
            else
                EXPECT_FALSE(keys.contains(QStringLiteral("0_2_18")) || keys.contains(QStringLiteral("1_2_4")))
                    << keys.join(u' ').toStdString();

            // 导出 and the filed XML.
            const QString path = dir.filePath(QStringLiteral("filed.xml"));
            // The path is shared by the cases, so an accepted case's file has to go before a
            // refused one checks that none exists.
            QFile::remove(path);
            ZarnMessageBox::ClearLastShown();
            ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);  // past other findings, if any
            exportTo(path);
            if (c.filedTax) {
                const QByteArray filed = readFile(path);
                EXPECT_TRUE(filed.contains("<ynsdse>" + QByteArray(c.filedTax) + "</ynsdse>")) << filed.constData();
                EXPECT_TRUE(filed.contains("<yysrhj>" + QByteArray(c.filedTotal) + "</yysrhj>")) << filed.constData();
                // The export and the online data are built from the same figures, so both have to
                // carry the tax with the same digits.
                EXPECT_TRUE(frame().GetFormDataXml().contains("<ynsdse>" + QByteArray(c.filedTax) + "</ynsdse>"));
                window.reset();
                continue;
            }
            EXPECT_FALSE(QFile::exists(path));
            EXPECT_TRUE(lastText().startsWith(QStringLiteral("报表中以下单元格的值不能申报"))) << lastText().toStdString();
            EXPECT_TRUE(lastText().contains(QString::fromUtf8(c.named))) << lastText().toStdString();
            EXPECT_THROW(frame().GetFormDataXml(), TZarnException);

            // 联网申报: refused before anything is sent.
            ZarnMessageBox::ClearLastShown();
            // Returns false with the login in place, so the refusal comes from the figure. The
            // form must remain open for submission afterwards.
            EXPECT_FALSE(frame().SubmitForm(false));
            EXPECT_TRUE(lastText().contains(QString::fromUtf8(c.named))) << lastText().toStdString();
            EXPECT_TRUE(frame().CanSubmit());
            window.reset();
        }
    }
}

// A filing file that gives a line the form computes or fills itself another
// value than the form holds: each is named in the 导入错误 box by its cell,
// and the closing box counts them instead of telling success. A file of
// another document element, or with nothing the form imports, is refused
// whole; one of another taxpayer or period is taken only when the user says
// so, and its taxpayer and period never are.
TEST_F(EditorExportTest, ImportNamesWhatItDidNotTakeAndAsksBeforeForeignFigures)
{
    // A form made by the wizard holds its period (参数 C4, C5).
    open(QStringLiteral("1"), params({{kColC, 3, QStringLiteral("2024-01-01")}, {kColC, 4, QStringLiteral("2024-12-31")}}));
    demo_quarter::Fill(frame());
    window->SaveForm(true);
    const QString exported = dir.filePath(QStringLiteral("filing.xml"));
    exportTo(exported);
    ASSERT_EQ(lastText(), QStringLiteral("已成功导出1个申报报盘文件。"));
    installMapping();
    const QByteArray whole = readFile(exported);
    // Starts from the untouched export each time, so changes do not add up from one call to the
    // next. The result goes to the same edited.xml, so a file has to be imported before the next
    // one is made. A change whose text is not found fails the test instead of passing unnoticed.
    const auto edited = [&](std::vector<std::pair<QByteArray, QByteArray>> changes) {
        QByteArray bytes = whole;
        for (const auto& [from, to] : changes) {
            EXPECT_TRUE(bytes.contains(from)) << from.constData();
            bytes.replace(from, to);
        }
        const QString path = dir.filePath(QStringLiteral("edited.xml"));
        writeFile(path, bytes);
        return path;
    };
    const auto import = [&](const QString& path) {
        ZarnMessageBox::ClearLastShown();
        ZarnFileDialog::SetNextName(path);
        window->Action("actImportXMLData")->trigger();
    };
    // Two computed cells of 主表 and the computed total of 附表一, the same three the altered file
    // below tries to overwrite.
    const QStringList before{cell(demo_quarter::kMainSheet, "C10"), cell(demo_quarter::kMainSheet, "C19"),
                             cell(demo_quarter::kIncomeSheet, "C5")};
    const auto unchanged = [&] {
        return QStringList{cell(demo_quarter::kMainSheet, "C10"), cell(demo_quarter::kMainSheet, "C19"),
                           cell(demo_quarter::kIncomeSheet, "C5")}
            == before;
    };
    // Reads the first value of an element from the untouched export, so the expected texts need
    // not repeat the demo's figures. It gives an empty text if the element is not there.
    const auto filed = [&](const char* element) {
        const QRegularExpression line(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(element)));
        return line.match(QString::fromLatin1(whole)).captured(1).toLatin1();
    };
    const auto tagged = [](const char* element, const QByteArray& value) {
        return "<" + QByteArray(element) + ">" + value + "</" + QByteArray(element) + ">";
    };

    // Computed lines: 应纳所得税额, a sixteen-digit total, 利润总额.
    import(edited({{tagged("ynsdse", filed("ynsdse")), tagged("ynsdse", "99999.00")},
                   {tagged("yysrhj", filed("yysrhj")), tagged("yysrhj", "1234567890123456.00")},
                   {tagged("lrze", filed("lrze")) + "\r\n<tdywjsdynssde>",
                    tagged("lrze", "1.00") + "\r\n<tdywjsdynssde>"}}));
    // The lrze change takes in the start of the following line, so it hits the one place where
    // tdywjsdynssde comes next; replace() would otherwise change each equal lrze line in the file.
    // The sixteen-digit total has to be quoted exactly as the file gives it, without rounding.
    QList<ZarnMessageBox::Record> shown = ZarnMessageBox::Shown();
    ASSERT_EQ(shown.size(), 2) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(shown[0].caption, QStringLiteral("导入错误"));
    EXPECT_EQ(shown[0].text, QStringLiteral("以下单元格导入的值未被接受，单元格保留原值：\r\n"
                                            "主表!C10 “1.00”：此单元格的值由公式计算，不能导入其他值\r\n"
                                            "主表!C19 “99999.00”：此单元格的值由公式计算，不能导入其他值\r\n"
                                            "附表一!C5 “1234567890123456.00”：此单元格的值由公式计算，不能导入其他值"));
    EXPECT_EQ(shown[1].text, QStringLiteral("报表数据已导入，其中3个值未导入（见“导入错误”），相应单元格保留原值。"
                                            "请核对后再保存。"));
    EXPECT_TRUE(unchanged());

    // Another document element; nothing the form imports.
    for (const auto& [path, reason] :
         {std::pair{edited({{"<qysdsyjsb>", "<other>"}, {"</qysdsyjsb>", "</other>"}}),
                    QStringLiteral("导入文件的根元素是<other>，本报表的申报数据是<qysdsyjsb>，不是本报表的数据，未导入任何数据。")},
          std::pair{dir.filePath(QStringLiteral("foreign.xml")),
                    QStringLiteral("导入文件中没有本报表可以导入的数据，未导入任何数据。")}}) {
        if (path.endsWith(QStringLiteral("foreign.xml")))
            writeFile(path, "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<qysdsyjsb><zb><other>1</other></zb></qysdsyjsb>");
        // The import before may have marked the form as changed. Clearing the mark lets the check
        // below speak for this import alone.
        frame().SetModified(false);
        import(path);
        EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("报表数据导入失败！\n") + reason});
        EXPECT_FALSE(frame().Modified());
        EXPECT_TRUE(unchanged());
    }

    // Another taxpayer's, another period's: asked first; No takes nothing.
    const QByteArray number = filed("nsrsbh");
    const QByteArray begin = filed("sssqq");
    const QByteArray end = filed("sssqz");
    // An empty number or date would make the replaced text a bare pair of tags and the comparison
    // with the form meaningless.
    ASSERT_FALSE(number.isEmpty());
    ASSERT_FALSE(begin.isEmpty());
    const struct {
        const char* what;
        std::vector<std::pair<QByteArray, QByteArray>> changes;
        QString difference;
    } foreign[] = {
        {"taxpayer", {{tagged("nsrsbh", number), tagged("nsrsbh", "91110000OTHER0001X")}},
         QStringLiteral("文件中的纳税人识别号为“91110000OTHER0001X”，本报表的纳税人识别号为“%1”")
             .arg(QString::fromLatin1(number))},
        {"period", {{tagged("sssqq", begin), tagged("sssqq", "2023-01-01")}, {tagged("sssqz", end), tagged("sssqz", "2023-12-31")}},
         QStringLiteral("文件中的所属时期为2023-01-01至2023-12-31，本报表的所属时期为%1至%2")
             .arg(QString::fromLatin1(begin), QString::fromLatin1(end))},
    };
    // Each file is imported twice, answered first with No and then with Yes, and the form's own
    // figures are put back before the next case.
    for (const auto& f : foreign) {
        SCOPED_TRACE(f.what);
        std::vector<std::pair<QByteArray, QByteArray>> changes = f.changes;
        // The file's figures differ from the form's: what Yes takes shows.
        changes.push_back({tagged("sjyjsdse", filed("sjyjsdse")), tagged("sjyjsdse", "17000.00")});
        // The emptied element brings no figure that could be refused, so the import after Yes can
        // close with the plain success message.
        changes.push_back({tagged("bqybtsdse", filed("bqybtsdse")), tagged("bqybtsdse", "")});
        const QString path = edited(changes);
        frame().SetModified(false);
        ZarnMessageBox::SetNextAnswer(QMessageBox::No);
        import(path);
        shown = ZarnMessageBox::Shown();
        ASSERT_EQ(shown.size(), 1) << shownTexts().join(u'|').toStdString();
        EXPECT_EQ(shown[0].icon, ZarnMessageBox::Icon::Question);
        EXPECT_EQ(shown[0].text, QStringLiteral("导入文件不是本报表纳税人或所属时期的数据：\r\n") + f.difference
                                     + QStringLiteral("\r\n是否仍然导入文件中的报表数据？"));
        EXPECT_FALSE(frame().Modified());
        // 15,000.00 is the form's own figure and the file has 17000.00, so this tells whether No
        // really kept the file out.
        EXPECT_EQ(cell(demo_quarter::kMainSheet, "C21"), QStringLiteral("15,000.00"));

        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        import(path);
        EXPECT_EQ(lastText(), QStringLiteral("报表数据导入成功。")) << shownTexts().join(u'|').toStdString();
        EXPECT_EQ(cell(demo_quarter::kMainSheet, "C21"), QStringLiteral("17,000.00"));
        // Saying Yes takes the figures, not the identity: the data to be filed still carries the
        // form's own taxpayer number and first day of the period.
        EXPECT_TRUE(frame().GetFormDataXml().contains(tagged("nsrsbh", number)));
        EXPECT_TRUE(frame().GetFormDataXml().contains(tagged("sssqq", begin)));
        // Back to the form's own figures.
        import(exported);
        ASSERT_EQ(lastText(), QStringLiteral("报表数据导入成功。"));
    }

    // A 填表日期 on the first day of the period is the form's input, no
    // mark of the period: a file's other date is taken without a question.
    frame().ActivateSheet(frame().FindSheetPosition(demo_quarter::kMainSheet));
    // Gives the 填表日期 cell the same text as the first day of the period, so a check that recognised
    // the period by its value would mistake this cell for it.
    ASSERT_TRUE(frame().EnterCellText(QStringLiteral("E5"), QString::fromLatin1(begin)));
    ASSERT_EQ(cell(demo_quarter::kMainSheet, "E5"), QString::fromLatin1(begin));
    import(edited({{tagged("tbrq", filed("tbrq")), tagged("tbrq", "20240105")}}));
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("报表数据导入成功。")});
    EXPECT_EQ(cell(demo_quarter::kMainSheet, "E5"), QStringLiteral("2024-01-05"));
}

// A filing file whose locked tax rate (主表 C18) was changed by hand: the
// rate is not taken, it is named in the one 导入错误 box, the rate and the
// tax it gives stay, and the closing box counts it.
TEST_F(EditorExportTest, LockedRateFromAFilingFileIsRefusedAndNamed)
{
    const QString exported = exportFilled();
    installMapping();
    const QStringList before{cell(demo_quarter::kMainSheet, "C18"), cell(demo_quarter::kMainSheet, "C19"),
                             cell(demo_quarter::kMainSheet, "C22")};
    // The cell shows 25.00% where the file has 0.25; the search text below uses the file's form.
    ASSERT_EQ(before.front(), QStringLiteral("25.00%"));
    // A number far too large, a believable rate and a text: the three must give the same message,
    // because the value itself is not what is judged.
    for (const char* value : {"1E16", "0.3", "abc"}) {
        SCOPED_TRACE(value);
        QByteArray edited = readFile(exported);
        // Without this line an export that wrote the rate differently would be imported unaltered,
        // and the case would test nothing.
        ASSERT_TRUE(edited.contains("<sl>0.25</sl>"));
        edited.replace("<sl>0.25</sl>", "<sl>" + QByteArray(value) + "</sl>");
        const QString path = dir.filePath(QStringLiteral("rate.xml"));
        writeFile(path, edited);
        ZarnMessageBox::ClearLastShown();
        ZarnFileDialog::SetNextName(path);
        window->Action("actImportXMLData")->trigger();
        const QList<ZarnMessageBox::Record> shown = ZarnMessageBox::Shown();
        ASSERT_EQ(shown.size(), 2) << shownTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(shown[0].caption, QStringLiteral("导入错误"));
        EXPECT_EQ(shown[0].text, QStringLiteral("以下单元格导入的值未被接受，单元格保留原值：\r\n"
                                                "主表!C18 “%1”：此单元格不能输入，不能导入其他值")
                                     .arg(QLatin1String(value)));
        EXPECT_EQ(shown[1].text, QStringLiteral("报表数据已导入，其中1个值未导入（见“导入错误”），相应单元格保留原值。"
                                                "请核对后再保存。"));
        EXPECT_EQ((QStringList{cell(demo_quarter::kMainSheet, "C18"), cell(demo_quarter::kMainSheet, "C19"),
                               cell(demo_quarter::kMainSheet, "C22")}),
                  before);
    }
}

// An import that changes the figures checks the form again: the findings
// of an earlier 审核 go with the values they judged, and the formula bar
// shows what the current cell holds now.
TEST_F(EditorExportTest, ImportChecksTheFormAgainAndRefreshesTheFormulaBar)
{
    const QString exported = exportFilled();
    installMapping();

    // A loss: 利润总额 negative and the tax paid above the tax due, two doubts.
    frame().ActivateSheet(frame().FindSheetPosition(demo_quarter::kIncomeSheet));
    // Costs of 2,000,000 against an income of 1,200,000 turn 利润总额 in C10 negative, and the 16000
    // entered in C21 is then more than the tax due.
    ASSERT_TRUE(frame().EnterCellText(QStringLiteral("C11"), QStringLiteral("2000000")));
    frame().ActivateSheet(frame().FindSheetPosition(demo_quarter::kMainSheet));
    ASSERT_TRUE(frame().EnterCellText(QStringLiteral("C21"), QStringLiteral("16000")));
    ASSERT_TRUE(cell(demo_quarter::kMainSheet, "C10").startsWith(u'-'));
    ZarnMessageBox::ClearLastShown();
    window->Action("actFormValidate")->trigger();
    // The list must match exactly: C10 and C21 of 主表, nothing else. That makes the empty list
    // after the import a real change.
    ASSERT_EQ(frame().FindingKeys(), (QStringList{QStringLiteral("0_2_9"), QStringLiteral("0_2_20")}));
    auto* bar = frame().findChild<QLineEdit*>(QStringLiteral("edtFormula"));
    ASSERT_NE(bar, nullptr);
    // The bar shows the value without separators or decimals, unlike the cell's 16,000.00.
    ASSERT_EQ(bar->text(), QStringLiteral("16000"));

    ZarnMessageBox::ClearLastShown();
    ZarnFileDialog::SetNextName(exported);
    window->Action("actImportXMLData")->trigger();
    ASSERT_EQ(lastText(), QStringLiteral("报表数据导入成功。"));
    EXPECT_FALSE(cell(demo_quarter::kMainSheet, "C10").startsWith(u'-'));
    EXPECT_TRUE(frame().FindingKeys().isEmpty()) << frame().FindingKeys().join(u' ').toStdString();
    // The current cell has not moved, so the bar cannot have been refreshed by a change of cell;
    // the import itself has to update it.
    EXPECT_EQ(frame().CurrentCellName(), QStringLiteral("C21"));
    EXPECT_EQ(bar->text(), QStringLiteral("15000"));
}

// Files the import cannot read say why, in Chinese, before any cell changes.
TEST_F(EditorExportTest, UnreadableImportFileNamesItsCause)
{
    open(QStringLiteral("1"));
    installMapping();
    // The form is opened but not filled, so it is unmodified and the export needs no save. The
    // file serves as the source of the one that is cut short.
    exportTo(dir.filePath(QStringLiteral("whole.xml")));
    const QByteArray whole = readFile(dir.filePath(QStringLiteral("whole.xml")));
    ASSERT_FALSE(whole.isEmpty());
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* reason;
    } const cases[] = {
        {"empty", {}, "导入文件没有任何内容，未导入任何数据。"},
        {"blanks only", "  \r\n", "导入文件没有任何内容，未导入任何数据。"},
        {"cut short", whole.left(whole.size() / 2), "文件不完整"},
        {"missing", {}, "无法打开导入文件："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("bad.xml"));
        // The file of the case before is removed, so in the "missing" case nothing is at the path
        // when the import tries to open it.
        QFile::remove(path);
        // QLatin1String compares the characters; comparing the two char pointers would depend on
        // where the compiler puts the literals.
        if (QLatin1String(c.what) != QLatin1String("missing"))
            writeFile(path, c.bytes);
        ZarnMessageBox::ClearLastShown();
        ZarnFileDialog::SetNextName(path);
        window->Action("actImportXMLData")->trigger();
        EXPECT_TRUE(lastText().startsWith(QStringLiteral("报表数据导入失败！\n"))) << lastText().toStdString();
        // Searched for instead of compared whole, since the message may say more, such as the
        // place where a cut file ends.
        EXPECT_TRUE(lastText().contains(QString::fromUtf8(c.reason))) << lastText().toStdString();
        // No English of the parser or the system inside the Chinese text.
        EXPECT_FALSE(lastText().contains(QRegularExpression(QStringLiteral("[a-z]{3,}")))) << lastText().toStdString();
        EXPECT_FALSE(frame().Modified());
    }
}

// The client shows its windows in its own locale; what it files must not
// change with it. The same quarter filled in the C locale and in the
// program's gives the same form-data XML (the text the submission signs and
// sends) and the same filing file, byte for byte.
TEST_F(EditorExportTest, FiledReturnIsTheSameInEveryLocale)
{
    struct Filed {
        QByteArray formData;
        QByteArray exported;
    };
    // Runs a whole filing from a new form to the exported file and returns both outputs. It closes
    // its window at the end, so the next run starts from nothing but the locale in force.
    const auto fill = [this](const QString& name) {
        Filed filed;
        // User and clock are fixed here, so the two runs cannot differ by a name or a time; the
        // locale is the one thing that changes.
        installYearForm(QStringLiteral("demo-income-tax"), QStringLiteral("1"), {}, QStringLiteral("op1"),
                        QDateTime(QDate(2025, 1, 20), QTime(9, 30)));
        OpenWindow();
        demo_quarter::Fill(frame());
        window->SaveForm(true);
        EXPECT_EQ(cell(demo_quarter::kMainSheet, "C21"), QStringLiteral("15,000.00"));
        filed.formData = frame().GetFormDataXml();
        exportTo(dir.filePath(name));
        EXPECT_EQ(lastText(), QStringLiteral("已成功导出1个申报报盘文件。"));
        filed.exported = readFile(dir.filePath(name));
        window.reset();
        return filed;
    };
    const Filed plain = fill(QStringLiteral("c.xml"));
    Filed chinese;
    {
        // The object lives for this block, and fill() opens and closes its window within it, so
        // the second form is created, filled and exported under the program's locale.
        const ProgramLocale locale;
        // If the locale had not taken effect, both runs would be the same and the comparison below
        // would prove nothing.
        ASSERT_EQ(QLocale().name(), QStringLiteral("zh_CN"));
        chinese = fill(QStringLiteral("zh_CN.xml"));
    }
    // Two failed runs would both give empty bytes and compare as equal.
    ASSERT_FALSE(plain.formData.isEmpty());
    ASSERT_FALSE(plain.exported.isEmpty());
    EXPECT_EQ(chinese.formData, plain.formData);
    EXPECT_EQ(chinese.exported, plain.exported);
}

// The mapping export writes cell addresses where a filing file has values. The test compares these
// addresses with the installed mapping and checks that the form's file, cells and modified mark
// are as before.
TEST_F(EditorExportTest, MappingExportLeavesTheFormAsItWas)
{
    open(QStringLiteral("1"));
    // Taken before the action, so the form's file can be compared byte for byte afterwards.
    const QByteArray formFile = readFile(fileName);
    const QString before = cell(demo_quarter::kIncomeSheet, "C3");
    const QString path = dir.filePath(QStringLiteral("mapping.xml"));
    ZarnFileDialog::SetNextName(path);
    window->Action("actExporttMapping")->trigger();
    EXPECT_EQ(lastText(), QStringLiteral("已成功导出1个申报报盘文件。"));
    // The installed mapping of the demo return takes every cell this
    // document names (and the schedules' cells past its pages besides).
    const auto addresses = [](const QByteArray& xml) {
        // A std::set is sorted, which std::includes below requires of both ranges.
        std::set<std::pair<QString, QString>> found;
        static const QRegularExpression entry(QStringLiteral("<(\\w+)>(\\d+![A-Z]+\\d+)</\\1>"));
        for (auto m = entry.globalMatch(QString::fromLatin1(xml)); m.hasNext();) {
            const QRegularExpressionMatch match = m.next();
            found.insert({match.captured(1), match.captured(2)});
        }
        return found;
    };
    const auto exportedAddresses = addresses(readFile(path));
    const auto installedAddresses = addresses(readFile(kMapping));
    EXPECT_TRUE(std::includes(installedAddresses.begin(), installedAddresses.end(), exportedAddresses.begin(),
                              exportedAddresses.end()));
    // An empty set is included in any other, so one known entry has to be present for the
    // inclusion to mean something.
    EXPECT_TRUE(exportedAddresses.count({QStringLiteral("zyywsr"), QStringLiteral("1!C3")}));
    // An entry that must be in the installed mapping, so that file was read and parsed too.
    EXPECT_TRUE(installedAddresses.count({QStringLiteral("qtjm"), QStringLiteral("3!C5")}));
    EXPECT_EQ(readFile(fileName), formFile);
    EXPECT_EQ(cell(demo_quarter::kIncomeSheet, "C3"), before);
    EXPECT_FALSE(frame().Modified());
}

// Checks the name the save dialog proposes for Excel copies. The form's pattern comes first;
// without it the title is used, with the sheet's name added when one sheet of several is exported.
TEST_F(EditorExportTest, ExcelFileNames)
{
    const Adjust noPattern = params({{kColC, kExcelPatternRow, QString()}});
    // The 0 in column C of these three rows leaves the form with one sheet. Its name is then left
    // out of the proposal, as there is nothing to tell it apart from.
    const Adjust oneSheet = [](workbook::Workbook& book) {
        for (int row : {15, 16, 17})
            book.setCellText(kParams, kColC, row, QStringLiteral("0"));
        book.setCellText(kParams, kColC, kExcelPatternRow, QString());
    };
    const struct {
        const char* what;
        Adjust adjust;
        const char* action;
        QString proposed;
    } cases[] = {
        {"the form's pattern", {}, "actExportCurrentFormAsExcel", QStringLiteral("QYSDSYJ_20240101_20241231_TAXPAYER1.xlsx")},
        {"one sheet of many", noPattern, "actExportCurrentFormAsExcel", kTitle + QStringLiteral("_主表.xlsx")},
        {"every sheet", noPattern, "actExportAllFormsAsExcel", kTitle + QStringLiteral(".xlsx")},
        {"a one-sheet form", oneSheet, "actExportCurrentFormAsExcel", kTitle + QStringLiteral(".xlsx")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open(QStringLiteral("111"), c.adjust);
        // The empty name cancels the dialog. It has been recorded by then, so the proposal can be
        // read without writing a file.
        ZarnFileDialog::SetNextName(QString());
        window->Action(c.action)->trigger();
        ASSERT_TRUE(ZarnFileDialog::LastShown());
        EXPECT_EQ(ZarnFileDialog::LastShown()->folder, c.proposed);
        EXPECT_EQ(ZarnFileDialog::LastShown()->filter, QStringLiteral("Excel文件 (*.xlsx)"));
        window.reset();
    }
}

// Chooses two of four sheets in the chooser and reads the written file back, then covers a refused
// chooser and a form without Excel export.
TEST_F(EditorExportTest, ExcelCopiesOfChosenSheets)
{
    open(QStringLiteral("111"));
    demo_quarter::Fill(frame());
    window->SaveForm(true);
    const QString path = dir.filePath(QStringLiteral("two"));
    // A failed assertion inside the callback returns from the callback alone, and a callback that
    // never ran would fail nothing. This flag shows that the chooser did open.
    bool offered = false;
    // Has to be set up before the action is triggered, because the trigger does not return while
    // the modal chooser is open.
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TFormExportAndPrintDialog*>(modal);
        ASSERT_TRUE(dialog);
        offered = true;
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("导出/打印表单"));
        EXPECT_EQ(dialog->OkButton()->text(), QStringLiteral("导出(&E)"));
        // Four sheets are offered: 参数 and XML are not among them.
        ASSERT_EQ(dialog->List()->count(), 4);
        // All followed by None leaves nothing ticked, whatever was ticked at the start. The two
        // sheets are then ticked in reverse order, so the file's order can be seen to follow the
        // list and not the clicks.
        dialog->AllButton()->click();
        dialog->NoneButton()->click();
        dialog->List()->item(3)->setCheckState(Qt::Checked);
        dialog->List()->item(1)->setCheckState(Qt::Checked);
        dialog->grab().save(QStringLiteral("/tmp/editor-export-chooser.png"));
        // Queued before the button is pressed, since the click goes on to the file dialog.
        ZarnFileDialog::SetNextName(path);
        dialog->OkButton()->click();
    });
    window->Action("actExportMultiFormsAsExcel")->trigger();
    EXPECT_TRUE(offered);
    EXPECT_EQ(lastText(), QStringLiteral("已成功导出报表文件。"));
    workbook::Workbook back;
    // The path was given without a suffix, so loading this name also checks that ".xlsx" was
    // added.
    workbook::XlsxImporter::loadFile(path + QStringLiteral(".xlsx"), back);
    ASSERT_EQ(back.sheetCount(), 2);
    EXPECT_EQ(back.sheet(0).caption(), QStringLiteral("附表一"));
    EXPECT_EQ(back.sheet(1).caption(), QStringLiteral("附表三"));
    // Sheet 0 of the copy is 附表一, so this is its C3, still shown in the number format of the form.
    EXPECT_EQ(back.displayText(0, 2, 2), QStringLiteral("1,200,000.00"));

    // Nothing chosen: nothing asked, nothing written.
    ZarnMessageBox::ClearLastShown();
    ZarnFileDialog::ClearLastShown();
    WhenModal([&](QWidget* modal) { modal_driver::Refuse(modal); });
    window->Action("actExportMultiFormsAsExcel")->trigger();
    EXPECT_FALSE(ZarnFileDialog::LastShown());
    EXPECT_TRUE(shownTexts().isEmpty());

    // Without the Excel flag the chooser never opens.
    window->FormType()->FtConfig = QStringLiteral("1");
    window->Action("actExportMultiFormsAsExcel")->trigger();
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("该报表不支持导出Excel文件！")});
}

// Four standard rules are put in, of which two must reach the account: C3:C4 and C6. The one for
// C11 gives way to the account's own rule, and the fourth belongs to another form type.
TEST_F(EditorExportTest, StandardRulesAreCopiedOnceAndMarkTheirCells)
{
    open(QStringLiteral("1"));
    // The key words are stored as k';-- with a quote and dashes, so they arrive unchanged in the
    // copy only if they are passed on as data. The rules share the RuleID 'x', so the copies need
    // identifiers of their own.
    const auto addStandard = [&](qint32 type, int sheet, const QString& cell, const QString& canGetData) {
        tabledb::Query(dm->Database(), QStringLiteral("insert into t_KMBalanceList_Rule_BZ(RuleID, FormType, SheetIndex, "
                                                      "CellType, CellXY, KeyWords, eWordsList, RuleSets, CanGetData, "
                                                      "Remark) values('x', :t, :s, 1, :c, 'k'';--', 'w', 'r', :g, 'm')"))
            .bind(QStringLiteral("t"), type)
            .bind(QStringLiteral("s"), sheet)
            .bind(QStringLiteral("c"), cell)
            .bind(QStringLiteral("g"), canGetData)
            .exec();
    };
    addStandard(typeId, 1, QStringLiteral("C3:C4"), QStringLiteral("1"));
    addStandard(typeId, 1, QStringLiteral("C6"), QStringLiteral("0"));
    addStandard(typeId, 0, QStringLiteral("C11"), QStringLiteral("1"));
    // A rule of another form type, which must not be copied. The cell has no rule of its own, so
    // the type is what keeps it out.
    addStandard(typeId + 100, 0, QStringLiteral("C12"), QStringLiteral("1"));
    // The account's own rule for C11 stays as it is.
    tabledb::Query(dm->Database(), QStringLiteral("insert into t_KMBalanceList_Rule(RuleID, FormType, SheetIndex, CellXY, "
                                                  "KeyWords, CanGetData, AccountID, FiscalYear) values('own', :t, 0, "
                                                  "'C11', 'mine', '0', :a, 2024)"))
        .bind(QStringLiteral("t"), typeId)
        .bind(QStringLiteral("a"), accountId)
        .exec();
    // Gives -1 when the query yields no row, which no expected count can equal.
    const auto count = [&] {
        tabledb::Query q(dm->Database(), QStringLiteral("select count(*) from t_KMBalanceList_Rule"));
        return q.next() ? q.value(0).toInt() : -1;
    };

    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    window->Action("actImportRule")->trigger();
    // After No there is still the account's own rule and nothing else.
    EXPECT_EQ(count(), 1);

    // The first round copies two rules beside the account's own, which makes 3. The second finds
    // their cells taken and must leave the count at 3, while still reporting success.
    for (int round = 0; round < 2; ++round) {
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        window->Action("actImportRule")->trigger();
        EXPECT_EQ(shownTexts(), (QStringList{QStringLiteral("请确认从标准规则库导入规则, 已经存在的规则不会被覆盖!"),
                                             QStringLiteral("成功导入规则!")}));
        EXPECT_EQ(count(), 3) << round;
    }
    tabledb::Query copied(dm->Database(),
                          QStringLiteral("select KeyWords, eWordsList, RuleSets, CanGetData, Remark, AccountID, FiscalYear, "
                                         "length(RuleID) from t_KMBalanceList_Rule where CellXY='C3:C4'"));
    ASSERT_TRUE(copied.next());
    EXPECT_EQ(copied.value(0).toString(), QStringLiteral("k';--"));
    // The standard rule has 'w' in this column, yet the copy's is empty: the column is not carried
    // over, unlike the key words and the rule sets.
    EXPECT_EQ(copied.value(1).toString(), QString());
    EXPECT_EQ(copied.value(2).toString(), QStringLiteral("r"));
    EXPECT_EQ(copied.value(5).toString(), accountId);
    EXPECT_EQ(copied.value(6).toInt(), 2024);
    // The standard identifier 'x' is one character long, so a length above 30 shows that the copy
    // was given a new one.
    EXPECT_GT(copied.value(7).toInt(), 30);
    tabledb::Query own(dm->Database(), QStringLiteral("select KeyWords from t_KMBalanceList_Rule where CellXY='C11'"));
    ASSERT_TRUE(own.next());
    EXPECT_EQ(own.value(0).toString(), QStringLiteral("mine"));

    const workbook::Workbook& book = frame().Book();
    // C3 and C4 are both coloured, so the range C3:C4 is taken apart into its cells. C6 is not
    // coloured, because its rule was copied with CanGetData '0'.
    EXPECT_EQ(book.cellStyle(1, 2, 2).background, 37);
    EXPECT_EQ(book.cellStyle(1, 2, 3).background, 37);
    EXPECT_NE(book.cellStyle(1, 2, 5).background, 37);
    EXPECT_NE(book.cellStyle(0, 2, 10).background, 37);  // the own rule fetches nothing
}

// Needs no window, as the function is static. Text that is not a plain number gives an empty text,
// not an error.
TEST(EditorFormatAmount, NumbersGetSeparatorsAndTwoDecimals)
{
    // Blanks at the ends are ignored, exponents are accepted and the third decimal is rounded,
    // .456 to .46. A number that already has separators is refused, so a result such as "1,234.50"
    // cannot be passed through the function a second time.
    const std::pair<const char*, const char*> cases[] = {
        {"1234.5", "1,234.50"}, {"0", "0.00"}, {"-1234567.456", "-1,234,567.46"}, {" 12 ", "12.00"},
        {"abc", ""},           {"", ""},      {"1,234.50", ""},                {"1e3", "1,000.00"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(TZarnEditForm::FormatAmount(QString::fromLatin1(text)), QString::fromLatin1(expected)) << text;
}

} // namespace
