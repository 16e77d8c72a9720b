// The demo quarterly return under a new user's hands, in the editor window
// at the size it opens with: sheets chosen from the navigation list, long
// figures typed into amount cells, the code-list and date pickers, and the
// current cell's box after a pick.

#include "CellAddress.h"
#include "CellEditChecks.h"
#include "EditFormFixture.h"
#include "ModalDriver.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "TZarnException.h"
#include "TZarnSheetGrid.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "ZFDFormFile.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

constexpr int kMainSheet = 0;
constexpr int kIncomeSheet = 1;
constexpr int kExemptSheet = 2;  // 附表二: its row 7 is hidden
constexpr int kReliefSheet = 3;
constexpr int kRowSeven = 6;
constexpr int kColumnD = 3;

const QString kTooManyDigits = QString::fromUtf16(CellEditChecks::kTooManyDigitsRefusal);

class EditorFirstUseTest : public EditFormFixture {
protected:
    void SetUp() override
    {
        EditFormFixture::SetUp();
        context.Misc = misc;
        // 附表二 hides a column too, which the other sheets show.
        installYearForm(QStringLiteral("demo-income-tax"), QStringLiteral("1"), [](workbook::Workbook& book) {
            book.sheet(kExemptSheet).setColumnWidth(kColumnD, 0);
        });
        OpenWindow();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
    }

    TZarnSheetGrid* grid() { return static_cast<TZarnSheetGrid*>(frame().ssMain()); }
    QModelIndex index(const char* cell)
    {
        int col = 0, row = 0;
        workbook::parseCellName(QString::fromLatin1(cell), &col, &row);
        return grid()->model()->index(row, col);
    }
    QString stored(int page, const char* cell)
    {
        int col = 0, row = 0;
        workbook::parseCellName(QString::fromLatin1(cell), &col, &row);
        return frame().Book().storedText(page, col, row);
    }
    QString shown(int page, const char* cell)
    {
        int col = 0, row = 0;
        workbook::parseCellName(QString::fromLatin1(cell), &col, &row);
        return frame().Book().displayText(page, col, row);
    }
    QString formulaBox() { return window->findChild<QLineEdit*>(QStringLiteral("edtFormula"))->text(); }

    // Clicks the sheet's entry in the navigation list, as a user chooses a sheet.
    void clickSheet(int page)
    {
        auto* list = window->findChild<QTreeWidget*>(QStringLiteral("nbFormList"));
        ASSERT_NE(list, nullptr);
        const QString caption = frame().Book().sheet(page).caption();
        QList<QTreeWidgetItem*> items = list->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1) << caption.toStdString();
        list->scrollToItem(items.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.first()).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame().GetActiveSheetPosition() == frame().FindSheetPosition(page); }, 5000))
            << "sheet " << page << " did not become active";
    }
    // Scrolls to the cell, as a user does at the window's own size, and clicks it.
    void clickCell(const char* cell)
    {
        grid()->scrollTo(index(cell));
        const QRect rect = grid()->visualRect(index(cell));
        ASSERT_TRUE(grid()->viewport()->rect().contains(rect.center())) << cell << " is off the grid";
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Types `text` into `cell` from the keyboard and leaves it with Return.
    void typeInto(const char* cell, const QString& text)
    {
        grid()->setFocus();
        grid()->setCurrentIndex(index(cell));
        QCoreApplication::processEvents();
        QTest::keyClick(grid(), text.at(0).toLatin1());
        const auto editor = [this]() -> QLineEdit* {
            return grid()->IsEditing() ? grid()->viewport()->findChild<QLineEdit*>() : nullptr;
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor() != nullptr; }, 2000)) << "no editor opened";
        QTest::keyClicks(editor(), text.mid(1));
        ASSERT_EQ(editor()->text(), text);
        QTest::keyClick(editor(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !grid()->IsEditing(); }, 2000));
    }
    // Runs the event loop until no window is modal.
    void settle()
    {
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 10000));
        QCoreApplication::processEvents();
    }
    // What the grid shows of a row and a column.
    ::testing::AssertionResult rowShown(int row)
    {
        if (grid()->isRowHidden(row) || grid()->rowHeight(row) <= 0)
            return ::testing::AssertionFailure() << "row " << row + 1 << " is hidden";
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult columnShown(int col)
    {
        if (grid()->isColumnHidden(col) || grid()->columnWidth(col) <= 0)
            return ::testing::AssertionFailure() << "column " << col + 1 << " is hidden";
        return ::testing::AssertionSuccess();
    }
};

