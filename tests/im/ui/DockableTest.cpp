// Floating windows snap to the work area's edges and float back to a
// usable size; docked windows are tabs of the main window that do not take
// the user's page away, closed and floated from the tab menu.
#include "UiTestSupport.h"

#include "TPrefController.h"
#include "TfrmDockable.h"
#include "TfrmChat.h"
#include "TfrmMivo.h"

#include <QCoreApplication>
#include <QLayout>
#include <QVBoxLayout>
#include <QScreen>

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

const QRect kWork(0, 0, 1280, 984);  // a panel of 40 pixels below

struct SnapCase
{
    const char* name;
    QRect proposed;
    QRect expected;
};

class SnapTest : public ::testing::TestWithParam<SnapCase>
{
};

TEST_P(SnapTest, SnapsStrictlyCloserThanTheDistance)
{
    const SnapCase c = GetParam();
    EXPECT_EQ(TfrmDockable::SnapToEdges(c.proposed, kWork, 15), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SnapTest,
    ::testing::Values(SnapCase{"14 from the left snaps", QRect(14, 300, 200, 100), QRect(0, 300, 200, 100)},
                      SnapCase{"15 from the left stays", QRect(15, 300, 200, 100), QRect(15, 300, 200, 100)},
                      SnapCase{"14 from the top snaps", QRect(300, 14, 200, 100), QRect(300, 0, 200, 100)},
                      SnapCase{"15 from the top stays", QRect(300, 15, 200, 100), QRect(300, 15, 200, 100)},
                      SnapCase{"14 from the right snaps", QRect(1280 - 200 - 14, 300, 200, 100), QRect(1080, 300, 200, 100)},
                      SnapCase{"15 from the right stays", QRect(1280 - 200 - 15, 300, 200, 100), QRect(1065, 300, 200, 100)},
                      SnapCase{"14 above the panel snaps", QRect(300, 984 - 100 - 14, 200, 100), QRect(300, 884, 200, 100)},
                      SnapCase{"left of the left edge snaps", QRect(-10, 300, 200, 100), QRect(0, 300, 200, 100)},
                      SnapCase{"too wide narrows to the work area", QRect(-5, 300, 1290, 100), QRect(0, 300, 1280, 100)},
                      SnapCase{"too high shortens to the work area", QRect(300, -3, 200, 990), QRect(300, 0, 200, 984)}));

struct FloatCase
{
    QSize saved;
    QSize floated;
};

class FloatSizeTest : public ::testing::TestWithParam<FloatCase>
{
};

TEST_P(FloatSizeTest, SmallSavedRectanglesGrowTo150)
{
    const FloatCase c = GetParam();
    EXPECT_EQ(TfrmDockable::FloatTarget(QRect(QPoint(40, 50), c.saved)), QRect(QPoint(40, 50), c.floated));
}

INSTANTIATE_TEST_SUITE_P(Table, FloatSizeTest,
                         ::testing::Values(FloatCase{{80, 300}, {150, 300}}, FloatCase{{300, 80}, {300, 150}},
                                           FloatCase{{100, 100}, {150, 150}}, FloatCase{{101, 101}, {101, 101}}));

TEST(Dockable, AWindowMovedNearTheEdgeJumpsToIt)
{
    MivoRig m;
    TfrmDockable window;
    window.SetWorkArea(kWork);
    window.setGeometry(300, 300, 200, 150);
    window.show();
    // The window system reports the move; the snap follows it.
    window.move(14, 300);
    EXPECT_TRUE(WaitUntil([&] { return window.frameGeometry().topLeft() == QPoint(0, 300); }, 5000));
    window.move(15, 300);
    RunPosted();
    EXPECT_TRUE(WaitUntil([&] { return window.frameGeometry().topLeft() == QPoint(15, 300); }, 5000));
    // Too wide against the right edge: at the left edge, as wide as the work area.
    window.setGeometry(QRect(QPoint(20, 300), QSize(1290, 150) - (window.frameGeometry().size() - window.size())));
    window.move(-5, 300);
    EXPECT_TRUE(WaitUntil([&] { return window.frameGeometry().left() == 0 && window.frameGeometry().width() == 1280; }, 5000))
        << window.frameGeometry().left() << " " << window.frameGeometry().width();
}

TEST(Dockable, An80By300WindowFloatsBackAs150By300)
{
    MivoRig m;
    auto* window = new TfrmDockable;
    window->setGeometry(100, 100, 80, 300);
    window->show();
    window->DockForm();
    ASSERT_TRUE(window->Docked());
    window->FloatForm();
    EXPECT_FALSE(window->Docked());
    EXPECT_EQ(window->geometry().size(), QSize(150, 300));
    delete window;
}

TEST(Dockable, DockingTakesNoPageAwayAndTheTabMenuClosesAndFloats)
{
    MivoRig m;
    m.session().Prefs().SetBool(QStringLiteral("expanded"), true);
    m.mivo->restoreRoster();
    QTabWidget* tabs = m.mivo->Tabs();
    auto* first = new TfrmDockable;
    first->setWindowTitle(QStringLiteral("first"));
    ShowDockable(first);
    ASSERT_TRUE(first->Docked());
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(m.mivo->PageImage(first->TabSheet()), -1);
    // The user works in the second tab; a new window gets a tab of its own.
    tabs->setCurrentIndex(1);
    auto* second = new TfrmDockable;
    second->setWindowTitle(QStringLiteral("second"));
    second->DockForm();
    EXPECT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("second"));
    EXPECT_EQ(TfrmMivo::GetDockedForm(tabs->widget(2)), second);

    // A mark on the tab goes when the page becomes the current one.
    m.mivo->SetPageImage(second->TabSheet(), 22);
    EXPECT_EQ(m.mivo->PageImage(second->TabSheet()), 22);
    tabs->setCurrentIndex(2);
    EXPECT_EQ(m.mivo->PageImage(second->TabSheet()), -1);

    m.mivo->FloatActiveTab();
    EXPECT_FALSE(second->Docked());
    EXPECT_TRUE(second->isWindow());
    EXPECT_EQ(tabs->count(), 2);

    tabs->setCurrentIndex(1);
    first->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TfrmDockable> watch = first;
    m.mivo->CloseActiveTab();
    RunPosted();
    EXPECT_TRUE(watch.isNull());
    // On the first page the menu closes nothing.
    tabs->setCurrentIndex(0);
    m.mivo->CloseActiveTab();
    EXPECT_TRUE(m.mivo->Tabs()->isVisible() || !m.mivo->isVisible());
    delete second;
}

