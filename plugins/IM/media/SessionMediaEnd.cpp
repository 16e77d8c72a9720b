#include "SessionMediaEnd.h"

#include "CallEntry.h"
#include "TFrmMutiFileSend.h"
#include "TMediaContext.h"
#include "TfmGetShare.h"
#include "TfrmMivoWB.h"
#include "TfrmPPT.h"
#include "TfrmTransfer.h"

#include <QApplication>
#include <QPointer>

void EndSessionMediaWindows(TMediaContext& context)
{
    // Docked windows are no top-level windows: every widget is looked at.
    // Each ending may free others (a console its bar), so they are held
    // by guarded pointers first.
    QList<QPointer<QWidget>> windows;
    for (QWidget* widget : QApplication::allWidgets())
        if (qobject_cast<TfrmMivoWB*>(widget) || qobject_cast<TfrmPPT*>(widget) || qobject_cast<TfrmTransfer*>(widget) ||
            qobject_cast<TfmGetShare*>(widget) || qobject_cast<TFrmMutiFileSend*>(widget))
            windows << widget;
    for (const QPointer<QWidget>& window : std::as_const(windows)) {
        if (!window)
            continue;
        if (auto* board = qobject_cast<TfrmMivoWB*>(window.data())) {
            if (&board->Context() == &context)
                board->close();
        } else if (auto* console = qobject_cast<TfrmPPT*>(window.data())) {
            if (&console->Context() == &context)
                console->EndWithSession();
        } else if (auto* transfer = qobject_cast<TfrmTransfer*>(window.data())) {
            if (&transfer->Context() == &context)
                transfer->CancelClick();
        } else if (auto* share = qobject_cast<TfmGetShare*>(window.data())) {
            if (&share->Context() == &context)
                share->close();
        } else if (auto* files = qobject_cast<TFrmMutiFileSend*>(window.data())) {
            if (files->Context() == &context)
                files->EndWithSession();
        }
    }
    // Calls live in their chat windows, which stay until the chat list
    // closes them: the calls end now, while a stop can still be sent.
    CallEntry::EndCalls(context);
}
