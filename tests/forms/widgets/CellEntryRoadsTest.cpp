// Typing into the cells of the demo quarterly return in the form editor
// window and leaving them by every road a user has, with real message boxes
// answered as a user answers them: refused entries, the cut of a long text,
// locked cells, code-list cells, pastes and input-method text, and a table
// of key sequences over the form.

#include "CellAddress.h"
#include "CellEditChecks.h"
#include "EditFormFixture.h"
#include "ModalDriver.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "TZarnSheetGrid.h"
#include "Workbook.h"
#include "ZarnMessageBox.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QEventLoop>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

constexpr int kMainSheet = 0;
constexpr int kIncomeSheet = 1;

const QString kInvalid = QString::fromUtf16(CellEditChecks::kInvalidInputWarning);

// Answers the modal windows that open while it lives, as a user would once
// the window has the focus: a message box with the next of `answers` (then
// with its first button), any other window (a picker) is refused.
class ModalAnswers {
public:
    explicit ModalAnswers(QList<QMessageBox::StandardButton> answers = {}) : answers_(std::move(answers))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(5);
    }
    // The texts of the message boxes answered, in order.
    const QStringList& Texts() const { return texts_; }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            answered_ = nullptr;  // a picker kept for the next use is answered again
        if (!modal || modal == answered_)
            return;
        // A box takes the focus from the cell editor below it: the fault
        // this watches for lives in that change. Polls are counted, not
        // timed, for a box that never gets it.
        const QWidget* focus = QApplication::focusWidget();
        if (focus && !modal->isAncestorOf(focus) && ++polls_ < 200)
            return;
        polls_ = 0;
        answered_ = modal;
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            modal_driver::Refuse(modal);
            return;
        }
        texts_ << box->text();
        const QMessageBox::StandardButton answer = answers_.isEmpty() ? QMessageBox::NoButton : answers_.takeFirst();
        QAbstractButton* button = answer == QMessageBox::NoButton ? nullptr : box->button(answer);
        (button ? button : box->buttons().first())->click();
    }

    QTimer timer_;
    QList<QMessageBox::StandardButton> answers_;
    QStringList texts_;
    QPointer<QWidget> answered_;
    int polls_ = 0;
};

enum class Leave { Return, Enter, Tab, Backtab, Down, Up, Click, Escape, CloseWindow };

// Qt's warnings about editors while it lives. The view names an editor
// it is asked to close twice; under a window manager that editor is
// already deleted and the program dies on it.
class EditorWarnings {
public:
    EditorWarnings() { previous_ = qInstallMessageHandler(&EditorWarnings::handle); }
    ~EditorWarnings() { qInstallMessageHandler(previous_); }
    static QStringList& Seen()
    {
        static QStringList seen;
        return seen;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.contains(QLatin1String("Editor"), Qt::CaseInsensitive))
            Seen() << message;
        if (previous_)
            previous_(type, context, message);
    }
    static inline QtMessageHandler previous_ = nullptr;
};

class CellEntryRoadsTest : public EditFormFixture {
protected:
    void TearDown() override
    {
        EXPECT_TRUE(EditorWarnings::Seen().isEmpty()) << EditorWarnings::Seen().join(u'\n').toStdString();
        EditorWarnings::Seen().clear();
        EditFormFixture::TearDown();
    }
    void SetUp() override
    {
        EditFormFixture::SetUp();
        context.Misc = misc;
        installYearForm(QStringLiteral("demo-income-tax"), QStringLiteral("1"));
        OpenWindow();
        window->resize(1100, 720);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
    }

