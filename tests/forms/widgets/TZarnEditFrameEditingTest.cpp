// Cell editing in the editing frame through real key, input-method and
// mouse events on its grid: the checks at the end of an edit, pastes, the
// Delete key, clicks on check-box, date, code-list and dynamic-list cells,
// the pop-up menu, and the edit log written on save.

#include "FormFileRoutines.h"
#include "EditFrameFixture.h"
#include "BalanceFillAnswers.h"
#include "CellAddress.h"
#include "CellEditChecks.h"
#include "ModalDriver.h"
#include "SheetGridView.h"
#include "TAccountDM.h"
#include "TToolValueListForm.h"
#include "TValueForSelForm.h"
#include "TZarnBalanceRuleStore.h"
#include "TZarnDM_Exp.h"
#include "TZarnYearFolder.h"
#include "TZarnAccountHelper.h"
#include "TZarnEditFrame.h"
#include "TZarnLocalExpQueries.h"
#include "TZarnMiscHelper.h"
#include "TZarnTemplateHelpers.h"
#include "TableQuery.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "XlsxImporter.h"
#include "ZFDFormFile.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

QString bigText(int chineseCount, const QString& ascii = {}, bool asciiFirst = false)
{
    const QString chinese(chineseCount, QChar(0x4E2D));  // 中, two bytes in GBK
    return asciiFirst ? ascii + chinese : chinese + ascii;
}

void setStyle(workbook::Workbook& book, const char* name, int format, bool locked)
{
    int col = 0, row = 0;
    workbook::parseCellName(QString::fromLatin1(name), &col, &row);
    workbook::CellStyle style = book.cellStyle(0, col, row);
    style.numberFormat = std::uint16_t(format);
    style.locked = locked;
    book.setCellStyle(0, col, row, style);
}

// Control rows for the cells the tests click, below the template's own
// tables on its parameter sheet: a check-box group D6:F6, a code list B7
// (code) / C7 (description), a one-cell code list B8, a dynamic list B9:C9
// drawn from DR_SRC, a text cell D8 and a date cell D9.
void addClickCells(workbook::Workbook& book)
{
    const int p = book.sheetIndex(QStringLiteral("参数"));
    const QStringList boxes[] = {
        {QStringLiteral("0"), QStringLiteral("D6"), QStringLiteral("G1"), QStringLiteral("√"), QString()},
        {QStringLiteral("0"), QStringLiteral("E6"), QStringLiteral("G1"), QStringLiteral("√"), QString()},
        {QStringLiteral("0"), QStringLiteral("F6"), QStringLiteral("G1"), QStringLiteral("√"), QString()},
        {QStringLiteral("0"), QStringLiteral("C4"), QString(), QStringLiteral("是"), QStringLiteral("否")},
    };
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < boxes[i].size(); ++c)
            book.setCellRawText(p, 1 + c, 39 + i, boxes[i][c]);
    book.setNameRect(book.nameIndex(QStringLiteral("CR_CHECKBOX")), {0, 39, 5, 42});

    const QStringList lists[] = {
        {QStringLiteral("0"), QStringLiteral("B7"), QStringLiteral("C7"), QStringLiteral("SYSCAT.%"), QStringLiteral("0"),
         QStringLiteral("0"), QStringLiteral("0")},
        {QStringLiteral("0"), QStringLiteral("B8"), QStringLiteral("B8"), QStringLiteral("SYSCAT.%"), QStringLiteral("0"),
         QStringLiteral("0"), QStringLiteral("0")},
    };
    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < lists[i].size(); ++c)
            book.setCellRawText(p, 1 + c, 44 + i, lists[i][c]);
    book.setNameRect(book.nameIndex(QStringLiteral("CR_LISTVALUE")), {0, 44, 7, 45});

    const QStringList dyList{QStringLiteral("0"), QStringLiteral("DR_SRC"), QStringLiteral("B9"), QStringLiteral("A.C"),
                             QStringLiteral("B.C")};
    for (int c = 0; c < dyList.size(); ++c)
        book.setCellRawText(p, 1 + c, 46, dyList[c]);
    book.setNameRect(book.nameIndex(QStringLiteral("CR_DYLISTVALUE")), {0, 46, 5, 46});
    book.setCellText(p, 0, 49, QStringLiteral("甲公司"));
    book.setCellRawText(p, 2, 49, QStringLiteral("0101"));
    book.setCellText(p, 0, 51, QStringLiteral("丙公司"));
    book.setCellText(p, 2, 51, QStringLiteral("=20+22"));
    book.addName(QStringLiteral("DR_SRC"), p, {0, 49, 2, 51});

    book.setCellRawText(p, 1, 52, QStringLiteral("0"));
    book.setCellRawText(p, 2, 52, QStringLiteral("D9"));
    book.setNameRect(book.nameIndex(QStringLiteral("CR_DATE")), {0, 52, 2, 52});

    setStyle(book, "D8", 35, false);
    setStyle(book, "D9", 0, false);
}

class EditFrameEditingTest : public EditFrameFixture {
protected:
    void SetUp() override
    {
        FormTablesFixture::SetUp();
        UseAccount();
        context.Misc = misc;
    }

    TZarnEditFrame& open(const QString& templateName, const std::function<void(workbook::Workbook&)>& adjust = {})
    {
        installYearForm(templateName, QString(), adjust);
        makeFrame().SetActive(true);
        frame->resize(900, 700);
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        return *frame;
    }

