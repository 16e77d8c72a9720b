/*
 * Loads a real test plug-in through TZarnDLLFrame and checks when it is initialised, activated,
 * deactivated and finished. The plug-in writes a line for each callback to a log file named by an
 * environment variable, and the tests compare those lines in order. SetModule comes before
 * SetActive, which does the loading.
 */
#include "QtPrinters.h"
#include "ShellFixture.h"
#include "TZarnDLLFrame.h"
#include "TZarnModule.h"
#include "TZarnPluginHelper.h"
#include "TZarnException.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The configuration the plug-in's callback expands with.
class PluginTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        TZarnSytemConfig::SetInstance(config.get());
        logFile = dir.path() + QStringLiteral("/plugin.log");
        // Set before a frame loads the plug-in, so that its first callback already finds the log
        // path.
        qputenv("ZARN_TEST_PLUGIN_LOG", logFile.toLocal8Bit());
    }
    void TearDown() override { TZarnSytemConfig::SetInstance(nullptr); }
    // Returns the lines logged since the last call and deletes the file, so each check sees only
    // new callbacks. A missing file means nothing was logged and gives an empty list.
    QStringList calls()
    {
        QFile file(logFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        lines.removeAll(QString());
        file.remove();
        return lines;
    }
    TZarnModule module(const QString& name, const QString& url = QStringLiteral(TEST_PLUGIN))
    {
        TZarnModule m;
        m.ModuleName = name;
        m.URL = url;
        return m;
    }
    QTemporaryDir dir;
    QString logFile;
};

} // namespace

TEST_F(PluginTest, APluginNotKeptIsLoadedAndUnloadedWithItsPage)
{
    TZarnModule m = module(QStringLiteral("P1"));
    TZarnDLLFrame frame;
    frame.SetModule(&m);
    frame.SetActive(true);
    frame.SetActive(false);
    frame.SetActive(true);
    frame.SetActive(false);
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("Init user=-1"), QStringLiteral("Active"), QStringLiteral("Inactive"),
                                    QStringLiteral("Fini"), QStringLiteral("Init user=-1"), QStringLiteral("Active"),
                                    QStringLiteral("Inactive"), QStringLiteral("Fini")}));
}

TEST_F(PluginTest, TheKeptPluginStaysLoadedUntilExit)
{
    // Only the module name differs from the test above, so the name decides that the plug-in is
    // kept: Init runs once for two activations.
    TZarnModule m = module(QStringLiteral("BG_IM"));
    TZarnDLLFrame frame;
    frame.SetModule(&m);
    frame.SetActive(true);
    frame.SetActive(false);
    frame.SetActive(true);
    frame.SetActive(false);
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("Init user=-1"), QStringLiteral("Active"), QStringLiteral("Inactive"),
                                    QStringLiteral("Active"), QStringLiteral("Inactive")}));
    // Clear brings the Fini that deactivation held back.
    TZarnPluginHelper::Instance().Clear();
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("Fini")}));
}

TEST_F(PluginTest, EmptyUrlTouchesNoLibraryAndAMissingOneSaysWhy)
{
    TZarnModule empty = module(QStringLiteral("P2"), QString());
    TZarnDLLFrame frame;
    frame.SetModule(&empty);
    frame.SetActive(true);
    EXPECT_EQ(frame.Plugin(), nullptr);
    frame.SetActive(false);

    TZarnModule missing = module(QStringLiteral("P3"), dir.path() + QStringLiteral("/nothing.so"));
    TZarnDLLFrame other;
    other.SetModule(&missing);
    try {
        other.SetActive(true);
        FAIL() << "a missing library loaded";
    } catch (const TZarnException& e) {
        // The prefix appears twice because the load error is wrapped in a second message of the
        // same form.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("加载插件失败： \"加载插件失败： \""))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("nothing.so")));
    }
    EXPECT_TRUE(calls().isEmpty());
}
