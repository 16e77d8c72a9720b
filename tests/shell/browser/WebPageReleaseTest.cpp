#include "BrowserClasses.h"
#include "WebEngineTestSetup.h"

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

QStringList g_messages;

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_messages << message;
}

} // namespace

// Windows still open at the end of the program hold web pages: a view's own
// page, a page set on a view, one a frame keeps without a view, and one of a
// window closed just before the end and waiting for deletion. Every one goes
// before its profile, which then goes without the engine's warning.
TEST(WebPageReleaseTest, EveryPageGoesBeforeItsProfile)
{
    ASSERT_TRUE(WebEngineTestPrepared());
    auto profile = std::make_unique<QWebEngineProfile>();
    auto* window = new QWidget;  // left open, as a window nobody closed
    auto* layout = new QVBoxLayout(window);
    auto* ownView = new QWebEngineView(window);
    auto* setView = new QWebEngineView(window);
    layout->addWidget(ownView);
    layout->addWidget(setView);
    QPointer<QWebEnginePage> viewsPage = new QWebEnginePage(profile.get(), ownView);
    ownView->setPage(viewsPage);
    QPointer<QWebEnginePage> setPage = new QWebEnginePage(profile.get(), window);
    setView->setPage(setPage);
    QPointer<QWebEnginePage> kept = new QWebEnginePage(profile.get(), window);
    window->show();

    auto* closed = new QWidget;
    closed->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWebEnginePage> late = new QWebEnginePage(profile.get(), closed);
    closed->show();
    closed->close();

    ReleaseWebPages();
    EXPECT_TRUE(viewsPage.isNull());
    EXPECT_TRUE(setPage.isNull());
    EXPECT_TRUE(kept.isNull());
    EXPECT_TRUE(late.isNull());

    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    profile.reset();
    qInstallMessageHandler(previous);
    for (const QString& message : std::as_const(g_messages))
        EXPECT_FALSE(message.contains(QStringLiteral("still not deleted"))) << message.toStdString();
    delete window;
}
