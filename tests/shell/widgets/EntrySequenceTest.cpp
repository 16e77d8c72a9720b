/*
 * Checks how a form class is picked by its configured name and what a second start of the program
 * does when no running window answers. The test classes go into the registry's shared instance and
 * stay there after the test, so their names must not clash with others.
 */
#include "ZarnClassRegistry.h"
#include "ZarnEntrySequence.h"
#include "ZarnMessageBox.h"

#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

TEST(CreateFormByName, BlankOrUnknownNamesFallBackToTheDefaultClass)
{
    ZarnClassRegistry& registry = ZarnClassRegistry::Instance();
    registry.Register(QStringLiteral("TTestBase"), [](QWidget* p) {
        auto* w = new QWidget(p);
        // Both factories return a plain QWidget, so this property is what tells them apart.
        w->setProperty("kind", QStringLiteral("base"));
        return w;
    });
    registry.Register(QStringLiteral("TTestVariant"), [](QWidget* p) {
        auto* w = new QWidget(p);
        w->setProperty("kind", QStringLiteral("variant"));
        return w;
    });
    // Names are trimmed before the lookup: " TTestVariant " finds the variant, while two blanks
    // count as no name and give the base.
    struct Case {
        const char* configured;
        const char* kind;
    } cases[] = {{"", "base"}, {"  ", "base"}, {"TNobody", "base"}, {"TTestVariant", "variant"}, {" TTestVariant ", "variant"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        std::unique_ptr<QWidget> w(CreateFormByName(QStringLiteral("TTestBase"), QString::fromLatin1(c.configured)));
        EXPECT_EQ(w->property("kind").toString(), QString::fromLatin1(c.kind));
    }
    EXPECT_THROW(CreateFormByName(QStringLiteral("TUnregistered"), QString()), std::exception);
}

TEST(SecondStart, WithoutARunningLoginWindowTheUserIsTold)
{
    // A fresh, empty runtime directory keeps a login window really running on this machine out of
    // the test.
    QTemporaryDir runtime;
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);

    EXPECT_FALSE(ActivateRunningInstance(QStringLiteral("TZarnLoginForm_Test"), QStringLiteral("Zarn")));
    const auto shown = ZarnMessageBox::LastShown();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->text, QStringLiteral("Zarn正在运行，请不要重复打开。"));
    EXPECT_EQ(shown->caption, QStringLiteral("系统提示"));
    EXPECT_EQ(shown->icon, ZarnMessageBox::Icon::Warning);
    qputenv("XDG_RUNTIME_DIR", previous);
}
