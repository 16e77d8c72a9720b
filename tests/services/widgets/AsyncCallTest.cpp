// An asynchronous bean call behind the modal progress window.
#include "ProgressWindowAdapter.h"
#include "ModalDriver.h"
#include "ServerProcess.h"
#include "TShowProgressForm.h"
#include "TZarnXMLBeanServiceInvoker.h"

#include <QApplication>
#include <QPushButton>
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

    // Seen when the window is shown, not by polling: on a loaded machine the
    // worker's end can be the first event the modal loop delivers.
    bool shownModal = false;
    bool cancelOffered = false;  // only a call that allows it offers 取消
    ShowWatch<TShowProgressForm> progressWatch([&](TShowProgressForm* form) {
        shownModal = shownModal || form->isModal();
        cancelOffered = cancelOffered || form->btnCancel()->isVisibleTo(form);
    });
    bool doneInsideCall = false;
    bool returned = false;
    QObject::connect(&invoker, &TZarnXMLBeanServiceInvoker::OnDone, [&] { doneInsideCall = !returned; });
    EXPECT_TRUE(invoker.Call(bean, true));
    returned = true;
    EXPECT_TRUE(shownModal);
    EXPECT_FALSE(cancelOffered);
    EXPECT_TRUE(doneInsideCall);
    EXPECT_EQ(invoker.Status, bcsSuccess);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
