// Every window of the filing client that has a tool bar, at its own size and
// on a 1024 x 768 screen: each command of each bar is either shown whole on
// the bar inside the window, or offered by the bar's overflow button, and the
// window fits the screen. Real windows offscreen; with ZARN_SHOT_DIR set
// (run with "-platform xcb" under xvfb-run) each is saved as a picture.
#include "AppClasses.h"
#include "DivuvoClasses.h"
#include "ModalDriver.h"
#include "QtPrinters.h"
#include "TAccountMatching.h"
#include "TDivuvoEitMainFrame.h"
#include "TFormCwmxz.h"
#include "TFormCwpzxx.h"
#include "TFormCwzz.h"
#include "TFormKMChanged.h"
#include "TTaxEitForm.h"
#include "TTaxEitMainForm.h"
#include "TUserFormRightForm.h"
#include "TUserFormSheetRightForm.h"
#include "TWorkingPaperPackage.h"
#include "TYearBalanceForm.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "TZarnMainForm.h"
#include "TZarnModuleHelper.h"
#include "TaxEitFixture.h"
#include "ZarnSkin.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <functional>

namespace {

// The text a user reads on a command, without its accelerator mark.
QString plain(QString text)
{
    return text.remove(QLatin1Char('&')).trimmed();
}

QString captionOf(QToolBar* bar, QAction* action)
{
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
        return plain(button->defaultAction() ? button->defaultAction()->text() : button->text());
    return plain(action->text());
}

// True when the widget is shown and lies whole inside `area` (in the
// window's coordinates).
bool wholeInside(QWidget* widget, const QRect& area)
{
    if (!widget || !widget->isVisible())
        return false;
    return area.contains(QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()));
}

// The entries the bar's overflow button offers, read from the menu it pops
// up (closed again at once); empty when the button is not shown.
QStringList overflowEntries(QToolBar* bar)
{
    auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    if (!more || !more->isVisible() || !wholeInside(more, more->window()->rect()))
        return {};
    // A button that draws nothing is not seen: its arrow must show.
    const QImage face = bar->grab(more->geometry()).toImage();
    int marked = 0;
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x)
            if (qAlpha(face.pixel(x, y)) == 255 && qGray(face.pixel(x, y)) < 128)
                ++marked;
    EXPECT_GE(marked, 6) << "the overflow button of " << bar->objectName().toStdString() << " shows no arrow";
    QStringList entries;
    bool popped = false;
    ShowWatch<QMenu> watch([&](QMenu* menu) {
        if (popped)
            return;
        popped = true;
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->isVisible() && !plain(action->text()).isEmpty())
                entries << plain(action->text());
        QMetaObject::invokeMethod(menu, [menu] { menu->close(); }, Qt::QueuedConnection);
    });
    QTest::mouseClick(more, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return popped; }, 5000)) << "the overflow button shows no menu";
    QApplication::processEvents();
    return entries;
}

// The captions of the bar's commands that a user cannot reach.
QStringList outOfReach(QToolBar* bar)
{
    const QRect window = bar->window()->rect();
    QStringList hidden;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        if (!wholeInside(bar->widgetForAction(action), window))
            hidden << captionOf(bar, action);
    }
    if (hidden.isEmpty())
        return {};
    const QStringList offered = overflowEntries(bar);
    QStringList missing;
    for (const QString& caption : hidden)
        if (!offered.contains(caption))
            missing << caption;
    return missing;
}

