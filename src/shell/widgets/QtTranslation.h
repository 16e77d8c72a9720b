#pragma once

class QCoreApplication;

// Qt's own texts (standard buttons, file and input dialogs) in the language
// the program's windows are written in, whatever the desktop's locale, so a
// box reads 是/否 under a Chinese question. Returns false when the
// translation is not installed; Qt's English texts stay then.
bool InstallQtTranslation(QCoreApplication& app);