    TZarnSheetGrid* grid() { return static_cast<TZarnSheetGrid*>(frame().ssMain()); }
    void showSheet(int page) { frame().ActivateSheet(frame().FindSheetPosition(page)); }
    static void cellAt(const char* cell, int* col, int* row)
    {
        workbook::parseCellName(QString::fromLatin1(cell), col, row);
    }
    QModelIndex index(const char* cell)
    {
        int col = 0, row = 0;
        cellAt(cell, &col, &row);
        return grid()->model()->index(row, col);
    }
    QString shown(int page, const char* cell)
    {
        int col = 0, row = 0;
        cellAt(cell, &col, &row);
        return frame().Book().displayText(page, col, row);
    }
    QString stored(int page, const char* cell)
    {
        int col = 0, row = 0;
        cellAt(cell, &col, &row);
        return frame().Book().storedText(page, col, row);
    }
    QString current() const
    {
        const QModelIndex i = const_cast<CellEntryRoadsTest*>(this)->grid()->currentIndex();
        return i.isValid() ? workbook::cellName(i.column(), i.row()) : QString();
    }
    QLineEdit* editor() { return grid()->IsEditing() ? grid()->viewport()->findChild<QLineEdit*>() : nullptr; }
    // Where the focus is once the window is active again, as a window
    // manager makes it when a box closes (the offscreen platform does not).
    ::testing::AssertionResult focusInGrid()
    {
        QApplication::setActiveWindow(grid()->window());
        QWidget* focus = QApplication::focusWidget();
        if (focus == grid() || (focus && grid()->isAncestorOf(focus)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "the focus is on " << (focus ? focus->metaObject()->className() : "nothing") << " "
            << (focus ? focus->objectName().toStdString() : std::string()) << ", active window "
            << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
    }
    void clickCell(const char* cell)
    {
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, grid()->visualRect(index(cell)).center());
    }
    // Makes `cell` current with the focus on the grid and types `text` into
    // it without ending the edit: the first key opens the editor unless the
    // cell opened one by itself. The open editor, or null.
    QLineEdit* typeInto(const char* cell, const QString& text)
    {
        grid()->setFocus();
        grid()->setCurrentIndex(index(cell));
        QCoreApplication::processEvents();  // a text cell opens its editor once selected
        QLineEdit* e = editor();
        if (e) {
            e->selectAll();
            QTest::keyClicks(e, text);
            return e;
        }
        QTest::keyClick(grid(), text.at(0).toLatin1());
        if (!QTest::qWaitFor([&] { return editor() != nullptr; }, 2000))
            return nullptr;
        QTest::keyClicks(editor(), text.mid(1));
        return editor();
    }
    // Leaves the open editor `e` the way of `leave`.
    void leave(QLineEdit* e, Leave how)
    {
        switch (how) {
        case Leave::Return: QTest::keyClick(e, Qt::Key_Return); break;
        case Leave::Enter: QTest::keyClick(e, Qt::Key_Enter, Qt::KeypadModifier); break;
        case Leave::Tab: QTest::keyClick(e, Qt::Key_Tab); break;
        case Leave::Backtab: QTest::keyClick(e, Qt::Key_Backtab, Qt::ShiftModifier); break;
        case Leave::Down: QTest::keyClick(e, Qt::Key_Down); break;
        case Leave::Up: QTest::keyClick(e, Qt::Key_Up); break;
        case Leave::Click: clickCell("C8"); break;
        case Leave::Escape: QTest::keyClick(e, Qt::Key_Escape); break;
        case Leave::CloseWindow: window->close(); break;
        }
    }
    // Runs the event loop, as the program's own loop runs, until no window
    // has been modal for a few polls and the editors let go are deleted.
    void settle()
    {
        QEventLoop loop;
        QTimer poll;
        int quiet = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            quiet = QApplication::activeModalWidget() ? 0 : quiet + 1;
            if (quiet > 3)
                loop.quit();
        });
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        poll.start(5);
        bound.start(10000);
        loop.exec();
        EXPECT_TRUE(bound.isActive()) << "a window stayed modal";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The stored texts of every locked cell of every sheet.
    std::map<std::tuple<int, int, int>, QString> lockedCells()
    {
        std::map<std::tuple<int, int, int>, QString> cells;
        workbook::Workbook& book = frame().Book();
        for (int page = 0; page < book.sheetCount(); ++page)
            book.sheet(page).forEachCell([&](int col, int row, workbook::Cell& cell) {
                if (cell.style.locked)
                    cells[{page, col, row}] = book.storedText(page, col, row);
            });
        return cells;
    }
    std::map<std::tuple<int, int, int>, QString> allCells()
    {
        std::map<std::tuple<int, int, int>, QString> cells;
        workbook::Workbook& book = frame().Book();
        for (int page = 0; page < book.sheetCount(); ++page)
            book.sheet(page).forEachCell([&](int col, int row, workbook::Cell&) {
                cells[{page, col, row}] = book.storedText(page, col, row);
            });
        return cells;
    }

