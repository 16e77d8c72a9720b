#include "QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtTranslation(QCoreApplication& app)
{
    // "qt_zh_CN" is the catalogue that pulls in qtbase's and the other
    // modules' translations of the same language.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qt_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

void SetProgramLocale()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}