// --- rows and columns hidden on one sheet ---------------------------------------

TEST_F(EditorFirstUseTest, RowsAndColumnsHiddenOnOneSheetShowOnTheOthers)
{
    clickSheet(kExemptSheet);
    EXPECT_FALSE(rowShown(kRowSeven));
    EXPECT_FALSE(columnShown(kColumnD));

    for (const int page : {kIncomeSheet, kMainSheet, kReliefSheet, kIncomeSheet}) {
        SCOPED_TRACE("sheet " + std::to_string(page));
        clickSheet(page);
        const workbook::Sheet& sheet = frame().Book().sheet(page);
        for (int row = 0; row < sheet.usedRowCount(); ++row) {
            EXPECT_EQ(rowShown(row), sheet.isRowVisible(row)) << "row " << row + 1;
            if (sheet.isRowVisible(row))
                EXPECT_EQ(grid()->rowHeight(row), sheet.rowHeight(row)) << "row " << row + 1;
        }
        for (int col = 0; col <= kColumnD; ++col) {
            EXPECT_TRUE(columnShown(col));
            EXPECT_EQ(grid()->columnWidth(col), sheet.columnWidth(col)) << "column " << col + 1;
        }
    }
    // 其他业务成本 on 附表一 takes input again.
    typeInto("C7", QStringLiteral("30000"));
    settle();
    EXPECT_EQ(shown(kIncomeSheet, "C7"), QStringLiteral("30,000.00"));
    EXPECT_EQ(shown(kIncomeSheet, "C8"), QStringLiteral("30,000.00"));

    clickSheet(kExemptSheet);
    EXPECT_FALSE(rowShown(kRowSeven));
    EXPECT_FALSE(columnShown(kColumnD));
}

// --- figures of many digits ------------------------------------------------------

