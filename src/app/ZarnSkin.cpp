/*
 * Resolves a skin name to style sheet text and sets it on the application object, which must exist
 * before Apply runs. Load reads a file or a Qt resource through readText. A failed read travels up
 * as empty text, which Apply turns into a warning and false.
 */
#include "ZarnSkin.h"

#include "TZarnGlobals.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcSkin, "zarn.skin")

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
} // namespace

bool ZarnSkin::IsNone(const QString& name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() || trimmed == QLatin1String("NONE");
}

QString ZarnSkin::BaseName(const QString& name)
{
    QString text = name.trimmed();
    // On Linux QFileInfo splits only at '/', so without this "skins\Blue.css" would stay whole;
    // with it the result is "Blue.css".
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString base = QFileInfo(text).fileName();
    if (base == QLatin1String(".") || base == QLatin1String(".."))
        return QString();
    return base;
}

QString ZarnSkin::Load(const QString& name, const QString& programFolder)
{
    const QString base = BaseName(name);
    if (base.isEmpty())
        return QString();
    const QFileInfo user(programFolder + QLatin1Char('/') + base);
    if (user.isFile())
        return readText(user.filePath());
    // Built-in skins are looked up by name without regard to case.
    return readText(QStringLiteral(":/zarn/skins/") + base.toUpper());
}

bool ZarnSkin::Apply(const QString& name)
{
    if (IsNone(name)) {
        qApp->setStyleSheet(QString());
        return true;
    }
    const QString sheet = Load(name, TZarnGlobals::Instance().BinFolder());
    // A blank sheet would clear the current look, so a missing, unreadable or blank skin stops
    // here.
    if (sheet.trimmed().isEmpty()) {
        qCWarning(lcSkin) << "skin" << name << "not found; the skin stays as it was";
        return false;
    }
    qApp->setStyleSheet(sheet);
    return true;
}