    workbook::SheetGridView* grid() { return frame->ssMain(); }
    QModelIndex index(const char* cell)
    {
        int col = 0, row = 0;
        workbook::parseCellName(QString::fromLatin1(cell), &col, &row);
        return grid()->model()->index(row, col);
    }
    QString shown(const char* cell, int sheet = 0)
    {
        int col = 0, row = 0;
        workbook::parseCellName(QString::fromLatin1(cell), &col, &row);
        return frame->Book().displayText(sheet, col, row);
    }
    QString stored(const char* cell)
    {
        int col = 0, row = 0;
        workbook::parseCellName(QString::fromLatin1(cell), &col, &row);
        return frame->Book().storedText(0, col, row);
    }
    void click(const char* cell)
    {
        const QRect r = grid()->visualRect(index(cell));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, r.center());
    }
    QLineEdit* editor() { return grid()->viewport()->findChild<QLineEdit*>(); }
    QLineEdit* waitForEditor()
    {
        QLineEdit* found = nullptr;
        (void)QTest::qWaitFor([&] { return (found = editor()) && found->isVisible(); }, 3000);
        return found;
    }
    // Selects a cell with the keyboard's focus on the grid and types `text`:
    // the first key opens the editor, the rest go to it, Return ends it.
    void type(const char* cell, const QString& text)
    {
        grid()->setFocus();
        grid()->setCurrentIndex(index(cell));
        QTest::keyClick(grid(), text.at(0).toLatin1());
        QLineEdit* e = waitForEditor();
        ASSERT_NE(e, nullptr);
        QTest::keyClicks(e, text.mid(1));
        QTest::keyClick(e, Qt::Key_Return);
        (void)QTest::qWaitFor([&] { return !editor() || !editor()->isVisible(); }, 3000);
    }
    QStringList logRows()
    {
        tabledb::Query q(dm->Database(),
                         QStringLiteral("select CellXY, OldValue, NewValue, Balance from t_CellValueEdit_Log order by CellXY"));
        QStringList rows;
        while (q.next())
            rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString()}
                        .join(QLatin1Char('|'));
        return rows;
    }

};

TEST_F(EditFrameEditingTest, BadNumberIsWarnedRefusedAndNotLogged)
{
    TZarnEditFrame& f = open(QStringLiteral("template-controls"));
    const QString computed = shown("C3");
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    type("B3", QStringLiteral("12x"));
    const auto box = ZarnMessageBox::LastShown();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, QStringLiteral("输入值无效，请重新输入"));
    EXPECT_EQ(box->caption, QStringLiteral("表单校验"));
    EXPECT_EQ(box->icon, ZarnMessageBox::Icon::Warning);
    // The figure stays, and so does what is computed from it.
    EXPECT_EQ(shown("B3"), QStringLiteral("1,000.00"));
    EXPECT_EQ(shown("C3"), computed);
    EXPECT_FALSE(f.Modified());
    EXPECT_TRUE(f.EditLog().empty());

    // A good number passes without a box and is written as the format wants.
    ZarnMessageBox::ClearLastShown();
    type("B4", QStringLiteral("1,234.5"));
    EXPECT_FALSE(ZarnMessageBox::LastShown().has_value());
    EXPECT_EQ(stored("B4"), QStringLiteral("1234.5"));
    EXPECT_EQ(shown("B4"), QStringLiteral("1,234.50"));
    // The formula box follows the edited cell, which stays current.
    EXPECT_EQ(f.findChild<QLineEdit*>(QStringLiteral("edtFormula"))->text(), QStringLiteral("1234.5"));

    ASSERT_TRUE(f.SaveForm());
    EXPECT_EQ(logRows(), QStringList{QStringLiteral("B4||1,234.50|")});
}

TEST_F(EditFrameEditingTest, EscapeAndUnchangedEditsLeaveTheFormAlone)
{
    TZarnEditFrame& f = open(QStringLiteral("template-controls"));
    grid()->setFocus();
    grid()->setCurrentIndex(index("B3"));
    QTest::keyClick(grid(), '7');
    QLineEdit* e = waitForEditor();
    ASSERT_NE(e, nullptr);
    QTest::keyClick(e, Qt::Key_Escape);
    EXPECT_EQ(shown("B3"), QStringLiteral("1,000.00"));
    EXPECT_FALSE(f.Modified());
    EXPECT_TRUE(f.EditLog().empty());
}

struct LengthCase {
    const char* name;
    QString typed;
    QMessageBox::StandardButton answer;
    bool asked;
    QString kept;
};

void PrintTo(const LengthCase& c, std::ostream* out)
{
    *out << c.name;
}

