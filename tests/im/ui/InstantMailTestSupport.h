#pragma once

// The read windows of instant mails that the fetch and the history open.
#include "TInstantForm.h"

#include <QApplication>
#include <QFileInfo>
#include <QStringList>

// The file names of the mails shown in read windows now.
inline QStringList OpenMailNames()
{
    QStringList names;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TInstantForm*>(window); form && form->isVisible() && form->Mode() == TInstantForm::ModeRead)
            names << QFileInfo(form->MailFile()).fileName();
    return names;
}

// Closes (and so frees) every mail window.
inline void CloseMailWindows()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TInstantForm*>(window))
            form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
