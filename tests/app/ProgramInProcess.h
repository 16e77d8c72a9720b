#pragma once

// What the tests that run the program's own entry sequence in their process
// share: a root with the installation's folders and an environment of its
// own, and the demo user's offline login once the login window is up.
#include "../support/RootFolders.h"
#include "TZarnLoginForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>

// Makes the root's folders (those scripts/make-root makes, from
// resources/root-folders) and points the program, its runtime folder and the
// offscreen screen at them. `root` ends with "/".
inline void PrepareProgramRoot(const QString& root, const QString& runtime)
{
    MakeRootFolders(root);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("ZARN_ROOT", root.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (runtime + QStringLiteral("/config")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" ZARN_SOURCE_DIR "/tests/support/offscreen-screen.json");
}

// Logs the demo user in offline when the login window shows; false while
// there is none.
inline bool LogInOfflineAsDemo()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* login = qobject_cast<TZarnLoginForm*>(widget);
        if (!login || !login->isVisible())
            continue;
        login->chbOffineLogin()->setChecked(true);
        login->edtUserName()->setText(QStringLiteral("demo"));
        login->edtPassword()->setText(QStringLiteral("demo"));
        login->btnLogInClick();
        return true;
    }
    return false;
}