void shoot(QWidget& window, const QString& name)
{
    const QString dir = qEnvironmentVariable("ZARN_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    window.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

class ToolBarReachTest : public TaxEitFixture {
protected:
    void SetUp() override
    {
        TaxEitFixture::SetUp();
        static const bool registered = [] {
            RegisterAppClasses();
            RegisterDivuvoClasses();
            return true;
        }();
        (void)registered;
        TZarnSytemConfig::SetInstance(config.get());
        helper = std::make_unique<TZarnModuleHelper>(dm->Database(), *config);
        TZarnModuleHelper::SetInstance(helper.get());
        TTaxEitMainForm::ContextSource = [this] { return context(); };
        // Measured as the user sees them, in the client's skin.
        ASSERT_TRUE(ZarnSkin::Apply(QString::fromLatin1(ZarnSkin::kDefaultName)));
    }
    void TearDown() override
    {
        delete TTaxEitMainForm::Existing();
        TTaxEitMainForm::ContextSource = &TTaxEitContext::FromApp;
        TZarnModuleHelper::SetInstance(nullptr);
        TZarnSytemConfig::SetInstance(nullptr);
        ZarnSkin::Apply(QStringLiteral("NONE"));
    }

    TPackageServices packageServices()
    {
        return TPackageServices{dm->Database(), *globals, *accounts, *accountDM, *forms, *workingPapers,
                                QStringLiteral("demo")};
    }

    std::unique_ptr<TZarnModuleHelper> helper;
};

struct Window {
    const char* name;
    // Makes the window; `keep` holds what it needs for as long as it lives.
    std::function<QWidget*(std::vector<std::shared_ptr<void>>& keep)> make;
};

} // namespace

TEST_F(ToolBarReachTest, EveryCommandIsReachableAtTheDefaultSizeAndOn1024x768)
{
    const Window windows[] = {
        {"attestation", [this](auto&) -> QWidget* {
             auto* w = new TTaxEitMainForm;
             w->SetContext(context());
             return w;
         }},
        {"working-paper", [this](auto&) -> QWidget* {
             auto* w = new TTaxEitForm;
             w->SetContext(context());
             return w;
         }},
        // The attestation window as the income-tax build shows it: in a tab of the main window.
        {"main-with-attestation", [](auto&) -> QWidget* {
             auto* main = new TZarnMainForm;
             main->SetUserCaption(QStringLiteral("演示用户(demo)"), QStringLiteral("演示企业"));
             main->RefreshAfterLogin();
             auto* frame = new TDivuvoEitMainFrame;
             main->DockControlAsTab(frame, QStringLiteral("鉴证底稿"));
             frame->SetActive(true);
             return main;
         }},
        {"main", [](auto&) -> QWidget* {
             auto* main = new TZarnMainForm;
             main->SetUserCaption(QStringLiteral("演示用户(demo)"), QStringLiteral("演示企业"));
             main->RefreshAfterLogin();
             return main;
         }},
        {"editor", [](auto&) -> QWidget* { return new TZarnEditForm; }},
        {"year-balance", [this](auto&) -> QWidget* { return new TYearBalanceForm(*exchange); }},
        {"account-matching", [this](auto& keep) -> QWidget* {
             auto matching = std::make_shared<TAccountMatching>(*exchange, *globals, ZarnSecrets::Current());
             keep.push_back(matching);
             return new TFormKMChanged(*matching);
         }},
        {"form-rights", [this](auto&) -> QWidget* {
             return new TUserFormRightForm(packageServices());
         }},
        {"sheet-rights", [this](auto&) -> QWidget* {
             return new TUserFormSheetRightForm(dm->Database());
         }},
        {"general-ledger", [this](auto&) -> QWidget* {
             return new TFormCwzz(exchange->ExchangeDatabase(), *globals);
         }},
        {"detail-ledger", [this](auto&) -> QWidget* { return new TFormCwmxz(dm->Database()); }},
        {"voucher", [this](auto&) -> QWidget* { return new TFormCwpzxx(dm->Database()); }},
    };
    const QSize screen(1024, 768);
    for (const Window& entry : windows) {
        for (const bool onScreen : {false, true}) {
            const QString name = QLatin1String(entry.name) + (onScreen ? QStringLiteral("-1024x768")
                                                                      : QStringLiteral("-default"));
            SCOPED_TRACE(name.toStdString());
            std::vector<std::shared_ptr<void>> keep;
            std::unique_ptr<QWidget> window(entry.make(keep));
            // Measured as a normal window (the editor opens maximised).
            window->setWindowState(Qt::WindowNoState);
            if (onScreen)
                window->resize(screen);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 5000));
            QApplication::processEvents();
            if (onScreen) {
                EXPECT_LE(window->width(), screen.width());
                EXPECT_LE(window->height(), screen.height());
            }
            const QList<QToolBar*> bars = window->findChildren<QToolBar*>();
            int shownBars = 0;
            for (QToolBar* bar : bars) {
                if (!bar->isVisibleTo(window.get()) || bar->actions().isEmpty())
                    continue;
                ++shownBars;
                EXPECT_EQ(outOfReach(bar), QStringList()) << bar->objectName().toStdString() << " "
                                                          << window->width() << "x" << window->height();
            }
            EXPECT_GT(shownBars, 0);
            shoot(*window, name);
            window->hide();
        }
    }
}