TEST_F(EditorFirstUseTest, FiguresPastFifteenDigitsAreRefusedAndNeverChanged)
{
    clickSheet(kIncomeSheet);
    struct Entry {
        const char* cell;
        const char* typed;
        bool refused;
        const char* shown;  // afterwards
    };
    const Entry entries[] = {
        {"C3", "123456789012345.67", true, ""},
        {"C3", "1234567890123456", true, ""},
        {"C3", "1,234,567,890,123,456", true, ""},
        {"C3", "123456789012345", false, "123,456,789,012,345.00"},
        {"C4", "1234567890123.45", false, "1,234,567,890,123.45"},
        // A refused figure leaves what the cell held.
        {"C3", "123456789012345.67", true, "123,456,789,012,345.00"},
        {"C4", "12345678901234.56", true, "1,234,567,890,123.45"},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(std::string(e.cell) + " " + e.typed);
        ZarnMessageBox::ClearLastShown();
        if (e.refused)
            ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        typeInto(e.cell, QString::fromLatin1(e.typed));
        settle();
        const QList<ZarnMessageBox::Record> boxes = ZarnMessageBox::Shown();
        if (e.refused) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes.first().text, kTooManyDigits);
            EXPECT_TRUE(boxes.first().text.contains(QStringLiteral("15位")));
        } else {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.first().text.toStdString();
        }
        EXPECT_EQ(shown(kIncomeSheet, e.cell), QString::fromLatin1(e.shown));
        // The current cell's box shows the figure as kept.
        EXPECT_EQ(formulaBox(), stored(kIncomeSheet, e.cell));
    }

    // Kept as typed in the saved workbook. The typed figures themselves
    // could be filed, but what the form computes from them passes 10^13,
    // where its cents are past the digits the workbook computes with: the
    // form-data XML names those sums, shown to the cent, and not the
    // typed cells.
    try {
        frame().GetFormDataStream(-1);
        ADD_FAILURE() << "a form computing amounts past 10^13 made its form-data XML";
    } catch (const TZarnException& error) {
        const QString& text = error.Message();
        EXPECT_TRUE(text.contains(QStringLiteral("附表一!C5（124,691,356,902,468.45）"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("附表一!C3（"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("附表一!C4（"))) << text.toStdString();
    }
    ASSERT_TRUE(frame().SaveForm());
    workbook::Workbook saved;
    workbook::WorkbookStream::load(ReadFormFile(fileName, ZarnSecrets::Current().FormFileKey), saved);
    EXPECT_EQ(saved.value(kIncomeSheet, 2, 2).numberValue(), 123456789012345.0);
    EXPECT_EQ(saved.value(kIncomeSheet, 2, 3).numberValue(), 1234567890123.45);
    EXPECT_EQ(saved.storedText(kIncomeSheet, 2, 3), QStringLiteral("1234567890123.45"));
}

// --- pickers and the current cell's box ------------------------------------------

TEST_F(EditorFirstUseTest, CodeListPickerPreselectsTheCellsCodeAndTheBoxShowsThePick)
{
    clickSheet(kMainSheet);
    ASSERT_EQ(stored(kMainSheet, "C4"), QStringLiteral("1"));
    const auto pick = [this](const char* expectedCurrent, const char* code) {
        QString preselected;
        WhenModal([&](QWidget* modal) {
            auto* list = modal->findChild<QTreeWidget*>(QStringLiteral("lvValues"));
            ASSERT_NE(list, nullptr);
            preselected = list->currentItem() ? list->currentItem()->text(1) : QString();
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                if (list->topLevelItem(i)->text(1) == QLatin1String(code))
                    list->setCurrentItem(list->topLevelItem(i));
            QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
        });
        clickCell("C4");
        settle();
        EXPECT_EQ(preselected, QString::fromLatin1(expectedCurrent));
    };
    pick("1", "3");
    EXPECT_EQ(stored(kMainSheet, "C4"), QStringLiteral("3"));
    EXPECT_EQ(formulaBox(), QStringLiteral("3"));
    pick("3", "2");
    EXPECT_EQ(stored(kMainSheet, "C4"), QStringLiteral("2"));
    EXPECT_EQ(formulaBox(), QStringLiteral("2"));
    EXPECT_EQ(stored(kMainSheet, "D4"), QStringLiteral("按照上一纳税年度应纳税所得额平均额预缴"));
}

TEST_F(EditorFirstUseTest, DatePickerReadsTypedDigitsYearFirstAndRefusesYearsOutOfRange)
{
    clickSheet(kMainSheet);
    // Digits typed into the calendar, then 确认.
    const auto pickTyped = [this](const char* digits, bool* noteShown) {
        WhenModal([=](QWidget* modal) {
            auto* calendar = modal->findChild<QCalendarWidget*>(QStringLiteral("calendar"));
            ASSERT_NE(calendar, nullptr);
            auto* view = calendar->findChild<QTableView*>();
            ASSERT_NE(view, nullptr);
            view->setFocus();
            QTest::keyClicks(view, QString::fromLatin1(digits));
            QTest::keyClick(view, Qt::Key_Return);
            *noteShown = modal->isVisible() && modal->findChild<QLabel*>(QStringLiteral("lblRange"))->isVisible();
            // Return confirms a date it could read; a refused one leaves
            // the picker open with its note, and 确认 takes the date kept.
            if (modal->isVisible())
                QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
        });
        clickCell("E5");
        settle();
    };
    // The picker opens on the cell's date.
    ASSERT_TRUE(frame().EnterCellText(QStringLiteral("E5"), QStringLiteral("2025-01-01")));
    bool note = true;
    pickTyped("20261214", &note);
    EXPECT_EQ(stored(kMainSheet, "E5"), QStringLiteral("2026-12-14"));
    EXPECT_FALSE(note);
    EXPECT_EQ(formulaBox(), QStringLiteral("2026-12-14"));

    // A year the form cannot hold as a date is refused: the date stays.
    pickTyped("1214", &note);
    EXPECT_TRUE(note);
    EXPECT_EQ(stored(kMainSheet, "E5"), QStringLiteral("2026-12-14"));
    EXPECT_EQ(formulaBox(), QStringLiteral("2026-12-14"));

    // Typed into the cell, such a year is refused as well.
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    ASSERT_TRUE(frame().EnterCellText(QStringLiteral("E5"), QStringLiteral("1214-12-14")));
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_TRUE(ZarnMessageBox::LastShown()->text.contains(CellEditChecks::CellDateRangeNote()));
    EXPECT_EQ(stored(kMainSheet, "E5"), QStringLiteral("2026-12-14"));
}

} // namespace
