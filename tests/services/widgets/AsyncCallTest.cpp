// An asynchronous bean call behind the modal progress window.
#include "ProgressWindowAdapter.h"
#include "ServerProcess.h"
#include "TShowProgressForm.h"
#include "TZarnXMLBeanServiceInvoker.h"

#include <QApplication>
#include <QEvent>
#include <gtest/gtest.h>

namespace {
struct ShowWatch : QObject {
    bool shownModal = false;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* form = qobject_cast<TShowProgressForm*>(watched))
                shownModal = shownModal || form->isModal();
        return false;
    }
};
} // namespace

TEST(AsyncCall, ProgressWindowIsModalUntilTheDoneEvent)
{
    RegisterProgressWindow();
    BackendServer backend;
    TZarnXMLBeanServiceInvoker invoker;
    invoker.SetBaseURL(backend.BaseUrl());
    invoker.ShowProgress = true;
    TZarnCommonXmlBean bean;
    bean.Service.Handler = QStringLiteral("test.service");
    bean.Service.Action = QStringLiteral("slow");
    bean.Request.SetParam(QStringLiteral("seconds"), QStringLiteral("0.5"));

    // Seen when the window is shown, not by polling: on a loaded machine the
    // worker's end can be the first event the modal loop delivers.
    ShowWatch progressWatch;
    qApp->installEventFilter(&progressWatch);
    bool doneInsideCall = false;
    bool returned = false;
    QObject::connect(&invoker, &TZarnXMLBeanServiceInvoker::OnDone, [&] { doneInsideCall = !returned; });
    EXPECT_TRUE(invoker.Call(bean, true));
    returned = true;
    qApp->removeEventFilter(&progressWatch);
    EXPECT_TRUE(progressWatch.shownModal);
    EXPECT_TRUE(doneInsideCall);
    EXPECT_EQ(invoker.Status, bcsSuccess);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