    EditorWarnings warnings_;
};

// --- a refused entry, left by every road -------------------------------------

struct LeaveCase {
    const char* name;
    Leave leave;
    const char* current;  // the current cell afterwards
};

void PrintTo(const LeaveCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedEntryTest : public CellEntryRoadsTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(RefusedEntryTest, WarnsKeepsTheFigureAndKeepsTheProgramRunning)
{
    const LeaveCase& c = GetParam();
    showSheet(kIncomeSheet);
    ASSERT_TRUE(frame().EnterCellText(QStringLiteral("C4"), QStringLiteral("987654.32")));
    frame().SetModified(false);
    ModalAnswers answers({QMessageBox::Ok, QMessageBox::No});
    QLineEdit* e = typeInto("C4", QStringLiteral("abc"));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->text(), QStringLiteral("abc"));
    leave(e, c.leave);
    settle();

    if (c.leave == Leave::CloseWindow) {
        // The open edit counts as typed: refused, and the figure kept, so
        // nothing is modified and the window closes without a question.
        EXPECT_EQ(answers.Texts(), QStringList{kInvalid});
        EXPECT_FALSE(window->isVisible());
        return;
    }
    EXPECT_EQ(answers.Texts(), c.leave == Leave::Escape ? QStringList() : QStringList{kInvalid});
    // The cell keeps its figure, and the sum (C5 = C3 + C4) follows it.
    EXPECT_EQ(shown(kIncomeSheet, "C4"), QStringLiteral("987,654.32"));
    EXPECT_EQ(shown(kIncomeSheet, "C5"), QStringLiteral("987,654.32"));
    EXPECT_FALSE(frame().Modified());
    EXPECT_EQ(current(), QString::fromLatin1(c.current));
    EXPECT_TRUE(focusInGrid());
    // The grid goes on taking keys: the next entry is written.
    QLineEdit* next = typeInto("C3", QStringLiteral("100"));
    ASSERT_NE(next, nullptr);
    QTest::keyClick(next, Qt::Key_Return);
    settle();
    EXPECT_EQ(shown(kIncomeSheet, "C3"), QStringLiteral("100.00"));
}

