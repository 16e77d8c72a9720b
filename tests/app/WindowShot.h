#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

// Saves a picture of `widget` as <name>.png in the folder named by
// ZARN_SHOTS, when it is set (a developer looking at the windows).
inline void ShootWindow(QWidget* widget, const char* name)
{
    const QString folder = qEnvironmentVariable("ZARN_SHOTS");
    if (folder.isEmpty() || !widget)
        return;
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".png")));
}
