// A window's own buttons on a tool bar: shown as they are while the bar is
// wide enough, and listed, working, in the overflow menu when it is not.
#include "ModalDriver.h"
#include "ToolBarButtons.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A window whose bar holds two long plain commands ahead of the two buttons under test, so that a
// narrow window pushes the buttons into the overflow. One button opens a menu, the other stands
// for an action; `saved` counts how often that action fires.
struct BarWindow {
    BarWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(bar);
        bar->addAction(QStringLiteral("第一个很长的命令"));
        bar->addAction(QStringLiteral("第二个很长的命令"));

        menuButton->setObjectName(QStringLiteral("btnRemote"));
        menuButton->setText(QStringLiteral("远程数据操作"));
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setMenu(menu);
        menu->addAction(QStringLiteral("服务器数据管理"));
        menuEntry = AddToolBarButton(bar, menuButton);

        save->setCheckable(false);
        actionButton->setDefaultAction(save);
        actionButton->setObjectName(QStringLiteral("btnFormSave"));
        actionEntry = AddToolBarButton(bar, actionButton);
        QObject::connect(save, &QAction::triggered, [this] { ++saved; });
    }

    // The overflow menu's entries, read while it shows and closed again.
    QList<QAction*> overflow()
    {
        // Qt's internal name for the button that opens the overflow menu.
        auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        EXPECT_TRUE(more && more->isVisible());
        if (!more || !more->isVisible())
            return {};
        QList<QAction*> entries;
        // Only the first menu shown is recorded; a sub-menu that opens later is ignored.
        bool popped = false;
        ShowWatch<QMenu> watch([&](QMenu* shown) {
            if (popped)
                return;
            popped = true;
            entries = shown->actions();
            // Queued, so that the menu has finished showing before it is closed from its event
            // loop.
            QMetaObject::invokeMethod(shown, [shown] { shown->close(); }, Qt::QueuedConnection);
        });
        // The watch must exist before this click, because the menu shows while the click is
        // handled.
        QTest::mouseClick(more, Qt::LeftButton);
        EXPECT_TRUE(popped);
        return entries;
    }

    // The members are initialised in this order, and it matters: `menu` takes `menuButton` as its
    // parent and `save` takes `window`.
    QWidget window;
    QToolBar* bar = new QToolBar;
    QToolButton* menuButton = new QToolButton;
    QMenu* menu = new QMenu(menuButton);
    QAction* save = new QAction(QStringLiteral("保存"), &window);
    QToolButton* actionButton = new QToolButton;
    QAction* menuEntry = nullptr;
    QAction* actionEntry = nullptr;
    int saved = 0;
};

} // namespace

TEST(ToolBarButtons, AWideBarShowsTheButtonsThemselves)
{
    BarWindow w;
    w.window.resize(1000, 80);
    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    // The bar must hold the caller's own widgets, not copies, so that pointers and object names
    // keep finding them.
    EXPECT_EQ(w.bar->widgetForAction(w.menuEntry), w.menuButton);
    EXPECT_EQ(w.bar->widgetForAction(w.actionEntry), w.actionButton);
    EXPECT_EQ(w.bar->findChild<QToolButton*>(QStringLiteral("btnRemote")), w.menuButton);
    EXPECT_TRUE(w.menuButton->isVisible());
    EXPECT_TRUE(w.actionButton->isVisible());
    QTest::mouseClick(w.actionButton, Qt::LeftButton);
    EXPECT_EQ(w.saved, 1);
    // Hiding the entry hides its button.
    w.actionEntry->setVisible(false);
    // The bar may lay itself out again only when events run, hence the wait of up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.actionButton->isVisible(); }, 2000));
}

TEST(ToolBarButtons, ANarrowBarListsThemInItsOverflowMenu)
{
    BarWindow w;
    w.window.resize(160, 80);
    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    // If the buttons still fitted into 160 pixels, the overflow checks below would prove nothing.
    ASSERT_FALSE(w.menuButton->isVisible());
    ASSERT_FALSE(w.actionButton->isVisible());

    QList<QAction*> entries = w.overflow();
    ASSERT_TRUE(entries.contains(w.menuEntry));
    ASSERT_TRUE(entries.contains(w.actionEntry));
    EXPECT_EQ(w.menuEntry->text(), QStringLiteral("远程数据操作"));
    EXPECT_EQ(w.menuEntry->menu(), w.menu);  // its commands as a sub-menu
    EXPECT_EQ(w.actionEntry->text(), QStringLiteral("保存"));
    // Triggering the entry has to reach `save`, whose signal raises the count.
    w.actionEntry->trigger();
    EXPECT_EQ(w.saved, 1);

    // The entry follows the action's caption and state, and the button's.
    w.save->setText(QStringLiteral("保存报表"));
    EXPECT_EQ(w.actionEntry->text(), QStringLiteral("保存报表"));
    w.save->setEnabled(false);
    EXPECT_FALSE(w.actionButton->isEnabled());
    EXPECT_FALSE(w.actionEntry->isEnabled());
    w.save->setEnabled(true);
    // The action is enabled again here, so the entry can only be following the button's own state.
    w.actionButton->setEnabled(false);
    EXPECT_FALSE(w.actionEntry->isEnabled());
    // A disabled entry stays listed.
    entries = w.overflow();
    EXPECT_TRUE(entries.contains(w.actionEntry));
}