INSTANTIATE_TEST_SUITE_P(Roads, RefusedEntryTest,
                         ::testing::Values(LeaveCase{"Return", Leave::Return, "C4"},
                                           LeaveCase{"Enter", Leave::Enter, "C4"},
                                           LeaveCase{"Tab", Leave::Tab, "D4"},
                                           LeaveCase{"ShiftTab", Leave::Backtab, "B4"},
                                           LeaveCase{"Down", Leave::Down, "C5"},
                                           LeaveCase{"Up", Leave::Up, "C3"},
                                           LeaveCase{"MouseOnAnotherCell", Leave::Click, "C8"},
                                           LeaveCase{"Escape", Leave::Escape, "C4"},
                                           LeaveCase{"ClosingTheWindow", Leave::CloseWindow, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- text typed over a figure, by every road ----------------------------------

enum class Road { Return, Tab, InputMethod, Paste, EnterText, Import };

struct OverFigureCase {
    const char* name;
    Road road;
    const char* text;
};

void PrintTo(const OverFigureCase& c, std::ostream* out)
{
    *out << c.name;
}

class TextOverFigureTest : public CellEntryRoadsTest, public ::testing::WithParamInterface<OverFigureCase> {
protected:
    // The form's own filing file with `text` for 附表一 C3 (zyywsr).
    QByteArray filingWith(const QString& text)
    {
        QString xml = QString::fromUtf8(frame().GetFormDataStream(-1));
        static const QRegularExpression income(QStringLiteral("<zyywsr>[^<]*</zyywsr>"));
        xml.replace(income, QStringLiteral("<zyywsr>%1</zyywsr>").arg(text));
        return xml.toUtf8();
    }
};

TEST_P(TextOverFigureTest, IsRefusedAndTheFigureStays)
{
    const OverFigureCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    showSheet(kIncomeSheet);
    ASSERT_TRUE(frame().EnterCellText(QStringLiteral("C3"), QStringLiteral("987654.32")));
    frame().SetModified(false);
    ASSERT_EQ(shown(kIncomeSheet, "C3"), QStringLiteral("987,654.32"));
    if (c.road == Road::Import) {
        // The form's own file first: its 0.00 lines fill the empty cells.
        QByteArray own = frame().GetFormDataStream(-1);
        QBuffer file(&own);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        int notTaken = -1;
        ASSERT_TRUE(frame().ImportFilingXml(&file, &notTaken));
        ASSERT_EQ(notTaken, 0);
        ASSERT_EQ(shown(kIncomeSheet, "C3"), QStringLiteral("987,654.32"));
    }
    const auto before = allCells();
    const QString sum = shown(kIncomeSheet, "C5");
    const QString tax = shown(kMainSheet, "C22");

    ModalAnswers answers;
    grid()->setFocus();
    grid()->setCurrentIndex(index("C3"));
    QCoreApplication::processEvents();
    switch (c.road) {
    case Road::Return:
    case Road::Tab: {
        QLineEdit* e = typeInto("C3", text);
        ASSERT_NE(e, nullptr);
        QTest::keyClick(e, c.road == Road::Return ? Qt::Key_Return : Qt::Key_Tab);
        break;
    }
    case Road::InputMethod: {
        QInputMethodEvent composed;
        composed.setCommitString(text);
        QApplication::sendEvent(grid(), &composed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor() != nullptr; }, 2000));
        QTest::keyClick(editor(), Qt::Key_Return);
        break;
    }
    case Road::Paste:
        QApplication::clipboard()->setText(text);
        QTest::keyClick(grid(), Qt::Key_V, Qt::ControlModifier);
        break;
    case Road::EnterText: frame().EnterCellText(QStringLiteral("C3"), text); break;
    case Road::Import: {
        QByteArray bytes = filingWith(text);
        QBuffer file(&bytes);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        int notTaken = 0;
        ASSERT_TRUE(frame().ImportFilingXml(&file, &notTaken));
        EXPECT_EQ(notTaken, 1);
        break;
    }
    }
    settle();

    // Said, and nothing changed: the figure, the sums and the tax stay.
    ASSERT_FALSE(answers.Texts().isEmpty());
    EXPECT_TRUE(answers.Texts().first().contains(kInvalid) || answers.Texts().first().contains(QStringLiteral("不是此单元格可以接受的数值")))
        << answers.Texts().first().toStdString();
    EXPECT_EQ(shown(kIncomeSheet, "C3"), QStringLiteral("987,654.32"));
    EXPECT_EQ(shown(kIncomeSheet, "C5"), sum);
    EXPECT_EQ(shown(kMainSheet, "C22"), tax);
    const auto after = allCells();
    for (const auto& [at, stored] : before) {
        const auto it = after.find(at);
        EXPECT_TRUE(it != after.end() && it->second == stored)
            << "sheet " << std::get<0>(at) << " " << workbook::cellName(std::get<1>(at), std::get<2>(at)).toStdString()
            << ": " << stored.toStdString() << " -> " << (it == after.end() ? "(none)" : it->second.toStdString());
    }
    EXPECT_EQ(after.size(), before.size());
}

std::vector<OverFigureCase> OverFigureCases()
{
    static const struct {
        const char* name;
        Road road;
    } roads[] = {{"Return", Road::Return}, {"Tab", Road::Tab},         {"InputMethod", Road::InputMethod},
                 {"Paste", Road::Paste},   {"Enter", Road::EnterText}, {"Import", Road::Import}};
    static const struct {
        const char* name;
        const char* text;
    } texts[] = {{"Letters", "abc"}, {"DigitsAndLetter", "12a"}, {"Dashes", "--"}, {"Exponent", "1e3"},
                 {"FullWidth", "１２３"}, {"Blank", "1 234"}, {"TwoPoints", "1.2.3"}, {"Chinese", "一百"}};
    static std::vector<std::string> names;
    std::vector<OverFigureCase> cases;
    names.reserve(std::size(roads) * std::size(texts));
    for (const auto& road : roads)
        for (const auto& text : texts) {
            // Keys type Latin letters only; the other texts come by the other roads.
            if ((road.road == Road::Return || road.road == Road::Tab) && QByteArray(text.text).toStdString()
                != QString::fromUtf8(text.text).toLatin1().toStdString())
                continue;
            names.push_back(std::string(road.name) + text.name);
            cases.push_back({names.back().c_str(), road.road, text.text});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Roads, TextOverFigureTest, ::testing::ValuesIn(OverFigureCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the cut of a long text ---------------------------------------------------

struct CutCase {
    const char* name;
    QMessageBox::StandardButton answer;
    Leave leave;
    int kept;  // characters the cell keeps
};

void PrintTo(const CutCase& c, std::ostream* out)
{
    *out << c.name;
}

class LongTextTest : public CellEntryRoadsTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(LongTextTest, IsQuestionedCutOrKeptAndTheProgramRuns)
{
    const CutCase& c = GetParam();
    showSheet(kMainSheet);
    ModalAnswers answers({c.answer});
    QLineEdit* e = typeInto("D4", QString(260, u'x'));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->text().size(), 260);
    leave(e, c.leave);
    settle();
    EXPECT_EQ(answers.Texts(), QStringList{QString::fromUtf16(CellEditChecks::kTooLongQuestion)});
    EXPECT_EQ(stored(kMainSheet, "D4"), QString(c.kept, u'x'));
    EXPECT_TRUE(focusInGrid());
}

INSTANTIATE_TEST_SUITE_P(Roads, LongTextTest,
                         ::testing::Values(CutCase{"YesReturn", QMessageBox::Yes, Leave::Return, 200},
                                           CutCase{"NoReturn", QMessageBox::No, Leave::Return, 260},
                                           CutCase{"YesTab", QMessageBox::Yes, Leave::Tab, 200},
                                           CutCase{"NoShiftTab", QMessageBox::No, Leave::Backtab, 260},
                                           CutCase{"YesMouse", QMessageBox::Yes, Leave::Click, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- locked and code-list cells -----------------------------------------------

// --- a command while the editor is open ----------------------------------------

class CommandWithOpenEditorTest : public CellEntryRoadsTest, public ::testing::WithParamInterface<bool> {};

// 保存 from its tool button or from Ctrl+S leaves the editor open under it:
// what it holds is saved with the rest.
TEST_P(CommandWithOpenEditorTest, SaveTakesTheTextStillBeingTyped)
{
    const bool byButton = GetParam();
    showSheet(kIncomeSheet);
    ModalAnswers answers;
    ASSERT_TRUE(frame().EnterCellText(QStringLiteral("C3"), QStringLiteral("100")));
    QLineEdit* e = typeInto("C4", QStringLiteral("250"));
    ASSERT_NE(e, nullptr);
    if (byButton) {
        QToolButton* save = window->findChild<QToolButton*>(QStringLiteral("btnFormSave"));
        ASSERT_NE(save, nullptr);
        ASSERT_TRUE(save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
    } else {
        QTest::keyClick(e, Qt::Key_S, Qt::ControlModifier);
    }
    settle();
    EXPECT_EQ(answers.Texts(), QStringList{QStringLiteral("报表数据保存成功！")});
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(shown(kIncomeSheet, "C4"), QStringLiteral("250.00"));
    EXPECT_EQ(shown(kIncomeSheet, "C5"), QStringLiteral("350.00"));
    EXPECT_FALSE(frame().Modified());
}

INSTANTIATE_TEST_SUITE_P(Roads, CommandWithOpenEditorTest, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "ToolButton" : "CtrlS"); });

TEST_F(CellEntryRoadsTest, TypingOnALockedFormulaCellChangesNoCell)
{
    showSheet(kMainSheet);
    ModalAnswers answers;
    const auto before = allCells();
    clickCell("C8");
    ASSERT_EQ(current(), QStringLiteral("C8"));
    QTest::keyClicks(grid(), QStringLiteral("1234567.89"));
    QTest::keyClick(grid(), Qt::Key_Return);
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("一二三"));
    QApplication::sendEvent(grid(), &composed);
    settle();
    EXPECT_EQ(current(), QStringLiteral("C8"));
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(allCells(), before);
    EXPECT_EQ(stored(kMainSheet, "C4"), QStringLiteral("1"));
    EXPECT_FALSE(frame().Modified());
    EXPECT_TRUE(frame().HasNoValidationProblems());
    // Typed keys and composed text are not dropped unseen: each says why.
    ASSERT_FALSE(answers.Texts().isEmpty());
    for (const QString& text : answers.Texts())
        EXPECT_EQ(text, QStringLiteral("单元格【C8】的值由公式计算得出，不能直接输入。"));
}

TEST_F(CellEntryRoadsTest, CodeListCellTakesOnlyItsCodes)
{
    showSheet(kMainSheet);
    {
        // A number is not one of the codes 1, 2 and 3: the cell keeps its code.
        ModalAnswers answers;
        QLineEdit* e = typeInto("C4", QStringLiteral("234567.89"));
        ASSERT_NE(e, nullptr);
        QTest::keyClick(e, Qt::Key_Return);
        settle();
        ASSERT_EQ(answers.Texts().size(), 1);
        EXPECT_TRUE(answers.Texts().first().startsWith(kInvalid)) << answers.Texts().first().toStdString();
        EXPECT_TRUE(answers.Texts().first().contains(QStringLiteral("1、2、3")));
        EXPECT_EQ(stored(kMainSheet, "C4"), QStringLiteral("1"));
        EXPECT_TRUE(focusInGrid());
    }
    {
        // Nor text from an input method or a paste.
        ModalAnswers answers;
        QLineEdit* e = typeInto("C4", QStringLiteral("2"));
        ASSERT_NE(e, nullptr);
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("号"));
        QApplication::sendEvent(e, &composed);
        QTest::keyClick(e, Qt::Key_Tab);
        settle();
        QApplication::clipboard()->setText(QStringLiteral("9"));
        grid()->setFocus();
        grid()->setCurrentIndex(index("C4"));
        QTest::keyClick(grid(), Qt::Key_V, Qt::ControlModifier);
        settle();
        ASSERT_EQ(answers.Texts().size(), 2);
        EXPECT_TRUE(answers.Texts().at(0).startsWith(kInvalid));
        EXPECT_TRUE(answers.Texts().at(1).startsWith(kInvalid));
        EXPECT_EQ(stored(kMainSheet, "C4"), QStringLiteral("1"));
        EXPECT_FALSE(frame().Modified());
    }
    {
        // A code is taken.
        ModalAnswers answers;
        QLineEdit* e = typeInto("C4", QStringLiteral("3"));
        ASSERT_NE(e, nullptr);
        QTest::keyClick(e, Qt::Key_Return);
        settle();
        EXPECT_TRUE(answers.Texts().isEmpty());
        EXPECT_EQ(stored(kMainSheet, "C4"), QStringLiteral("3"));
    }
    {
        // Picked from the list: the code cell takes the code, the name cell
        // the description.
        WhenModal([](QWidget* modal) {
            auto* list = modal->findChild<QTreeWidget*>(QStringLiteral("lvValues"));
            ASSERT_NE(list, nullptr);
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                if (list->topLevelItem(i)->text(1) == QLatin1String("2"))
                    list->setCurrentItem(list->topLevelItem(i));
            QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
        });
        clickCell("C4");
        settle();
        EXPECT_EQ(stored(kMainSheet, "C4"), QStringLiteral("2"));
        EXPECT_EQ(stored(kMainSheet, "D4"), QStringLiteral("按照上一纳税年度应纳税所得额平均额预缴"));
    }
    EXPECT_TRUE(frame().HasNoValidationProblems());
    // A value from outside the list, as an older file may hold one, is a
    // finding of 审核 at its cell.
    frame().Book().setCellRawText(kMainSheet, 2, 3, QStringLiteral("234567.89"));
    EXPECT_FALSE(frame().HasNoValidationProblems());
    EXPECT_TRUE(frame().FindingKeys().contains(QStringLiteral("0_2_3")));
}

// --- a table of key sequences over the form -----------------------------------

// One step a user takes on the keyboard.
struct Step {
    enum Kind { Keys, Key, Composed, Paste } kind;
    QString text;
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

Step keys(const char* text)
{
    return {Step::Keys, QString::fromUtf8(text)};
}
Step key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    return {Step::Key, QString(), k, m};
}
Step composed(const char* text)
{
    return {Step::Composed, QString::fromUtf8(text)};
}
Step paste(const char* text)
{
    return {Step::Paste, QString::fromUtf8(text)};
}

TEST_F(CellEntryRoadsTest, KeySequencesOverTheFormNeverCrashOrTouchLockedCells)
{
    struct Target {
        int page;
        const char* cell;
    };
    // A locked formula, a locked label, a code list, a check box, a date,
    // a text and a number cell, and number cells of the income sheet.
    const Target targets[] = {{kMainSheet, "C8"}, {kMainSheet, "B4"}, {kMainSheet, "C4"}, {kMainSheet, "C5"},
                              {kMainSheet, "E5"}, {kMainSheet, "D4"}, {kMainSheet, "C11"}, {kIncomeSheet, "C4"},
                              {kIncomeSheet, "C5"}};
    const std::vector<std::vector<Step>> sequences = {
        {keys("abc"), key(Qt::Key_Return)},
        {keys("1234567.89"), key(Qt::Key_Tab)},
        {keys("-12"), key(Qt::Key_Backtab, Qt::ShiftModifier)},
        {keys("=1+1"), key(Qt::Key_Down)},
        {keys("1,2a"), key(Qt::Key_Up)},
        {composed("中文输入"), key(Qt::Key_Return)},
        {key(Qt::Key_F2), keys("x"), key(Qt::Key_Escape)},
        {key(Qt::Key_Backspace), key(Qt::Key_Delete), key(Qt::Key_Return)},
        {paste("x\ty\r\n1\t2"), key(Qt::Key_Return)},
        {key(Qt::Key_Space), keys("<&>"), key(Qt::Key_Enter, Qt::KeypadModifier)},
        {keys("2024-13-45"), key(Qt::Key_Right), key(Qt::Key_Return)},
        {keys("1"), key(Qt::Key_Escape), key(Qt::Key_Escape)},
    };
    ModalAnswers answers;  // every box answered with its first button, pickers refused
    int page = -1;
    std::map<std::tuple<int, int, int>, QString> locked;
    for (const Target& target : targets) {
        for (size_t s = 0; s < sequences.size(); ++s) {
            SCOPED_TRACE(std::string(target.cell) + " on sheet " + std::to_string(target.page) + ", sequence "
                         + std::to_string(s));
            if (target.page != page) {
                showSheet(target.page);
                page = target.page;
            }
            locked = lockedCells();
            clickCell(target.cell);
            settle();
            for (const Step& step : sequences[s]) {
                QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : grid();
                switch (step.kind) {
                case Step::Keys: QTest::keyClicks(to, step.text); break;
                case Step::Key: QTest::keyClick(to, step.key, step.modifiers); break;
                case Step::Composed: {
                    QInputMethodEvent event;
                    event.setCommitString(step.text);
                    QApplication::sendEvent(to, &event);
                    break;
                }
                case Step::Paste:
                    QApplication::clipboard()->setText(step.text);
                    QTest::keyClick(to, Qt::Key_V, Qt::ControlModifier);
                    break;
                }
                settle();
            }
            // Whatever is still open ends as Escape would.
            if (QLineEdit* e = editor())
                QTest::keyClick(e, Qt::Key_Escape);
            settle();
            EXPECT_EQ(lockedCells(), locked);
            EXPECT_TRUE(window->isVisible());
        }
    }
    // The code-list cell holds a code or nothing.
    const QString code = stored(kMainSheet, "C4");
    EXPECT_TRUE(code.isEmpty() || code == QLatin1String("1") || code == QLatin1String("2") || code == QLatin1String("3"))
        << code.toStdString();
}

} // namespace