class EditFrameLengthTest : public EditFrameEditingTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(EditFrameLengthTest, LongTextIsQuestionedAndCutAtAWholeCharacter)
{
    const LengthCase& c = GetParam();
    TZarnEditFrame& f = open(QStringLiteral("template-controls"), addClickCells);
    // A text cell opens its editor as soon as it is selected.
    click("D8");
    QLineEdit* e = waitForEditor();
    ASSERT_NE(e, nullptr);
    // Chinese arrives from the input method, the rest as keys.
    const qsizetype chinese = c.typed.lastIndexOf(QChar(0x4E2D)) + 1;
    const qsizetype firstChinese = c.typed.indexOf(QChar(0x4E2D));
    QTest::keyClicks(e, c.typed.left(firstChinese));
    QInputMethodEvent commit;
    commit.setCommitString(c.typed.mid(firstChinese, chinese - firstChinese));
    QApplication::sendEvent(e, &commit);
    QTest::keyClicks(e, c.typed.mid(chinese));
    ASSERT_EQ(e->text(), c.typed);
    ZarnMessageBox::SetNextAnswer(c.answer);
    QTest::keyClick(e, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Modified(); }, 3000));
    const auto box = ZarnMessageBox::LastShown();
    ASSERT_EQ(box.has_value(), c.asked);
    if (c.asked) {
        EXPECT_EQ(box->text, QString::fromUtf16(CellEditChecks::kTooLongQuestion));
        EXPECT_EQ(box->caption, QStringLiteral("表单校验"));
    }
    EXPECT_EQ(stored("D8"), c.kept);
    ASSERT_EQ(f.EditLog().size(), 1u);
    EXPECT_EQ(f.EditLog().begin()->second.NewValue, c.kept);
}

const LengthCase kLengthCases[] = {
    {"hundredChinesePlusOneCut", bigText(100, QStringLiteral("x")), QMessageBox::Yes, true, bigText(100)},
    {"leadByteAtTheLimitLeaves199", bigText(100, QStringLiteral("x"), true), QMessageBox::Yes, true,
     bigText(99, QStringLiteral("x"), true)},
    {"answerNoKeepsTheText", bigText(100, QStringLiteral("x")), QMessageBox::No, true,
     bigText(100, QStringLiteral("x"))},
    {"exactly200BytesNotAsked", bigText(99, QStringLiteral("ab")), QMessageBox::Yes, false,
     bigText(99, QStringLiteral("ab"))},
};

INSTANTIATE_TEST_SUITE_P(Cases, EditFrameLengthTest, ::testing::ValuesIn(kLengthCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditFrameEditingTest, CharactersGbkCannotHoldAreRefused)
{
    TZarnEditFrame& f = open(QStringLiteral("template-controls"), addClickCells);
    click("D8");
    QLineEdit* e = waitForEditor();
    ASSERT_NE(e, nullptr);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("税\U0001F600务"));
    QApplication::sendEvent(e, &commit);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    QTest::keyClick(e, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Modified(); }, 3000));
    ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text,
              QStringLiteral("报表单元格不能保存以下字符：\U0001F600\r\n这些字符已被删除。"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("表单校验"));
    EXPECT_EQ(stored("D8"), QStringLiteral("税务"));
    // The edit is logged with what the cell kept.
    ASSERT_EQ(f.EditLog().size(), 1u);
    EXPECT_EQ(f.EditLog().begin()->second.NewValue, QStringLiteral("税务"));
}