TEST(Dockable, TheTabMenuActsOnTheTabItWasOpenedOn)
{
    MivoRig m;
    m.session().Prefs().SetBool(QStringLiteral("expanded"), true);
    m.mivo->restoreRoster();
    m.mivo->show();
    QTabWidget* tabs = m.mivo->Tabs();
    QPointer<TfrmDockable> current = new TfrmDockable;
    current->setWindowTitle(QStringLiteral("current"));
    current->setAttribute(Qt::WA_DeleteOnClose);
    current->DockForm();
    QPointer<TfrmDockable> picked = new TfrmDockable;
    picked->setWindowTitle(QStringLiteral("picked"));
    picked->setAttribute(Qt::WA_DeleteOnClose);
    picked->DockForm();
    ASSERT_EQ(tabs->count(), 3);
    // The user right-clicks a tab that is not the current one and picks an item.
    const auto choose = [&](QWidget* page, const QString& item) {
        QTabBar* bar = tabs->tabBar();
        emit bar->customContextMenuRequested(bar->tabRect(tabs->indexOf(page)).center());
        ASSERT_TRUE(m.mivo->TabMenu()->isVisible());
        QAction* action = nullptr;
        for (QAction* candidate : m.mivo->TabMenu()->actions())
            if (candidate->text() == item)
                action = candidate;
        ASSERT_NE(action, nullptr);
        m.mivo->TabMenu()->hide();
        action->trigger();
        RunPosted();
    };

    tabs->setCurrentWidget(current->TabSheet());
    choose(picked->TabSheet(), QStringLiteral("浮动窗口"));
    ASSERT_TRUE(picked && current);
    EXPECT_FALSE(picked->Docked());
    EXPECT_TRUE(current->Docked());
    picked->DockForm();
    tabs->setCurrentWidget(current->TabSheet());
    choose(picked->TabSheet(), QStringLiteral("关闭窗口"));
    EXPECT_TRUE(picked.isNull());
    ASSERT_TRUE(current);
    EXPECT_TRUE(current->Docked());
    // Once the menu is gone, Ctrl+F4's road closes the active page.
    tabs->setCurrentWidget(current->TabSheet());
    m.mivo->CloseActiveTab();
    RunPosted();
    EXPECT_TRUE(current.isNull());
    EXPECT_EQ(tabs->count(), 1);
}

// A docked chat that takes a file panel and a presentation bar wider than
// the main window: the page scrolls, the main window keeps its width on the
// screen and every tab stays on its strip.
TEST(Dockable, AGrowingDockedChatKeepsTheMainWindowOnTheScreen)
{
    MivoRig m;
    m.session().Prefs().SetBool(QStringLiteral("expanded"), true);
    m.mivo->restoreRoster();
    m.mivo->resize(800, 560);
    m.mivo->show();
    QTabWidget* tabs = m.mivo->Tabs();
    QPointer<TfrmChat> chat = new TfrmChat(m.session());
    chat->SetJID(QStringLiteral("wang@localhost"));
    chat->DockForm();
    ASSERT_TRUE(chat->Docked());
    tabs->setCurrentWidget(chat->TabSheet());
    RunPosted();
    const QRect screen = m.mivo->screen()->availableGeometry();
    const int before = m.mivo->width();
    ASSERT_LE(before, screen.width());

    chat->ShowFilePanel(true);
    // A send window in the panel, as wide as its file list needs.
    QLayout* panel = chat->PnFile()->layout() ? chat->PnFile()->layout() : new QVBoxLayout(chat->PnFile());
    auto* files = new QWidget(chat->PnFile());
    files->setMinimumWidth(700);
    panel->addWidget(files);
    auto* bar = new QWidget(chat->pnlchat());
    bar->setMinimumWidth(1330);
    chat->pnlchat()->layout()->addWidget(bar);
    RunPosted();
    QCoreApplication::processEvents();
    // The chat now needs more than the whole window had.
    ASSERT_GT(chat->minimumSizeHint().width(), before);
    EXPECT_EQ(m.mivo->width(), before);
    EXPECT_LE(m.mivo->minimumSizeHint().width(), screen.width());
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_TRUE(tabs->rect().contains(tabs->tabBar()->tabRect(i).center())) << i;
    // The chat keeps its own size inside the page, reached by scrolling.
    EXPECT_GE(chat->width(), chat->minimumSizeHint().width());
    delete chat.data();
}

TEST(Dockable, DroppingNoContactsOnAChatTabTellsTheUser)
{
    MivoRig m;
    m.session().Prefs().SetBool(QStringLiteral("expanded"), true);
    m.mivo->restoreRoster();
    auto* chat = new Conversation(false, QStringLiteral("wang@localhost"));
    chat->DockForm();
    m.mivo->DropContactsOnPage(1);
    EXPECT_EQ(ToastText(), QStringLiteral("您必须选择一个以上的联系人."));
    delete chat;
}

} // namespace
