// An asynchronous bean call behind the modal progress window.
#include "ProgressWindowAdapter.h"
#include "ServerProcess.h"
#include "TShowProgressForm.h"
#include "TZarnXMLBeanServiceInvoker.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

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

    bool progressShown = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (qobject_cast<TShowProgressForm*>(QApplication::activeModalWidget()))
            progressShown = true;
    });
    probe.start(20);
    bool doneInsideCall = false;
    bool returned = false;
    QObject::connect(&invoker, &TZarnXMLBeanServiceInvoker::OnDone, [&] { doneInsideCall = !returned; });
    EXPECT_TRUE(invoker.Call(bean, true));
    returned = true;
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(doneInsideCall);
    EXPECT_EQ(invoker.Status, bcsSuccess);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