TEST_F(EditFrameEditingTest, PasteChecksEachCellAndRefusesLockedTargetsWhole)
{
    TZarnEditFrame& f = open(QStringLiteral("template-controls"));
    grid()->setFocus();
    grid()->setCurrentIndex(index("B3"));

    // B3:C4 holds the locked formula C3: nothing is pasted.
    QApplication::clipboard()->setText(QStringLiteral("5\t6\r\n7\t8\r\n"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    QTest::keyClick(grid(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("表单校验"));
    EXPECT_EQ(shown("B3"), QStringLiteral("1,000.00"));
    EXPECT_EQ(stored("B4") + stored("C4"), QString());
    EXPECT_FALSE(f.Modified());
    EXPECT_TRUE(f.EditLog().empty());

    // One column: each cell is checked, the bad one refused and named, and
    // its figure kept.
    ZarnMessageBox::ClearLastShown();
    QApplication::clipboard()->setText(QStringLiteral("abc\n2500\n"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    QTest::keyClick(grid(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("输入值无效，请重新输入\r\n单元格：B3"));
    EXPECT_EQ(shown("B3"), QStringLiteral("1,000.00"));
    EXPECT_EQ(shown("B4"), QStringLiteral("2,500.00"));
    EXPECT_TRUE(f.Modified());
    EXPECT_EQ(f.EditLog().size(), 1u);
}

// A pasted figure meets the rule of a typed one: "," only between groups
// of three digits; any other comma is refused and the old figure kept.
TEST_F(EditFrameEditingTest, PastedCommasOnlyBetweenGroupsOfThree)
{
    struct Case {
        const char* pasted;
        const char* shown;  // B3 afterwards; the old 1,000.00 when refused
        bool refused;
    } const cases[] = {
        {"1,2,3", "1,000.00", true},   {"1,,2", "1,000.00", true},  {",123", "1,000.00", true},
        {"123,", "1,000.00", true},    {"12,34.5", "1,000.00", true}, {"1,234,567.89", "1,234,567.89", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        open(QStringLiteral("template-controls"));
        grid()->setFocus();
        grid()->setCurrentIndex(index("B3"));
        ZarnMessageBox::ClearLastShown();
        QApplication::clipboard()->setText(QString::fromLatin1(c.pasted) + QStringLiteral("\n"));
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        QTest::keyClick(grid(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(shown("B3"), QString::fromLatin1(c.shown));
        if (c.refused) {
            ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
            EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("输入值无效，请重新输入\r\n单元格：B3"));
        } else {
            EXPECT_FALSE(ZarnMessageBox::LastShown().has_value());
        }
    }
}

TEST_F(EditFrameEditingTest, DeleteKeySetsANumberCellToZero)
{
    TZarnEditFrame& f = open(QStringLiteral("template-controls"));
    grid()->setFocus();
    grid()->setCurrentIndex(index("B3"));
    QTest::keyClick(grid(), Qt::Key_Delete);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(stored("B3"), QStringLiteral("0"));
    EXPECT_EQ(shown("C3"), QStringLiteral("0"));
    EXPECT_TRUE(f.Modified());
}

TEST_F(EditFrameEditingTest, CheckBoxGroupTogglesItsCells)
{
    TZarnEditFrame& f = open(QStringLiteral("template-controls"), addClickCells);
    const QString on = QStringLiteral("√");
    click("D6");
    EXPECT_EQ(stored("D6"), on);
    EXPECT_TRUE(f.Modified());
    click("E6");
    EXPECT_EQ(stored("D6"), QString());
    EXPECT_EQ(stored("E6"), on);
    EXPECT_EQ(stored("F6"), QString());
    // Clicking the box that is on turns the whole group off.
    click("E6");
    EXPECT_EQ(stored("D6") + stored("E6") + stored("F6"), QString());

    // A box without a group switches between its two values.
    click("C4");
    EXPECT_EQ(stored("C4"), QStringLiteral("是"));
    click("C4");
    EXPECT_EQ(stored("C4"), QStringLiteral("否"));

    // The box is painted: its fill and, when on, the green mark.
    click("F6");
    const QImage image = grid()->viewport()->grab().toImage();
    const QRect r = grid()->visualRect(index("F6"));
    EXPECT_EQ(image.pixelColor(r.left() + 1, r.top() + 1), QColor(235, 239, 249));
    const int left = r.left() + (r.width() - 12) / 2, top = r.top() + (r.height() - 12) / 2;
    EXPECT_EQ(image.pixelColor(left + 2, top + 4), QColor(0, 128, 0));

    // A read-only form takes no clicks.
    f.SetReadOnly();
    click("D6");
    EXPECT_EQ(stored("D6"), QString());
}

TEST_F(EditFrameEditingTest, DateCellTakesThePickersDate)
{
    open(QStringLiteral("template-controls"), addClickCells);
    WhenModal([](QWidget* modal) {
        auto* calendar = modal->findChild<QCalendarWidget*>(QStringLiteral("calendar"));
        ASSERT_NE(calendar, nullptr);
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("请选择"));
        EXPECT_EQ(calendar->selectedDate(), QDate::currentDate());
        calendar->setSelectedDate(QDate(2024, 3, 15));
        QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    click("D9");
    EXPECT_EQ(shown("D9"), QStringLiteral("2024-03-15"));

    // The picker opens on the cell's date; "清除" empties the cell.
    WhenModal([](QWidget* modal) {
        auto* calendar = modal->findChild<QCalendarWidget*>(QStringLiteral("calendar"));
        EXPECT_EQ(calendar->selectedDate(), QDate(2024, 3, 15));
        QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("btnClear")), Qt::LeftButton);
    });
    click("A1");
    click("D9");
    EXPECT_EQ(shown("D9"), QString());
}

// A date typed into the date cell, and into its picker's calendar: the
// date it is, kept as the picker writes it, or the note saying why not.
struct DateCase {
    const char* typed;
    const char* cell;    // the date taken, or "range" / "none" for the note given
    const char* picker;  // the same for the picker (nullptr: not typed there)
};

TEST_F(EditFrameEditingTest, TypedDatesAreTakenOrRefusedWithTheirReason)
{
    TZarnEditFrame& f = open(QStringLiteral("template-controls"), addClickCells);
    const QString before = QStringLiteral("2025-01-31");
    const DateCase cases[] = {
        {"20261214", "2026-12-14", "2026-12-14"},
        {"2026-12-14", "2026-12-14", "2026-12-14"},
        {"2024/2/29", "2024-02-29", "2024-02-29"},
        {"20240229", "2024-02-29", "2024-02-29"},
        {"20261345", "none", "none"},
        {"99999999", "none", "none"},
        {"20260229", "none", "none"},
        {"2026-13-01", "none", "none"},
        {"202612141", "none", "none"},
        {"18991231", "range", "range"},
        {"1214-12-14", "range", "range"},
        // In the picker, digits are the start of yyyyMMdd: the rest is the
        // shown date's, its day kept within the month.
        {"1214", "none", "range"},
        {"202602", "none", "2026-02-28"},
        {"2026021", "none", "2026-02-01"},
        {"abc", "none", nullptr},
    };
    const QString invalid = QString::fromUtf16(CellEditChecks::kInvalidInputWarning) + QStringLiteral("\r\n");
    const auto note = [](const char* expected, const QString& typed) {
        return QLatin1String(expected) == QLatin1String("range")
                   ? CellEditChecks::CellDateRangeNote()
                   : QStringLiteral("“%1”不是有效的日期，请按年月日输入，如2026-12-14或20261214。").arg(typed);
    };
    const auto isDate = [](const char* expected) { return QDate::fromString(QLatin1String(expected), Qt::ISODate).isValid(); };
    for (const DateCase& c : cases) {
        const QString typed = QString::fromLatin1(c.typed);
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(f.EnterCellText(QStringLiteral("D9"), before));
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        ASSERT_TRUE(f.EnterCellText(QStringLiteral("D9"), typed));
        if (isDate(c.cell)) {
            EXPECT_FALSE(ZarnMessageBox::LastShown().has_value());
            EXPECT_EQ(stored("D9"), QLatin1String(c.cell));
        } else {
            ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
            EXPECT_EQ(ZarnMessageBox::LastShown()->text, invalid + note(c.cell, typed));
            EXPECT_EQ(stored("D9"), before);
        }
        if (!c.picker)
            continue;

        ASSERT_TRUE(f.EnterCellText(QStringLiteral("D9"), before));
        bool stayedOpen = false;
        QString shownNote;
        WhenModal([&](QWidget* modal) {
            auto* calendar = modal->findChild<QCalendarWidget*>(QStringLiteral("calendar"));
            ASSERT_NE(calendar, nullptr);
            auto* view = calendar->findChild<QTableView*>();
            ASSERT_NE(view, nullptr);
            view->setFocus();
            QTest::keyClicks(view, typed);
            EXPECT_EQ(modal->findChild<QLabel*>(QStringLiteral("lblTyped"))->text(), QStringLiteral("输入日期：") + typed);
            QTest::keyClick(view, Qt::Key_Return);
            stayedOpen = modal->isVisible();
            auto* range = modal->findChild<QLabel*>(QStringLiteral("lblRange"));
            if (range->isVisible())
                shownNote = range->text();
            if (stayedOpen) {
                // The date shown before stays, and the picker still takes a date.
                EXPECT_EQ(calendar->selectedDate(), QDate(2025, 1, 31));
                QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
            }
        });
        click("A1");
        click("D9");
        if (isDate(c.picker)) {
            EXPECT_FALSE(stayedOpen);
            EXPECT_EQ(stored("D9"), QLatin1String(c.picker));
        } else {
            EXPECT_TRUE(stayedOpen);
            EXPECT_EQ(shownNote, note(c.picker, typed));
            EXPECT_EQ(stored("D9"), before);
        }
    }
}

TEST_F(EditFrameEditingTest, CodeListWritesDescriptionAndCode)
{
    TZarnEditFrame& f = open(QStringLiteral("template-controls"), addClickCells);
    const QMap<QString, QString> table = misc->GetCodeTable(QStringLiteral("SYSCAT.%"));
    ASSERT_TRUE(table.contains(QStringLiteral("TAX")));
    const QString name = table.value(QStringLiteral("TAX"));
    const auto choose = [&](const QString& wanted) {
        WhenModal([wanted](QWidget* modal) {
            auto* list = modal->findChild<QTreeWidget*>(QStringLiteral("lvValues"));
            ASSERT_NE(list, nullptr);
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                if (list->topLevelItem(i)->text(1) == wanted)
                    list->setCurrentItem(list->topLevelItem(i));
            QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
        });
    };
    choose(QStringLiteral("TAX"));
    click("B7");
    // The entry's code cell takes the code, its name cell the description.
    EXPECT_EQ(stored("B7"), QStringLiteral("TAX"));
    EXPECT_EQ(stored("C7"), name);
    EXPECT_EQ(f.Book().cellStyle(0, 2, 6).numberFormat, 35);
    EXPECT_TRUE(f.Modified());

    // One cell for both: code, a blank and the description.
    TToolValueListForm* picker = f.ListValueForm();
    choose(QStringLiteral("TAX"));
    click("B8");
    EXPECT_EQ(stored("B8"), QStringLiteral("TAX ") + name);
    EXPECT_EQ(f.ListValueForm(), picker);  // kept for the next use
}

// A frame whose list choices are refused, as a variant may refuse them.
class RefusingFrame : public TZarnEditFrame {
public:
    using TZarnEditFrame::TZarnEditFrame;
    bool CheckListValueChoice(int, const QString&, const QString&, const QString&, const QString&) override
    {
        return false;
    }
};

TEST_F(EditFrameEditingTest, RefusedCodeListChoiceWritesNothing)
{
    open(QStringLiteral("template-controls"), addClickCells);
    auto refusing = std::make_unique<RefusingFrame>(nullptr, context);
    refusing->FormID = frame->FormID;
    refusing->FormMD = &formMD;
    refusing->FormType = &formType;
    refusing->FileName = refusing->SavePath = frame->FileName;
    refusing->AccountID = accountId;
    frame.reset();
    frame = std::move(refusing);
    frame->SetActive(true);
    frame->resize(900, 700);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    WhenModal([](QWidget* modal) {
        auto* list = modal->findChild<QTreeWidget*>(QStringLiteral("lvValues"));
        list->setCurrentItem(list->topLevelItem(0));
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    click("B7");
    ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("对于同一辆车或船，必须按所属时期先后顺序进行选择！"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("申报选择"));
    EXPECT_EQ(stored("B7"), QString());
    EXPECT_FALSE(frame->Modified());
}

TEST_F(EditFrameEditingTest, DynamicListWritesTheChosenRowOrEmptiesTheTargets)
{
    TZarnEditFrame& f = open(QStringLiteral("template-controls"), addClickCells);
    const auto choose = [](int row) {
        WhenModal([row](QWidget* modal) {
            auto* list = modal->findChild<QTreeWidget*>(QStringLiteral("lvItems"));
            ASSERT_NE(list, nullptr);
            // The empty middle row of the region is not offered.
            EXPECT_EQ(list->topLevelItemCount(), 2);
            if (row >= 0)
                list->setCurrentItem(list->topLevelItem(row));
            else
                list->clearSelection();
            QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
        });
    };
    choose(1);
    click("B9");
    EXPECT_EQ(stored("B9"), QStringLiteral("丙公司"));
    EXPECT_EQ(stored("C9"), QStringLiteral("42"));  // a formula gives its value
    EXPECT_TRUE(f.Modified());

    choose(0);
    click("A1");
    click("B9");
    EXPECT_EQ(stored("C9"), QStringLiteral("0101"));  // text cells keep the code as written

    choose(-1);
    click("A1");
    click("B9");
    EXPECT_EQ(stored("B9") + stored("C9"), QString());
}

TEST_F(EditFrameEditingTest, DynamicListWithoutDataSaysSo)
{
    open(QStringLiteral("template-controls"), [](workbook::Workbook& book) {
        addClickCells(book);
        const int p = book.sheetIndex(QStringLiteral("参数"));
        book.setCellText(p, 0, 49, QString());
        book.setCellText(p, 0, 51, QString());
    });
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    click("B9");
    ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("未发现对应的关联数据！"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Error);
}

TEST_F(EditFrameEditingTest, HintsFindingsAndLinksAreDrawnOverTheGrid)
{
    TZarnEditFrame& f = open(QStringLiteral("template-controls"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    ASSERT_TRUE(f.EnterCellText(QStringLiteral("B3"), QStringLiteral("0")));
    ASSERT_TRUE(f.HasNoValidationProblems() == false);
    f.SetCurrentCell(0, 0);
    const QImage image = grid()->viewport()->grab().toImage();
    const QRect b3 = grid()->visualRect(index("B3"));
    // The hint's green corner: four columns, the rightmost four pixels long.
    EXPECT_EQ(image.pixelColor(b3.right(), b3.top() + 3), QColor(0, 128, 0));
    EXPECT_EQ(image.pixelColor(b3.right() - 3, b3.top()), QColor(0, 128, 0));
    EXPECT_NE(image.pixelColor(b3.right() - 3, b3.top() + 1), QColor(0, 128, 0));
    // The finding's frame.
    EXPECT_EQ(image.pixelColor(b3.center().x(), b3.top() + 1), QColor(Qt::black));

    // The hand over the link cell A1 only.
    QTest::mouseMove(grid()->viewport(), grid()->visualRect(index("A1")).center());
    EXPECT_EQ(grid()->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(grid()->viewport(), b3.center());
    EXPECT_EQ(grid()->viewport()->cursor().shape(), Qt::ArrowCursor);
}

// Findings of 主表 (the demo return's C21 above its tax, C10 below zero) are
// framed on 主表 alone: the other sheets show the same addresses unframed,
// and the frames come back with 主表.
TEST_F(EditFrameEditingTest, FindingFramesStayOnTheirOwnSheet)
{
    TZarnEditFrame& f = open(QStringLiteral("demo-income-tax"));
    f.ActivateSheet(f.FindSheetPosition(1));
    ASSERT_TRUE(f.EnterCellText(QStringLiteral("C10"), QStringLiteral("5000")));  // 销售费用: a loss
    f.ActivateSheet(f.FindSheetPosition(0));
    ASSERT_TRUE(f.EnterCellText(QStringLiteral("C21"), QStringLiteral("999999")));
    ASSERT_FALSE(f.HasNoValidationProblems());
    ASSERT_TRUE(f.FindingKeys().contains(QStringLiteral("0_2_20"))) << f.FindingKeys().join(u' ').toStdString();
    ASSERT_TRUE(f.FindingKeys().contains(QStringLiteral("0_2_9"))) << f.FindingKeys().join(u' ').toStdString();
    f.SetCurrentCell(0, 0);
    // The top band of a cell's finding frame.
    const auto framed = [&](const char* cell) {
        const QRect r = grid()->visualRect(index(cell));
        EXPECT_FALSE(r.isEmpty()) << cell;
        const QImage image = grid()->viewport()->grab().toImage();
        return image.pixelColor(r.center().x(), r.top() + 1) == QColor(Qt::black);
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        f.ActivateSheet(f.FindSheetPosition(0));
        EXPECT_TRUE(framed("C21"));
        EXPECT_TRUE(framed("C10"));
        for (int page : {1, 3}) {
            SCOPED_TRACE(page);
            f.ActivateSheet(f.FindSheetPosition(page));
            ASSERT_EQ(f.Book().activeSheet(), page);
            EXPECT_FALSE(framed("C21"));
            EXPECT_FALSE(framed("C10"));
        }
    }
}

TEST_F(EditFrameEditingTest, MenuOffersRowsOnlyWhereTheFormAllows)
{
    TZarnEditFrame& f = open(QStringLiteral("template-controls"));
    const auto item = [&](const char* name) {
        return f.PopupMenu()->findChild<QAction*>(QString::fromLatin1(name));
    };
    f.SetCurrentCell(1, 3);  // B4, in the dynamic region
    f.menuSSMainPopup();
    EXPECT_TRUE(item("cmdFormAddRow")->isVisible());
    EXPECT_TRUE(item("cmdFormAddRow")->isEnabled());
    EXPECT_FALSE(item("muList")->isVisible());
    EXPECT_FALSE(item("cmdAutoGetData")->isEnabled());

    const int rowsBefore = f.Book().sheet(0).usedRowCount();
    item("cmdFormAddRow")->trigger();
    EXPECT_EQ(f.Book().sheet(0).usedRowCount(), rowsBefore + 1);
    EXPECT_TRUE(f.Modified());

    // The added row goes again; a row outside the region is refused.
    f.SetCurrentCell(1, 4);
    f.menuSSMainPopup();
    ASSERT_TRUE(item("cmdFormDeleteRow")->isVisible());
    item("cmdFormDeleteRow")->trigger();
    EXPECT_EQ(f.Book().sheet(0).usedRowCount(), rowsBefore);
    f.SetCurrentCell(0, 0);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    f.DeleteDynamicRow();
    ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("删除失败：当前行不能被删除。"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("删除行"));
    EXPECT_EQ(f.Book().sheet(0).usedRowCount(), rowsBefore);
    EXPECT_EQ(shown("A1"), QStringLiteral("纳税人名称"));

    f.SetCurrentCell(0, 0);
    f.menuSSMainPopup();
    EXPECT_FALSE(item("cmdFormAddRow")->isVisible());

    f.SetReadOnly();
    f.SetCurrentCell(1, 3);
    f.menuSSMainPopup();
    EXPECT_FALSE(item("cmdFormAddRow")->isEnabled());
    EXPECT_FALSE(item("cmdFormDeleteRow")->isEnabled());
}

// A year folder with a chart of accounts and the account's balances: the
// menu fetches a cell's amount through the fill window, saving stores the
// rule and its history, and the rule can be cancelled again.
TEST_F(EditFrameEditingTest, MenuFetchesACellByRuleAndSavingStoresTheRule)
{
    TZarnDM_Exp exp(dm->Database(), *globals, ZarnSecrets::Current());
    TZarnBalanceRuleStore store(exp);
    context.BalanceRules = &store;
    TZarnEditFrame& f = open(QStringLiteral("template-controls"),
                             [](workbook::Workbook& book) { setStyle(book, "F12", 0, false); });
    const auto item = [&](const char* name) {
        return f.PopupMenu()->findChild<QAction*>(QString::fromLatin1(name));
    };
    f.SetCurrentCell(5, 11);  // F12
    f.menuSSMainPopup();
    // No year folder yet: nothing to fetch from.
    EXPECT_FALSE(item("cmdAutoGetData")->isEnabled());
    EXPECT_FALSE(item("muDelgz")->isEnabled());
    EXPECT_FALSE(item("muRuleHistory")->isEnabled());

    TZarnYearFolder folder(TZarnYearFolder::PathFor(*globals, accountId, QStringLiteral("2024")),
                           ZarnSecrets::Current());
    tabledb::Database& db = folder.Create();
    tabledb::Query(db, QStringLiteral("insert into t_Account_ZT(ZTID, ZTName, FiscalYear, KM1Length, KM2Length, "
                                      "KM3Length, KM4Length, KM5Length, KM6Length, KM7Length) values('1', '帐套', "
                                      "2024, 4, 2, 2, 0, 0, 0, 0)"))
        .exec();
    const struct {
        const char* code;
        const char* name;
        double qmjf;
    } balances[] = {{"1001", "库存现金", 100}, {"1002", "银行存款", 25.5}};
    for (const auto& b : balances) {
        tabledb::Query(db, QStringLiteral("insert into t_Account_KM(KMDM, KMMC) values(:k, :n)"))
            .bind(QStringLiteral("k"), QString::fromLatin1(b.code))
            .bind(QStringLiteral("n"), QString::fromUtf8(b.name))
            .exec();
        exp.Execute(QStringLiteral("insert into t_KMBalanceList(ACCOUNTID, FiscalYear, KMDM, QMJF) values(:a, 2024, "
                                   ":k, :v)"),
                    {{QStringLiteral("a"), accountId},
                     {QStringLiteral("k"), QString::fromLatin1(b.code)},
                     {QStringLiteral("v"), b.qmjf}});
    }

    f.menuSSMainPopup();
    EXPECT_TRUE(item("cmdAutoGetData")->isEnabled());
    EXPECT_FALSE(item("muDelgz")->isEnabled());
    EXPECT_FALSE(item("muRuleHistory")->isEnabled());

    // Cancelling the window changes nothing and keeps no rule. The text cell
    // F12 was made current just before: its in-place editor must not open
    // behind the window, or it would write its old text over the amount.
    WhenModal([this](QWidget* w) {
        EXPECT_TRUE(editor() == nullptr || !editor()->isVisible());
        qobject_cast<QDialog*>(w)->reject();
    });
    item("cmdAutoGetData")->trigger();
    EXPECT_TRUE(stored("F12").isEmpty());
    EXPECT_FALSE(f.Modified());

    WhenFillTakesEveryRow(QStringLiteral("期末借方"));
    item("cmdAutoGetData")->trigger();
    EXPECT_EQ(stored("F12"), QStringLiteral("125.5"));
    EXPECT_EQ(f.Book().cellStyle(0, 5, 11).background, 37);
    EXPECT_TRUE(f.Modified());
    f.menuSSMainPopup();
    EXPECT_TRUE(item("muDelgz")->isEnabled());  // the kept rule may be cancelled before saving
    EXPECT_FALSE(item("muRuleHistory")->isEnabled());

    ASSERT_TRUE(f.SaveForm());
    const auto count = [&](const QString& sql) {
        tabledb::Query q(dm->Database(), sql);
        return q.next() ? q.value(0).toInt() : -1;
    };
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_KMBalanceList_Rule where CellXY = 'F12' and "
                                   "SheetIndex = 0 and FiscalYear = 2024 and CanGetData = '1'")),
              1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_KMBalanceList_Rule_History where TotalValue = 125.5")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_KMBalanceList_History")), 2);
    EXPECT_TRUE(logRows().join(u'|').contains(QStringLiteral("F12")));

    f.SetCurrentCell(5, 11);
    f.menuSSMainPopup();
    EXPECT_TRUE(item("muDelgz")->isEnabled());
    EXPECT_TRUE(item("muRuleHistory")->isEnabled());
    WhenModal([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("取数历史记录"));
        qobject_cast<QDialog*>(w)->reject();
    });
    item("muRuleHistory")->trigger();

    // Cancelling the rule deletes it with its history; the amount stays.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    item("muDelgz")->trigger();
    ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("确定取消取数规则设置?"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_KMBalanceList_Rule")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_KMBalanceList_Rule_History")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_KMBalanceList_History")), 0);
    EXPECT_EQ(stored("F12"), QStringLiteral("125.5"));
    EXPECT_EQ(f.Book().cellStyle(0, 5, 11).background, 1);
    f.menuSSMainPopup();
    EXPECT_FALSE(item("muDelgz")->isEnabled());
    EXPECT_FALSE(item("muRuleHistory")->isEnabled());

    // A read-only form fetches nothing.
    f.SetReadOnly();
    f.menuSSMainPopup();
    EXPECT_FALSE(item("cmdAutoGetData")->isEnabled());
    EXPECT_FALSE(item("muDelgz")->isEnabled());
    // The frame and its fill window go before the store and the exchange
    // module they point at.
    frame.reset();
    context.BalanceRules = nullptr;
}

// A working paper with a balance sheet offers to read the account's
// balances into it; the balances land in the sheet and its mappings apply.
TEST_F(EditFrameEditingTest, MenuReadsTheBalancesIntoTheBalanceSheet)
{
    TZarnEditFrame& f = open(QStringLiteral("template-controls"), [](workbook::Workbook& book) {
        book.addSheet(QStringLiteral("科目余额表"));
    });
    const auto item = [&](const char* name) {
        return f.PopupMenu()->findChild<QAction*>(QString::fromLatin1(name));
    };
    f.SetCurrentCell(0, 0);
    f.menuSSMainPopup();
    EXPECT_FALSE(item("muList")->isVisible());  // not a working paper

    formType.Name = QStringLiteral("TAX_GZDG_ZDGZDG");
    f.menuSSMainPopup();
    ASSERT_TRUE(item("muList")->isVisible());
    EXPECT_TRUE(item("muList")->isEnabled());

    // Without balances the user is told where to import them.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    item("muList")->trigger();
    ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
    EXPECT_TRUE(ZarnMessageBox::LastShown()->text.startsWith(QStringLiteral("系统没有找到企业余额数据")));
    EXPECT_FALSE(f.Modified());

    // With the account's balances of the form's year, matched to standard
    // accounts, the sheet takes them and its mapping list becomes formulas.
    const int balance = f.Book().sheetIndex(QStringLiteral("科目余额表"));
    const auto run = [&](const QString& sql) {
        tabledb::Query q(dm->Database(), sql);
        q.bind(QStringLiteral("a"), accountId);
        q.exec();
    };
    run(QStringLiteral("insert into t_KMBalanceList(ACCOUNTID, FiscalYear, KMDM, QCJF, QMJF, QMDF) values"
                       "(:a, 2024, '1001', 1.5, 0, 40), (:a, 2024, '100101', 0, 12, 0), (:a, 2023, '1002', 9, 9, 9)"));
    run(QStringLiteral("insert into t_Account_KM(ACCOUNTID, KMDM, KMMC, BZKMDM, KJZDDM) values"
                       "(:a, '1001', '现金', '1001', 'Z1'), (:a, '100101', '人民币', '', 'Z1')"));
    // The standard accounts live in the tables the exchange data module keeps
    // in the local database; the program makes it before any editor.
    TZarnDM_Exp exp(dm->Database(), *globals, ZarnSecrets::Current());
    exp.Execute(QStringLiteral("insert into t_BZKM(KJZDDM, KMDM, KMMC) values('Z1', '1001', '库存现金')"), {});
    f.Book().setCellText(balance, 10, 0, QStringLiteral("0,F12,1001,G|H"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    item("muList")->trigger();
    ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("导入完成"));
    EXPECT_EQ(shown("A2", balance), QStringLiteral("1001"));
    EXPECT_EQ(shown("B2", balance), QStringLiteral("库存现金"));
    EXPECT_EQ(f.Book().storedText(balance, 2, 1), QStringLiteral("1.5"));
    EXPECT_EQ(shown("A3", balance), QStringLiteral("100101"));
    EXPECT_EQ(shown("G3", balance), QStringLiteral("12"));
    EXPECT_TRUE(shown("A4", balance).isEmpty());  // another year's balance stays out
    // G2 shows 0 and H2 does not: the credit side, negated.
    EXPECT_EQ(stored("F12"), QStringLiteral("=科目余额表!H2*-1"));
    EXPECT_EQ(f.Book().value(0, 5, 11).numberValue(), -40);
    EXPECT_TRUE(f.Modified());
    EXPECT_EQ(f.Book().activeSheet(), 0);

    // Reading again asks first; No leaves the sheet.
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    item("muList")->trigger();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text,
              QStringLiteral("报表余额表已经存在数据, 重新读取时将表单当前现存余额数据将被删除, 是否继续？"));
    EXPECT_EQ(shown("A2", balance), QStringLiteral("1001"));
}

} // namespace
